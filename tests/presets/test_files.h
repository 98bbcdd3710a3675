/*
 * Files are written and read whole as raw bytes, so line endings and zero bytes reach the readers
 * unchanged. Tests typically take a document, damage it with ReplaceFirst, write it out or wrap it
 * in a host state, and hand it to the code under test.
 */
#pragma once
// Temporary folders, files and host states for the preset tests.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/common/temp_folder.h"

namespace presets_test {

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A missing file gives an empty string, the same as an empty file.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text that does not occur is left alone without any sign, so a misspelt pattern tests the
// undamaged document.
inline void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

// A host state whose one block holds text as its document, followed by the bypass word.
inline std::string HostStateHolding(const std::string& text, uint32_t bypass = 0) {
  const auto appendWord = [](std::string& bytes, uint32_t value) {
    for (int shift = 0; shift <= 24; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
  };
  // For 5 bytes of text the pad is 1, the outer size 30 and the block size 13: the pad counts only
  // in the outer size, the bypass word in neither.
  const uint32_t length = static_cast<uint32_t>(text.size());
  const uint32_t pad = length & 1;
  std::string bytes = "RIFF";
  appendWord(bytes, 24 + length + pad);
  appendWord(bytes, 1);
  bytes += "KZCMKZCS";
  appendWord(bytes, 8 + length);
  appendWord(bytes, 1);
  appendWord(bytes, length);
  bytes += text;
  bytes.append(pad, '\0');
  appendWord(bytes, bypass);
  return bytes;
}

}  // namespace presets_test
