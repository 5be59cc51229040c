// The English dictionary against the resources, mnemonics in both languages, translate().

#include "ResourceWalk.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "tests/platform/registry/RegistryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace quen::resources {
namespace {

using test::allResourceTexts;
using test::hasCyrillic;
using test::mnemonic;

// Only texts that hold Cyrillic need an entry. Each one must map to a non-empty translation with
// no Cyrillic left, so a half-translated text fails too.
TEST(ResourceDictionary, TranslatesEveryResourceText)
{
    // If an original repeats, the later entry overwrites the earlier one here. Repeats are
    // reported by HasNoStaleOrDuplicateEntries instead.
    std::map<std::string, std::string> dictionary;
    for (const auto& e : englishDictionary())
        dictionary[e.original] = e.translated;
    for (const auto& ref : allResourceTexts()) {
        if (!hasCyrillic(ref.text))
            continue; // file patterns, note names, "...": the same in every language
        auto it = dictionary.find(ref.text);
        if (it == dictionary.end()) {
            // ADD_FAILURE and continue rather than ASSERT, so one run lists every untranslated
            // text, not just the first.
            ADD_FAILURE() << "no translation for " << ref.where << ": " << ref.text;
            continue;
        }
        EXPECT_FALSE(it->second.empty()) << ref.where;
        EXPECT_FALSE(hasCyrillic(it->second)) << ref.where << ": " << it->second;
    }
}

// An entry is stale when no resource text equals its original. Resource texts without Cyrillic are
// in the set too, so an entry for one of them does not count as stale.
TEST(ResourceDictionary, HasNoStaleOrDuplicateEntries)
{
    std::set<std::string> resourceTexts;
    for (const auto& ref : allResourceTexts())
        resourceTexts.insert(ref.text);
    std::set<std::string> originals;
    for (const auto& e : englishDictionary()) {
        EXPECT_TRUE(resourceTexts.count(e.original)) << "stale entry: " << e.original;
        // set::insert gives false in .second when the original is already present, which flags its
        // second occurrence.
        EXPECT_TRUE(originals.insert(e.original).second) << "duplicate entry: " << e.original;
    }
}

// What formatting code and menus rely on: printf placeholders in order, the shortcut text
// after "\t", line breaks and filter separators.
TEST(ResourceDictionary, KeepsPlaceholdersShortcutsAndSeparators)
{
    // The printf conversions of a text: "%" up to its conversion letter, or "%%".
    auto specs = [](const std::string& s) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '%')
                continue;
            std::size_t j = i + 1;
            // Skips flag, width and precision characters up to a letter or a second '%'. For
            // example, "%5.1f" stops at 'f' and yields "%5.1f", while "%%" stops at once and
            // yields "%%".
            while (j < s.size() && !std::isalpha(static_cast<unsigned char>(s[j])) && s[j] != '%')
                ++j;
            // When no letter follows, j equals s.size(), and substr simply takes the rest of the
            // text.
            out.push_back(s.substr(i, j + 1 - i));
            // Continuing after j keeps the second '%' of "%%" from starting a new conversion.
            i = j;
        }
        return out;
    };
    auto shortcut = [](const std::string& s) {
        auto tab = s.find('\t');
        // The tab itself is kept, so "Undo %s\tCtrl+Z" gives "\tCtrl+Z", and the translation must
        // carry the same key text byte for byte.
        return tab == std::string::npos ? std::string() : s.substr(tab);
    };
    auto count = [](const std::string& s, char c) { return std::count(s.begin(), s.end(), c); };
    for (const auto& e : englishDictionary()) {
        EXPECT_EQ(specs(e.original), specs(e.translated)) << e.original;
        EXPECT_EQ(shortcut(e.original), shortcut(e.translated)) << e.original;
        EXPECT_EQ(count(e.original, '\n'), count(e.translated, '\n')) << e.original;
        // '|' separates the parts of file filters, so a translation with a different count would
        // shift them.
        EXPECT_EQ(count(e.original, '|'), count(e.translated, '|')) << e.original;
        // Only the presence of a mnemonic is compared, because the letter itself differs between
        // languages.
        EXPECT_EQ(mnemonic(e.original) != 0, mnemonic(e.translated) != 0) << e.original;
    }
}

// Mnemonics of one menu level or one dialog must differ in every language. The Russian texts
// stay exactly as quoted; a collision among quoted texts would be listed here as accepted.
void expectDistinctMnemonics(const std::vector<std::string>& texts, const std::string& language,
                             const std::string& where)
{
    // Keyed by the case-folded letter, so "&a" and "&A" collide. The first text with a letter is
    // kept, and later ones are reported against it.
    std::map<char32_t, std::string> seen;
    for (const auto& original : texts) {
        // Each text is translated before its mnemonic is taken, so the same list is checked once
        // per language.
        const std::string text = translate(original, language);
        const char32_t m = mnemonic(text);
        // Texts without a mnemonic, such as the empty texts of separators, cannot collide.
        if (m == 0)
            continue;
        // emplace keeps an existing entry, so on a collision it->second names the earlier text.
        auto [it, inserted] = seen.emplace(m, text);
        EXPECT_TRUE(inserted) << where << " (" << language << "): '" << text << "' and '" << it->second
                              << "' share a mnemonic";
    }
}

// Recurses depth-first, and each submenu is its own level. A popup's mnemonic is checked against
// its siblings, while its children are checked only among themselves; where grows like "menu 128 >
// &Файл".
void checkMenuLevel(const std::vector<winsys::MenuItemResource>& items, const std::string& where)
{
    std::vector<std::string> texts;
    for (const auto& item : items) {
        texts.push_back(item.text);
        if (!item.children.empty())
            checkMenuLevel(item.children, where + " > " + item.text);
    }
    for (const char* language : {kLanguageRussian, kLanguageEnglish})
        expectDistinctMnemonics(texts, language, where);
}

// All items of one dialog form a single group, labels included.
TEST(ResourceMnemonics, DistinctWithinEachMenuAndDialog)
{
    for (const auto& m : menus())
        checkMenuLevel(m.items, "menu " + std::to_string(m.id));
    for (const auto& d : dialogs()) {
        std::vector<std::string> texts;
        for (const auto& item : d.items)
            texts.push_back(item.text);
        for (const char* language : {kLanguageRussian, kLanguageEnglish})
            expectDistinctMnemonics(texts, language, "dialog " + std::to_string(d.id));
    }
}

// Language codes match without regard to case, so "RUS" gives Russian. An unknown or empty code
// falls back to English, and a text absent from the dictionary comes back unchanged.
TEST(ResourceTranslate, EnglishRussianAndUnknownCodes)
{
    const std::string title = findString(IDS_APP_TITLE)->text;
    EXPECT_EQ(translate(title, "eng"), "Quen Wave Editor");
    EXPECT_EQ(translate(title, "rus"), "Wave-редактор Quen");
    EXPECT_EQ(translate(title, "RUS"), "Wave-редактор Quen");
    EXPECT_EQ(translate(title, "deu"), "Quen Wave Editor"); // unknown: English
    EXPECT_EQ(translate(title, ""), "Quen Wave Editor");
    EXPECT_EQ(translate("not a resource text", "eng"), "not a resource text");
    EXPECT_EQ(translate("A%d", "eng"), "A%d");

    EXPECT_EQ(loadString(IDS_MENU_UNDO, "eng"), "Undo %s\tCtrl+Z");
    EXPECT_EQ(loadString(IDS_MENU_UNDO, "rus"), "Отменить %s\tCtrl+Z");
    // An unknown string id yields an empty text rather than failing.
    EXPECT_EQ(loadString(999999, "eng"), "");

    const auto menu = translatedMenu(*findMenu(IDR_MAINFRAME), "eng");
    EXPECT_EQ(menu.items[0].text, "&File");
    EXPECT_EQ(menu.items[0].children[0].text, "&New");
    const auto dialog = translatedDialog(*findDialog(IDD_CRASH_GUARD), "eng");
    EXPECT_EQ(dialog.caption, "Crash Guard");
    // The save question's caption translates to the same English text as the application title.
    EXPECT_EQ(translatedDialog(*findDialog(IDD_SAVE_QUESTION), "eng").caption, "Quen Wave Editor");
}

class LanguageSettingTest : public quen::test::RegistryFixture {};

// Both a missing value and an empty value read as "eng"; a non-empty value is returned as written.
TEST_F(LanguageSettingTest, AnEmptyOrMissingValueIsEnglish)
{
    EXPECT_EQ(LanguageSetting(), "eng");
    const registry::Profile profile;
    profile.writeString("General", "Language", "");
    EXPECT_EQ(LanguageSetting(), "eng");
    profile.writeString("General", "Language", "rus");
    EXPECT_EQ(LanguageSetting(), "rus");
}

} // namespace
} // namespace quen::resources
