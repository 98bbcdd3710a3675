#pragma once
// Names and texts as UTF-8 whatever their bytes: where one may be cut, and what is drawn.
// Preset names come from files and host states, so any byte sequence must be handled.

#include <cstddef>
#include <string>
#include <string_view>

namespace iplug {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character that starts at pos, pos stepped past it. A byte sequence that is not valid
// UTF-8 (a stray continuation byte, an overlong form, a surrogate, a sequence cut short) gives
// U+FFFD for each of its longest starts that could have begun a character, as Unicode
// recommends; pos always advances.
char32_t NextUtf8Character(std::string_view text, size_t& pos);

// The length of the longest start of text of at most maxBytes bytes that does not end inside a
// character, so a name cut there keeps whole characters only.
size_t Utf8CutLength(std::string_view text, size_t maxBytes);

// The number of characters in text, each invalid sequence counted as the one U+FFFD it is drawn
// as.
size_t Utf8CharacterCount(std::string_view text);

// Whether text is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

// text with every invalid sequence replaced by U+FFFD; valid text comes back unchanged.
std::string ValidUtf8(std::string_view text);

// str itself when it is valid UTF-8, else its ValidUtf8 kept in storage: text to hand to a
// drawing call without a copy in the common case.
const char* DrawableUtf8(const char* str, std::string& storage);

}  // namespace iplug
