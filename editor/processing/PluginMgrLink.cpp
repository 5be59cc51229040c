/*
 * Loads the audio file plug-in manager library, starts its manager and turns the manager's plug-in
 * list into the open and save filter texts and the tables that map save-filter positions and
 * extensions to plug-in items. Init runs the start steps in order, and every failing step goes
 * through fail, which releases the manager and clears all state through shutDown. buildFilters
 * fills m_items, m_outputOrder and m_outputTable together, and the lookups (FindOutputByExtension,
 * OutputItemAt, WriterItemForFile) read only these. shutDown is also the destructor's work and can
 * run more than once, because each step checks or clears what it frees.
 */
#include "editor/processing/PluginMgrLink.h"

#include "editor/resources/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "editor/processing/PluginOptionRows.h"
#include "editor/processing/PluginOptionsWindows.h"
#include "editor/settings/DirectorySettings.h"
#include "platform/registry/Profile.h"

namespace quen::processing {

namespace {

std::string lower(std::string text)
{
    // The cast to unsigned char keeps bytes above 127, such as UTF-8 text, out of the negative
    // range that std::tolower does not accept.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A manager interface asked of an object; empty when the object does not have it.
template <typename T>
bool query(apm::IUnknown* object, const apm::Guid& iid, ManagerRef<T>& result)
{
    result = QueryManagerInterface<T>(object, iid);
    return static_cast<bool>(result);
}

std::string patterns(const std::vector<std::string>& extensions)
{
    // Joins the extensions with ';'; {"wav","aif"} gives "*.wav;*.aif", and an empty list gives
    // "".
    std::string text;
    for (const auto& extension : extensions) {
        if (!text.empty())
            text += ';';
        text += "*." + extension;
    }
    return text;
}

std::string entry(const std::string& name, const std::vector<std::string>& extensions)
{
    const std::string list = patterns(extensions);
    // One filter pair, shown text then pattern, each ending in '|'; name "Wave" with {"wav"} gives
    // "Wave (*.wav)|*.wav|".
    return name + " (" + list + ")|" + list + "|";
}

} // namespace

CPluginMgrLink::CPluginMgrLink() = default;

CPluginMgrLink::~CPluginMgrLink()
{
    shutDown();
}

void CPluginMgrLink::shutDown()
{
    if (m_manager) {
        // The host's windows live in this library: the manager must not call them any more.
        if (m_windowHost)
            m_manager->SetWindowHost(nullptr);
        m_manager->Close();   // slot 6, the final close
        m_manager->Release();
        m_manager = nullptr;
    }
    m_windowHost.reset();
    m_entry = nullptr;
    // The library is freed last, since the manager's code comes from it and Close and Release must
    // still run.
    m_library.free();
    m_openFilter.clear();
    m_saveFilter.clear();
    m_outputTable.clear();
    m_outputOrder.clear();
    m_items.clear();
}

std::string CPluginMgrLink::DefaultText(int id)
{
    switch (id) {
    case TextAllFiles: return "Все файлы (*.*)|*.*|";
    case TextWriteError: return "Произошла ошибка при записи в файл %s.";
    case TextAllSoundFiles: return "Все звуковые файлы";
    case TextOwnFiles: return "Файлы Quen Wave Editor";
    case TextManagerNotFound: return "Менеджер витра аудио файлов не найден. Переустановите Quen.";
    case TextSetupNotSupported: return "Менеджер плагина не поддерживает настройку.";
    default: return {};
    }
}

std::uint32_t CPluginMgrLink::LanguageIdentifier(const std::string& language)
{
    const std::string code = lower(language);
    if (code == "rus" || code == "ru" || code == "russian")
        return 0x0419;
    if (code == "deu" || code == "ger" || code == "de" || code == "german")
        return 0x0407;
    if (code == "fra" || code == "fre" || code == "fr" || code == "french")
        return 0x040C;
    return 0x0409; // English, the default dictionary
}

std::string CPluginMgrLink::text(int id) const
{
    return m_texts ? m_texts(id) : DefaultText(id);
}

std::string CPluginMgrLink::LibraryPath()
{
    std::string folder;
    if (settings::GetDirectory(settings::DirectoryKind::AudioPluginManager, folder))
        return folder + apm::LibraryFileName;
    return apm::LibraryFileName;
}

// result arrives by value, so the caller's libraryPath stays in the returned copy.
LinkStartResult CPluginMgrLink::fail(LinkStartResult result, LinkStartStatus status, std::string detail)
{
    // A failed step releases what was obtained (no final close: the manager never started).
    if (m_manager) {
        // Here the manager is only released: clearing m_manager first makes the shutDown below
        // skip SetWindowHost and Close.
        m_manager->Release();
        m_manager = nullptr;
    }
    shutDown();
    result.status = status;
    result.messageId = TextManagerNotFound;
    result.detail = std::move(detail);
    return result;
}

LinkStartResult CPluginMgrLink::Init(const std::string& audioPluginFolder)
{
    LinkStartResult result;
    // A second Init is refused without touching the running manager.
    if (m_manager) {
        result.status = LinkStartStatus::AlreadyStarted;
        result.detail = "the plug-in manager link is already started";
        return result;
    }
    try {
        // 1. The library.
        result.libraryPath = LibraryPath();
        if (!m_library.load(result.libraryPath))
            return fail(result, LinkStartStatus::LibraryMissing,
                        "cannot load " + result.libraryPath + ": " + m_library.errorText());
        // 2. The entry and the manager.
        m_entry = m_library.function<apm::GetAudioPluginMgrFunction>(apm::EntryPointName);
        if (!m_entry)
            return fail(result, LinkStartStatus::EntryPointMissing,
                        result.libraryPath + " does not export " + apm::EntryPointName);
        apm::IPluginManager* manager = nullptr;
        const bool delivered = m_entry(&manager);
        if (!delivered || !manager) {
            // A manager handed out together with a failure report still holds a reference, which
            // is dropped here.
            if (manager)
                manager->Release();
            return fail(result, LinkStartStatus::EntryFailed, std::string(apm::EntryPointName) + " reported failure");
        }
        // m_manager is set only after the entry succeeded, so fail never releases a manager the
        // entry did not deliver.
        m_manager = manager;
        // 3. The audio plug-in folder.
        m_manager->SetPluginFolder(audioPluginFolder.c_str());
        // 4. Who we are.
        ManagerRef<apm::IPluginClientInfo> client;
        if (!query(m_manager, apm::IID_IPluginClientInfo, client))
            return fail(result, LinkStartStatus::ClientInfoMissing, "the plug-in manager has no client information interface");
        client->SetCompany("kelvo", 0);
        client->SetProduct("Quen Wave Editor", 0);
        // 5. The plug-ins.
        m_manager->LoadPlugins();
        // 6. The filters and the output table.
        ManagerRef<apm::IPluginList> list;
        if (!query(m_manager, apm::IID_IPluginList, list))
            return fail(result, LinkStartStatus::PluginListFailed, "the plug-in manager has no plug-in list");
        buildFilters(list.get());
        // 7. The user-interface language; a manager without the interface is fine.
        const std::uint32_t language = m_language
            ? m_language()
            : LanguageIdentifier(resources::LanguageSetting());
        ManagerRef<apm::IPluginLanguage> languageInterface;
        if (query(m_manager, apm::IID_IPluginLanguage, languageInterface))
            languageInterface->SetLanguage(language, 0);
        // 8. The client information is released on leaving. The manager's settings window and
        // its writers' option windows are drawn by the editor: its host goes in now.
        m_windowHost = COptionsWindowHost::Create();
        m_manager->SetWindowHost(m_windowHost.get());
        return result;
    } catch (const std::exception& error) {
        // Any exception, mostly from buildFilters' items, is reported as PluginListFailed.
        return fail(result, LinkStartStatus::PluginListFailed, error.what());
    } catch (...) {
        return fail(result, LinkStartStatus::PluginListFailed, "the plug-in manager raised an error");
    }
}

void CPluginMgrLink::buildFilters(apm::IPluginList* list)
{
    m_items.clear();
    m_outputTable.clear();
    m_outputOrder.clear();
    // The manager's counts are checked like any other data: at most as many items and
    // extensions as a settings window lists.
    const int count = std::clamp(list->Count(), 0, MaxListedPlugins);
    // m_items is sized to the count, so an item's position in m_items equals its index in the
    // manager's list.
    m_items.resize(static_cast<std::size_t>(count));

    // Fetches item i of the list; an item that cannot be fetched raises.
    const auto fetch = [&](int index, ManagerRef<apm::IPluginItem>& item) {
        // A pointer left behind by a call that failed carries no reference.
        apm::IPluginItem* raw = nullptr;
        if (!list->GetItem(index, &raw) || !raw)
            throw std::runtime_error("plug-in item " + std::to_string(index) + " cannot be fetched");
        // adopt takes over the reference GetItem returned, so the ManagerRef releases it when the
        // loop step ends.
        item = ManagerRef<apm::IPluginItem>::adopt(raw);
    };
    const auto extensionsOf = [](apm::IPluginItem* item, int index) {
        ManagerRef<apm::IExtensionList> extensions;
        if (!query(item, apm::IID_IExtensionList, extensions))
            throw std::runtime_error("plug-in item " + std::to_string(index) + " has no extension list");
        std::vector<std::string> result;
        const int n = std::clamp(extensions->Count(), 0, MaxListedExtensions);
        for (int i = 0; i < n; ++i) {
            const char* extension = extensions->Extension(i);
            // A null extension is kept as an empty string, so the extension count stays the same
            // as the manager reported.
            result.emplace_back(extension ? extension : "");
        }
        return result;
    };

    // Reading.
    std::string entries;
    std::string all;
    // The reading pass records each item's kind and name for both passes; only input items with
    // file access that are available and that list extensions get a filter entry.
    for (int index = 0; index < count; ++index) {
        ManagerRef<apm::IPluginItem> item;
        fetch(index, item);
        ItemInfo& info = m_items[static_cast<std::size_t>(index)];
        info.index = index;
        info.kind = item->Kind();
        const char* name = item->DisplayName();
        info.name = name ? name : "";
        if (info.kind != apm::Kind_Input)
            continue;
        ManagerRef<apm::IInputCaps> caps;
        if (!query(item.get(), apm::IID_IInputCaps, caps))
            continue;
        info.readable = (caps->Flags() & apm::CapsFlag_FileAccess) != 0 && caps->IsAvailable();
        if (!info.readable)
            continue;
        info.extensions = extensionsOf(item.get(), index);
        if (info.extensions.empty())
            continue;
        entries += entry(info.name, info.extensions);
        all += patterns(info.extensions) + ";";
    }
    // The editor's own extension goes first in the "all sound files" pattern list.
    if (!m_ownExtension.empty())
        all = "*." + m_ownExtension + ";" + all;
    // Drops the ';' that follows the last reader's patterns.
    if (!all.empty() && all.back() == ';')
        all.pop_back();
    // The open filter is: all sound files, then all files, then one entry per reader, then the
    // editor's own format.
    m_openFilter = text(TextAllSoundFiles) + " (" + all + ")|" + all + "|" + text(TextAllFiles) + entries;
    const std::string own = m_ownDescription.empty()
        ? std::string()
        : m_ownDescription + " (*." + m_ownExtension + ")|*." + m_ownExtension + "|";
    m_openFilter += own;

    // Writing.
    std::string saveEntries;
    // The writing pass fetches each item again; an output item is listed only when it is available
    // and lists extensions.
    for (int index = 0; index < count; ++index) {
        ManagerRef<apm::IPluginItem> item;
        fetch(index, item);
        ItemInfo& info = m_items[static_cast<std::size_t>(index)];
        if (info.kind != apm::Kind_Output)
            continue;
        ManagerRef<apm::IOutputCaps> caps;
        if (!query(item.get(), apm::IID_IOutputCaps, caps))
            continue;
        info.writable = caps->IsAvailable();
        if (!info.writable)
            continue;
        info.extensions = extensionsOf(item.get(), index);
        if (info.extensions.empty())
            continue;
        saveEntries += entry(info.name, info.extensions);
        m_outputOrder.push_back(index);
        // Save-filter positions are 1-based: output items at indices 2 and 5 give m_outputOrder
        // {2, 5} and m_outputTable {1:2, 2:5}.
        m_outputTable[static_cast<int>(m_outputOrder.size())] = index;
    }
    // The save filter has no "all" entry; the editor's own format comes after the writers.
    m_saveFilter = saveEntries + own;
}

void CPluginMgrLink::SetOwnFormat(const std::string& extension, const std::string& description)
{
    m_ownExtension = extension;
    m_ownDescription = description;
}

int CPluginMgrLink::FindOutputByExtension(const std::string& extension) const
{
    const std::string wanted = lower(extension);
    // Writers are searched in save-filter order, so the first writer that lists the extension
    // wins; the result is that writer's position + 1.
    for (std::size_t position = 0; position < m_outputOrder.size(); ++position) {
        const ItemInfo& info = m_items[static_cast<std::size_t>(m_outputOrder[position])];
        for (const auto& candidate : info.extensions)
            if (lower(candidate) == wanted)
                return static_cast<int>(position) + 1;
    }
    return -1;
}

int CPluginMgrLink::FindItemByExtension(bool reading, const std::string& extension) const
{
    for (const ItemInfo& info : m_items) {
        // An item counts only if the pass that matches the wanted direction marked it usable.
        if (!(reading ? info.readable : info.writable))
            continue;
        if (std::find(info.extensions.begin(), info.extensions.end(), extension) != info.extensions.end())
            return info.index;
    }
    return -1;
}

int CPluginMgrLink::OutputItemAt(int position) const
{
    const auto it = m_outputTable.find(position);
    return it == m_outputTable.end() ? -1 : it->second;
}

int CPluginMgrLink::WriterItemForFile(const std::string& fileName) const
{
    // The text after the last "." of the file's name (a dot in a folder name does not count).
    const auto slash = fileName.find_last_of('/');
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A name with no dot gives an empty extension, which no writer is expected to match, so the
    // "wav" fallback below is used; "take.MP3" gives "mp3".
    const std::string extension = dot == std::string::npos ? std::string() : lower(name.substr(dot + 1));
    int position = FindOutputByExtension(extension);
    if (position < 0)
        position = FindOutputByExtension("wav");
    // The 1-based position becomes the plug-in item index through the output table.
    return position < 0 ? -1 : OutputItemAt(position);
}

SetupResult CPluginMgrLink::ShowSetup(winsys::WindowHandle owner)
{
    if (!m_manager)
        return SetupResult::Failed;
    ManagerRef<apm::IPluginSetup> setup;
    if (!query(m_manager, apm::IID_IPluginSetup, setup)) {
        // The message goes to the message hook when one is set, else to standard error.
        const std::string message = text(TextSetupNotSupported);
        if (m_messages)
            m_messages(TextSetupNotSupported, message);
        else
            std::fprintf(stderr, "Quen Wave Editor: %s\n", message.c_str());
        return SetupResult::NotSupported;
    }
    // With an owner window the settings window is shown owned by it; without one, the plain call
    // is used.
    const apm::HResult shown = owner ? setup->ShowSettingsFor(OwnerFromWindow(owner)) : setup->ShowSettings();
    if (shown == apm::S_Ok)
        return SetupResult::Shown;
    if (shown == apm::S_Cancelled)
        return SetupResult::Cancelled;
    if (shown == apm::E_NotAvailable)
        return SetupResult::NotAvailable;
    return SetupResult::Failed;
}

std::unique_ptr<CPluginMgrLink> StartPluginMgrLink(LinkStartResult& result)
{
    std::string folder;
    // The lookup's result is not checked; an unknown folder leaves folder empty and Init gets "".
    settings::GetDirectory(settings::DirectoryKind::AudioPlugin, folder);
    auto link = std::make_unique<CPluginMgrLink>();
    result = link->Init(folder);
    // On failure the link is dropped here, and its destructor runs shutDown again, which finds
    // nothing left to free.
    if (!result)
        return nullptr;
    return link;
}

} // namespace quen::processing
