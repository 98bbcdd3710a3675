/*
 * Wraps a std::string in C-style calls that take and return char pointers. Set and SetFormatted
 * clear the text, then share the appending code with Append and AppendFormatted. Pointers from
 * Get, get_filepart and get_fileext point into the text and hold until it is next changed.
 */
#pragma once
// Growable text with the framework's string operations. Main-thread only: it allocates.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

class WDL_String {
 public:
  WDL_String() = default;
  explicit WDL_String(const char* text) { Set(text); }

  // Replaces the text with at most maxLen characters of text (all when maxLen < 0).
  void Set(const char* text, int maxLen = -1) {
    // Cleared before text is read, so text must not point into this string.
    mText.clear();
    Append(text, maxLen);
  }
  void Append(const char* text, int maxLen = -1) {
    if (!text) return;
    size_t n = std::strlen(text);
    // Counts bytes: "abcdef" with maxLen 4 adds "abcd".
    if (maxLen >= 0 && static_cast<size_t>(maxLen) < n) n = static_cast<size_t>(maxLen);
    mText.append(text, n);
  }
  void Append(const WDL_String& other) { mText += other.mText; }
  // printf-style formatting, bounded to maxLen characters.
  void SetFormatted(int maxLen, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    va_list args;
    va_start(args, format);
    mText.clear();
    AppendFormattedV(maxLen, format, args);
    va_end(args);
  }
  void AppendFormatted(int maxLen, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    va_list args;
    va_start(args, format);
    AppendFormattedV(maxLen, format, args);
    va_end(args);
  }
  // Cuts the text to its first length characters.
  void SetLen(int length) {
    if (length >= 0 && static_cast<size_t>(length) < mText.size())
      mText.resize(static_cast<size_t>(length));
  }
  // Removes the last path component (keeps the folder, without trailing '/').
  void remove_filepart() {
    size_t slash = mText.rfind('/');
    // "/a/b.txt" becomes "/a"; a text without a slash becomes empty.
    mText.resize(slash == std::string::npos ? 0 : slash);
  }
  const char* get_filepart() const {
    size_t slash = mText.rfind('/');
    return mText.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  }
  const char* get_fileext() const {
    // Searching the last component alone keeps a dot in a folder name out: "/a.b/c" has no
    // extension and gives an empty string.
    const char* part = get_filepart();
    const char* dot = std::strrchr(part, '.');
    return dot ? dot : mText.c_str() + mText.size();
  }

  const char* Get() const { return mText.c_str(); }
  int GetLength() const { return static_cast<int>(mText.size()); }
  void Clear() { mText.clear(); }

  bool operator==(const WDL_String& other) const { return mText == other.mText; }

 private:
  void AppendFormattedV(int maxLen, const char* format, va_list args) {
    // The measuring pass uses up its va_list, so it gets a copy and args stays fresh for the real
    // pass.
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed <= 0) return;
    // One byte more for the terminator vsnprintf writes; it is trimmed off again.
    std::string buffer(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    buffer.resize(static_cast<size_t>(needed));
    if (maxLen >= 0 && buffer.size() > static_cast<size_t>(maxLen))
      buffer.resize(static_cast<size_t>(maxLen));
    mText += buffer;
  }

  std::string mText;
};
