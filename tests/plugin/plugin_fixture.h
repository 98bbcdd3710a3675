#pragma once
// The plug-in object in-process: a subclass that plays the host's part (sample rate, block
// size, connected channels, transport) and a fresh data folder per test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "plugin/HostTable.h"
#include "plugin/Quelvarin3.h"
#include "tests/common/scoped_env.h"
#include "tests/common/signals.h"
#include "tests/common/temp_folder.h"

namespace plugtest {

// Points the user data folder ($XDG_DATA_HOME) at a new empty folder for the test's lifetime.
class ScopedDataHome {
 public:
  // The plug-in's data folder inside it.
  std::string PluginFolder() const { return mFolder / "Quelvarin3"; }

 private:
  q3test::TempFolder mFolder{"q3-plugin"};
  q3test::ScopedEnv mDataHome{"XDG_DATA_HOME", mFolder.Path()};
};

class TestPlug : public Quelvarin3 {
 public:
  TestPlug() : Quelvarin3(iplug::InstanceInfo{}) {}

  // What setupProcessing and the bus set-up give the framework, then the framework's reset.
  void Setup(double sampleRate, int blockSize, int channels = 2) {
    iplug::IPlugProcessor::mSampleRate = sampleRate;
    iplug::IPlugProcessor::mBlockSize = blockSize;
    SetChannelConnections(iplug::kInput, 0, 2, false);
    SetChannelConnections(iplug::kOutput, 0, 2, false);
    SetChannelConnections(iplug::kInput, 0, channels, true);
    SetChannelConnections(iplug::kOutput, 0, channels, true);
    OnReset();
  }
  void SetTransport(bool running, double tempo = 120.0) {
    mTimeInfo.mTransportIsRunning = running;
    mTimeInfo.mTempo = tempo;
  }
  // The host's initialisation pass over every parameter.
  void HostInitialise(const char* hostName) {
    if (hostName) SetHost(hostName, 0);
    OnParamReset(iplug::kReset);
  }
  // A host change as the wrapper applies it at the start of a block.
  void HostChange(int paramIdx, double value) {
    GetParam(paramIdx)->Set(value);
    OnParamChange(paramIdx, iplug::kHost, 0);
  }
  // An edit in the editor, in real units.
  void EditorChange(int paramIdx, double value) {
    SetParameterValue(paramIdx, GetParam(paramIdx)->ToNormalized(value), true);
  }
  double Value(int paramIdx) const { return GetParam(paramIdx)->Value(); }

  // Processes the signal in blocks of blockSize frames, in place.
  void Process(std::vector<double>& left, std::vector<double>& right, int blockSize) {
    for (size_t start = 0; start < left.size(); start += static_cast<size_t>(blockSize)) {
      int n = static_cast<int>(std::min(left.size() - start, static_cast<size_t>(blockSize)));
      double* channels[2] = {left.data() + start, right.data() + start};
      ProcessBlock(channels, channels, n);
    }
  }

  int HostLatency() const { return GetLatency(); }
  int GatedBlocks() const { return mLoudnessMeter.mIntegrator.mBlockCount; }
};

struct ReleasePlug {
  void operator()(TestPlug* plug) const { plug->release(); }
};
using PlugPtr = std::unique_ptr<TestPlug, ReleasePlug>;
inline PlugPtr MakeTestPlug() { return PlugPtr(new TestPlug()); }

// A sine of the given peak level (dBFS) on both channels.
inline void Sine(std::vector<double>& left, std::vector<double>& right, double seconds, double rate,
                 double frequency, double peakDbfs) {
  left = q3test::Sine(frequency, peakDbfs, rate, q3test::Frames(seconds, rate));
  right = left;
}

}  // namespace plugtest
