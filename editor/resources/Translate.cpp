// Language handling: translation of resource texts through the English dictionary.

#include "editor/resources/Resources.h"

#include <cctype>
#include <string_view>
#include <unordered_map>

namespace quen::resources {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

const std::unordered_map<std::string_view, std::string_view>& englishIndex()
{
    static const auto index = [] {
        std::unordered_map<std::string_view, std::string_view> map;
        for (const auto& entry : englishDictionary())
            map.emplace(entry.original, entry.translated);
        return map;
    }();
    return index;
}

void translateItems(std::vector<winsys::MenuItemResource>& items, const std::string& language)
{
    for (auto& item : items) {
        item.text = translate(item.text, language);
        translateItems(item.children, language);
    }
}

} // namespace

std::string translate(const std::string& text, const std::string& language)
{
    // Only two languages exist: Russian shows the resource texts as they are; English and
    // every unknown code use the English dictionary.
    if (equalsIgnoringCase(language, kLanguageRussian))
        return text;
    const auto& index = englishIndex();
    auto it = index.find(text);
    return it == index.end() ? text : std::string(it->second);
}

std::string loadString(std::uint32_t id, const std::string& language)
{
    const winsys::StringResource* s = findString(id);
    return s ? translate(s->text, language) : std::string();
}

winsys::MenuResource translatedMenu(const winsys::MenuResource& menu, const std::string& language)
{
    winsys::MenuResource copy = menu;
    translateItems(copy.items, language);
    return copy;
}

winsys::DialogResource translatedDialog(const winsys::DialogResource& dialog, const std::string& language)
{
    winsys::DialogResource copy = dialog;
    copy.caption = translate(copy.caption, language);
    for (auto& item : copy.items)
        item.text = translate(item.text, language);
    return copy;
}

std::string LanguageSetting(const registry::Profile& profile)
{
    std::string language = profile.getString("General", "Language", kLanguageEnglish);
    return language.empty() ? std::string(kLanguageEnglish) : language;
}

std::string LanguageSetting()
{
    return LanguageSetting(registry::Profile());
}

} // namespace quen::resources
