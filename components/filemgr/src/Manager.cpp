// The manager, its plug-in list and items, capability objects and writer options.

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/filemgr/src/Objects.h"
#include "platform/registry/Registry.h"

namespace apm::impl {

namespace {

// The value Version() reports; nothing else in the manager reads it.
constexpr std::uint32_t ManagerVersion = 0x000100;

} // namespace

// ---------------------------------------------------------------------------------------
// Shared state and the settings store

Ref<IOptionsWindowHost> ManagerShared::windowHost()
{
    // The extra reference is taken under the lock, so a concurrent setWindowHost cannot release
    // the host between reading the pointer and AddRef; that reference is the one handed to the
    // returned Ref.
    std::lock_guard lock(mutex);
    if (host)
        host->AddRef();
    return Ref<IOptionsWindowHost>(host);
}

// The new host is AddRef'd before the swap, and the old one is released only after the lock is
// dropped, so Release never runs while the mutex is held. Passing null just drops the held
// reference.
void ManagerShared::setWindowHost(IOptionsWindowHost* newHost)
{
    if (newHost)
        newHost->AddRef();
    IOptionsWindowHost* old = nullptr;
    {
        std::lock_guard lock(mutex);
        old = host;
        host = newHost;
    }
    if (old)
        old->Release();
}

// Reads each option from <settingsKey>\<id> in the current user's hive, with the option's default
// as the fallback. For example, with id "flac" the key is the settings key followed by \flac. An
// entry without options, or a key that does not exist yet, counts as success; any exception gives
// false.
bool loadOptions(const PluginEntry& entry)
{
    if (!entry.options)
        return true;
    try {
        std::string path;
        {
            // SetCompany and SetProduct can change settingsKey on another thread, so it is copied
            // under the shared mutex.
            std::lock_guard lock(entry.shared->mutex);
            path = entry.shared->settingsKey + "\\" + entry.id;
        }
        const auto key = quen::registry::RegistryKey::open(quen::registry::HiveId::CurrentUser, path);
        if (!key)
            return true; // nothing saved yet: defaults
        for (const auto& def : entry.options->defs()) {
            // Values cross the registry as uint32 in both directions, so a stored -1 is written as
            // 0xFFFFFFFF and reads back as -1.
            const auto value = static_cast<std::int32_t>(key->readInt(def.name, static_cast<std::uint32_t>(def.defaultValue)));
            entry.options->set(def.name, value); // values out of range are ignored
        }
        return true;
    } catch (...) {
        return false;
    }
}

// Writes every value of the options snapshot under the same key path that loadOptions reads.
// Unlike loading, a key that cannot be opened is a failure.
bool saveOptions(const PluginEntry& entry)
{
    if (!entry.options)
        return true;
    try {
        std::string path;
        {
            std::lock_guard lock(entry.shared->mutex);
            path = entry.shared->settingsKey + "\\" + entry.id;
        }
        const auto key = quen::registry::RegistryKey::open(quen::registry::HiveId::CurrentUser, path, true);
        if (!key)
            return false;
        bool ok = true;
        for (const auto& [name, value] : entry.options->snapshot())
            ok = key->writeInt(name, static_cast<std::uint32_t>(value)) && ok;
        return ok;
    } catch (...) {
        return false;
    }
}

namespace {

// ---------------------------------------------------------------------------------------
// Capability objects

template <typename CapsInterface>
class Caps final : public CapsInterface, public RefCounted {
public:
    // Each caps object gets its own message slot. The error objects it hands out and the output
    // filters CreateOutput builds from it share that slot.
    Caps(std::shared_ptr<PluginEntry> entry, const Guid& iid)
        : m_entry(std::move(entry)), m_iid(iid), m_messages(std::make_shared<MessageState>()) {}

    // Only the iid given at construction yields the caps interface, and IUnknown yields the
    // ICapsState face. Each IPluginMessage or IPluginError request makes a new ErrorObject over
    // the same slot, so all of them report the same pending message.
    HResult QueryInterface(const Guid& iid, void** result) override
    {
        if (!result)
            return E_Pointer;
        *result = nullptr;
        if (iid == m_iid)
            return hand<CapsInterface>(this, result);
        if (iid == IID_IUnknown)
            return hand<ICapsState>(this, result);
        if (iid == IID_IPluginMessage || iid == IID_IPluginError) {
            auto* error = new ErrorObject(m_messages);
            if (iid == IID_IPluginMessage)
                *result = static_cast<IPluginMessage*>(error);
            else
                *result = static_cast<IPluginError*>(error);
            return S_Ok;
        }
        return E_NoInterface;
    }
    APM_REFCOUNTED_METHODS
    std::uint32_t Flags() override { return CapsFlag_FileAccess; }
    // available and note are fixed when LoadPlugins builds the entry.
    bool IsAvailable() override { return m_entry->available; }
    const char* Note() override { return m_entry->note.c_str(); }

    // CreateOutput reaches the entry's format and writer options through this.
    const std::shared_ptr<PluginEntry>& entry() const { return m_entry; }
    const std::shared_ptr<MessageState>& messages() const { return m_messages; }

private:
    std::shared_ptr<PluginEntry> m_entry;
    Guid m_iid;
    std::shared_ptr<MessageState> m_messages;
};

using InputCapsObject = Caps<IInputCaps>;
using OutputCapsObject = Caps<IOutputCaps>;

// ---------------------------------------------------------------------------------------
// Writer options

class OptionsObject final : public IPluginOptions, public RefCounted {
public:
    // Get and Set act on the entry's WriterOptions, which every item and caps object for that
    // entry shares. Changes stay in memory until Save, SaveSettings or Close writes them to the
    // store.
    explicit OptionsObject(std::shared_ptr<PluginEntry> entry) : m_entry(std::move(entry)) {}

    HResult QueryInterface(const Guid& iid, void** result) override
    {
        if (!result)
            return E_Pointer;
        *result = nullptr;
        if (iid == IID_IUnknown || iid == IID_IPluginOptions)
            return hand<IPluginOptions>(this, result);
        return E_NoInterface;
    }
    APM_REFCOUNTED_METHODS
    std::int32_t Count() override { return static_cast<std::int32_t>(m_entry->options->defs().size()); }
    bool Describe(std::int32_t index, OptionInfo* info) override
    {
        const auto& defs = m_entry->options->defs();
        if (!info || index < 0 || index >= static_cast<std::int32_t>(defs.size()))
            return false;
        const OptionDef& def = defs[static_cast<std::size_t>(index)];
        info->name = def.name.c_str();
        info->label = def.label.c_str();
        info->minimum = def.minimum;
        info->maximum = def.maximum;
        info->defaultValue = def.defaultValue;
        info->choiceCount = static_cast<std::int32_t>(def.choices.size());
        // The returned pointers point into storage owned by the entry's WriterOptions, which this
        // object keeps alive through m_entry.
        info->choices = def.choices.empty() ? nullptr : def.choicePointers.data();
        return true;
    }
    bool Get(const char* name, std::int32_t* value) override
    {
        // A null name or value fails without touching *value.
        return name && value && m_entry->options->get(name, *value);
    }
    bool Set(const char* name, std::int32_t value) override { return name && m_entry->options->set(name, value); }
    bool Save() override { return saveOptions(*m_entry); }
    void ResetDefaults() override { m_entry->options->resetDefaults(); }
    HResult ShowWindow(void* ownerWindow) override;

private:
    std::shared_ptr<PluginEntry> m_entry;
};

// ---------------------------------------------------------------------------------------
// Items

class ItemObject final : public IPluginItem, public IExtensionList, public RefCounted {
public:
    // A new item is made on each GetItem and ShowWindow call. What it offers depends on the entry:
    // caps only of the entry's kind, and options only when the entry has them.
    explicit ItemObject(std::shared_ptr<PluginEntry> entry) : m_entry(std::move(entry)) {}

    HResult QueryInterface(const Guid& iid, void** result) override
    {
        if (!result)
            return E_Pointer;
        *result = nullptr;
        if (iid == IID_IUnknown)
            return hand<IPluginItem>(this, result);
        if (iid == IID_IExtensionList)
            return hand<IExtensionList>(this, result);
        // Each request makes a new caps object, and with it a new message slot.
        if (iid == IID_IInputCaps && m_entry->kind == Kind_Input) {
            *result = static_cast<IInputCaps*>(new InputCapsObject(m_entry, IID_IInputCaps));
            return S_Ok;
        }
        if (iid == IID_IOutputCaps && m_entry->kind == Kind_Output) {
            *result = static_cast<IOutputCaps*>(new OutputCapsObject(m_entry, IID_IOutputCaps));
            return S_Ok;
        }
        if (iid == IID_IPluginOptions && m_entry->options) {
            *result = static_cast<IPluginOptions*>(new OptionsObject(m_entry));
            return S_Ok;
        }
        return E_NoInterface;
    }
    APM_REFCOUNTED_METHODS
    const char* DisplayName() override { return m_entry->displayName.c_str(); }
    std::int32_t Kind() override { return m_entry->kind; }
    const char* Id() override { return m_entry->id.c_str(); }
    std::int32_t Count() override { return static_cast<std::int32_t>(m_entry->extensions.size()); }
    const char* Extension(std::int32_t index) override
    {
        // An out-of-range index gives an empty string rather than null.
        if (index < 0 || index >= Count())
            return "";
        return m_entry->extensions[static_cast<std::size_t>(index)].c_str();
    }

private:
    std::shared_ptr<PluginEntry> m_entry;
};

// The host takes both the item and the options, so a temporary ItemObject over the same entry is
// made and its reference dropped after the call. The result is E_NotAvailable when no host is set.
HResult OptionsObject::ShowWindow(void* ownerWindow)
{
    // The local Ref keeps the host alive even if SetWindowHost replaces it while the window is
    // open.
    Ref<IOptionsWindowHost> host = m_entry->shared->windowHost();
    if (!host)
        return E_NotAvailable;
    ItemObject* item = new ItemObject(m_entry);
    const HResult result = host->ShowWriterOptions(item, this, ownerWindow);
    item->Release();
    return result;
}

// ---------------------------------------------------------------------------------------
// The manager

class Manager final : public IPluginManager,
                      public IPluginClientInfo,
                      public IPluginLanguage,
                      public IPluginList,
                      public IPluginSetup,
                      public RefCounted {
public:
    // This default key stays until both company and product are set (see updateSettingsKey).
    Manager() { m_shared->settingsKey = "Software\\kelvo\\Shared\\AudioPluginMgr"; }
    // Drops the reference held on the window host. Items that are still alive share m_shared but
    // see no host afterwards.
    ~Manager() override { m_shared->setWindowHost(nullptr); }

    HResult QueryInterface(const Guid& iid, void** result) override
    {
        if (!result)
            return E_Pointer;
        *result = nullptr;
        if (iid == IID_IUnknown)
            return hand<IPluginManager>(this, result);
        if (iid == IID_IPluginClientInfo)
            return hand<IPluginClientInfo>(this, result);
        if (iid == IID_IPluginLanguage)
            return hand<IPluginLanguage>(this, result);
        if (iid == IID_IPluginList)
            return hand<IPluginList>(this, result);
        if (iid == IID_IPluginSetup)
            return hand<IPluginSetup>(this, result);
        return E_NoInterface;
    }
    APM_REFCOUNTED_METHODS

    // IPluginManager
    bool SetPluginFolder(const char* folder) override
    {
        // Stores the folder with a trailing slash, so "/opt/plugins" becomes "/opt/plugins/"; null
        // or empty clears it. LoadPlugins does not read it, because the items come from
        // formatTable.
        std::lock_guard lock(m_mutex);
        m_folder = folder ? folder : "";
        if (!m_folder.empty() && m_folder.back() != '/')
            m_folder += '/';
        return true;
    }
    std::int32_t LoadPlugins() override;
    const char* PluginFolder() override { return m_folder.c_str(); }
    void Close() override;
    std::uint32_t Version() override { return ManagerVersion; }
    // Works on a copy of the entry list, so no manager lock is held during registry writes. Every
    // entry is tried, even after a failure.
    bool SaveSettings() override
    {
        bool ok = true;
        for (const auto& entry : entries())
            ok = saveOptions(*entry) && ok;
        return ok;
    }
    bool LoadSettings() override
    {
        bool ok = true;
        for (const auto& entry : entries())
            ok = loadOptions(*entry) && ok;
        return ok;
    }
    std::int32_t FindInputItem(const char* path) override;
    // The key is copied into m_keyCopy so the returned pointer does not depend on settingsKey,
    // which another thread may replace. The pointer stays valid until the next call.
    const char* SettingsKey() override
    {
        std::lock_guard lock(m_shared->mutex);
        m_keyCopy = m_shared->settingsKey;
        return m_keyCopy.c_str();
    }
    void SetWindowHost(IOptionsWindowHost* host) override { m_shared->setWindowHost(host); }
    bool OpenInput(const char* path, std::uint32_t flags, IUnknown** stream, std::int32_t item,
                   std::uint32_t blockFrames, std::uint32_t reserved, IPluginError** error) override;
    bool CreateOutput(IOutputCaps* caps, IUnknown** stream, StreamFormat* format, std::uint32_t reserved) override;

    // IPluginClientInfo
    void SetCompany(const char* company, std::uint32_t) override
    {
        // m_mutex is held while updateSettingsKey takes the shared mutex. This is the only place
        // both are held, always in this order.
        std::lock_guard lock(m_mutex);
        m_company = company ? company : "";
        updateSettingsKey();
    }
    const char* Company() override { return m_company.c_str(); }
    void SetProduct(const char* product, std::uint32_t) override
    {
        std::lock_guard lock(m_mutex);
        m_product = product ? product : "";
        updateSettingsKey();
    }
    const char* Product() override { return m_product.c_str(); }

    // IPluginLanguage
    void SetLanguage(std::uint32_t languageId, std::uint32_t) override { m_language = languageId; }
    std::uint32_t Language() override { return m_language; }

    // IPluginList
    std::int32_t Count() override { return static_cast<std::int32_t>(entries().size()); }
    // Indices follow the list order from LoadPlugins: input items first, then output items.
    bool GetItem(std::int32_t index, IPluginItem** item) override
    {
        if (!item)
            return false;
        *item = nullptr;
        const auto list = entries();
        if (index < 0 || index >= static_cast<std::int32_t>(list.size()))
            return false;
        *item = new ItemObject(list[static_cast<std::size_t>(index)]);
        return true;
    }

    // IPluginSetup
    HResult ShowSettings() override { return ShowSettingsFor(nullptr); }
    // Hands the manager itself to the host. The result is E_NotAvailable when SetWindowHost has
    // not supplied one.
    HResult ShowSettingsFor(void* ownerWindow) override
    {
        Ref<IOptionsWindowHost> host = m_shared->windowHost();
        if (!host)
            return E_NotAvailable;
        return host->ShowManagerSettings(this, ownerWindow);
    }

private:
    // Returns a copy of the shared_ptrs. Callers can walk it without the lock, and the entries
    // stay alive even if Close clears the list meanwhile.
    std::vector<std::shared_ptr<PluginEntry>> entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // A custom key is used only when both names are non-empty: company "A" and product "B" give
    // Software\A\B\AudioPluginMgr. Options already loaded are not re-read from the new key.
    void updateSettingsKey()
    {
        std::string key = "Software\\kelvo\\Shared\\AudioPluginMgr";
        if (!m_company.empty() && !m_product.empty())
            key = "Software\\" + m_company + "\\" + m_product + "\\AudioPluginMgr";
        std::lock_guard lock(m_shared->mutex);
        m_shared->settingsKey = key;
    }
    // Opens the file and its decoder; the input item that decodes it in itemIndex.
    std::unique_ptr<Decoder> openDecoder(const char* path, std::int32_t requested, std::uint32_t blockFrames,
                                         std::int32_t& itemIndex, Failure& failure);

    // Guards m_entries, m_folder, m_company and m_product.
    std::mutex m_mutex;
    std::vector<std::shared_ptr<PluginEntry>> m_entries;
    // Shared with every entry, so items keep the host and settings key after the manager is gone.
    std::shared_ptr<ManagerShared> m_shared = std::make_shared<ManagerShared>();
    std::string m_folder;
    std::string m_company;
    std::string m_product;
    std::string m_keyCopy;
    // Only stored and returned; no other code here reads it.
    std::atomic<std::uint32_t> m_language{0x0409};
    // Set by Close and cleared by LoadPlugins. openDecoder and CreateOutput refuse to work while
    // it is set.
    std::atomic<bool> m_closed{false};
};

// Builds one entry per format for each kind, inputs first. With N formats, input items take 0..N-1
// and output items take N..2N-1; nine formats give outputs 9–17. The list is built privately and
// swapped in under the lock, so readers see either the old list or the complete new one. The
// result counts only available entries. Any exception returns 0 and keeps the old list.
std::int32_t Manager::LoadPlugins()
{
    try {
        std::vector<std::shared_ptr<PluginEntry>> list;
        for (const std::int32_t kind : {Kind_Input, Kind_Output}) {
            for (const auto& format : formatTable()) {
                auto entry = std::make_shared<PluginEntry>();
                // The index equals the entry's position in the final list, which openDecoder
                // compares with the requested item.
                entry->index = static_cast<std::int32_t>(list.size());
                entry->kind = kind;
                entry->format = &format;
                entry->displayName = format.displayName;
                entry->id = format.id;
                entry->shared = m_shared;
                for (const char* extension : kind == Kind_Input ? format.readExtensions : format.writeExtensions)
                    entry->extensions.emplace_back(extension);
                entry->available = kind == Kind_Input ? canRead(format, entry->note) : canWrite(format, entry->note);
                if (kind == Kind_Output) {
                    // Only output entries get writer options, and they are loaded from the store
                    // at once. A failed load leaves the defaults.
                    entry->options = std::make_shared<WriterOptions>(format);
                    loadOptions(*entry);
                }
                list.push_back(std::move(entry));
            }
        }
        std::int32_t usable = 0;
        for (const auto& entry : list)
            usable += entry->available ? 1 : 0;
        {
            std::lock_guard lock(m_mutex);
            m_entries = std::move(list);
        }
        m_closed = false;
        return usable;
    } catch (...) {
        return 0;
    }
}

// Saves first, while the entries still exist. After this, Count is 0 and opening or creating fails
// until LoadPlugins runs again.
void Manager::Close()
{
    SaveSettings();
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }
    m_shared->setWindowHost(nullptr);
    m_closed = true;
}

// Checks run in order: manager closed, no path, a bad requested item, stat, then open and fstat,
// an empty file, and finally the decoder's format detection. The first check that fails sets
// failure and returns null.
std::unique_ptr<Decoder> Manager::openDecoder(const char* path, std::int32_t requested, std::uint32_t blockFrames,
                                              std::int32_t& itemIndex, Failure& failure)
{
    itemIndex = -1;
    if (m_closed) {
        failure.set(Error_Closed, "The audio file plug-in manager has been closed.");
        return nullptr;
    }
    if (!path || !*path) {
        failure.set(Error_NoFileName, "No file name was given to open.");
        return nullptr;
    }
    const std::string name = path;
    const auto list = entries();
    // The requested index is checked against this snapshot and must name an input item. With nine
    // formats, requesting 9 names an output item and gives Error_NoPlugin.
    if (requested >= 0 && (requested >= static_cast<std::int32_t>(list.size())
                           || list[static_cast<std::size_t>(requested)]->kind != Kind_Input)) {
        failure.set(Error_NoPlugin, textf("There is no input plug-in number %d.", requested));
        return nullptr;
    }

    // stat comes before open so that a missing path, a folder and a special file each get their
    // own error code and message.
    struct stat info {};
    if (::stat(path, &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            failure.set(Error_NotFound, textf("The file \"%s\" does not exist.", path));
        else
            failure.set(Error_AccessDenied, textf("The file \"%s\" cannot be reached: %s.", path,
                                                   systemReason(error).c_str()));
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        failure.set(Error_IsFolder, textf("\"%s\" is a folder, not an audio file.", path));
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        failure.set(Error_NotRegular, textf("\"%s\" is not a regular file (a device, pipe or socket); it cannot be "
                                             "decoded.",
                                             path));
        return nullptr;
    }
    // O_NONBLOCK: should the path have become a pipe since, opening it must not wait.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        failure.set(error == ENOENT ? Error_NotFound : Error_AccessDenied,
                    textf("The file \"%s\" cannot be opened for reading: %s.", path, systemReason(error).c_str()));
        return nullptr;
    }
    auto source = std::make_unique<FileSource>(fd);
    // The opened descriptor is checked again, because the path may have been replaced between stat
    // and open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failure.set(Error_NotRegular, textf("\"%s\" is not a regular file; it cannot be decoded.", path));
        return nullptr;
    }
    // An empty file is refused here, before any decoder sees it.
    if (info.st_size == 0) {
        failure.set(Error_Empty, textf("The file \"%s\" is empty (0 bytes); it holds no audio.", path));
        return nullptr;
    }

    DecoderSetup setup;
    setup.displayPath = name;
    setup.extension = lowerExtension(name);
    setup.blockFrames = blockFrames;
    // The decoder calls this with the format it detected. It picks the input entry for that format
    // (the last match if there are several). It refuses when there is no entry, when the entry is
    // not available, or when a different item was requested; otherwise it records the index in
    // itemIndex. It captures locals by reference, so it is only valid during this call.
    setup.accept = [&](const FormatDef& format, Failure& refusal) {
        const PluginEntry* entry = nullptr;
        for (const auto& candidate : list)
            if (candidate->kind == Kind_Input && candidate->format == &format)
                entry = candidate.get();
        if (!entry) {
            refusal.set(Error_NoPlugin, textf("The file \"%s\" is a %s file; no input plug-in for it is "
                                                          "loaded.",
                                                          path, format.displayName));
            return false;
        }
        if (!entry->available) {
            refusal.set(Error_NoPlugin, textf("The file \"%s\" is a %s file, but the %s plug-in is not "
                                                          "usable: %s.",
                                                          path, format.displayName, format.displayName,
                                                          entry->note.c_str()));
            return false;
        }
        // For example, if the WAV reader was requested but the file is FLAC, the refusal names the
        // WAV plug-in and the FLAC format.
        if (requested >= 0 && entry->index != requested) {
            refusal.set(Error_NoPlugin, textf("The %s plug-in cannot decode \"%s\": it is a %s file.",
                                                          list[static_cast<std::size_t>(requested)]->displayName.c_str(),
                                                          path, format.displayName));
            return false;
        }
        itemIndex = entry->index;
        return true;
    };
    return Decoder::open(std::move(source), setup, failure);
}

// Exceptions become Error_Corrupt, with the exception's text when it has one. A null decoder with
// no failure recorded also becomes Error_Corrupt, so a failed call always has an error to report.
bool Manager::OpenInput(const char* path, std::uint32_t, IUnknown** stream, std::int32_t item,
                        std::uint32_t blockFrames, std::uint32_t, IPluginError** error)
{
    if (stream)
        *stream = nullptr;
    if (error)
        *error = nullptr;
    Failure failure;
    std::int32_t itemIndex = -1;
    std::unique_ptr<Decoder> decoder;
    try {
        decoder = openDecoder(path, item, blockFrames, itemIndex, failure);
    } catch (const std::exception& exception) {
        decoder.reset();
        failure.set(Error_Corrupt, textf("The file \"%s\" cannot be decoded: %s.", path ? path : "",
                                          exception.what()));
    } catch (...) {
        decoder.reset();
        failure.set(Error_Corrupt, textf("The file \"%s\" cannot be decoded.", path ? path : ""));
    }
    if (!decoder) {
        if (!failure)
            failure.set(Error_Corrupt, textf("The file \"%s\" cannot be decoded.", path ? path : ""));
        if (error)
            *error = ErrorObject::fixed(failure);
        return false;
    }
    // The decoder is destroyed on return, so the file is only probed.
    if (!stream)
        return true; // a test of the file only
    *stream = static_cast<IInputData*>(new InputStream(std::move(decoder), itemIndex));
    return true;
}

// Runs the same checks and detection with no requested item and blockFrames 0. It returns the
// detected input item, or -1 on any failure; the failure text is discarded.
std::int32_t Manager::FindInputItem(const char* path)
{
    Failure failure;
    std::int32_t itemIndex = -1;
    try {
        auto decoder = openDecoder(path, -1, 0, itemIndex, failure);
        return decoder ? itemIndex : -1;
    } catch (...) {
        return -1;
    }
}

// dynamic_cast accepts only output caps objects made by this library's items. Even when the plan
// has a problem, a filter object is still returned in *stream and the problem is posted to the
// caps' message slot, and the call returns false. On success, *format is replaced with the file
// format from the plan.
bool Manager::CreateOutput(IOutputCaps* caps, IUnknown** stream, StreamFormat* format, std::uint32_t)
{
    if (!stream)
        return false;
    *stream = nullptr;
    auto* object = dynamic_cast<OutputCapsObject*>(caps);
    if (!object || !format || m_closed)
        return false;
    try {
        const auto& entry = object->entry();
        OutputPlan plan = makePlan(*entry->format, *entry->options, *format);
        // The writer's unavailability is reported only when makePlan found no problem of its own.
        if (!entry->available && !plan.problem)
            plan.problem.set(Error_NoPlugin, textf("The %s writer is not usable: %s.", entry->displayName.c_str(),
                                                               entry->note.c_str()));
        const bool ok = !plan.problem;
        if (ok)
            *format = plan.fileFormat();
        else
            object->messages()->post(plan.problem);
        *stream = static_cast<IOutputFile*>(new OutputFilter(entry, std::move(plan), object->messages()));
        return ok;
    } catch (...) {
        return false;
    }
}

} // namespace

} // namespace apm::impl

// The library's entry.
extern "C" bool GetAudioPluginMgr(apm::IPluginManager** manager)
{
    // The pin runs once per process, on the first call, whatever the result of the later
    // allocation.
    if (!manager)
        return false;
    *manager = nullptr;
    // libsoxr brings in the OpenMP runtime, which keeps global state of its own and must not
    // be unloaded with this library when the editor frees it: pin it for the process's life.
    static const bool pinned = [] {
        ::dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        // The dlopen result is ignored. With RTLD_NOLOAD nothing is loaded, so the call only marks
        // a copy that is already loaded.
        return true;
    }();
    (void)pinned;
    try {
        *manager = new apm::impl::Manager;
        return true;
    } catch (...) {
        return false;
    }
}
