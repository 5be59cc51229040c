#pragma once
// A client of quen-effects.wpl as the editor is one: the library opened with dlopen, its
// two exports resolved, effects created by class key and index and called by method number;
// plus the editor-side state stream the effects save into and load from.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "include/quen_processing.h"

namespace quen::effects::test {

inline const CcClassKey kProcessingKey = QP_PROCESSING_KEY_INIT;
inline const CcClassKey kLanguageKey = QP_LANGUAGE_AWARE_KEY_INIT;
inline const CcClassKey kStreamKey = QP_STATE_STREAM_KEY_INIT;

class EffectsLibrary {
public:
    EffectsLibrary()
    {
        m_handle = dlopen(EFFECTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            return;
        m_count = reinterpret_cast<CcGetMatchCountFunction>(dlsym(m_handle, "ccGetMatchCount"));
        m_create = reinterpret_cast<CcCreateInterfacesFunction>(dlsym(m_handle, "ccCreateInterfaces"));
    }
    ~EffectsLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    EffectsLibrary(const EffectsLibrary&) = delete;
    EffectsLibrary& operator=(const EffectsLibrary&) = delete;

    bool loaded() const { return m_handle && m_count && m_create; }
    std::int32_t count(const CcClassKey& key) const
    {
        return m_count(key.words[0], key.words[1], key.words[2], key.words[3]);
    }
    std::int32_t create(const CcClassKey& key, std::int32_t index, CcComponentRef* out) const
    {
        return m_create(key.words[0], key.words[1], key.words[2], key.words[3], index, out);
    }

private:
    void* m_handle = nullptr;
    CcGetMatchCountFunction m_count = nullptr;
    CcCreateInterfacesFunction m_create = nullptr;
};

// One effect instance, released when it goes out of scope.
class EffectRef {
public:
    EffectRef() = default;
    EffectRef(const EffectsLibrary& library, const CcClassKey& key, std::int32_t index)
    {
        if (library.create(key, index, &m_ref) != 1)
            m_ref = CcComponentRef{};
    }
    ~EffectRef()
    {
        if (m_ref.destroy)
            m_ref.destroy(&m_ref);
    }
    EffectRef(const EffectRef&) = delete;
    EffectRef& operator=(const EffectRef&) = delete;

    bool valid() const { return m_ref.object && m_ref.call; }
    CcComponentRef& ref() { return m_ref; }

    std::int32_t call(std::int32_t method, void* data, std::int32_t size)
    {
        return m_ref.call(&m_ref, method, data, size);
    }
    template <class Record>
    std::int32_t call(std::int32_t method, Record& record)
    {
        return call(method, &record, static_cast<std::int32_t>(sizeof record));
    }

    std::string text(std::int32_t method)
    {
        std::vector<char> buffer(2048, 'x');
        QpText request{buffer.data(), static_cast<std::int32_t>(buffer.size()), 0};
        if (call(method, request) != CC_OK)
            return "<failed>";
        return buffer.data();
    }
    CcClassKey key()
    {
        CcClassKey key{};
        call(QP_CLASS_KEY, key);
        return key;
    }
    std::int32_t setFormat(std::int32_t rate, std::int32_t channels)
    {
        QpFormat format{rate, channels, 16};
        return call(QP_SET_FORMAT, format);
    }
    std::int32_t setSection(std::int32_t frames) { return call(QP_SET_SECTION_LENGTH, frames); }
    std::int32_t selectPreset(std::int32_t index)
    {
        QpPresetSelect select{index, 0};
        return call(QP_SELECT_PRESET, select);
    }
    // Processes samples in place in blocks of blockFrames, from frame 0 of the section.
    std::int32_t process(std::vector<float>& samples, std::int32_t channels, std::int32_t blockFrames)
    {
        const auto frames = static_cast<std::int32_t>(samples.size()) / channels;
        for (std::int32_t at = 0; at < frames; at += blockFrames) {
            const std::int32_t n = std::min(blockFrames, frames - at);
            float* block = samples.data() + static_cast<std::size_t>(at) * channels;
            QpProcessData data{block, block, n, at};
            if (const std::int32_t result = call(QP_PROCESS, data); result != CC_OK)
                return result;
        }
        return CC_OK;
    }

private:
    CcComponentRef m_ref{};
};

// The editor's state stream: bytes in memory with a read and write position.
class MemoryStream {
public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes = {}) : m_bytes(std::move(bytes)) {}

    CcComponentRef ref()
    {
        CcComponentRef ref{};
        ref.object = this;
        ref.key = kStreamKey;
        ref.call = &MemoryStream::dispatch;
        return ref;
    }
    void rewind() { m_position = 0; }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    static std::int32_t dispatch(CcComponentRef* ref, std::int32_t method, void* data, std::int32_t size)
    {
        auto* self = static_cast<MemoryStream*>(ref->object);
        if (size != static_cast<std::int32_t>(sizeof(QpStreamData)) || !data)
            return CC_WRONG_SIZE;
        auto* request = static_cast<QpStreamData*>(data);
        const auto wanted = static_cast<std::size_t>(request->size);
        if (method == QP_STREAM_READ) {
            const std::size_t n = std::min(wanted, self->m_bytes.size() - self->m_position);
            std::memcpy(request->bytes, self->m_bytes.data() + self->m_position, n);
            self->m_position += n;
            request->done = static_cast<std::int32_t>(n);
            return CC_OK;
        }
        if (method == QP_STREAM_WRITE) {
            const auto* from = static_cast<const std::uint8_t*>(request->bytes);
            self->m_bytes.resize(std::max(self->m_bytes.size(), self->m_position + wanted));
            std::memcpy(self->m_bytes.data() + self->m_position, from, wanted);
            self->m_position += wanted;
            request->done = request->size;
            return CC_OK;
        }
        return CC_UNKNOWN_METHOD;
    }

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

// Display names of the effects in the order the processing key lists them.
inline const std::vector<std::string> kEffectNames = {"Amplify", "Normalize", "Fade in", "Fade out", "Echo",
    "Invert", "Swap channels", "Silence", "Remove DC offset", "Speed change", "Noise reducer"};

inline std::int32_t effectIndex(const std::string& name)
{
    for (std::size_t i = 0; i < kEffectNames.size(); ++i)
        if (kEffectNames[i] == name)
            return static_cast<std::int32_t>(i);
    return -1;
}

} // namespace quen::effects::test
