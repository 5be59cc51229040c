/*
 * Wraps a processing component as a shared effect instance. Create registers each new instance in
 * the process-wide list, whose entries hold only a raw pointer and a weak reference, and the
 * destructor takes it out again. The other methods forward to the component by method number.
 * Settings travel through CStateStream, an in-memory byte stream that the component reads or
 * writes through the dispatch function carried by its reference.
 */
#include "editor/audio/EffectInstance.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "editor/processing/ComponentServers.h"

namespace quen::audio {

using processing::CClassComException;
using processing::ComponentHolder;

// ---- CEffectInstance ---------------------------------------------------------------------

std::shared_ptr<CEffectInstance> CEffectInstance::Create(ComponentHolder component)
{
    // The passkey lets only Create build an instance, so every instance is entered in the list.
    auto instance = std::make_shared<CEffectInstance>(Passkey{}, std::move(component));
    CEffectInstanceList::Instance().Add(instance);
    return instance;
}

std::shared_ptr<CEffectInstance> CEffectInstance::CreateFromKey(const CcClassKey& key,
    const processing::CServerSet* servers)
{
    // With no set given, the process's set makes the component.
    const processing::CServerSet& set = servers ? *servers : processing::CServerSet::Process();
    return Create(set.CreateComponent(key, 0));
}

CEffectInstance::CEffectInstance(Passkey, ComponentHolder component)
    : component(std::move(component))
{
}

CEffectInstance::~CEffectInstance()
{
    // Out of the list first; the component is deleted afterwards, with no lock held.
    CEffectInstanceList::Instance().Remove(this);
}

CcClassKey CEffectInstance::ClassKey()
{
    CcClassKey key{};
    component.Invoke(QP_CLASS_KEY, key);
    return key;
}

double CEffectInstance::LengthRatio()
{
    if (bypassed)
        return 1.0;
    double ratio = 1.0;
    component.Invoke(QP_LENGTH_RATIO, ratio);
    // A ratio that is not a positive finite number would make every position meaningless.
    if (!(ratio > 0.0) || ratio > 1.0e6)
        throw CClassComException(QP_BAD_DATA, "length ratio out of range");
    return ratio;
}

void CEffectInstance::SetFormat(const WaveFormat& format)
{
    QpFormat record{static_cast<std::int32_t>(format.samplesPerSec), static_cast<std::int32_t>(format.channels),
        static_cast<std::int32_t>(format.bitsPerSample)};
    component.Invoke(QP_SET_FORMAT, record);
}

void CEffectInstance::SetSectionLength(std::int32_t frames)
{
    component.Invoke(QP_SET_SECTION_LENGTH, frames);
    // Stored only after the call returns, so a refused length, which raises, leaves the previous
    // value.
    sectionLength = frames;
}

void CEffectInstance::Reset()
{
    component.Invoke(QP_RESET, nullptr, 0);
}

std::int32_t CEffectInstance::Process(const float* input, float* output, std::int32_t frames,
    std::int32_t position) noexcept
{
    QpProcessData data{input, output, frames, position};
    return component.Call(QP_PROCESS, &data, static_cast<std::int32_t>(sizeof data));
}

std::int32_t CEffectInstance::ProcessResized(const float* input, std::int32_t frames, std::int32_t position,
    float* output, std::int32_t room, std::int32_t& made) noexcept
{
    QpResizedData data{input, output, frames, position, room, 0};
    const std::int32_t result = component.Call(QP_PROCESS_RESIZED, &data, static_cast<std::int32_t>(sizeof data));
    // Example: a component that reports 600 frames with room for 512 gives made = 512; any result
    // other than CC_OK gives 0.
    made = result == CC_OK ? std::clamp(data.outputFrames, 0, room) : 0;
    return result;
}

bool CEffectInstance::ProcessesInPlace() noexcept
{
    // A pass starts at the section's beginning.
    component.Call(QP_RESET, nullptr, 0);
    try {
        if (LengthRatio() != 1.0)
            return false;
    } catch (...) {
        return false;
    }
    // An effect that lags or resizes refuses even an empty in-place block.
    QpProcessData data{nullptr, nullptr, 0, 0};
    return component.Call(QP_PROCESS, &data, static_cast<std::int32_t>(sizeof data)) == CC_OK;
}

std::vector<std::uint8_t> CEffectInstance::SaveSettings()
{
    // The component writes its settings into the stream through the reference; the bytes it wrote
    // are returned.
    CStateStream stream;
    CcComponentRef ref = stream.Ref();
    component.Invoke(QP_SAVE_STATE, ref);
    return stream.Bytes();
}

void CEffectInstance::LoadSettings(const std::vector<std::uint8_t>& bytes)
{
    CStateStream stream(bytes);
    stream.Rewind();
    CcComponentRef ref = stream.Ref();
    component.Invoke(QP_LOAD_STATE, ref);
}

// ---- CEffectInstanceList ---------------------------------------------------------------

CEffectInstanceList& CEffectInstanceList::Instance()
{
    // A function-local static, made once on first use even when several threads ask.
    static CEffectInstanceList list; // the process's one list of effect instances
    return list;
}

void CEffectInstanceList::Add(const std::shared_ptr<CEffectInstance>& instance)
{
    std::lock_guard guard(mutex);
    // An instance already in the list is not entered twice.
    for (const Entry& entry : entries)
        if (entry.raw == instance.get())
            return;
    entries.push_back(Entry{instance.get(), instance});
}

void CEffectInstanceList::Remove(const CEffectInstance* instance)
{
    std::lock_guard guard(mutex);
    entries.remove_if([instance](const Entry& entry) { return entry.raw == instance; });
}

std::size_t CEffectInstanceList::LiveCount() const
{
    std::lock_guard guard(mutex);
    // An instance whose last reference is gone, but whose destructor has not yet removed it, is
    // not counted.
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const Entry& entry) { return !entry.instance.expired(); }));
}

// ---- CStateStream --------------------------------------------------------------------------

CStateStream::CStateStream(std::vector<std::uint8_t> bytes)
    : bytes(std::move(bytes))
{
}

CcComponentRef CStateStream::Ref()
{
    // The reference points at this stream, so the stream must outlive the component's use of it.
    return CcComponentRef{this, QP_STATE_STREAM_KEY_INIT, &CStateStream::Dispatch, nullptr};
}

std::int32_t CStateStream::Dispatch(CcComponentRef* ref, std::int32_t method, void* data, std::int32_t size)
{
    if (!ref || !ref->object)
        return CC_UNKNOWN_METHOD;
    if (method != QP_STREAM_READ && method != QP_STREAM_WRITE)
        return CC_UNKNOWN_METHOD;
    // The request is copied in and out by value, so the data pointer need not be aligned for
    // QpStreamData.
    if (!data || size != static_cast<std::int32_t>(sizeof(QpStreamData)))
        return CC_WRONG_SIZE;
    QpStreamData request;
    std::memcpy(&request, data, sizeof request);
    const std::int32_t result = static_cast<CStateStream*>(ref->object)->Transfer(method, request);
    std::memcpy(data, &request, sizeof request);
    return result;
}

std::int32_t CStateStream::Transfer(std::int32_t method, QpStreamData& request)
{
    request.done = 0;
    if (request.size < 0 || (request.size > 0 && !request.bytes))
        return QP_BAD_DATA;
    const auto wanted = static_cast<std::size_t>(request.size);
    try {
        if (method == QP_STREAM_READ) {
            // Example: with 10 bytes and the position at 8, a read of 5 copies 2 and reports 2
            // done; at or past the end it copies nothing.
            const std::size_t count = std::min(wanted, bytes.size() - std::min(position, bytes.size()));
            if (count > 0)
                std::memcpy(request.bytes, bytes.data() + position, count);
            position += count;
            request.done = static_cast<std::int32_t>(count);
            return CC_OK;
        }
        // A write past the end grows the stream. Example: 4 bytes at position 6 of an 8-byte
        // stream resize it to 10.
        if (bytes.size() < position + wanted)
            bytes.resize(position + wanted);
        if (wanted > 0)
            std::memcpy(bytes.data() + position, request.bytes, wanted);
        position += wanted;
        request.done = request.size;
        return CC_OK;
    } catch (const std::bad_alloc&) {
        // A failed resize answers with a stream error code instead of letting the exception reach
        // the component.
        return QP_STREAM_ERROR;
    }
}

} // namespace quen::audio
