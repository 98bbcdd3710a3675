/*
 * Walks text one UTF-8 character at a time through a single decoder that the cutting, counting,
 * checking and repairing functions share, so they agree on where characters begin and end. The
 * decoder reads its first byte unchecked, so callers must keep pos below the text's size.
 */
#include "platform/os/Utf8Text.h"

namespace iplug {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// U+FFFD takes the three-byte branch and becomes EF BF BD.
void AppendUtf8(std::string& out, char32_t c) {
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

// NextUtf8Character, with valid telling whether the bytes were a character.
char32_t DecodeUtf8(std::string_view text, size_t& pos, bool& valid) {
  valid = false;
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) {
    valid = true;
    return lead;
  }
  // The sequence's length and the range its second byte must lie in: these ranges leave out
  // overlong forms, surrogates and values above U+10FFFF (Unicode, table 3-7).
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacementCharacter;
  }
  // Keeps the lead byte's payload bits: for length 3 the mask is 0x0F, so E2 82 AC starts at 2,
  // then grows to 0x82 and 0x20AC.
  char32_t c = lead & (0xFF >> (length + 1));
  for (int i = 1; i < length; ++i) {
    if (pos >= text.size()) return kReplacementCharacter;
    const auto next = static_cast<unsigned char>(text[pos]);
    // pos has not moved past the rejected byte, so that byte is decoded afresh next: E2 41 gives
    // U+FFFD, then "A".
    if (i == 1 ? next < low || next > high : !IsContinuation(next)) return kReplacementCharacter;
    c = (c << 6) | (next & 0x3F);
    ++pos;
  }
  valid = true;
  return c;
}

}  // namespace

char32_t NextUtf8Character(std::string_view text, size_t& pos) {
  bool valid = false;
  return DecodeUtf8(text, pos, valid);
}

size_t Utf8CutLength(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  size_t cut = 0;
  for (size_t pos = 0; pos < text.size();) {
    NextUtf8Character(text, pos);
    // cut stays at the last boundary that fitted: for 61 E2 82 AC and maxBytes 3, pos goes to 1,
    // then 4, and 1 is returned.
    if (pos > maxBytes) break;
    cut = pos;
  }
  return cut;
}

size_t Utf8CharacterCount(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) NextUtf8Character(text, pos);
  return count;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    bool valid = false;
    DecodeUtf8(text, pos, valid);
    if (!valid) return false;
  }
  return true;
}

const char* DrawableUtf8(const char* str, std::string& storage) {
  // Null comes back as null.
  if (!str || IsValidUtf8(str)) return str;
  // The returned pointer now depends on storage, which must outlive its use unchanged.
  storage = ValidUtf8(str);
  return storage.c_str();
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  // A starting size only: one invalid byte becomes three, so the string may still grow.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    bool valid = false;
    const char32_t c = DecodeUtf8(text, pos, valid);
    if (valid)
      out.append(text.substr(start, pos - start));
    else
      AppendUtf8(out, c);
  }
  return out;
}

}  // namespace iplug
