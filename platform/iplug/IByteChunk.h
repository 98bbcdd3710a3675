#pragma once
// The framework's growable byte buffer for state and presets. Values are appended in the
// machine's byte order, which is little-endian on every target of this build.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/iplug/WDL_String.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "state chunks are little-endian");

namespace iplug {

class IByteChunk {
 public:
  IByteChunk() = default;

  // Appends size bytes; returns the new size.
  int PutBytes(const void* data, int size) {
    if (size <= 0 || !data) return Size();
    const auto* bytes = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + size);
    return Size();
  }
  // Reads size bytes at startPos; returns the position behind them, or -1 when they are not all
  // there.
  int GetBytes(void* out, int size, int startPos) const {
    if (size < 0 || startPos < 0 || static_cast<int64_t>(startPos) + size > Size()) return -1;
    if (size > 0) std::memcpy(out, mBytes.data() + startPos, static_cast<size_t>(size));
    return startPos + size;
  }

  template <class T>
  int Put(const T* value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(value, static_cast<int>(sizeof(T)));
  }
  template <class T>
  int Get(T* value, int startPos) const {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(value, static_cast<int>(sizeof(T)), startPos);
  }

  // A text as its int32 length followed by its bytes, without terminator.
  int PutStr(const char* text) {
    int length = text ? static_cast<int>(std::strlen(text)) : 0;
    Put(&length);
    return PutBytes(text, length);
  }
  int GetStr(WDL_String& text, int startPos) const {
    int length = 0;
    int pos = Get(&length, startPos);
    if (pos < 0 || length < 0 || static_cast<int64_t>(pos) + length > Size()) return -1;
    text.Set(reinterpret_cast<const char*>(mBytes.data() + pos), length);
    return pos + length;
  }

  int PutChunk(const IByteChunk* other) {
    return other ? PutBytes(other->GetData(), other->Size()) : Size();
  }

  void Clear() { mBytes.clear(); }
  int Size() const { return static_cast<int>(mBytes.size()); }
  // Resizes to newSize bytes (new bytes are zero); returns newSize - old size.
  int Resize(int newSize) {
    int old = Size();
    mBytes.resize(newSize > 0 ? static_cast<size_t>(newSize) : 0, 0);
    return Size() - old;
  }
  uint8_t* GetData() { return mBytes.empty() ? nullptr : mBytes.data(); }
  const uint8_t* GetData() const { return mBytes.empty() ? nullptr : mBytes.data(); }
  bool IsEqual(const IByteChunk& other) const { return mBytes == other.mBytes; }

 private:
  std::vector<uint8_t> mBytes;
};

}  // namespace iplug
