#pragma once

#include <cstdint>
#include <memory>

#include "dsp/Biquad.h"
#include "dsp/LevelConstants.h"
#include "dsp/MeanSquareRing.h"
#include "dsp/Relaxed.h"

// Sliding mean over per-sample powers that marks a block every mHop samples.
// Until the ring is full its mean is the power received so far over the full
// length, so a measurement starts at the first sample.
struct LoudnessWindow : MeanSquareRing
{
  double mWindowMs = 0.0;
  double mOverlap = 0.0;
  Relaxed<int32_t> mHasBlock; // read by the readouts
  int32_t mHop = 0;

  // Length int(windowMs / 1000 * fs), hop int(length * (1 - overlap)).
  // Allocates the ring; false (and a window that ignores input) on failure.
  bool Init(double windowMs, double overlap, double sampleRate);
  void Reset();

  // One sample of two K-weighted channels (both weigh 1.0).
  // Reference for WindowCursor::Add: tests LoudnessMeterState.BlockProcessingEqualsSampleBySample.
  void AddWeightedChannels(double z0, double z1)
  {
    if (Step(z0 * z0 + z1 * z1))
      mMaxBlockPower = mSum / mLength;
  }

  // One precomputed power. While filling, the maximum follows the mean at
  // blocks only.
  void AddPower(double p)
  {
    if (Step(p) && mBlockReady)
      mMaxBlockPower = mBlockMean;
  }

private:
  // Shared part of both adds; true while the ring is still filling.
  bool Step(double p)
  {
    if (!mBuffer)
      return false;
    if (SlideHopWindow(*this, p))
    {
      const double m = mSum / mLength;
      mBlockMean = m;
      mHasBlock = 1;
      if (mFull && m > mMaxBlockPower)
        mMaxBlockPower = m;
    }
    return !mFull;
  }
};

// Gated integrated loudness over a ring of the last mCapacity block powers
// that reached the absolute gate. Each block's level is taken once, when it
// enters, and kept beside its power, so a rescan takes no logarithms.
struct GatedIntegrator
{
  static constexpr int32_t kCapacity = 36000; // one hour of 100 ms blocks

  double mSum = 0.0;
  std::unique_ptr<double[]> mBlocks;
  std::unique_ptr<double[]> mBlockLevels; // PowerToLufs of mBlocks[i]
  int32_t mCapacity = 0;
  Relaxed<int32_t> mBlockCount;
  Relaxed<int32_t> mFull;
  Relaxed<double> mLoudness{kNoLoudness};
  double mAbsoluteGate = kAbsoluteGateLufs;
  double mRelativeGate = -10.0;

  bool Init(int32_t capacity = kCapacity);
  void Reset();
  void AddBlock(double blockPower);
};

// BS.1770-4 / EBU R128 loudness of a stereo signal: K-weighting, 400 ms and
// 3 s windows, gated integration of the 400 ms blocks. The K-weighting runs in
// the standard's order, the shelf (stage 1) before the high pass (stage 2).
// DialogMeter runs the same sections the other way round: the response is the
// same, the rounding is not, so each meter keeps its own order and its readings.
struct LoudnessMeter
{
  Biquad mShelf[2];
  Biquad mHighPass[2];
  LoudnessWindow mMomentary;
  LoudnessWindow mShortTerm;
  GatedIntegrator mIntegrator;

  bool Init(double sampleRate);
  void ResetLoudness();

  // Process for n sample pairs, with the filters and windows held in locals
  // for the stretch.
  void ProcessBlock(const double* left, const double* right, int32_t n);

  // Reference for ProcessBlock: tests LoudnessMeterState.BlockProcessingEqualsSampleBySample.
  void Process(double left, double right)
  {
    const double z0 = mHighPass[0].Process(mShelf[0].Process(left));
    const double z1 = mHighPass[1].Process(mShelf[1].Process(right));
    mMomentary.AddWeightedChannels(z0, z1);
    mShortTerm.AddWeightedChannels(z0, z1);
    if (mMomentary.mBlockReady)
      mIntegrator.AddBlock(mMomentary.mBlockMean);
  }
};

// Window shapes of the loudness meter (EBU Tech 3341: momentary 400 ms with
// 75 % overlap; short-term 3 s with blocks about every 100 ms).
inline constexpr double kMomentaryWindowMs = 400.0;
inline constexpr double kMomentaryOverlap = 0.75;
inline constexpr double kShortTermWindowMs = 3000.0;
inline constexpr double kShortTermOverlap = 0.9666666666666667;
