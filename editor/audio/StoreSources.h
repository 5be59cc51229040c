#pragma once
// Keeps a document's audio where its store file can name it. A directory names a source
// either by the path of a file of the user's or by blocks of the store itself; audio that
// came from anywhere else (the system clipboard's samples in memory, a temporary file, the
// blocks of another document's store pasted from the internal clipboard) must first be
// copied into this document's store.

#include "editor/audio/EditHistoryRecords.h"
#include "editor/audio/TempStore.h"

namespace quen::audio {

// Gives every source of state that is neither a file of the user's nor already in store a
// copy in store (a new source over store's blocks; the old source stays as it was, since
// another document or the clipboard may still read it), and points every piece of state and
// of the undo and redo steps at the copy in place of the old source. Meant to run after a
// paste or an insertion, before the step is committed with WriteDirectory.
// False, with nothing changed, when a source cannot be copied (its peaks are still being
// built, a copy fails, or it is no PCM source); copies already made stay unused in store.
bool KeepSourcesIn(CEditState& state, CEditStepList& undo, CEditStepList& redo, CTempStore& store);

} // namespace quen::audio
