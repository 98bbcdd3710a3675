#pragma once
// The audio side of a plug-in: sample rate, block size, latency, channel connections, the
// host's time information and the block call.

#include <atomic>
#include <memory>
#include <vector>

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

// A channel I/O configuration: the channel count of each bus, per direction.
struct IOConfig {
  std::vector<int> mBusChannels[2];  // indexed by ERoute

  int NBuses(ERoute direction) const { return static_cast<int>(mBusChannels[direction].size()); }
  int NChannels(ERoute direction) const;
  int NChansOnBus(ERoute direction, int bus) const;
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
  // False when the processing could not be built for the new set-up (no memory): the plug-in
  // then goes on with the previous one, and the host is told the set-up failed.
  virtual bool OnReset() { return true; }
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

  // The channel I/O configurations of the configuration record, e.g. "1-1 2-2": one
  // configuration per blank-separated item "inputs-outputs", several buses joined by '.'.
  int NIOConfigs() const { return static_cast<int>(mIOConfigs.size()); }
  const IOConfig* GetIOConfig(int index) const;
  static std::vector<IOConfig> ParseChannelIOStr(const char* text);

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

  // Audio plumbing used by the format wrapper; buffers are sized in AllocateBuffers only.
  struct ChannelData {
    bool mConnected = false;
    sample* mBuffer = nullptr;    // what ProcessBlock gets: the host's buffer or one of ours
    float* mHostFloat = nullptr;  // a 32-bit host output buffer to convert into after the block
    sample* mOwn = nullptr;       // our buffer: silence for inputs, scratch for outputs
  };
  // Our buffers never hold more than this many frames, whatever block size a host announces;
  // longer blocks go through in slices of this length.
  static constexpr int kMaxBufferFrames = 8192;
  // Sizes our buffers for blocks of maxFrames (at most kMaxBufferFrames). All or nothing: when
  // the memory is not there, false, and the buffers stay as they were.
  bool AllocateBuffers(int maxFrames);
  int BufferCapacity() const { return mBufferCapacity; }
  void SetChannelConnections(ERoute direction, int firstChannel, int count, bool connected);
  // Points channels at host buffers (from frameOffset on); null buffers keep our own.
  // nFrames must not exceed the capacity.
  void AttachBuffers(ERoute direction, int firstChannel, int count, sample** buffers,
                     int frameOffset, int nFrames);
  void AttachBuffers(ERoute direction, int firstChannel, int count, float** buffers,
                     int frameOffset, int nFrames);
  // The connected channel a host buffer feeds, or null; a missing buffer disconnects the channel.
  ChannelData* ChannelForHostBuffer(ERoute direction, int channel, bool hasBuffer);
  // Points every channel that is not connected at our own (silent) buffers.
  void AttachOwnBuffers(int nFrames);
  // The block: ProcessBlock, or with bypass a copy of the inputs; then 32-bit outputs are filled.
  void ProcessBuffers(int nFrames, bool passThrough);

  std::vector<IOConfig> mIOConfigs;
  std::vector<ChannelData> mChannels[2];
  std::vector<sample*> mBlockPointers[2];
  std::unique_ptr<sample[]> mOwnStorage;  // every channel's mOwn, one after the other
  int mBufferCapacity = 0;
};

}  // namespace iplug
