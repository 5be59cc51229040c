#pragma once
// A copy of a document's edit state for a renderer on another thread (playback, preview):
// the same sources, pieces and labels, and effect instances of its own, made from the same
// classes with the same settings and bypass flags. Instances keep state from block to block,
// so one instance must never be driven by two renderers at once; the copy's instances are
// only ever driven by the thread that renders the copy.

#include "editor/audio/EditState.h"

namespace quen::audio {

// Raises CClassComException when an instance's class cannot be made again (its server has
// gone) or refuses its settings.
CEditState CopyWithOwnEffects(const CEditState& state, const processing::CServerSet* servers = nullptr);

} // namespace quen::audio
