#pragma once
// An effect instance of a document: a processing component made by the component servers,
// with its bypass flag, and the process-wide list of live instances.
//
// Instances are shared: every edit state that holds one (a document, the clipboard, a
// history step's document) keeps a std::shared_ptr, and the component is deleted when the
// last holder lets go. The list holds no reference of its own; an instance leaves it when
// it is destroyed. Its one lock is never held while a component is called or deleted.
//
// Component methods whose result the caller needs are raised as CClassComException on a
// non-zero result (Invoke); Process answers with the code instead, so that the render
// path never throws.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "editor/audio/WaveFormat.h"
#include "editor/processing/ComponentRef.h"
#include "include/quen_processing.h"

namespace quen::processing {
class CServerSet;
}

namespace quen::audio {

class CEffectInstance {
    struct Passkey {};

public:
    // Takes over a component; the instance is entered in the process-wide list.
    static std::shared_ptr<CEffectInstance> Create(processing::ComponentHolder component);
    // A component of the class key from the servers (the process's set when none is given);
    // raises CClassComException (CC_ERROR_NO_COMPONENT) when no server makes it.
    static std::shared_ptr<CEffectInstance> CreateFromKey(const CcClassKey& key,
        const processing::CServerSet* servers = nullptr);

    CEffectInstance(Passkey, processing::ComponentHolder component);
    ~CEffectInstance();
    CEffectInstance(const CEffectInstance&) = delete;
    CEffectInstance& operator=(const CEffectInstance&) = delete;

    // Method 135: the component's class key.
    CcClassKey ClassKey();
    // Method 128: the output length over the input length. A bypassed instance changes
    // no length and answers 1.0 without asking the component.
    double LengthRatio();
    // Method 117 with the document's format (rate, channels, bits).
    void SetFormat(const WaveFormat& format);
    // Method 140: the length in frames of the section the instance serves (its input frames).
    void SetSectionLength(std::int32_t frames);
    // The section length last told, −1 before any.
    std::int32_t SectionLength() const { return sectionLength; }
    // Method 141: a render pass starts.
    void Reset();
    // Method 142 on frames × channels interleaved samples; the component's result code.
    std::int32_t Process(const float* input, float* output, std::int32_t frames, std::int32_t position) noexcept;
    // Method 143: frames input frames at position of the section, made frames given out into
    // output (room frames there); the component's result code.
    std::int32_t ProcessResized(const float* input, std::int32_t frames, std::int32_t position, float* output,
        std::int32_t room, std::int32_t& made) noexcept;
    // Whether blocks can be processed in place (method 142): the ratio is 1 and the output
    // does not lag. Starts a pass (method 141) to find out; the section length must be set.
    bool ProcessesInPlace() noexcept;

    // Method 124 into a memory state stream: the settings bytes.
    std::vector<std::uint8_t> SaveSettings();
    // Method 123 from a memory state stream holding bytes, read from its start.
    void LoadSettings(const std::vector<std::uint8_t>& bytes);

    processing::ComponentHolder& Component() { return component; }

    // Bypassed instances stay in the chains but leave the audio as it is (the view may
    // toggle it while a render runs).
    std::atomic<bool> bypassed{false};

private:
    processing::ComponentHolder component;
    std::atomic<std::int32_t> sectionLength{-1};
};

// The process-wide list of live effect instances.
class CEffectInstanceList {
public:
    static CEffectInstanceList& Instance();

    void Add(const std::shared_ptr<CEffectInstance>& instance);
    // Called by an instance that is being destroyed.
    void Remove(const CEffectInstance* instance);
    // How many instances are alive.
    std::size_t LiveCount() const;

private:
    struct Entry {
        const CEffectInstance* raw = nullptr;
        std::weak_ptr<CEffectInstance> instance;
    };
    mutable std::mutex mutex;
    std::list<Entry> entries;
};

// The editor's state stream object (class key QP_STATE_STREAM_KEY_INIT): bytes in memory
// with one position for reads and writes, reached by a component through methods 301/302.
class CStateStream {
public:
    explicit CStateStream(std::vector<std::uint8_t> bytes = {});
    CStateStream(const CStateStream&) = delete;
    CStateStream& operator=(const CStateStream&) = delete;

    // The reference handed to the component; the component must not delete it.
    CcComponentRef Ref();
    void Rewind() { position = 0; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes; }

private:
    static std::int32_t Dispatch(CcComponentRef* ref, std::int32_t method, void* data, std::int32_t size);
    std::int32_t Transfer(std::int32_t method, QpStreamData& request);

    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

} // namespace quen::audio
