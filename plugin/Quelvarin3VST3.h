#pragma once
// The framework's VST3 wrapper with this program's changes: the buses it offers, the test of a
// host's proposed arrangement with the host exceptions, and the host table.

#include "platform/iplug/IPlugVST3.h"

// The VST3 speaker arrangement the program gives a bus of this many channels.
Steinberg::Vst::SpeakerArrangement SpeakerArrangementForChannels(int channels);

class Quelvarin3VST3 : public iplug::IPlugVST3 {
 public:
  using iplug::IPlugVST3::IPlugVST3;

  // LookUpHost (plugin/HostTable.h).
  int IdentifyHost(const char* hostName) const override;

 protected:
  void InitializeBuses() override;
  bool AcceptBusArrangements(const Steinberg::Vst::SpeakerArrangement* inputs, int numIns,
                             const Steinberg::Vst::SpeakerArrangement* outputs,
                             int numOuts) override;
  bool HostBusConnected(iplug::ERoute direction, int busIndex) const override;
};
