#pragma once
// CPluginMgrLink: the one process-wide link to the audio file plug-in manager,
// AudioPluginMgr.so. It loads the library, identifies the editor to it, builds the file
// dialogs' filter texts from the plug-ins it reports, finds writers by extension and makes
// the filtered readers and writers.
//
// After Init the link is read-only and may be used from every document thread; it holds no
// lock of its own. The filtered stream classes (FilteredInput, FilteredOutput) live with
// the other streams in editor/audio; the link makes them through the templates below,
// whose constructors take (manager) and (manager, item index, wave format).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/filemgr/AudioPluginMgr.h"
#include "editor/processing/ManagerRef.h"
#include "platform/base/DynamicLibrary.h"
#include "platform/winsys/core/Types.h"

namespace quen::processing {

// The string table entries the link uses (their texts come from the editor's resources;
// DefaultText gives the system's own texts until the string table is wired in).
enum LinkTextId : int {
    TextAllFiles = 131,          // "Все файлы (*.*)|*.*|"
    TextWriteError = 144,        // "Произошла ошибка при записи в файл %s." (FilteredOutput's default)
    TextAllSoundFiles = 188,     // "Все звуковые файлы"
    TextOwnFiles = 217,          // "Файлы Quen Wave Editor"
    TextManagerNotFound = 230,   // shown by the caller when the start fails
    TextSetupNotSupported = 243, // shown by ShowSetup when the manager has no settings window
};

enum class LinkStartStatus {
    Started,
    LibraryMissing,     // AudioPluginMgr.so could not be loaded
    EntryPointMissing,  // it does not export GetAudioPluginMgr
    EntryFailed,        // the entry returned false or no manager
    ClientInfoMissing,  // the manager has no IPluginClientInfo
    PluginListFailed,   // no IPluginList, an item that cannot be fetched, an item without IExtensionList
    AlreadyStarted,     // Init called a second time (there is no reload)
};

// What Init reports to the entry points: on failure they show messageId (230) once;
// weInitDLL then deletes the link and returns 0, a document-thread start returns 0.
struct LinkStartResult {
    LinkStartStatus status = LinkStartStatus::Started;
    int messageId = 0;      // 0 on success, TextManagerNotFound on failure
    std::string detail;     // why, in English (the loader's error text ...), for logs
    std::string libraryPath;

    bool ok() const { return status == LinkStartStatus::Started; }
    explicit operator bool() const { return ok(); }
};

enum class SetupResult {
    Shown,          // the manager's window was shown and closed with OK
    Cancelled,      // ... closed with Cancel
    NotSupported,   // no IPluginSetup: message 243 was shown
    NotAvailable,   // the manager has no window yet (the window system has not installed its host)
    Failed,         // the link is not started, or the manager reported another error
};

class CPluginMgrLink {
public:
    using TextSource = std::function<std::string(int id)>;
    using MessageSink = std::function<void(int id, const std::string& text)>;
    using LanguageSource = std::function<std::uint32_t()>;

    CPluginMgrLink();
    // Shut-down: the window host is taken out of the manager, then the manager's final close
    // (slot 6), its release, then the library is freed.
    ~CPluginMgrLink();
    CPluginMgrLink(const CPluginMgrLink&) = delete;
    CPluginMgrLink& operator=(const CPluginMgrLink&) = delete;

    // The start sequence with the audio plug-in folder (directory kind 7).
    LinkStartResult Init(const std::string& audioPluginFolder);
    bool IsReady() const { return m_manager != nullptr; }

    // The folder of directory kind 6 + "AudioPluginMgr.so", or the bare file name when no
    // folder is known (then the system's library search order applies).
    static std::string LibraryPath();

    const std::string& OpenFilter() const { return m_openFilter; }
    const std::string& SaveFilter() const { return m_saveFilter; }
    void SetOwnFormat(const std::string& extension, const std::string& description);
    const std::string& OwnExtension() const { return m_ownExtension; }
    const std::string& OwnDescription() const { return m_ownDescription; }

    // 1-based position in the save filter of the first output format listing the
    // extension (compared in lower case); -1 if none.
    int FindOutputByExtension(const std::string& extension) const;
    // Index in the plug-in list of the first usable item of the kind that lists the
    // extension (exact comparison); -1 if none.
    int FindItemByExtension(bool reading, const std::string& extension) const;
    // The output table: the plug-in item behind a 1-based save-filter position; -1 if none.
    int OutputItemAt(int position) const;
    const std::map<int, int>& OutputTable() const { return m_outputTable; }
    // The item CreateWriterForFile writes through: by the name's extension, else "wav";
    // -1 when neither is found.
    int WriterItemForFile(const std::string& fileName) const;

    // Filtered writer for a file name (CreateWriterForFile); null when no writer fits.
    template <typename Writer, typename Format>
    std::unique_ptr<Writer> CreateWriterForFile(const std::string& fileName, const Format& format) const
    {
        const int item = WriterItemForFile(fileName);
        return item < 0 ? nullptr : CreateWriter<Writer>(item, format);
    }
    // Filtered writer for a plug-in item (the extended save dialog maps its filter index
    // through OutputItemAt first).
    template <typename Writer, typename Format>
    std::unique_ptr<Writer> CreateWriter(int itemIndex, const Format& format) const
    {
        if (!m_manager || itemIndex < 0)
            return nullptr;
        return std::make_unique<Writer>(m_manager, itemIndex, format);
    }
    // Filtered reader bound to the manager; it calls OpenInput with the path later.
    template <typename Reader>
    std::unique_ptr<Reader> CreateReader() const
    {
        return m_manager ? std::make_unique<Reader>(m_manager) : nullptr;
    }

    // Menu command 32815: the manager's settings window, owned by owner when one is given.
    // The window is the editor's own (COptionsWindowHost), installed in the manager when
    // the link started.
    SetupResult ShowSetup(winsys::WindowHandle owner = {});

    apm::IPluginManager* Manager() const { return m_manager; }

    // Hooks until the string table, message boxes and the language framework exist.
    void SetTextSource(TextSource source) { m_texts = std::move(source); }
    void SetMessageSink(MessageSink sink) { m_messages = std::move(sink); }
    void SetLanguageSource(LanguageSource source) { m_language = std::move(source); }
    static std::string DefaultText(int id);
    // The language identifier for the profile's "General" "Language" value ("eng" 0x0409,
    // "rus" 0x0419 ...).
    static std::uint32_t LanguageIdentifier(const std::string& language);

private:
    struct ItemInfo {
        int index = 0;
        int kind = 0;
        bool readable = false; // kind 3, flag 0x1000, usable
        bool writable = false; // kind 4, usable
        std::string name;
        std::vector<std::string> extensions;
    };

    LinkStartResult fail(LinkStartResult result, LinkStartStatus status, std::string detail);
    void buildFilters(apm::IPluginList* list);  // throws std::runtime_error
    std::string text(int id) const;
    void shutDown();

    std::string m_openFilter;
    std::string m_saveFilter;
    std::map<int, int> m_outputTable; // 1-based save-filter position -> plug-in item index
    std::vector<ItemInfo> m_items;    // what the filters were built from
    std::vector<int> m_outputOrder;   // item indices by save-filter position - 1
    apm::IPluginManager* m_manager = nullptr;
    apm::GetAudioPluginMgrFunction m_entry = nullptr;
    platform::DynamicLibrary m_library;
    ManagerRef<apm::IOptionsWindowHost> m_windowHost; // installed in the manager while it is ready
    std::string m_ownExtension;
    std::string m_ownDescription;
    TextSource m_texts;
    MessageSink m_messages;
    LanguageSource m_language;
};

// weInitDLL step 4: reads the audio plug-in folder (directory kind 7), creates the link
// and runs its start. Null on failure, with the reason (message 230) in result.
std::unique_ptr<CPluginMgrLink> StartPluginMgrLink(LinkStartResult& result);

} // namespace quen::processing
