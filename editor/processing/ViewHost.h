#pragma once
// The view's host object, handed to a processing plug-in with method 136: it tells the
// plug-in the document's format and lets it read the selection it will process, as the
// samples are before the plug-in (normalize measures its peak that way).
//
// The samples come from a copy of the document with effect instances of its own, made when
// the host is made (plain pieces straight from their stored samples, see CDocumentReader), so that a plug-in reading from another thread (a preview) never drives
// the view's instances. Reads are serialised by the host's own lock; they are not on any
// steady audio path. A host made with only a format offers no samples (re-tuning an
// instance that is already in the document).

#include <cstdint>
#include <memory>
#include <mutex>

#include "editor/audio/EditState.h"
#include "editor/audio/DocumentReader.h"
#include "include/quen_processing.h"

namespace quen::processing {

class CViewHost {
public:
    explicit CViewHost(const audio::WaveFormat& format);
    // document: a copy with effects of its own (CopyWithOwnEffects), taken over.
    CViewHost(audio::CEditState document, audio::FrameRange selection);
    ~CViewHost();
    CViewHost(const CViewHost&) = delete;
    CViewHost& operator=(const CViewHost&) = delete;

    // The reference for method 136; the plug-in must not delete it.
    CcComponentRef Ref();
    // The reference that detaches a plug-in from any host (method 136 before a host goes).
    static CcComponentRef NullRef();

    const audio::WaveFormat& Format() const { return m_format; }
    audio::FrameRange Selection() const { return m_selection; }
    // frames × channels samples of the selection from position (relative to its start);
    // the frames read (fewer at the selection's end, −1 when the document cannot render).
    std::int32_t Read(std::int32_t position, std::int32_t frames, float* out);

private:
    static std::int32_t Dispatch(CcComponentRef* ref, std::int32_t method, void* data, std::int32_t size);

    audio::WaveFormat m_format;
    audio::FrameRange m_selection;
    std::mutex m_mutex;
    audio::CEditState m_document;                 // guarded by m_mutex
    std::unique_ptr<audio::CDocumentReader> m_reader; // guarded by m_mutex
    std::int64_t m_next = -1;                         // where the reader stands; guarded by m_mutex
};

} // namespace quen::processing
