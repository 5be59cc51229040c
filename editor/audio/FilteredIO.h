#pragma once
// Streams over the audio file plug-in manager: FilteredInput reads PCM from any file a
// plug-in decodes, FilteredOutput writes PCM through the encoder the user chose. The
// manager's objects are reference counted; each interface a stream holds is released when
// the stream goes.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "components/filemgr/AudioPluginMgr.h"
#include "editor/audio/BaseIO.h"

namespace quen::audio {

// Holds one reference to a manager object.
template <typename Interface>
class PluginRef {
public:
    PluginRef() = default;
    explicit PluginRef(Interface* object) : m_object(object) {}
    ~PluginRef() { reset(); }
    PluginRef(PluginRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    PluginRef& operator=(PluginRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    PluginRef(const PluginRef&) = delete;
    PluginRef& operator=(const PluginRef&) = delete;

    void reset()
    {
        if (m_object)
            std::exchange(m_object, nullptr)->Release();
    }
    Interface* get() const { return m_object; }
    Interface* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // For out-parameters: releases what is held and hands out the slot.
    Interface** put()
    {
        reset();
        return &m_object;
    }

private:
    Interface* m_object = nullptr;
};

// Asks an object for another of its interfaces; empty when it has none.
template <typename Interface>
PluginRef<Interface> QueryPlugin(apm::IUnknown* object, const apm::Guid& iid)
{
    void* result = nullptr;
    if (object && object->QueryInterface(iid, &result) == apm::S_Ok && result)
        return PluginRef<Interface>(static_cast<Interface*>(result));
    return {};
}

// Where a stream's messages for the user go (the plug-ins' own texts). The editor shows
// them in message boxes; the default writes them to standard error.
using PluginMessageSink = std::function<void(const std::string& text)>;
void SetPluginMessageSink(PluginMessageSink sink);

class FilteredInput : public BaseIO {
public:
    explicit FilteredInput(apm::IPluginManager* manager);
    ~FilteredInput() override;

    // Opens the file through the manager; false (after the plug-in's message) when no
    // plug-in decodes it.
    bool OpenRead(const std::string& fileName, bool deleteOnClose = false);

    std::int32_t GetSize() override;
    bool Seek(std::int32_t position) override;
    // False when the decoder fails, and also when it reports success but delivers nothing:
    // the read never spins.
    bool Read(void* buffer, std::uint32_t count) override;
    bool Write(const void*, std::uint32_t) override { return false; }
    std::string GetClassName() const override { return "FilteredInput"; }
    std::string GetFileName() const override { return fileName; }

private:
    void CloseDecoder();

    apm::IPluginManager* manager;
    PluginRef<apm::IUnknown> filter;
    PluginRef<apm::IInputData> info;
    PluginRef<apm::IFrameSeek> seeker;
    PluginRef<apm::IStreamControl> control;
    std::string fileName;
};

class FilteredOutput : public BaseIO {
public:
    // The encoder of plug-in item typeId, for PCM of the target format.
    FilteredOutput(apm::IPluginManager* manager, int typeId, const WaveFormat& target);
    ~FilteredOutput() override;

    // Creates the file; on failure errorText holds the encoder's message, or message 144
    // ("an error occurred while writing to the file %s") made with writeErrorFormat.
    bool OpenWrite(const std::string& fileName, std::string& errorText,
        const std::string& writeErrorFormat = "Произошла ошибка при записи в файл %s.");

    std::int32_t GetSize() override { return size; }
    bool Seek(std::int32_t position) override;
    bool Write(const void* buffer, std::uint32_t count) override;
    bool Read(void*, std::uint32_t) override { return false; }
    std::string GetClassName() const override { return "FilteredOutput"; }
    std::string GetFileName() const override { return fileName; }
    // Ends the file: the encoder finishes it.
    void Close() override;
    // Ends the file and says whether it is complete: the encoder writes it into place only
    // now, so a false leaves any file of that name as it was.
    bool Finish();
    // Gives the file up: nothing is written into place, and what was written so far is
    // removed with the encoder.
    void Abandon();
    bool IsOpen() const { return opened; }
    // The plug-in item this writer encodes through.
    int TypeId() const { return typeId; }
    // How many writers exist in the process (for diagnostics and tests).
    static int LiveCount();
    // The encoder's options window (the manager shows it through the editor's window
    // host), owned by ownerWindow. E_NotImpl for an encoder without options.
    apm::HResult ShowOptions(void* ownerWindow);

private:
    int typeId;
    bool opened = false;
    PluginRef<apm::IPluginList> encoderFactory;
    PluginRef<apm::IOutputCaps> encoder;
    PluginRef<apm::IUnknown> filter;
    PluginRef<apm::IDataWriter> writer;
    PluginRef<apm::IFrameSeek> seeker;
    PluginRef<apm::IStreamControl> control;
    apm::StreamFormat target{};
    std::string fileName;
    std::int32_t size = 0;
    std::int32_t position = 0;
};

} // namespace quen::audio
