#include "editor/processing/PluginCatalogue.h"

#include <cstdio>
#include <cstring>

#include "include/quen_processing.h"

namespace quen::processing {

namespace {

constexpr CcClassKey ProcessingKey = QP_PROCESSING_KEY_INIT;
constexpr CcClassKey LanguageAwareKey = QP_LANGUAGE_AWARE_KEY_INIT;

bool sameKey(const CcClassKey& a, const CcClassKey& b)
{
    return std::memcmp(a.words, b.words, sizeof a.words) == 0;
}

// A text a component writes into a buffer of the given size; whatever it wrote, the text
// ends at the buffer's end.
std::string askText(ComponentHolder& component, std::int32_t method, std::int32_t size)
{
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
    QpText text{buffer.data(), size, 0};
    component.Invoke(method, text);
    buffer.back() = '\0';
    return buffer.data();
}

std::vector<std::string> splitEntries(const std::string& text)
{
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            entries.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

} // namespace

CPluginCatalogue& CPluginCatalogue::Process()
{
    static CPluginCatalogue catalogue;
    return catalogue;
}

void CPluginCatalogue::ParseEntry(const std::string& entry, std::string& menuText, std::int32_t& presetNumber)
{
    menuText = entry;
    presetNumber = -1;
    const auto open = entry.find('[');
    const auto close = open == std::string::npos ? std::string::npos : entry.find(']', open);
    if (close == std::string::npos)
        return;
    menuText = entry.substr(0, open);
    // Only a plain decimal number names a preset; anything else selects none.
    const std::string number = entry.substr(open + 1, close - open - 1);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
        return;
    presetNumber = std::stoi(number);
}

void CPluginCatalogue::Build(const CServerSet& servers, const std::string& programFolder, const std::string& language)
{
    static std::mutex buildMutex; // one build at a time; readers are not held up by it
    std::lock_guard building(buildMutex);
    if (IsBuilt())
        return;

    const int languageAware = servers.TotalMatchCount(LanguageAwareKey);
    for (int index = 0; index < languageAware; ++index) {
        try {
            ComponentHolder component = servers.CreateComponent(LanguageAwareKey, index);
            std::int32_t version = 0;
            component.Invoke(QP_GET_VERSION, version);
            QpLanguageData data{programFolder.c_str(), language.c_str(), {0, 0}};
            component.Invoke(QP_SET_LANGUAGE, data);
        } catch (const CClassComException& error) {
            std::fprintf(stderr, "Quen Wave Editor: language-aware component %d skipped: %s\n", index, error.what());
        }
    }

    std::vector<CPluginMenuEntry> entries;
    std::int32_t nextId = FirstCommandId;
    const int processing = servers.TotalMatchCount(ProcessingKey);
    for (int index = 0; index < processing; ++index) {
        try {
            ComponentHolder component = servers.CreateComponent(ProcessingKey, index);
            std::vector<CPluginMenuEntry> own;
            const std::vector<std::string> texts = splitEntries(askText(component, QP_MENU_TEXT, MenuTextSize));
            if (texts.empty())
                continue;
            // Name, settings and key belong to the component: asked once for all its entries.
            CPluginMenuEntry common;
            common.displayName = askText(component, QP_DISPLAY_NAME, DisplayNameSize);
            common.componentIndex = index;
            component.Invoke(QP_HAS_SETTINGS, common.hasSettings);
            component.Invoke(QP_CLASS_KEY, common.classKey);
            for (const std::string& text : texts) {
                CPluginMenuEntry entry = common;
                ParseEntry(text, entry.menuText, entry.presetNumber);
                own.push_back(std::move(entry));
            }
            // Ids are given once the component has answered everything, so a failing one
            // leaves no gap.
            for (CPluginMenuEntry& entry : own) {
                entry.commandId = nextId++;
                entries.push_back(std::move(entry));
            }
        } catch (const CClassComException& error) {
            std::fprintf(stderr, "Quen Wave Editor: processing plug-in %d skipped: %s\n", index, error.what());
        }
    }

    std::lock_guard lock(m_mutex);
    m_entries = std::move(entries);
    m_built = true;
}

bool CPluginCatalogue::IsBuilt() const
{
    std::lock_guard lock(m_mutex);
    return m_built;
}

std::vector<CPluginMenuEntry> CPluginCatalogue::Entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<PluginMenuItem> CPluginCatalogue::MenuItems() const
{
    std::vector<PluginMenuItem> items;
    for (const CPluginMenuEntry& entry : Entries()) {
        const std::string label = entry.displayName + (entry.hasSettings ? "..." : "");
        std::string path = entry.menuText;
        if (!path.empty() && path.back() == '\\')
            path += label;
        items.push_back({path, entry.commandId});
    }
    return items;
}

std::optional<CPluginMenuEntry> CPluginCatalogue::FindByCommand(std::int32_t commandId) const
{
    std::lock_guard lock(m_mutex);
    for (const CPluginMenuEntry& entry : m_entries)
        if (entry.commandId == commandId)
            return entry;
    return std::nullopt;
}

std::optional<CPluginMenuEntry> CPluginCatalogue::FindByClassKey(const CcClassKey& key) const
{
    std::lock_guard lock(m_mutex);
    for (const CPluginMenuEntry& entry : m_entries)
        if (sameKey(entry.classKey, key))
            return entry;
    return std::nullopt;
}

ComponentHolder CPluginCatalogue::Invoke(const CServerSet& servers, std::int32_t commandId) const
{
    return invoke(servers, FindByCommand(commandId));
}

ComponentHolder CPluginCatalogue::Invoke(const CServerSet& servers, const CcClassKey& key) const
{
    return invoke(servers, FindByClassKey(key));
}

ComponentHolder CPluginCatalogue::invoke(const CServerSet& servers, const std::optional<CPluginMenuEntry>& entry) const
{
    if (!entry)
        return {};
    try {
        ComponentHolder component = servers.CreateComponent(ProcessingKey, entry->componentIndex);
        if (entry->presetNumber != -1) {
            QpPresetSelect select{entry->presetNumber, 0};
            component.Invoke(QP_SELECT_PRESET, select);
        }
        return component;
    } catch (const CClassComException& error) {
        std::fprintf(stderr, "Quen Wave Editor: plug-in \"%s\" could not be made: %s\n", entry->displayName.c_str(),
                     error.what());
        return {};
    }
}

} // namespace quen::processing
