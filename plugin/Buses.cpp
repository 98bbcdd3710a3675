// The program's bus rules in the framework's VST3 wrapper: the arrangement of a bus of a
// channel count, the buses offered at initialisation, the test of a host's proposal and the
// host exceptions.
#include <bit>

#include "plugin/HostTable.h"
#include "plugin/Quelvarin3VST3.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

SpeakerArrangement SpeakerArrangementForChannels(int channels) {
  // Arrangement per channel count; counts 11 to 15 and above 16 have none.
  switch (channels) {
    case 1: return SpeakerArr::kMono;
    case 2: return SpeakerArr::kStereo;
    case 3: return kSpeakerL | kSpeakerR | kSpeakerCs;  // 0x103
    case 4: return SpeakerArr::k40Music;                // 0x33
    case 5: return SpeakerArr::k50;                     // 0x37
    case 6: return SpeakerArr::k51;                     // 0x3F
    case 7: return SpeakerArr::k71Music & ~kSpeakerC;   // 0x63B
    case 8: return SpeakerArr::k71Music;                // 0x63F
    case 9: return SpeakerArr::k71Music | kSpeakerCs;   // 0x73F
    case 10: return SpeakerArr::k51_4;                  // 0x2D03F
    case 16: return SpeakerArr::kAmbi3rdOrderACN;       // ACN 0..15
    default: return SpeakerArr::kEmpty;
  }
}

void Quelvarin3VST3::InitializeBuses() {
  for (iplug::ERoute direction : {iplug::kInput, iplug::kOutput}) {
    ClearBuses(direction);
    // The configuration with the most buses of this direction; the later one wins a tie.
    const iplug::IOConfig* widest = nullptr;
    for (int i = 0; i < NIOConfigs(); ++i)
      if (!widest || GetIOConfig(i)->NBuses(direction) >= widest->NBuses(direction))
        widest = GetIOConfig(i);
    if (!widest) continue;
    int firstChannel = 1;
    for (int b = 0; b < widest->NBuses(direction); ++b) {
      const SpeakerArrangement arrangement =
          SpeakerArrangementForChannels(widest->NChansOnBus(direction, b));
      AddBus(direction, arrangement, b + 1, firstChannel);
      firstChannel += std::popcount(arrangement);
    }
  }
  // An audio effect without MIDI: no dummy output and no event buses.
}

bool Quelvarin3VST3::AcceptBusArrangements(const SpeakerArrangement* inputs, int numIns,
                                           const SpeakerArrangement* outputs, int numOuts) {
  if (FindIOConfigForArrangements(inputs, numIns, outputs, numOuts) < 0) return false;
  if (GetHost() == kHostArdour || GetHost() == kHostMixbus32C)
    return true;  // these hosts keep the buses
  for (iplug::ERoute direction : {iplug::kInput, iplug::kOutput}) {
    ClearBuses(direction);
    const SpeakerArrangement* proposal = direction == iplug::kInput ? inputs : outputs;
    const int count = direction == iplug::kInput ? numIns : numOuts;
    int firstChannel = 1;
    for (int b = 0; b < count; ++b) {
      AddBus(direction, proposal[b], b + 1, firstChannel);
      firstChannel += std::popcount(proposal[b]);
    }
  }
  return true;
}

bool Quelvarin3VST3::HostBusConnected(iplug::ERoute direction, int busIndex) const {
  if (GetHost() == kHostCakewalk || GetHost() == kHostAudacity)
    return true;  // these hosts count every bus as used
  return IPlugVST3::HostBusConnected(direction, busIndex);
}
