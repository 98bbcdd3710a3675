#pragma once
// A small plug-in on the framework's VST3 wrapper with the program's bus rules and host table:
// three parameters in two groups, a gain stage, and counters that show which hooks ran and
// whether any overlapped.

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "plugin/Quelvarin3VST3.h"

class TestPlug : public Quelvarin3VST3 {
 public:
  enum { kGain = 0, kMode, kLocked, kNumTestParams };

  static iplug::Config MakeConfig() {
    iplug::Config config;
    config.nParams = kNumTestParams;
    config.nPresets = 1;
    config.channelIOStr = "1-1 2-2";
    config.pluginName = "TestPlug";
    config.plugHasUI = false;
    return config;
  }

  explicit TestPlug(const iplug::InstanceInfo& info = {}) : Quelvarin3VST3(info, MakeConfig()) {
    GetParam(kGain)->InitDouble("Gain", 0.0, -12.0, 12.0, 0.1, "dB", 0, "Level");
    GetParam(kMode)->InitEnum("Mode", 1, 3, "", 0, "Mode");
    GetParam(kMode)->SetDisplayText(0, "A");
    GetParam(kMode)->SetDisplayText(1, "B");
    GetParam(kMode)->SetDisplayText(2, "C");
    GetParam(kLocked)->InitInt("Locked", 0, 0, 4, "", iplug::IParam::kFlagCannotAutomate, "Level");
    ++sLiveInstances;
  }
  ~TestPlug() override { --sLiveInstances; }

  void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset) override {
    if (source == iplug::kReset) ++mResetChanges;
    if (source == iplug::kHost) {
      ++mHostChanges;
      mLastHostOffset = sampleOffset;
    }
    if (paramIdx == kGain) mGainDb.store(GetParam(kGain)->Value());
  }

  void OnIdle() override {
    // A tick that overlaps a main-thread call shows up as a busy flag seen here.
    if (mInMainCall.load()) ++mOverlaps;
    mIdleBusy.store(true);
    ++mIdleTicks;
    if (mIdleSleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(mIdleSleepMs));
    mIdleBusy.store(false);
  }

  bool OnReset() override {
    ++mResets;
    return true;
  }

  void ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames) override {
    ++mBlocks;
    const double gain = std::pow(10.0, mGainDb.load() / 20.0);
    for (int c = 0; c < MaxNChannels(iplug::kOutput); ++c)
      for (int s = 0; s < nFrames; ++s) outputs[c][s] = inputs[c][s] * gain;
    mConnectedIn = NInChansConnected();
    mConnectedOut = NOutChansConnected();
  }

  // Marks a stretch of main-thread work the idle timer must not overlap.
  void MainThreadWork(int ms) {
    std::lock_guard<iplug::HostCallMutex> lock(GetMainThreadMutex());
    if (mIdleBusy.load()) ++mOverlaps;
    mInMainCall.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    mInMainCall.store(false);
  }

  void SetHostForTest(int host) { mHost = host; }

  static inline std::atomic<int> sLiveInstances{0};
  std::atomic<double> mGainDb{0.0};
  std::atomic<int> mResetChanges{0}, mHostChanges{0}, mLastHostOffset{-1}, mIdleTicks{0},
      mOverlaps{0}, mResets{0}, mBlocks{0}, mConnectedIn{0}, mConnectedOut{0};
  std::atomic<bool> mInMainCall{false}, mIdleBusy{false};
  int mIdleSleepMs = 0;
};
