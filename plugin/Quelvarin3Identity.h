#pragma once
// The product's identity, kept only here: the module entry, the plug-in's configuration and the
// build read it (CMakeLists.txt takes the name and version from the two lines below, so keep
// each on one line).

#include <cstdint>

inline constexpr char kProductName[] = "Quelvarin3";
inline constexpr char kProductVersion[] = "3.0.27";
inline constexpr char kMakerName[] = "Kelmorvast";
inline constexpr char kMakerSupportEmail[] = "support@kelmorvast.invalid";
inline constexpr char kBundleId[] = "com.Kelmorvast.vst3.Quelvarin3";

// Four characters packed into 32 bits, the first one highest.
constexpr uint32_t FourCharCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}
inline constexpr uint32_t kMakerCode = FourCharCode("KMZX");
inline constexpr uint32_t kUniqueIdCode =
    FourCharCode("KM71");  // also the VST2 edition's unique ID

// The two leading words of each class ID; the maker and unique-ID codes are the other two.
inline constexpr uint32_t kProcessorClassWords[2] = {0xF2AEE70D, 0x00DE4F4E};
inline constexpr uint32_t kCompatibilityClassWords[2] = {0xF2AEE70F, 0x00DE4F4F};

// kProductVersion packed as the framework's vendor version: major << 16 | minor << 8 | patch.
constexpr int PackVersion(const char* text) {
  int packed = 0;
  int part = 0;
  for (; *text != '\0'; ++text) {
    if (*text == '.') {
      packed = (packed << 8) | part;
      part = 0;
    } else {
      part = part * 10 + (*text - '0');
    }
  }
  return (packed << 8) | part;
}
inline constexpr int kProductVendorVersion = PackVersion(kProductVersion);
