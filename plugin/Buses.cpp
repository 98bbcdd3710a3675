// The program's bus rules in the framework's VST3 wrapper: the arrangement of a bus of a
// channel count, the buses offered at initialisation, the test of a host's proposal and the
// host exceptions; and its gain-reduction answer.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "platform/iplug/IPlugVST3.h"
#include "plugin/HostTable.h"

namespace iplug {

using namespace Steinberg;
using namespace Steinberg::Vst;

SpeakerArrangement SpeakerArrangementForChannels(int channels) {
  // Arrangement per channel count; counts 11 to 15 and above 16 have none.
  switch (channels) {
    case 1: return SpeakerArr::kMono;
    case 2: return SpeakerArr::kStereo;
    case 3: return kSpeakerL | kSpeakerR | kSpeakerCs;                                        // 0x103
    case 4: return SpeakerArr::k40Music;                                                      // 0x33
    case 5: return SpeakerArr::k50;                                                           // 0x37
    case 6: return SpeakerArr::k51;                                                           // 0x3F
    case 7: return SpeakerArr::k71Music & ~kSpeakerC;                                         // 0x63B
    case 8: return SpeakerArr::k71Music;                                                      // 0x63F
    case 9: return SpeakerArr::k71Music | kSpeakerCs;                                         // 0x73F
    case 10: return SpeakerArr::k51_4;                                                        // 0x2D03F
    case 16: return SpeakerArr::kAmbi3rdOrderACN;                                             // ACN 0..15
    default: return SpeakerArr::kEmpty;
  }
}

std::string IPlugVST3::BusName(ERoute direction, int busNumber, int firstChannel, int lastChannel) {
  char name[128];
  std::snprintf(name, sizeof(name), direction == iplug::kInput ? "Input %d (%d-%d)" : "Output %d (%d-%d)", busNumber,
                firstChannel, lastChannel);
  return name;
}

void IPlugVST3::AddBus(ERoute direction, SpeakerArrangement arrangement, int busNumber, int firstChannel) {
  AudioBus bus;
  bus.mArrangement = arrangement;
  bus.mChannels = std::popcount(arrangement);
  bus.mName = BusName(direction, busNumber, firstChannel, firstChannel + bus.mChannels - 1);
  const bool main = busNumber == 1;
  bus.mType = main ? static_cast<BusType>(kMain) : static_cast<BusType>(kAux);
  bus.mFlags = main ? static_cast<uint32>(BusInfo::kDefaultActive) : 0u;
  bus.mActive = main;
  mBuses[direction].push_back(std::move(bus));
}

void IPlugVST3::InitializeBuses() {
  for (ERoute direction : {iplug::kInput, iplug::kOutput}) {
    mBuses[direction].clear();
    // The configuration with the most buses of this direction; the later one wins a tie.
    const IOConfig* widest = nullptr;
    for (int i = 0; i < NIOConfigs(); ++i)
      if (!widest || GetIOConfig(i)->NBuses(direction) >= widest->NBuses(direction)) widest = GetIOConfig(i);
    if (!widest) continue;
    int firstChannel = 1;
    for (int b = 0; b < widest->NBuses(direction); ++b) {
      const SpeakerArrangement arrangement = SpeakerArrangementForChannels(widest->NChansOnBus(direction, b));
      AddBus(direction, arrangement, b + 1, firstChannel);
      firstChannel += std::popcount(arrangement);
    }
  }
  // An audio effect without MIDI: no dummy output and no event buses.
}

int IPlugVST3::FindIOConfigForArrangements(const SpeakerArrangement* inputs, int numIns,
                                           const SpeakerArrangement* outputs, int numOuts) const {
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return -1;
  for (int i = 0; i < NIOConfigs(); ++i) {
    const IOConfig* config = GetIOConfig(i);
    if (config->NBuses(iplug::kInput) != numIns || config->NBuses(iplug::kOutput) != numOuts) continue;
    bool matches = true;
    // Only the number of speakers counts, not which ones they are.
    for (int d = 0; d < numIns && matches; ++d)
      matches = config->NChansOnBus(iplug::kInput, d) == std::popcount(inputs[d]);
    for (int d = 0; d < numOuts && matches; ++d)
      matches = config->NChansOnBus(iplug::kOutput, d) == std::popcount(outputs[d]);
    if (matches) return i;
  }
  return -1;
}

tresult IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                      int32 numOuts) {
  SetChannelConnections(iplug::kInput, 0, MaxNChannels(iplug::kInput), false);
  SetChannelConnections(iplug::kOutput, 0, MaxNChannels(iplug::kOutput), false);
  if (FindIOConfigForArrangements(inputs, numIns, outputs, numOuts) < 0) return kResultFalse;
  if (mHost == kHostArdour || mHost == kHostMixbus32C) return kResultTrue;  // these hosts keep the buses
  for (ERoute direction : {iplug::kInput, iplug::kOutput}) {
    mBuses[direction].clear();
    const SpeakerArrangement* proposal = direction == iplug::kInput ? inputs : outputs;
    const int count = direction == iplug::kInput ? numIns : numOuts;
    int firstChannel = 1;
    for (int b = 0; b < count; ++b) {
      AddBus(direction, proposal[b], b + 1, firstChannel);
      firstChannel += std::popcount(proposal[b]);
    }
  }
  return kResultTrue;
}

bool IPlugVST3::HostBusConnected(ERoute direction, int busIndex) const {
  if (mHost == kHostCakewalk || mHost == kHostAudacity) return true;  // these hosts count every bus as used
  const auto& buses = mBuses[direction];
  return busIndex >= 0 && busIndex < static_cast<int>(buses.size()) && buses[static_cast<size_t>(busIndex)].mActive;
}

double IPlugVST3::getGainReductionValueInDb() {
  if (GetBypassed()) return 0.0;
  // 20 log10 |g| as the natural logarithm times 20 / ln 10.
  return std::log(std::fabs(GetGainReduction())) * 8.685889638065037;
}

}  // namespace iplug
