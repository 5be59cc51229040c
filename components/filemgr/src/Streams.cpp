/*
 * Implements the manager's error, input and output objects around a shared MessageState, which
 * holds the latest error code and text under its own mutex. InputStream and OutputFilter post into
 * it, and every IPluginError request wraps that same state in a new ErrorObject, so a message
 * posted later is still seen through an error object handed out earlier. InputStream serves reads
 * and seeks from a Decoder until Stop destroys it. OutputFilter needs CreateFile before Write,
 * SeekFrame or Stop, and Stop finishes the file. Both guard their decoder or encoder with a mutex.
 */
#include <algorithm>

#include "components/filemgr/src/Objects.h"

namespace apm::impl {

// ---------------------------------------------------------------------------------------
// MessageState

void MessageState::post(const Failure& failure)
{
    // An empty text leaves pending() false even when the code is not Error_None.
    post(failure.code, failure.text);
}

void MessageState::post(ErrorCode code, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_code = code;
    m_text = text;
}

void MessageState::clear()
{
    std::lock_guard lock(m_mutex);
    m_code = Error_None;
    m_text.clear();
}

bool MessageState::pending() const
{
    std::lock_guard lock(m_mutex);
    // Pending is judged by the text, not the code: post(Error_Corrupt, "") reads as clear.
    return !m_text.empty();
}

ErrorCode MessageState::code() const
{
    std::lock_guard lock(m_mutex);
    return m_code;
}

std::string MessageState::text() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
}

// ---------------------------------------------------------------------------------------
// ErrorObject

ErrorObject* ErrorObject::fixed(const Failure& failure)
{
    // A fresh state that no stream shares, so the object reports only this failure until Clear
    // empties it.
    auto state = std::make_shared<MessageState>();
    state->post(failure);
    return new ErrorObject(std::move(state));
}

HResult ErrorObject::QueryInterface(const Guid& iid, void** result)
{
    if (!result)
        return E_Pointer;
    *result = nullptr;
    // IUnknown and IPluginError both give the IPluginError view; hand adds the reference the
    // caller must release.
    if (iid == IID_IUnknown || iid == IID_IPluginError)
        return hand<IPluginError>(this, result);
    if (iid == IID_IPluginMessage)
        return hand<IPluginMessage>(this, result);
    return E_NoInterface;
}

const char* ErrorObject::Text()
{
    std::lock_guard lock(m_mutex);
    // The message is copied into a member so the returned pointer outlives the lock; it stays
    // valid until the next Text call on this object overwrites it.
    m_textCopy = m_state->text();
    return m_textCopy.c_str();
}

std::int32_t ErrorObject::Code()
{
    return m_state->code();
}

bool ErrorObject::IsClear()
{
    return !m_state->pending();
}

void ErrorObject::Clear()
{
    m_state->clear();
}

// ---------------------------------------------------------------------------------------
// InputStream

InputStream::InputStream(std::unique_ptr<Decoder> decoder, std::int32_t itemIndex)
    : m_decoder(std::move(decoder)), m_itemIndex(itemIndex)
{
    // Format, sizes and description are read once here, so these getters still answer after Stop
    // has destroyed the decoder.
    m_format = {m_decoder->rate(), m_decoder->bits(), m_decoder->channels()};
    m_totalBytes = m_decoder->totalBytes();
    m_totalFrames = m_decoder->frames();
    m_description = m_decoder->description();
    // A nonempty decoder notice is posted as Error_Corrupt, so an error object taken from this
    // stream sees it from the start.
    if (!m_decoder->notice().empty())
        m_messages->post(Error_Corrupt, m_decoder->notice());
}

HResult InputStream::QueryInterface(const Guid& iid, void** result)
{
    if (!result)
        return E_Pointer;
    *result = nullptr;
    if (iid == IID_IUnknown || iid == IID_IInputData)
        return hand<IInputData>(this, result);
    if (iid == IID_IFrameSeek)
        return hand<IFrameSeek>(this, result);
    if (iid == IID_IStreamControl)
        return hand<IStreamControl>(this, result);
    if (iid == IID_IPluginError) {
        *result = static_cast<IPluginError*>(new ErrorObject(m_messages));
        return S_Ok;
    }
    return E_NoInterface;
}

bool InputStream::GetFormat(StreamFormat* format)
{
    if (!format)
        return false;
    *format = m_format;
    return true;
}

std::int64_t InputStream::TotalBytes()
{
    return m_totalBytes;
}

std::int64_t InputStream::TotalFrames()
{
    return m_totalFrames;
}

std::int32_t InputStream::ItemIndex()
{
    return m_itemIndex;
}

const char* InputStream::Description()
{
    return m_description.c_str();
}

bool InputStream::Read(void* buffer, std::uint32_t wanted, std::uint32_t* delivered)
{
    std::uint32_t got = 0;
    bool ok = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_decoder && buffer) {
            try {
                // An exception discards any partial count and reports 0 bytes delivered.
                ok = m_decoder->read(buffer, wanted, got);
            } catch (...) {
                ok = false;
                got = 0;
            }
        }
    }
    // delivered is optional and is written whether or not the read succeeded.
    if (delivered)
        *delivered = got;
    return ok;
}

bool InputStream::SeekFrame(std::int64_t frame, std::uint32_t origin)
{
    std::lock_guard lock(m_mutex);
    if (!m_decoder)
        return false;
    // Relative seeks become an absolute frame: from Seek_Current at frame 1000, frame -200 gives
    // 800; from Seek_End of a 44100-frame stream, -100 gives 44000. Any other origin fails.
    std::int64_t target = frame;
    if (origin == Seek_Current)
        target += m_decoder->framePosition();
    else if (origin == Seek_End)
        target += m_decoder->frames();
    else if (origin != Seek_Begin)
        return false;
    try {
        return m_decoder->seekFrame(target);
    } catch (...) {
        return false;
    }
}

std::int64_t InputStream::FramePosition()
{
    std::lock_guard lock(m_mutex);
    return m_decoder ? m_decoder->framePosition() : 0;
}

bool InputStream::Start(std::uint32_t)
{
    std::lock_guard lock(m_mutex);
    if (!m_decoder)
        return false;
    // Start only marks the stream started; after Stop it fails because the decoder is gone.
    m_started = true;
    return true;
}

bool InputStream::Stop(std::uint32_t)
{
    std::lock_guard lock(m_mutex);
    m_started = false;
    // From here on Read, SeekFrame and Start fail and FramePosition returns 0; the stream cannot
    // be reopened.
    m_decoder.reset(); // closes the file
    return true;
}

bool InputStream::IsStarted()
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

// ---------------------------------------------------------------------------------------
// OutputFilter

OutputFilter::OutputFilter(std::shared_ptr<PluginEntry> entry, OutputPlan plan, std::shared_ptr<MessageState> messages)
    : m_entry(std::move(entry)), m_plan(std::move(plan)), m_messages(std::move(messages))
{
}

HResult OutputFilter::QueryInterface(const Guid& iid, void** result)
{
    if (!result)
        return E_Pointer;
    *result = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOutputFile)
        return hand<IOutputFile>(this, result);
    if (iid == IID_IDataWriter)
        return hand<IDataWriter>(this, result);
    if (iid == IID_IFrameSeek)
        return hand<IFrameSeek>(this, result);
    if (iid == IID_IStreamControl)
        return hand<IStreamControl>(this, result);
    if (iid == IID_IPluginError) {
        *result = static_cast<IPluginError*>(new ErrorObject(m_messages));
        return S_Ok;
    }
    return E_NoInterface;
}

// Always returns false, so a caller can post the failure and fail in one return statement.
bool OutputFilter::report(const Failure& failure)
{
    m_messages->post(failure);
    return false;
}

bool OutputFilter::CreateFile(const char* path)
{
    std::lock_guard lock(m_mutex);
    // The previous message is cleared and any unfinished file abandoned first, so one filter can
    // write several files one after another.
    m_messages->clear();
    if (m_encoder && !m_encoder->finished())
        m_encoder->abandon();
    m_encoder.reset();
    m_started = false;
    m_fileName = path ? path : "";
    try {
        Failure failure;
        // Either returns an encoder or leaves it null with failure filled in.
        m_encoder = Encoder::create(m_fileName, m_plan, failure);
        if (!m_encoder)
            return report(failure);
        return true;
    } catch (const std::exception& error) {
        m_encoder.reset();
        // An exception while opening becomes Error_WriteFailed, with the file name and the
        // exception text in the message.
        return report(Failure{Error_WriteFailed, textf("The file \"%s\" cannot be created: %s.", m_fileName.c_str(),
                                                        error.what())});
    }
}

const char* OutputFilter::FileName()
{
    return m_fileName.c_str();
}

void OutputFilter::Abandon()
{
    std::lock_guard lock(m_mutex);
    if (m_encoder && !m_encoder->finished())
        m_encoder->abandon();
    m_started = false;
}

bool OutputFilter::Write(const void* data, std::uint32_t bytes)
{
    std::lock_guard lock(m_mutex);
    Failure failure;
    if (!m_encoder) {
        failure.set(Error_BadState, "No file has been created to write to.");
        return report(failure);
    }
    if (bytes > 0 && !data) {
        failure.set(Error_BadState, "No data was given to write.");
        return report(failure);
    }
    try {
        if (!m_encoder->write(data, bytes, failure))
            return report(failure);
    } catch (const std::exception& error) {
        // An exception while writing abandons the file, and its text becomes the posted message.
        m_encoder->abandon();
        return report(Failure{Error_WriteFailed, error.what()});
    }
    return true;
}

std::int64_t OutputFilter::BytesWritten()
{
    std::lock_guard lock(m_mutex);
    return m_encoder ? m_encoder->bytesWritten() : 0;
}

bool OutputFilter::SeekFrame(std::int64_t frame, std::uint32_t origin)
{
    std::lock_guard lock(m_mutex);
    Failure failure;
    if (!m_encoder) {
        failure.set(Error_BadState, "No file has been created to write to.");
        return report(failure);
    }
    std::int64_t target = frame;
    if (origin == Seek_Current)
        target += m_encoder->framePosition();
    else if (origin != Seek_Begin)
        return false;
    if (!m_encoder->seekFrame(target, failure))
        return report(failure);
    return true;
}

std::int64_t OutputFilter::FramePosition()
{
    std::lock_guard lock(m_mutex);
    return m_encoder ? m_encoder->framePosition() : 0;
}

bool OutputFilter::Start(std::uint32_t)
{
    std::lock_guard lock(m_mutex);
    // An encoder that has failed or already finished is refused, so after Stop a new CreateFile is
    // needed before writing again.
    if (!m_encoder || m_encoder->failed() || m_encoder->finished())
        return false;
    m_started = true;
    return true;
}

bool OutputFilter::Stop(std::uint32_t)
{
    std::lock_guard lock(m_mutex);
    m_started = false;
    if (!m_encoder)
        return false;
    // A second Stop succeeds without finishing the file twice; Stop is the call that finishes it,
    // so it must follow the last Write.
    if (m_encoder->finished())
        return true;
    Failure failure;
    try {
        if (!m_encoder->finish(failure))
            return report(failure);
    } catch (const std::exception& error) {
        m_encoder->abandon();
        return report(Failure{Error_WriteFailed, error.what()});
    }
    return true;
}

bool OutputFilter::IsStarted()
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

} // namespace apm::impl
