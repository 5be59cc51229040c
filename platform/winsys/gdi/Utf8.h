#pragma once
// The window system's one UTF-8 decoder: text drawing, the controls (caret movement, word
// and mnemonic search, typed characters) and the clipboard's text conversions all read text
// through it, so a broken byte shows the same everywhere.
//
// Well-formed sequences are those of the Unicode standard (no overlong forms, no surrogates,
// nothing above U+10FFFF). Anything else decodes as U+FFFD, one replacement for each maximal
// ill-formed subsequence (the longest start of a well-formed sequence, else one byte), as
// the standard recommends: "\xE2\x82" is one replacement, "\xC0\xAF" two, "\xED\xA0\x80"
// three.

#include <cstddef>
#include <string>
#include <string_view>

namespace quen::winsys::utf8 {

constexpr char32_t Replacement = 0xFFFD;

struct Char {
    char32_t code = 0;      // the code point, or Replacement
    std::size_t length = 0; // bytes taken (0 only at or past the end)
    bool broken = false;    // an ill-formed subsequence (code is Replacement)
};

// The character starting at pos.
Char decode(std::string_view s, std::size_t pos);
// The start of the next character after pos (s.size() at the end).
std::size_t next(std::string_view s, std::size_t pos);
// The start of the character before pos (0 at the start).
std::size_t previous(std::string_view s, std::size_t pos);
// The start of the character holding the byte at pos (pos itself when it starts one);
// positions past the end give s.size().
std::size_t characterStart(std::string_view s, std::size_t pos);

std::u32string decodeAll(std::string_view s);
bool isValid(std::string_view s);
// The text with each maximal ill-formed subsequence replaced by U+FFFD (the text itself when
// it is valid).
std::string sanitize(std::string_view s);

// Appends the UTF-8 form of a code point; surrogates and values above U+10FFFF append U+FFFD.
void append(std::string& out, char32_t c);
std::string encode(char32_t c);

// UTF-16 (code units in host order): unpaired surrogates become U+FFFD.
std::u16string toUtf16(std::string_view s);
std::string fromUtf16(std::u16string_view s);
// Latin-1: false when the text holds a character above U+00FF (a broken byte counts as
// U+FFFD); out is then left empty.
bool toLatin1(std::string_view s, std::string& out);
std::string fromLatin1(std::string_view s);

// Lower case for ASCII, Latin-1, Greek and Cyrillic capitals (the texts this program shows);
// other characters stay as they are.
char32_t foldCase(char32_t c);

} // namespace quen::winsys::utf8
