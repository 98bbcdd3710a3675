#pragma once

#include <cstdint>
#include <memory>

#include "dsp/CrossfadeDelayLine.h"

// Release rule of a stage's reduction.
enum ELimiterReleaseMode : int32_t
{
  kReleaseByTime = 0, // by mReleaseMs alone; the only mode the path uses
};

// How a stage smooths its reduction; any other value: not at all.
enum ELimiterSmoothing : int32_t
{
  kSmoothTwoHalfAverages = 0, // two moving averages over w / 2
  kSmoothMovingAverage = 1,   // one moving average over w
};

// The window length w of a stage, for s channels.
enum ELimiterWindowMode : int32_t
{
  kWindow4 = 0,              // 4 s samples
  kWindow64 = 1,             // 64 s
  kWindow256 = 2,            // 256 s
  kWindow512 = 3,            // 512 s
  kWindowTwiceHalfWindow = 4 // 2 halfWindow s
};

// Level detection of the limiter.
enum ELimiterLinkMode : int32_t
{
  kLinkSampleMagnitude = 0, // |sample|
  kLinkTruePeak = 1,        // the true-peak detectors' estimate
};

// What the limiter is configured with (SignalPath::LimiterSetup gives the
// path's); each stage takes all but the two detection fields.
struct LimiterSettings
{
  int32_t mReleaseMode = kReleaseByTime;           // ELimiterReleaseMode
  int32_t mSmoothingMode = kSmoothTwoHalfAverages; // ELimiterSmoothing
  int32_t mWindowMode = kWindow4;                  // ELimiterWindowMode
  int32_t mHalfWindow = 0;
  int32_t mLinkMode = kLinkSampleMagnitude; // ELimiterLinkMode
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
  int32_t mSmoothingMode = kSmoothTwoHalfAverages; // ELimiterSmoothing
  int32_t mReleaseMode = kReleaseByTime;           // ELimiterReleaseMode
  double mLimitGain = 1.0;
  CrossfadeDelayLine mWindowLine; // audio in front of the gain
  CrossfadeDelayLine mTailLine;   // audio behind the clamp

  // mDelayLength = length * outputChannels; the window starts at the smaller channel count
  // until Configure sets it. The path passes one channel in and out.
  bool Init(int32_t length, int32_t inputChannels, int32_t outputChannels, double sampleRate);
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
