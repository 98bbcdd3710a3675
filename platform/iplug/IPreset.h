#pragma once
// One preset: a name and the state chunk that restores it.

#include <cstring>
#include <string_view>

#include "platform/iplug/IByteChunk.h"
#include "platform/iplug/IPlugConstants.h"
#include "platform/os/Utf8Text.h"

namespace iplug {

struct IPreset {
  bool mInitialized = false;
  char mName[MAX_PRESET_NAME_LEN];
  IByteChunk mChunk;

  IPreset() { SetName("empty"); }
  // Copies at most 255 bytes, always terminated; a longer name is cut between characters.
  void SetName(const char* name) {
    const std::string_view text(name ? name : "");
    const size_t length = Utf8CutLength(text, sizeof(mName) - 1);
    std::memcpy(mName, text.data(), length);
    mName[length] = '\0';
  }
};

}  // namespace iplug
