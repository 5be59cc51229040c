#pragma once
// Writing a document into an audio file: the edit state from its start to its end in the PCM
// format of the writer, block after block, as a progress task (the progress dialog runs it
// on a worker thread and offers Stop). Pieces without effects over sources stored in that
// format are copied as stored; everything else is rendered and converted.
//
// The task renders a copy of the edit state with effect instances of its own, so the
// document's instances are never driven from two threads. It only writes: ending the file
// (Finish) or giving it up (Abandon) is the caller's, after the dialog has closed.

#include <cstdint>
#include <string>

#include "editor/audio/BaseIO.h"
#include "editor/audio/EditState.h"
#include "editor/audio/SampleConverter.h"
#include "editor/audio/WaveFormat.h"
#include "platform/base/ProgressTask.h"

namespace quen::audio {

class CDocumentWriteTask final : public platform::ProgressTask {
public:
    static constexpr std::int32_t kBlockFrames = 16384;

    // state: what to write (the task keeps it; pass a copy made for this thread with
    // CopyWithOwnEffects); out: the open writer; pcm: its sample format (8, 16, 24 or 32
    // bits, the document's channel count).
    CDocumentWriteTask(CEditState state, BaseIO& out, WaveFormat pcm);

    // Completed when every frame went out; Failed when the writer refused a block, a source
    // could not be read or an effect failed (the file would not hold the document);
    // Cancelled on Stop.
    Outcome run() override;

    // Why run failed, in English, for logs and tests ("write", "read", "render", "format").
    const std::string& Failure() const { return m_failure; }
    std::int64_t FramesWritten() const { return m_written; }

private:
    CEditState m_state;
    BaseIO& m_out;
    WaveFormat m_pcm;
    std::string m_failure;
    std::int64_t m_written = 0;
};

} // namespace quen::audio
