#pragma once
// The published interface of the audio file plug-in manager, AudioPluginMgr.so.
//
// The editor loads the library, resolves GetAudioPluginMgr and talks to the manager only
// through the reference-counted interfaces below.
// Every interface behaves like a COM interface: slot 0 QueryInterface (identifier, address
// of the result), slot 1 AddRef, slot 2 Release; every pointer handed out carries one
// reference that its receiver releases. Slots are the declaration order of the virtual
// functions (no virtual destructors, so nothing else takes a slot).
//
// Fixed by the interface: the identifiers of the "fixed" block below and the slots that
// the comments mark "[fixed]". Every other slot, value and record is this library's own.
//
// Strings are UTF-8. A string returned by a method stays valid for as long as the object
// that returned it lives (and, for option and message texts, until the next change of that
// object).

#include <cstddef>
#include <cstdint>

namespace apm {

// ---------------------------------------------------------------------------------------
// Identifiers

struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    friend constexpr bool operator==(const Guid& a, const Guid& b)
    {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i])
                return false;
        return true;
    }
};
static_assert(sizeof(Guid) == 16, "an interface identifier is 16 bytes");

namespace detail {
constexpr std::uint32_t hexDigit(char c)
{
    return c >= '0' && c <= '9' ? std::uint32_t(c - '0')
         : c >= 'a' && c <= 'f' ? std::uint32_t(c - 'a' + 10)
         : c >= 'A' && c <= 'F' ? std::uint32_t(c - 'A' + 10)
                                : throw "not a hexadecimal digit";
}
constexpr std::uint32_t hexValue(const char* text, int digits)
{
    std::uint32_t value = 0;
    for (int i = 0; i < digits; ++i)
        value = value * 16 + hexDigit(text[i]);
    return value;
}
} // namespace detail

// "C86F7224-343C-4577-BF6D-12FA517A0AA2" (the registry spelling without braces).
constexpr Guid makeGuid(const char (&text)[37])
{
    Guid g{};
    g.data1 = detail::hexValue(text, 8);
    g.data2 = static_cast<std::uint16_t>(detail::hexValue(text + 9, 4));
    g.data3 = static_cast<std::uint16_t>(detail::hexValue(text + 14, 4));
    g.data4[0] = static_cast<std::uint8_t>(detail::hexValue(text + 19, 2));
    g.data4[1] = static_cast<std::uint8_t>(detail::hexValue(text + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.data4[2 + i] = static_cast<std::uint8_t>(detail::hexValue(text + 24 + 2 * i, 2));
    return g;
}

// Fixed: the manager's own interfaces.
inline constexpr Guid IID_IPluginClientInfo = makeGuid("C86F7224-343C-4577-BF6D-12FA517A0AA2");
inline constexpr Guid IID_IPluginLanguage = makeGuid("FEFB0CDF-C033-4BBC-8A0A-9F113188DB71");
inline constexpr Guid IID_IPluginList = makeGuid("FC2E77B1-6278-452B-9756-7AC24E807778");
inline constexpr Guid IID_IInputCaps = makeGuid("C69677F6-15F4-4555-B55E-4FF3E0EE8477");
inline constexpr Guid IID_IOutputCaps = makeGuid("BB980E93-637F-4373-8F7D-A8AA103CA732");
inline constexpr Guid IID_IExtensionList = makeGuid("243C1749-490A-492E-8F84-01C302D1252D");
inline constexpr Guid IID_IPluginSetup = makeGuid("F50907A0-C032-4935-A3E0-832003E44F06");
// Fixed: the filtered reader's and writer's interfaces.
inline constexpr Guid IID_IPluginError = makeGuid("B7381FAD-0B9C-4CBB-9EB6-7ED73D8BF8F9");
inline constexpr Guid IID_IPluginMessage = makeGuid("C1C202F0-33F4-43BE-A4A2-06AE71AA4197");
inline constexpr Guid IID_IInputData = makeGuid("3F1BCD1C-90E7-467B-9F75-E8D8E5D61BDA");
inline constexpr Guid IID_IFrameSeek = makeGuid("BEC79707-7BAC-415B-9F90-48F9D875B40C");
inline constexpr Guid IID_IStreamControl = makeGuid("B388F5E3-94B2-40FF-BCE9-0AC8DBF551CB");
inline constexpr Guid IID_IDataWriter = makeGuid("B011FB4D-3A88-4A32-BCD6-DBF0DDBFCFC0");
inline constexpr Guid IID_IOutputFile = makeGuid("FA6A3CF1-E837-42C2-ADDC-8B5044D6848E");
// The usual identifier of the base interface.
inline constexpr Guid IID_IUnknown = makeGuid("00000000-0000-0000-C000-000000000046");
// This library's own.
inline constexpr Guid IID_IPluginOptions = makeGuid("FBA0250D-0E9E-49BD-84B8-15DD5D678CE0");
inline constexpr Guid IID_IOptionsWindowHost = makeGuid("4094558E-C477-4533-9FAC-CED3CFE01304");

// ---------------------------------------------------------------------------------------
// Result codes (of QueryInterface and of the methods that return HResult)

using HResult = std::int32_t;
inline constexpr HResult S_Ok = 0;
inline constexpr HResult S_False = 1;
inline constexpr HResult E_NotImpl = static_cast<HResult>(0x80004001u);
inline constexpr HResult E_NoInterface = static_cast<HResult>(0x80004002u);
inline constexpr HResult E_Pointer = static_cast<HResult>(0x80004003u);
inline constexpr HResult E_Fail = static_cast<HResult>(0x80004005u);
inline constexpr HResult E_InvalidArg = static_cast<HResult>(0x80070057u);
// A window was asked for while no window host is installed (the window system provides
// the manager's settings window and the writers' option windows; until it installs its
// host through IPluginManager::SetWindowHost, every such request returns this).
inline constexpr HResult E_NotAvailable = static_cast<HResult>(0x80040201u);
// The user closed a window with Cancel.
inline constexpr HResult S_Cancelled = 2;

constexpr bool succeeded(HResult result) { return result >= 0; }

// Error codes that IPluginError::Code reports.
enum ErrorCode : std::int32_t {
    Error_None = 0,
    Error_NoFileName = 1,
    Error_NotFound = 2,      // the file or its folder does not exist
    Error_IsFolder = 3,      // the path names a folder
    Error_NotRegular = 4,    // a device, pipe or socket
    Error_AccessDenied = 5,  // permissions; a read-only file or folder
    Error_Empty = 6,         // a file of no bytes
    Error_UnknownFormat = 7, // no plug-in recognises the content
    Error_NoPlugin = 8,      // a known format whose plug-in is missing or unusable
    Error_Corrupt = 9,       // the format is recognised but the content cannot be decoded
    Error_InUse = 10,        // another program holds the file
    Error_DiskFull = 11,
    Error_WriteFailed = 12,  // any other failed write
    Error_Unsupported = 13,  // the format cannot store this audio (rate, channels)
    Error_BadState = 14,     // a call in the wrong order (write before create, after stop)
    Error_Closed = 15,       // the manager has been closed (slot 6)
};

// ---------------------------------------------------------------------------------------
// Records

// The 18-byte wave format record (packed, little-endian), for callers that
// want it; the manager's own methods take StreamFormat.
#pragma pack(push, 1)
struct WaveFormatRecord {
    std::uint16_t formatTag;      // 1 integer PCM, 3 IEEE float
    std::uint16_t channels;
    std::uint32_t samplesPerSec;
    std::uint32_t avgBytesPerSec;
    std::uint16_t blockAlign;
    std::uint16_t bitsPerSample;
    std::uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatRecord) == 18, "the wave format record is 18 bytes");

// Rate, bits and channels as three 32-bit values (the record FilteredOutput
// passes to CreateOutput; also what IInputData::GetFormat fills). PCM as the editor reads
// it: 8-bit unsigned, 16/24/32-bit signed little-endian, channels interleaved.
struct StreamFormat {
    std::uint32_t samplesPerSec;
    std::uint32_t bitsPerSample;
    std::uint32_t channels;
};
static_assert(sizeof(StreamFormat) == 12, "the stream format record is three 32-bit values");

// Plug-in item kinds (IPluginItem::Kind), fixed by the interface.
inline constexpr std::int32_t Kind_Input = 3;
inline constexpr std::int32_t Kind_Output = 4;

// IInputCaps / IOutputCaps flag: the plug-in reads (writes) files named by a path. The link
// lists an input item only when it is set.
inline constexpr std::uint32_t CapsFlag_FileAccess = 0x1000;

// Seek origins of IFrameSeek::SeekFrame.
inline constexpr std::uint32_t Seek_Begin = 0;
inline constexpr std::uint32_t Seek_Current = 1;
inline constexpr std::uint32_t Seek_End = 2;

// ---------------------------------------------------------------------------------------
// Interfaces

class IUnknown {
public:
    virtual HResult QueryInterface(const Guid& iid, void** result) = 0; // [fixed] slot 0
    virtual std::uint32_t AddRef() = 0;                                 // [fixed] slot 1
    virtual std::uint32_t Release() = 0;                                // [fixed] slot 2
protected:
    ~IUnknown() = default;
};

class IPluginItem;
class IPluginError;
class IOutputCaps;
class IPluginOptions;
class IOptionsWindowHost;

// The manager, as GetAudioPluginMgr delivers it. QueryInterface gives IPluginClientInfo,
// IPluginLanguage, IPluginList and IPluginSetup.
class IPluginManager : public IUnknown {
public:
    // [fixed] slot 3: the folder of optional extra plug-ins and of the manager's data.
    virtual bool SetPluginFolder(const char* folder) = 0;
    // [fixed] slot 4: builds the plug-in list (call after the client information is set:
    // the writers' options are read from the client's settings). Returns the number of
    // usable plug-ins.
    virtual std::int32_t LoadPlugins() = 0;
    // slot 5: the folder given to SetPluginFolder (empty when none).
    virtual const char* PluginFolder() = 0;
    // [fixed] slot 6: the final close. Saves the writers' options, empties the plug-in list;
    // OpenInput and CreateOutput fail afterwards. Streams still open keep working.
    virtual void Close() = 0;
    // slot 7: the manager's version, 0xMMmmpp.
    virtual std::uint32_t Version() = 0;
    // slot 8: saves every writer's options to the settings store; false when that failed.
    virtual bool SaveSettings() = 0;
    // slot 9: reads every writer's options from the settings store again.
    virtual bool LoadSettings() = 0;
    // slot 10: the index in the plug-in list of the input item that decodes the file, by
    // its content; -1 when none does (or the file cannot be read).
    virtual std::int32_t FindInputItem(const char* path) = 0;
    // slot 11: the registry key (user hive) where the options are kept.
    virtual const char* SettingsKey() = 0;
    // slot 12: installs the window system's host for the settings and option windows
    // (null removes it). Until one is installed those windows report E_NotAvailable.
    virtual void SetWindowHost(IOptionsWindowHost* host) = 0;
    // [fixed] slot 13: opens a file for decoding. flags 0; item -1 = choose the plug-in by
    // the content, otherwise only that input item may decode it; blockFrames = preferred
    // decoding block in frames (4096; 0 = default); reserved 0. On success *stream is the
    // decoder object (QueryInterface: IInputData, IFrameSeek, IStreamControl, IPluginError)
    // and *error is null; on failure *stream is null and *error an IPluginError with the
    // manager's text (the caller shows it and releases it). Either out pointer may be null.
    virtual bool OpenInput(const char* path, std::uint32_t flags, IUnknown** stream, std::int32_t item,
                           std::uint32_t blockFrames, std::uint32_t reserved, IPluginError** error) = 0;
    // [fixed] slot 14: creates an output filter for the output item whose IOutputCaps is
    // given (the caps object then carries the filter's messages). format: in, the PCM the
    // caller will write; out, the format the file will hold (rate, bits of the item's
    // options, channels; bits 32 with float data). reserved 0. Returns true and *stream =
    // the filter (QueryInterface: IOutputFile, IDataWriter, IFrameSeek, IStreamControl,
    // IPluginError) when the item can store that audio; when it cannot, false, the reason in
    // the caps' message, and *stream still a filter whose CreateFile fails with that reason.
    // *stream is null only for null or foreign arguments or after Close.
    virtual bool CreateOutput(IOutputCaps* caps, IUnknown** stream, StreamFormat* format,
                              std::uint32_t reserved) = 0;
};

// [fixed] Who the client is: slot 3 company, slot 5 product (text, 0).
class IPluginClientInfo : public IUnknown {
public:
    virtual void SetCompany(const char* company, std::uint32_t reserved) = 0; // [fixed] slot 3
    virtual const char* Company() = 0;                                        // slot 4
    virtual void SetProduct(const char* product, std::uint32_t reserved) = 0; // [fixed] slot 5
    virtual const char* Product() = 0;                                        // slot 6
};

// [fixed] The user-interface language as a language identifier (0x0409 English, 0x0419
// Russian ...). The manager's own texts are English; the identifier is kept for windows.
class IPluginLanguage : public IUnknown {
public:
    virtual void SetLanguage(std::uint32_t languageId, std::uint32_t reserved) = 0; // [fixed] slot 3
    virtual std::uint32_t Language() = 0;                                         // slot 4
};

// [fixed] The plug-in list.
class IPluginList : public IUnknown {
public:
    virtual std::int32_t Count() = 0;                                     // [fixed] slot 3
    virtual bool GetItem(std::int32_t index, IPluginItem** item) = 0;      // [fixed] slot 4
};

// [fixed] One plug-in. QueryInterface gives IInputCaps (input items), IOutputCaps and
// IPluginOptions (output items), IExtensionList (both).
class IPluginItem : public IUnknown {
public:
    virtual const char* DisplayName() = 0; // [fixed] slot 3
    virtual std::int32_t Kind() = 0;       // [fixed] slot 4: Kind_Input or Kind_Output
    virtual const char* Id() = 0;          // slot 5: a stable name ("wav", "flac" ...)
};

// [fixed] The two-part capability objects. QueryInterface on an item with IID_IInputCaps
// (IID_IOutputCaps) hands back a pointer to the whole object: its first part's first
// operation is Flags(); its second, reference-counted part has IsAvailable at slot 3 and is
// released through its slot 2. Each QueryInterface gives a new caps object; an output
// filter made from it reports its messages there (QueryInterface IID_IPluginMessage).
class ICapsFlags {
public:
    virtual std::uint32_t Flags() = 0; // [fixed] first operation of the first part
protected:
    ~ICapsFlags() = default;
};
class ICapsState : public IUnknown {
public:
    virtual bool IsAvailable() = 0;  // [fixed] slot 3: bit 0 set = usable
    virtual const char* Note() = 0;  // slot 4: why the plug-in is not usable (empty when it is)
protected:
    ~ICapsState() = default;
};
class IInputCaps : public ICapsFlags, public ICapsState {
protected:
    ~IInputCaps() = default;
};
class IOutputCaps : public ICapsFlags, public ICapsState {
protected:
    ~IOutputCaps() = default;
};

// [fixed] The extensions an item handles, without "*.", lower case, in the item's order.
class IExtensionList : public IUnknown {
public:
    virtual std::int32_t Count() = 0;                         // [fixed] slot 3
    virtual const char* Extension(std::int32_t index) = 0;   // [fixed] slot 4
};

// [fixed] The manager's settings window.
class IPluginSetup : public IUnknown {
public:
    // [fixed] slot 3: shows the settings window. E_NotAvailable until a window host is
    // installed; S_Ok or S_Cancelled after the window closed.
    virtual HResult ShowSettings() = 0;
    // slot 4: the same with an owner window (a winsys window handle, may be null).
    virtual HResult ShowSettingsFor(void* ownerWindow) = 0;
};

// [fixed identifier] Error information of a failed open, and of a stream.
class IPluginError : public IUnknown {
public:
    virtual const char* Text() = 0;     // slot 3: the message, empty when there is none
    virtual std::int32_t Code() = 0;    // slot 4: an ErrorCode
};

// [fixed identifier] The message interface: a test that returns false while a message is
// pending, and the message text.
class IPluginMessage : public IUnknown {
public:
    virtual bool IsClear() = 0;         // slot 3: false while a message is pending
    virtual const char* Text() = 0;     // slot 4: the pending message, empty when clear
    virtual void Clear() = 0;           // slot 5
};

// [fixed identifier] Input data of a decoder: the PCM format, the total size and reading.
class IInputData : public IUnknown {
public:
    virtual bool GetFormat(StreamFormat* format) = 0;  // slot 3
    virtual std::int64_t TotalBytes() = 0;             // slot 4: frames × block align
    // slot 5: delivers up to wanted bytes (any count, not only whole frames) from the
    // current position. True with *delivered > 0 while data remains; false with
    // *delivered = 0 at the end of the data, on a failure and for a request of 0 bytes
    // (never true with nothing, so a reading loop always ends).
    // A file that ends before its header says reads as silence up to TotalBytes.
    virtual bool Read(void* buffer, std::uint32_t wanted, std::uint32_t* delivered) = 0;
    virtual std::int64_t TotalFrames() = 0;            // slot 6
    virtual std::int32_t ItemIndex() = 0;              // slot 7: the input item decoding it
    virtual const char* Description() = 0;             // slot 8: "FLAC, 16-bit, 44100 Hz, stereo"
};

// [fixed identifier] Positioning by frame.
class IFrameSeek : public IUnknown {
public:
    // slot 3: moves to a frame (origin Seek_Begin, Seek_Current, Seek_End). Inputs accept
    // 0 ... TotalFrames; outputs: see IDataWriter.
    virtual bool SeekFrame(std::int64_t frame, std::uint32_t origin) = 0;
    virtual std::int64_t FramePosition() = 0;          // slot 4
};

// [fixed identifier] Stream control.
class IStreamControl : public IUnknown {
public:
    // slot 3: input: readies reading (the file was opened by OpenInput); output: begins
    // accepting data after CreateFile. Argument 0.
    virtual bool Start(std::uint32_t arg) = 0;
    // slot 4: input: closes the file; output: completes the file (header, rename into
    // place). False when completing failed: the partial file is removed and the reason is
    // the stream's (and the caps') message. Argument 0.
    virtual bool Stop(std::uint32_t arg) = 0;
    virtual bool IsStarted() = 0;                      // slot 5
};

// [fixed identifier] Data writer of an output filter. Bytes are PCM in the format given to
// CreateOutput (any count; a partial frame waits for its rest). False on a failure, whose
// text is the stream's and the caps' message; the partial file is then removed and every
// later write fails. Seeking an output (IFrameSeek) to its current end always works;
// formats with a fixed frame layout (WAV, AIFF, AU, CAF, W64) can also move back and
// overwrite; compressed ones can only move forward, which writes silence.
class IDataWriter : public IUnknown {
public:
    virtual bool Write(const void* data, std::uint32_t bytes) = 0; // slot 3
    virtual std::int64_t BytesWritten() = 0;                       // slot 4
};

// [fixed identifier] Output file creation.
class IOutputFile : public IUnknown {
public:
    // slot 3: creates the file. The data goes to a temporary file beside it that replaces
    // the target only when Stop completes it, so a failure never leaves a partial file
    // and never damages an existing one. False (with the reason in the caps' message) for
    // a missing or read-only folder, a target held by another program (an exclusive lock),
    // a folder of that name, or audio the format cannot store.
    virtual bool CreateFile(const char* path) = 0;
    virtual const char* FileName() = 0;    // slot 4
    virtual void Abandon() = 0;            // slot 5: stops and removes the partial file
};

// Writer options: plain integer settings by name, kept per output item, saved with the
// manager's settings (IPluginManager::SaveSettings, IPluginOptions::Save, Close).
struct OptionInfo {
    const char* name;             // "SampleFormat", "CompressionLevel", "BitRate", "Quality"
    const char* label;            // text for a window
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t defaultValue;
    std::int32_t choiceCount;     // > 0: the value is an index into choices
    const char* const* choices;   // labels of the values 0 .. choiceCount-1, else null
};

class IPluginOptions : public IUnknown {
public:
    virtual std::int32_t Count() = 0;                                    // slot 3
    virtual bool Describe(std::int32_t index, OptionInfo* info) = 0;      // slot 4
    virtual bool Get(const char* name, std::int32_t* value) = 0;          // slot 5
    virtual bool Set(const char* name, std::int32_t value) = 0;           // slot 6: false when unknown or out of range
    virtual bool Save() = 0;                                              // slot 7
    virtual void ResetDefaults() = 0;                                     // slot 8
    // slot 9: the writer's options window (E_NotAvailable until a window host is installed).
    virtual HResult ShowWindow(void* ownerWindow) = 0;
};

// Implemented by the window system (later) and installed with IPluginManager::SetWindowHost.
class IOptionsWindowHost : public IUnknown {
public:
    // slot 3: the options window of one writer; on OK the host sets the values and calls Save.
    virtual HResult ShowWriterOptions(IPluginItem* item, IPluginOptions* options, void* ownerWindow) = 0;
    // slot 4: the manager's settings window (lists the plug-ins, opens the writers' windows).
    virtual HResult ShowManagerSettings(IPluginManager* manager, void* ownerWindow) = 0;
};

// ---------------------------------------------------------------------------------------
// The library's entry: delivers the manager (one reference) and returns true; false and a
// null manager when it cannot start.
inline constexpr const char* EntryPointName = "GetAudioPluginMgr";
inline constexpr const char* LibraryFileName = "AudioPluginMgr.so";
using GetAudioPluginMgrFunction = bool (*)(IPluginManager** manager);

} // namespace apm

extern "C" __attribute__((visibility("default"))) bool GetAudioPluginMgr(apm::IPluginManager** manager);
