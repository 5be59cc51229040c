#pragma once
// The view's open operation for files: a sound file becomes the view's document through the
// audio file plug-in manager, its peak file built (or found) under a progress dialog.

#include <memory>
#include <string>

#include "editor/ui/WaveView.h"

namespace quen::host {

// False after message 141 when the file cannot be read.
bool OpenDocumentIntoView(ui::CWaveView& view, const std::string& path);
// A sound file as a source to insert into the view's document; null after message 141.
std::shared_ptr<audio::CMediaStream> OpenSourceForView(ui::CWaveView& view, const std::string& path);

} // namespace quen::host
