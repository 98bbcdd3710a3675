// Text conversions at the ABI boundary: VST3 passes UTF-16 (String128 and
// friends) and fixed-size 8-bit buffers.
#pragma once

#include <string>
#include <string_view>

#include "platform/vst3/vsttypes.h"

namespace Steinberg {

// Copies UTF-8 text into a NUL-terminated UTF-16 buffer of `capacity` units,
// cutting at a whole code point. Malformed bytes become U+FFFD.
void Utf8ToUtf16(std::string_view utf8, char16* out, int32 capacity);

// UTF-16 text (NUL-terminated, at most `maxUnits` units) as UTF-8.
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16* utf16, int32 maxUnits = 0x7FFFFFFF);

// Copies into a fixed 8-bit buffer, always NUL-terminated, cutting at a whole
// UTF-8 code point.
void CopyString8(std::string_view text, char8* out, int32 capacity);

template <size_t N>
void CopyString8(std::string_view text, char8 (&out)[N]) {
  CopyString8(text, out, static_cast<int32>(N));
}
template <size_t N>
void Utf8ToUtf16(std::string_view utf8, char16 (&out)[N]) {
  Utf8ToUtf16(utf8, out, static_cast<int32>(N));
}

}  // namespace Steinberg
