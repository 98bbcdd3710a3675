// The version service's reply as the version check reads it, on arbitrary bytes.

#include <cstddef>
#include <cstdint>

#include "update/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t version = 0;
  ParseVersionNumber(reinterpret_cast<const char*>(data), size, &version);
  return 0;
}
