/*
 * Declares the objects behind the published interfaces and the state they share. Every item, caps,
 * options and stream object made for a plug-in holds a shared_ptr to its PluginEntry, and each
 * entry holds the ManagerShared with the window host and settings key, so these objects stay
 * usable after the manager clears its list. A MessageState slot is shared between a caps object,
 * the output filters made from it and the error objects that read it. InputStream wraps a Decoder
 * and OutputFilter an Encoder, and each guards its own state with its own mutex.
 */
#pragma once
// The manager's objects behind the published interfaces.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/filemgr/AudioPluginMgr.h"
#include "components/filemgr/src/Decoder.h"
#include "components/filemgr/src/Encoder.h"
#include "components/filemgr/src/Formats.h"
#include "components/filemgr/src/RefCounted.h"
#include "components/filemgr/src/Text.h"
#include "components/filemgr/src/WriterOptions.h"

namespace apm::impl {

// A message slot shared by the objects that report into it (a caps object and the
// filters made from it, a decoder and its error information).
class MessageState {
public:
    void post(const Failure& failure);
    void post(ErrorCode code, const std::string& text);
    void clear();
    bool pending() const;
    ErrorCode code() const;
    std::string text() const;

private:
    // mutable so that the const readers can lock it as well.
    mutable std::mutex m_mutex;
    ErrorCode m_code = Error_None;
    std::string m_text;
};

// The window host and the settings store, shared by the manager and its items.
struct ManagerShared {
    std::mutex mutex;
    // Read and replaced only through windowHost and setWindowHost, under mutex.
    IOptionsWindowHost* host = nullptr; // one reference held
    std::string settingsKey;

    Ref<IOptionsWindowHost> windowHost();
    void setWindowHost(IOptionsWindowHost* host);
};

// The manager builds one entry per format and kind. index is its position in the manager's list,
// and available and note come from canRead or canWrite.
struct PluginEntry {
    std::int32_t index = 0;
    std::int32_t kind = Kind_Input;
    const FormatDef* format = nullptr;
    std::string displayName;
    std::string id;
    std::vector<std::string> extensions;
    bool available = false;
    std::string note;
    // Null for input entries; ItemObject and OptionsObject rely on this.
    std::shared_ptr<WriterOptions> options; // output items
    std::shared_ptr<ManagerShared> shared;
};

// Settings store (the user hive of the registry).
bool loadOptions(const PluginEntry& entry);
bool saveOptions(const PluginEntry& entry);

// IPluginError and IPluginMessage over a message slot.
class ErrorObject final : public IPluginError, public IPluginMessage, public RefCounted {
public:
    explicit ErrorObject(std::shared_ptr<MessageState> state) : m_state(std::move(state)) {}
    static ErrorObject* fixed(const Failure& failure);

    HResult QueryInterface(const Guid& iid, void** result) override;
    APM_REFCOUNTED_METHODS
    const char* Text() override;
    std::int32_t Code() override;
    bool IsClear() override;
    void Clear() override;

private:
    std::shared_ptr<MessageState> m_state;
    std::mutex m_mutex;
    std::string m_textCopy;
};

class InputStream final : public IInputData, public IFrameSeek, public IStreamControl, public RefCounted {
public:
    InputStream(std::unique_ptr<Decoder> decoder, std::int32_t itemIndex);

    HResult QueryInterface(const Guid& iid, void** result) override;
    APM_REFCOUNTED_METHODS
    bool GetFormat(StreamFormat* format) override;
    std::int64_t TotalBytes() override;
    bool Read(void* buffer, std::uint32_t wanted, std::uint32_t* delivered) override;
    std::int64_t TotalFrames() override;
    std::int32_t ItemIndex() override;
    const char* Description() override;
    bool SeekFrame(std::int64_t frame, std::uint32_t origin) override;
    std::int64_t FramePosition() override;
    bool Start(std::uint32_t arg) override;
    bool Stop(std::uint32_t arg) override;
    bool IsStarted() override;

private:
    std::mutex m_mutex;
    std::unique_ptr<Decoder> m_decoder;
    std::int32_t m_itemIndex;
    StreamFormat m_format{};
    std::int64_t m_totalBytes = 0;
    std::int64_t m_totalFrames = 0;
    std::string m_description;
    bool m_started = false;
    // Each input stream has its own slot, separate from any caps object's slot.
    std::shared_ptr<MessageState> m_messages = std::make_shared<MessageState>();
};

class OutputFilter final : public IOutputFile, public IDataWriter, public IFrameSeek, public IStreamControl,
                           public RefCounted {
public:
    OutputFilter(std::shared_ptr<PluginEntry> entry, OutputPlan plan, std::shared_ptr<MessageState> messages);

    HResult QueryInterface(const Guid& iid, void** result) override;
    APM_REFCOUNTED_METHODS
    bool CreateFile(const char* path) override;
    const char* FileName() override;
    void Abandon() override;
    bool Write(const void* data, std::uint32_t bytes) override;
    std::int64_t BytesWritten() override;
    bool SeekFrame(std::int64_t frame, std::uint32_t origin) override;
    std::int64_t FramePosition() override;
    bool Start(std::uint32_t arg) override;
    bool Stop(std::uint32_t arg) override;
    bool IsStarted() override;

private:
    bool report(const Failure& failure);

    std::mutex m_mutex;
    std::shared_ptr<PluginEntry> m_entry;
    OutputPlan m_plan;
    // The slot of the caps object the filter was created from, where CreateOutput has already
    // posted any plan problem.
    std::shared_ptr<MessageState> m_messages;
    std::unique_ptr<Encoder> m_encoder;
    std::string m_fileName;
    bool m_started = false;
};

} // namespace apm::impl
