#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "dsp/Biquad.h"
#include "dsp/DelayLine.h"
#include "dsp/LevelConstants.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/Relaxed.h"

// Collects 100 ms of the unweighted channel mean for the speech detector.
struct SpeechBlockBuffer
{
  std::unique_ptr<float[]> mSamples;
  double mBlockMs = 100.0;
  int32_t mLength = 0; // int(mBlockMs * 0.001 * fs)
  int32_t mIndex = 0;
  bool mBlockDone = false; // the latest sample completed a block

  // Reallocates the block; false (and a buffer that never completes a block) when
  // the length is below 1 or the allocation fails.
  bool Init(double ms, double sampleRate);
  void Reset();

  void Add(float sample)
  {
    if (mLength <= 0)
      return;
    mSamples[mIndex] = sample;
    if (++mIndex == mLength)
    {
      mIndex = 0;
      mBlockDone = true;
    }
    else
    {
      mBlockDone = false;
    }
  }
};

// Integrates the K-weighted block powers of the blocks that the speech detector
// calls speech: the mean of the last mCapacity of them, absolute gate only.
struct SpeechGate
{
  static constexpr int32_t kCapacity = 36000;    // one hour of 100 ms speech blocks
  static constexpr int32_t kDelayCapacity = 128; // longest decision delay, blocks

  struct FreeMemory
  {
    void operator()(void* memory) const { std::free(memory); }
  };

  double mSum = 0.0; // never below 0
  std::unique_ptr<double[]> mBlocks;
  int32_t mCapacity = 0;
  Relaxed<int32_t> mSpeechBlockCount; // next ring position; the count until full
  Relaxed<int32_t> mFull;             // the ring has wrapped
  Relaxed<double> mSpeechPower;       // "Dialog": mean power of the stored blocks
  double mAbsoluteGate = kAbsoluteGateLufs;
  std::unique_ptr<void, FreeMemory> mDetectorMemory; // null when there is no detector
  int32_t mBlockSamples = 0;
  double mSampleRate = 0.0;
  int64_t mMemorySize = 0;
  bool mEnabled = false;
  DelayLine mPowerDelay; // block powers delayed by the detector's decision delay

  // Sets up the detector for the rate (32, 44.1 or 48 kHz; any other rate leaves
  // the gate disabled), measures its decision delay and clears the measurement.
  // False when the gate stays disabled.
  bool Init(int32_t capacity, int32_t blockSamples, double sampleRate);
  // Clears the measurement and restarts the detector; the delay keeps its contents.
  void Reset();
  // One completed block: its samples for the detector and its momentary power.
  void AddBlock(const float* samples, double power);
};

// The meter of "Dialog": K-weighted power in 400 ms windows every 100 ms, integrated
// only over the blocks that the speech detector classifies as speech. The K-weighting
// runs the high pass (stage 2) before the shelf (stage 1), the reverse of
// LoudnessMeter's order: the response is the same, the rounding is not, and the
// "Dialog" readings (held bit for bit by its golden tests) are those of this order.
struct DialogMeter
{
  Biquad mShelf[2];
  Biquad mHighPass[2];
  LoudnessWindow mMomentary;
  SpeechBlockBuffer mSpeechBuffer;
  SpeechGate mSpeechGate;

  // Designs the filters and allocates every buffer and the detector memory; the only
  // call that allocates. False when a buffer could not be allocated (the gate being
  // disabled at an unsupported rate is not a failure).
  bool Init(double sampleRate);
  void Reset();

  // count sample pairs of the processed signal (right null: silent right channel).
  // The same results as Process on each pair; the two channels' filters run side by
  // side (StereoBiquad) with their state held in registers over the stretch.
  void ProcessBlock(const double* left, const double* right, int32_t count);

  // left, right: one sample pair of the processed signal.
  // Reference for ProcessBlock: tests DialogMeterBitExact.StretchesMatchSampleBySample.
  void Process(double left, double right)
  {
    // High pass first, then the shelf; each section adds its 1e-25.
    const double z0 = mShelf[0].Process(mHighPass[0].Process(left));
    const double z1 = mShelf[1].Process(mHighPass[1].Process(right));
    mMomentary.AddPower(z0 * z0 + z1 * z1);
    mSpeechBuffer.Add(static_cast<float>((left + right) * 0.5));
    if (mSpeechBuffer.mBlockDone)
      mSpeechGate.AddBlock(mSpeechBuffer.mSamples.get(), mMomentary.mBlockMean);
  }
};
