#pragma once
// The internal clipboard that every editor window of the process shares: a document of
// pieces over the sources it was copied from, with the format of what was copied. Emptied
// whenever an editor thread ends.
//
// Windows run on threads of their own, so the clipboard is used under its lock. Its content
// has effect instances of its own, and a paste hands the document copies with instances of
// their own as well: no effect instance is ever rendered by two windows.

#include <mutex>
#include <optional>

#include "editor/audio/EditState.h"

namespace quen::ui::edit {

class CInternalClipboard {
public:
    static CInternalClipboard& Instance();

    // Replaces the content by the frames of range of document (format: the document's).
    // Raises CClassComException when an effect of the range cannot be made again.
    void Copy(const audio::CEditState& document, audio::FrameRange range, const audio::WaveFormat& format);
    // A copy of the content for a paste; nothing when the clipboard holds no audio. Raises
    // CClassComException as Copy does.
    std::optional<audio::CEditState> Take(audio::WaveFormat& format) const;
    bool HoldsAudio() const;
    audio::FramePos Length() const;
    void Empty();

private:
    mutable std::mutex m_mutex;
    audio::CEditState m_content;
    audio::WaveFormat m_format;
};

} // namespace quen::ui::edit
