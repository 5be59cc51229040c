#include "platform/winsys/gdi/Utf8.h"

#include <algorithm>

namespace quen::winsys::utf8 {

namespace {

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

unsigned char byteAt(std::string_view s, std::size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

} // namespace

Char decode(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return {};
    const unsigned char b0 = byteAt(s, pos);
    if (b0 < 0x80)
        return {b0, 1};
    // The lead byte fixes how many continuation bytes follow and the range of the first one
    // (which is where overlong forms, surrogates and values above U+10FFFF are excluded).
    std::size_t need = 0;
    char32_t code = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        code = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        code = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        code = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return {Replacement, 1, true}; // a continuation byte, C0, C1 or F5..FF
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (pos + i >= s.size())
            return {Replacement, i, true};
        const unsigned char b = byteAt(s, pos + i);
        if (b < low || b > high)
            return {Replacement, i, true};
        code = (code << 6) | (b & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {code, need + 1};
}

std::size_t next(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return s.size();
    return pos + decode(s, pos).length;
}

std::size_t previous(std::string_view s, std::size_t pos)
{
    if (pos == 0)
        return 0;
    pos = std::min(pos, s.size());
    return characterStart(s, pos - 1);
}

std::size_t characterStart(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return s.size();
    // Every byte that is no continuation byte starts a character; a continuation byte belongs
    // to the nearest such byte before it (at most three back) when that one's sequence
    // reaches it, else it is a character (a replacement) of its own.
    for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
        const std::size_t start = pos - back;
        if (isContinuation(byteAt(s, start)))
            continue;
        return start + decode(s, start).length > pos ? start : pos;
    }
    return pos;
}

std::u32string decodeAll(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Char c = decode(s, i);
        out.push_back(c.code);
        i += c.length;
    }
    return out;
}

bool isValid(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const Char c = decode(s, i);
        if (c.broken)
            return false;
        i += c.length;
    }
    return true;
}

std::string sanitize(std::string_view s)
{
    if (isValid(s))
        return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) {
        const Char c = decode(s, i);
        if (c.broken)
            append(out, Replacement);
        else
            out.append(s.substr(i, c.length));
        i += c.length;
    }
    return out;
}

void append(std::string& out, char32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = Replacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string encode(char32_t c)
{
    std::string out;
    append(out, c);
    return out;
}

std::u16string toUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Char c = decode(s, i);
        if (c.code >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c.code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c.code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c.code));
        }
        i += c.length;
    }
    return out;
}

std::string fromUtf16(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        append(out, c); // a lone surrogate becomes U+FFFD there
    }
    return out;
}

bool toLatin1(std::string_view s, std::string& out)
{
    out.clear();
    std::string latin1;
    latin1.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Char c = decode(s, i);
        if (c.code > 0xFF)
            return false;
        latin1 += static_cast<char>(c.code);
        i += c.length;
    }
    out = std::move(latin1);
    return true;
}

std::string fromLatin1(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (const char ch : s)
        append(out, static_cast<unsigned char>(ch));
    return out;
}

char32_t foldCase(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

} // namespace quen::winsys::utf8
