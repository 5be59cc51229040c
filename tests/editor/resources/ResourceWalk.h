#pragma once
// Helpers of the resource tests: every text of the resources, and UTF-8 letters.

#include "editor/resources/Resources.h"

#include <string>
#include <vector>

namespace quen::resources::test {

struct TextRef {
    std::string text;
    std::string where; // e.g. "string 182", "menu 128", "dialog 6036 item 6040"
};

inline void collectMenuTexts(const std::vector<winsys::MenuItemResource>& items, const std::string& where,
                             std::vector<TextRef>& out)
{
    for (const auto& item : items) {
        if (!item.text.empty())
            out.push_back({item.text, where + " item " + std::to_string(item.id)});
        collectMenuTexts(item.children, where, out);
    }
}

// Every non-empty text of the string table, the menus and the dialogs.
inline std::vector<TextRef> allResourceTexts()
{
    std::vector<TextRef> out;
    for (const auto& s : stringTable())
        if (!s.text.empty())
            out.push_back({s.text, "string " + std::to_string(s.id)});
    for (const auto& m : menus())
        collectMenuTexts(m.items, "menu " + std::to_string(m.id), out);
    for (const auto& d : dialogs()) {
        const std::string where = "dialog " + std::to_string(d.id);
        if (!d.caption.empty())
            out.push_back({d.caption, where + " caption"});
        for (const auto& item : d.items)
            if (!item.text.empty())
                out.push_back({item.text, where + " item " + std::to_string(item.id)});
    }
    return out;
}

// Decodes UTF-8 into code points (the resources hold valid UTF-8 only).
inline std::vector<char32_t> codePoints(const std::string& s)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

inline bool isCyrillic(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }

inline bool hasCyrillic(const std::string& s)
{
    for (char32_t c : codePoints(s))
        if (isCyrillic(c))
            return true;
    return false;
}

inline char32_t foldCase(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if (c >= 0x0410 && c <= 0x042F) // А..Я
        return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F) // Ѐ..Џ (Ё)
        return c + 0x50;
    return c;
}

// The mnemonic letter of a text ("&" before it; "&&" is a literal ampersand), case-folded;
// 0 when there is none.
inline char32_t mnemonic(const std::string& text)
{
    const auto cps = codePoints(text);
    for (std::size_t i = 0; i + 1 < cps.size(); ++i) {
        if (cps[i] != U'&')
            continue;
        if (cps[i + 1] == U'&') {
            ++i;
            continue;
        }
        return foldCase(cps[i + 1]);
    }
    return 0;
}

} // namespace quen::resources::test
