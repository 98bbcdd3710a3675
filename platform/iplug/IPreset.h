#pragma once
// One preset: a name and the state chunk that restores it.

#include <cstdio>
#include <cstring>

#include "platform/iplug/IByteChunk.h"
#include "platform/iplug/IPlugConstants.h"

namespace iplug {

struct IPreset {
  bool mInitialized = false;
  char mName[MAX_PRESET_NAME_LEN];
  IByteChunk mChunk;

  IPreset() { SetName("empty"); }
  // Copies at most 255 characters, always terminated.
  void SetName(const char* name) { std::snprintf(mName, sizeof(mName), "%s", name ? name : ""); }
};

}  // namespace iplug
