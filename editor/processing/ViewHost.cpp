/*
 * Answers a plug-in's host calls. Ref hands out a CcComponentRef whose dispatch function is
 * Dispatch, which casts the object back to the host and serves format, selection and read
 * requests. Read keeps one CDocumentReader under m_mutex and continues it while requests follow on
 * from the previous one, recording in m_next where it stopped.
 */
#include "editor/processing/ViewHost.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace quen::processing {

namespace {

// Frames the reader hands out at a time.
constexpr std::int32_t kReadBlock = 16384;

// Only a non-null buffer of exactly the record's size is accepted; any other size gets
// CC_WRONG_SIZE.
template <class Record>
bool fits(const void* data, std::int32_t size)
{
    return data != nullptr && size == static_cast<std::int32_t>(sizeof(Record));
}

} // namespace

CViewHost::CViewHost(const audio::WaveFormat& format) : m_format(format) {}

CViewHost::CViewHost(audio::CEditState document, audio::FrameRange selection)
    : m_format(document.format)
    , m_selection(selection)
    , m_document(std::move(document))
{
    if (m_format.channels == 0 && !m_document.sources.empty())
        m_format = m_document.sources.front()->GetSourceFormat();
    // The copy carries the resolved format, so readers made from it use the same format the host
    // reports.
    m_document.format = m_format;
    // A negative start is clamped to 0 and a reversed range collapses to empty, so the selection
    // width is never negative.
    m_selection.start = std::max<audio::FramePos>(m_selection.start, 0);
    if (m_selection.end < m_selection.start)
        m_selection.end = m_selection.start;
}

CViewHost::~CViewHost() = default;

CcComponentRef CViewHost::Ref()
{
    // The reference points at this host, so it is usable only while the host exists.
    return CcComponentRef{this, QP_VIEW_HOST_KEY_INIT, &CViewHost::Dispatch, nullptr};
}

CcComponentRef CViewHost::NullRef()
{
    // With a null object, Dispatch answers CC_UNKNOWN_METHOD to every method.
    return CcComponentRef{nullptr, QP_VIEW_HOST_KEY_INIT, nullptr, nullptr};
}

std::int32_t CViewHost::Read(std::int32_t position, std::int32_t frames, float* out)
{
    const std::int64_t width = std::int64_t(m_selection.end) - m_selection.start;
    // position may equal the width: such a read returns 0.
    if (position < 0 || frames < 0 || position > width)
        return -1;
    // Width 1000, position 900 and 500 frames requested read 100.
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(frames, width - position));
    if (count == 0)
        return 0;
    std::lock_guard lock(m_mutex);
    try {
        // Reads that follow on continue the pass; any other read starts one there.
        if (!m_reader || m_next != position) {
            m_reader = std::make_unique<audio::CDocumentReader>(m_document);
            const audio::FrameRange range{static_cast<audio::FramePos>(m_selection.start + position), m_selection.end};
            if (!m_reader->Begin(range, kReadBlock)) {
                m_reader.reset();
                return -1;
            }
        }
        const std::size_t channels = m_format.channels;
        std::int32_t done = 0;
        // Each Next call hands out at most kReadBlock frames, so larger requests loop; if the
        // reader stops early, fewer frames than requested are returned.
        while (done < count) {
            const std::int32_t made = m_reader->Next(out + static_cast<std::size_t>(done) * channels,
                std::min(kReadBlock, count - done));
            if (made <= 0)
                break;
            done += made;
        }
        // The next read at this position continues the same reader instead of starting again.
        m_next = position + done;
        return done;
    } catch (const std::exception&) {
        m_reader.reset();
        return -1;
    }
}

std::int32_t CViewHost::Dispatch(CcComponentRef* ref, std::int32_t method, void* data, std::int32_t size)
{
    if (!ref || !ref->object)
        return CC_UNKNOWN_METHOD;
    auto& host = *static_cast<CViewHost*>(ref->object);
    switch (method) {
    case QP_HOST_FORMAT: {
        if (!fits<QpFormat>(data, size))
            return CC_WRONG_SIZE;
        const QpFormat format{static_cast<std::int32_t>(host.m_format.samplesPerSec),
            static_cast<std::int32_t>(host.m_format.channels), static_cast<std::int32_t>(host.m_format.bitsPerSample)};
        std::memcpy(data, &format, sizeof format);
        return CC_OK;
    }
    case QP_HOST_SELECTION: {
        if (!fits<QpHostSelection>(data, size))
            return CC_WRONG_SIZE;
        const QpHostSelection selection{host.m_selection.start, host.m_selection.end - host.m_selection.start};
        std::memcpy(data, &selection, sizeof selection);
        return CC_OK;
    }
    case QP_HOST_READ: {
        if (!fits<QpHostRead>(data, size))
            return CC_WRONG_SIZE;
        // The request is copied into a local before use, and done is reset so every failure
        // reports 0.
        QpHostRead request;
        std::memcpy(&request, data, sizeof request);
        request.done = 0;
        // Zero frames with null samples is allowed.
        if (request.frames < 0 || (request.frames > 0 && !request.samples)) {
            std::memcpy(data, &request, sizeof request);
            return QP_BAD_DATA;
        }
        const std::int32_t done = host.Read(request.position, request.frames, request.samples);
        // A failed read (−1) is reported as done = 0 with QP_BAD_DATA.
        request.done = std::max(done, 0);
        std::memcpy(data, &request, sizeof request);
        return done < 0 ? QP_BAD_DATA : CC_OK;
    }
    default:
        return CC_UNKNOWN_METHOD;
    }
}

} // namespace quen::processing
