// The VST3 object model as it is laid out on Linux x86_64: basic types, result
// codes, 16-byte interface IDs and FUnknown. Everything here must stay
// binary-compatible with hosts built against the public VST3 interfaces.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Steinberg {

using int8 = char;
using uint8 = uint8_t;
using uchar = unsigned char;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TSize = int64;
using tresult = int32;
using TPtrInt = uint64;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using tchar = char16;
using FIDString = const char8*;
using UCoord = int32;

// Non-COM result codes (Linux, macOS).
enum : tresult {
  kNoInterface = -1,
  kResultOk = 0,
  kResultTrue = kResultOk,
  kResultFalse = 1,
  kInvalidArgument = 2,
  kNotImplemented = 3,
  kInternalError = 4,
  kNotInitialized = 5,
  kOutOfMemory = 6
};

// A 16-byte interface or class ID. On Linux each of the four 32-bit words is
// stored most significant byte first, whatever the CPU's byte order.
using TUID = int8[16];

#define Q3_INLINE_UID(l1, l2, l3, l4)                        \
  {                                                          \
    static_cast<::Steinberg::int8>(((l1) >> 24) & 0xFF),     \
        static_cast<::Steinberg::int8>(((l1) >> 16) & 0xFF), \
        static_cast<::Steinberg::int8>(((l1) >> 8) & 0xFF),  \
        static_cast<::Steinberg::int8>((l1)&0xFF),           \
        static_cast<::Steinberg::int8>(((l2) >> 24) & 0xFF), \
        static_cast<::Steinberg::int8>(((l2) >> 16) & 0xFF), \
        static_cast<::Steinberg::int8>(((l2) >> 8) & 0xFF),  \
        static_cast<::Steinberg::int8>((l2)&0xFF),           \
        static_cast<::Steinberg::int8>(((l3) >> 24) & 0xFF), \
        static_cast<::Steinberg::int8>(((l3) >> 16) & 0xFF), \
        static_cast<::Steinberg::int8>(((l3) >> 8) & 0xFF),  \
        static_cast<::Steinberg::int8>((l3)&0xFF),           \
        static_cast<::Steinberg::int8>(((l4) >> 24) & 0xFF), \
        static_cast<::Steinberg::int8>(((l4) >> 16) & 0xFF), \
        static_cast<::Steinberg::int8>(((l4) >> 8) & 0xFF),  \
        static_cast<::Steinberg::int8>((l4)&0xFF)            \
  }

// Declares the interface's ID as a class constant: IComponent::iid.
#define Q3_DECLARE_IID(l1, l2, l3, l4) \
  static constexpr ::Steinberg::TUID iid = Q3_INLINE_UID(l1, l2, l3, l4)

inline bool IIDEqual(const void* a, const void* b) {
  return a != nullptr && b != nullptr && std::memcmp(a, b, sizeof(TUID)) == 0;
}

// Value type around a TUID: class IDs, their text form, comparison.
struct FUID {
  TUID data{};

  static constexpr FUID FromWords(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
    return FUID{Q3_INLINE_UID(l1, l2, l3, l4)};
  }
  static FUID FromTUID(const TUID tuid) {
    FUID fuid;
    std::memcpy(fuid.data, tuid, sizeof(TUID));
    return fuid;
  }
  // Word i (0..3), read back from its big-endian bytes.
  constexpr uint32 Word(int i) const {
    return (uint32(uint8(data[i * 4])) << 24) | (uint32(uint8(data[i * 4 + 1])) << 16) |
           (uint32(uint8(data[i * 4 + 2])) << 8) | uint32(uint8(data[i * 4 + 3]));
  }
  // 32 uppercase hex digits of the bytes in memory order (the Linux text form).
  void ToString(char out[33]) const {
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
      out[i * 2] = kHex[(uint8(data[i]) >> 4) & 0xF];
      out[i * 2 + 1] = kHex[uint8(data[i]) & 0xF];
    }
    out[32] = '\0';
  }
  void CopyTo(TUID out) const { std::memcpy(out, data, sizeof(TUID)); }
  bool operator==(const FUID& other) const { return std::memcmp(data, other.data, 16) == 0; }
  bool operator==(const int8* tuid) const { return IIDEqual(data, tuid); }
};

// Interfaces have no destructor slot: the vtable holds exactly the methods in
// declaration order, base interface first.
class FUnknown {
 public:
  virtual tresult queryInterface(const TUID iid, void** obj) = 0;
  virtual uint32 addRef() = 0;
  virtual uint32 release() = 0;
  Q3_DECLARE_IID(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

// Owning pointer to an FUnknown-derived interface: releases on destruction.
template <class I>
class IPtr {
 public:
  IPtr() = default;
  // Takes over a reference the caller already holds.
  static IPtr Adopt(I* ptr) {
    IPtr p;
    p.ptr_ = ptr;
    return p;
  }
  // Shares an object: adds a reference of its own.
  static IPtr Share(I* ptr) {
    if (ptr) ptr->addRef();
    return Adopt(ptr);
  }
  IPtr(const IPtr& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->addRef();
  }
  IPtr(IPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  IPtr& operator=(IPtr other) noexcept {
    I* old = ptr_;
    ptr_ = other.ptr_;
    other.ptr_ = old;
    return *this;
  }
  ~IPtr() { Reset(); }
  void Reset() {
    if (ptr_) {
      I* old = ptr_;
      ptr_ = nullptr;
      old->release();
    }
  }
  I* get() const { return ptr_; }
  I* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  I* ptr_ = nullptr;
};

// Asks `unknown` for interface I; an empty pointer when it has none.
template <class I>
IPtr<I> QueryInterface(FUnknown* unknown) {
  void* obj = nullptr;
  if (unknown && unknown->queryInterface(I::iid, &obj) == kResultOk && obj)
    return IPtr<I>::Adopt(static_cast<I*>(obj));
  return {};
}

}  // namespace Steinberg
