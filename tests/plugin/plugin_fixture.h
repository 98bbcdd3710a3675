#pragma once
// The plug-in object in-process: a subclass that plays the host's part (sample rate, block
// size, connected channels, transport) and a fresh data folder per test.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plugin/HostTable.h"
#include "plugin/Quelvarin3.h"

namespace plugtest {

// Points the user data folder ($XDG_DATA_HOME) at a new empty folder for the test's lifetime.
class ScopedDataHome {
 public:
  ScopedDataHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "q3-plugin-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : "";
    setenv("XDG_DATA_HOME", path_.c_str(), 1);
  }
  ~ScopedDataHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedDataHome(const ScopedDataHome&) = delete;
  ScopedDataHome& operator=(const ScopedDataHome&) = delete;
  // The plug-in's data folder inside it.
  std::string PluginFolder() const { return path_ + "/Quelvarin3"; }

 private:
  std::string path_;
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
  size_t n = static_cast<size_t>(seconds * rate);
  double amplitude = std::pow(10.0, peakDbfs / 20.0);
  left.resize(n);
  right.resize(n);
  for (size_t i = 0; i < n; ++i) left[i] = right[i] = amplitude * std::sin(2.0 * M_PI * frequency * i / rate);
}

}  // namespace plugtest
