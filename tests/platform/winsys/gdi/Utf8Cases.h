#pragma once
// Broken UTF-8 and what it reads as: one U+FFFD for each maximal ill-formed subsequence.
// Text drawing, the edit control and the clipboard all read their text through the window
// system's decoder; their tests run this table through each of them.

#include <string>
#include <vector>

namespace quen::test {

struct Utf8Case {
    const char* what;
    std::string bytes;
    std::u32string reads; // the characters the bytes stand for
};

inline const std::vector<Utf8Case>& utf8Cases()
{
    constexpr char32_t R = 0xFFFD;
    static const std::vector<Utf8Case> cases = {
        {"valid text", "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xE2\x82\xAC\xF0\x9F\x98\x80",
         {0x401, 0x43B, 0x43A, 0x430, ' ', 0x20AC, 0x1F600}},
        {"lone continuation byte", "a\x80" "b", {'a', R, 'b'}},
        {"two continuation bytes", "\x80\xBF", {R, R}},
        {"overlong slash (2 bytes)", "\xC0\xAF", {R, R}},
        {"overlong slash (3 bytes)", "\xE0\x80\xAF", {R, R, R}},
        {"surrogate", "\xED\xA0\x80x", {R, R, R, 'x'}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"five-byte form", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
        {"bytes never used", "\xFE\xFF", {R, R}},
        {"lead byte before a letter", "\xC2" "A", {R, 'A'}},
        {"cut three-byte sequence", "\xE2\x82x", {R, 'x'}},
        {"cut four-byte sequence at the end", "\xD0\x96\xF0\x9F\x98", {0x416, R}},
        {"the standard's example",
         "a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
         {'a', R, R, R, 'b', R, 'c', R, R, 'd'}},
    };
    return cases;
}

inline std::string encodeUtf8(const std::u32string& text)
{
    std::string out;
    for (const char32_t c : text) {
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
    return out;
}

} // namespace quen::test
