// Reader of the states a VST2 plug-in stored: an optional "VstW" bypass header, then a bank
// ("CcnK") of programs with float parameters ("FxBk") or one opaque chunk ("FBCh").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/vst3/ibstream.h"

namespace Steinberg::Vst::VST2 {

struct Program {
  int32 fxUniqueID = 0;
  int32 fxVersion = 0;
  std::string name;
  std::vector<float> values;  // float program ("FxCk")
  std::vector<uint8> chunk;   // opaque program ("FPCh")
};

struct State {
  std::vector<Program> programs;  // "FxBk" bank
  std::vector<uint8> chunk;       // "FBCh" bank
  int32 fxUniqueID = 0;
  int32 fxVersion = 0;
  int32 currentProgram = 0;
  bool isBypassed = false;
};

// Reads a VST2 bank from the stream's current position. With vst2ID, a bank or program of
// another plug-in ID is refused. On failure the stream is left where the reading stopped.
std::optional<State> tryVst2StateLoad(IBStream& stream, std::optional<int32> vst2ID = {});

}  // namespace Steinberg::Vst::VST2
