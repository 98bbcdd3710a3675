#pragma once

#include <cstdint>
#include <memory>

#include "dsp/CrossfadeDelayLine.h"

// What the limiter is configured with (SignalPath::LimiterSetup gives the
// path's); each stage takes all but the two detection fields.
struct LimiterSettings
{
  int32_t mReleaseMode = 0;   // 0: release by mReleaseMs alone
  int32_t mSmoothingMode = 0; // 1: moving average over w, 0: two of w / 2, else none
  int32_t mWindowMode = 0;    // w = 4, 64, 256, 512 samples for 0 ... 3; 2 mHalfWindow for 4
  int32_t mHalfWindow = 0;
  int32_t mLinkMode = 0; // level detection: 1 true peak, 0 sample magnitude
  double mInputGainDb = 0.0;
  double mThresholdDb = 0.0;
  double mCeilingDb = 0.0;
  double mDetectSmoothing = 0.0; // percent of the window
  double mReleaseMs = 0.0;
  double mReleaseShape = 0.0; // serves only a release mode other than 0
  int32_t mChannels = 1;
};

// Gain computer of one limiter channel: holds the highest level of a window of
// w samples, reduces it to the threshold, and smooths the reduction with a
// moving average over w, so the gain ramps in along a straight line before
// the (delayed) peak arrives. Carries the channel's audio in two lines.
struct LimiterStage
{
  std::unique_ptr<double[]> mHoldRing; // last w detected levels
  std::unique_ptr<double[]> mAvgRingA; // moving-average memory, first half
  std::unique_ptr<double[]> mAvgRingB; // second half
  int32_t mDelayLength = 0;
  double mInvWindow = 1.0;
  int32_t mHoldCountdown = 0;
  double mReduction = 0.0;
  double mHeld = 0.0;
  int32_t mHoldIndex = 0;
  int32_t mAvgIndex = 0;
  double mAvgSum1 = 0.0;
  double mAvgSum = 0.0;
  double mSampleRate = 0.0;
  double mOutputCeiling = 1.0;
  double mInputGain = 1.0;
  double mReleaseCoeff = 1.0;
  double mThreshold = 1.0;
  int32_t mWindow = 2;
  int32_t mSmoothingMode = 0;
  int32_t mReleaseMode = 0;
  double mLimitGain = 1.0;
  CrossfadeDelayLine mWindowLine; // audio in front of the gain
  CrossfadeDelayLine mTailLine;   // audio behind the clamp

  bool Init(int32_t length, int32_t b, int32_t c, double sampleRate);
  void Configure(const LimiterSettings& settings);
  void Clear();

  // One detected level (never negative): the held level, the reduction that
  // brings it down to mThreshold, and mLimitGain from its moving average.
  // Reference for ComputeGainBlock: tests TruePeakLimiter.BlockProcessing*.
  void ComputeGain(double level);
  // ComputeGain for n levels, gains[k] the mLimitGain after levels[k]; the
  // state is held in locals for the stretch.
  void ComputeGainBlock(const double* levels, double* gains, int32_t n);
};

// Window length in samples for a window mode (mode 4: twice halfWindow).
int32_t LimiterWindowLength(int32_t windowMode, int32_t halfWindow, int32_t channels,
                            int32_t* smoothingMode);
