#pragma once
// The audio side of a plug-in: sample rate, block size, latency, channel connections, the
// host's time information and the block call.

#include <atomic>

#include "platform/iplug/IPlugConfig.h"
#include "platform/iplug/IPlugConstants.h"

namespace iplug {

// Per-block time information, copied from the host before each block.
struct ITimeInfo {
  double mTempo = 120.0;
  double mSamplePos = -1.0;
  double mPPQPos = -1.0;
  bool mTransportIsRunning = false;
  bool mTransportLoopEnabled = false;
};

// Implemented by the VST3 wrapper layer unless defined inline here.
class IPlugProcessor {
 public:
  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor();
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // One block of audio, 64-bit, one buffer per channel. The default passes the input through.
  virtual void ProcessBlock(sample** inputs, sample** outputs, int nFrames);
  // After the sample rate, block size or processing state changed (main thread, usually).
  virtual void OnReset() {}
  // The gain the processing currently applies, as a linear factor (1 = no reduction).
  virtual double GetGainReduction() { return 1.0; }

  double GetSampleRate() const { return mSampleRate; }
  int GetBlockSize() const { return mBlockSize; }
  // The latency the host knows, in samples.
  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  // Stores the latency and asks the host to read it again (format wrappers override).
  virtual void SetLatency(int latency) { mLatency.store(latency, std::memory_order_relaxed); }

  int NInChansConnected() const;
  int NOutChansConnected() const;
  bool IsChannelConnected(ERoute direction, int channel) const;
  int MaxNChannels(ERoute direction) const;

  const ITimeInfo& GetTimeInfo() const { return mTimeInfo; }
  double GetTempo() const { return mTimeInfo.mTempo; }
  bool GetTransportIsRunning() const { return mTimeInfo.mTransportIsRunning; }
  bool GetBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
  bool GetRenderingOffline() const { return mRenderingOffline; }

 protected:
  double mSampleRate = DEFAULT_SAMPLE_RATE;
  int mBlockSize = DEFAULT_BLOCK_SIZE;
  std::atomic<int> mLatency{0};
  std::atomic<bool> mBypassed{false};
  bool mRenderingOffline = false;
  ITimeInfo mTimeInfo;
};

}  // namespace iplug
