/*
 * Converts text between UTF-8, UTF-16 and fixed 8-bit buffers. Utf8ToUtf16 pulls code points from
 * DecodeUtf8 until the text or the buffer ends, while Utf16ToUtf8 joins surrogate pairs and hands
 * each code point to AppendUtf8. Malformed UTF-8 or UTF-16 turns into U+FFFD in these two instead
 * of an error; CopyString8 copies bytes without decoding them.
 */
#include "platform/vst3/strings.h"

namespace Steinberg {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`, advancing it. Overlong forms, surrogates
// and truncated sequences decode as U+FFFD.
char32_t DecodeUtf8(std::string_view s, size_t& pos) {
  const auto lead = static_cast<unsigned char>(s[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  for (int i = 0; i < extra; ++i) {
    if (pos >= s.size()) return kReplacement;
    const auto c = static_cast<unsigned char>(s[pos]);
    // The offending byte is not consumed, so the next call starts on it: C3 41 gives U+FFFD and
    // then 'A'.
    if ((c & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (c & 0x3F);
    ++pos;
  }
  // min is the smallest value that needs this length: C0 80 yields 0, falls below 0x80 and becomes
  // U+FFFD, so it cannot pass for a terminator.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

// Relies on the caller for a valid code point, at most 0x10FFFF; U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void Utf8ToUtf16(std::string_view utf8, char16* out, int32 capacity) {
  if (!out || capacity <= 0) return;
  int32 used = 0;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t cp = DecodeUtf8(utf8, pos);
    if (cp == 0) break;
    const int32 units = cp >= 0x10000 ? 2 : 1;
    // One unit stays reserved for the terminator, and a surrogate pair goes in whole or not at
    // all: with capacity 3, 'a' followed by U+1F600 stores only 'a'.
    if (used + units > capacity - 1) break;
    if (units == 2) {
      // U+1F600 gives v = 0xF600, hence the pair D83D DE00.
      const char32_t v = cp - 0x10000;
      out[used++] = static_cast<char16>(0xD800 + (v >> 10));
      out[used++] = static_cast<char16>(0xDC00 + (v & 0x3FF));
    } else {
      out[used++] = static_cast<char16>(cp);
    }
  }
  out[used] = 0;
}

std::string Utf16ToUtf8(const char16* utf16, int32 maxUnits) {
  std::string out;
  if (!utf16) return out;
  for (int32 i = 0; i < maxUnits && utf16[i] != 0; ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // The bound is tested before the next unit is read, so a high surrogate in the last
      // permitted unit becomes U+FFFD.
      if (i + 1 < maxUnits && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        ++i;
      } else {
        cp = kReplacement;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

void CopyString8(std::string_view text, char8* out, int32 capacity) {
  if (!out || capacity <= 0) return;
  size_t n = text.size();
  if (n > static_cast<size_t>(capacity - 1)) {
    // From here text[n] is the first byte left out. For 61 C3 A9 and capacity 3, n starts at 2,
    // finds A9, steps back to 1 and only 61 is copied.
    n = static_cast<size_t>(capacity - 1);
    // Step back over continuation bytes so no code point is cut in half.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\0') {
      n = i;
      break;
    }
    out[i] = text[i];
  }
  out[n] = '\0';
}

}  // namespace Steinberg
