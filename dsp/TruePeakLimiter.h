#pragma once

#include <cstdint>

#include "dsp/CrossfadeDelayLine.h"
#include "dsp/LimiterStage.h"
#include "dsp/Relaxed.h"
#include "dsp/TruePeakDetector.h"

// Level follower of the true-peak meters: the largest value since the reset.
struct Ballistics
{
  Relaxed<double> mMax; // read by the readouts

  void Reset() { mMax = 0.0; }
  void Update(double value)
  {
    if (value > mMax)
      mMax = value;
  }
};

// Look-ahead true-peak limiter for a stereo pair, with true-peak meters on
// its output. Total delay: the first stage's mDelayLength plus mLookahead.
struct TruePeakLimiter
{
  TruePeakDetector mInputDetectors[2];
  TruePeakDetector mOutputDetectors[2];
  Ballistics mTruePeakMeters[2];
  int32_t mLookahead = 6;
  CrossfadeDelayLine mLookaheadLines[2];
  int32_t mLinkMode = kLinkTruePeak; // ELimiterLinkMode
  double mDetectCoeff = 0.0;
  double mDetectSmoothing = 0.0;
  int32_t mWindow = 2;
  double mClipLevel = 1.0;
  double mDetectL = 0.0;
  double mDetectR = 0.0;
  double mSampleRate = 0.0;
  int32_t mChannels = 1;
  double mOutL = 0.0;
  double mOutR = 0.0;
  LimiterStage mStages[2];
  // mStages[0].mDelayLength + mLookahead in one word, set wherever either
  // changes: the latency step reads it on the other thread without the lock.
  Relaxed<int32_t> mLatency{0};

  // Both stages with (length, inputChannels, outputChannels); mChannels is the smaller count.
  bool Init(int32_t length, int32_t inputChannels, int32_t outputChannels, double sampleRate);
  void Configure(const LimiterSettings& settings);
  void UpdateLatency();
  void Reset();
  void ResetMeters();

  // One sample pair; the result is in mOutL and mOutR.
  // Reference for ProcessBlock: tests TruePeakLimiter.BlockProcessing*.
  void Process(bool msMode, bool clampOn, bool metersOn, double left, double right, double sideLeft,
               double sideRight, double linkAmount);

  // The same as Process with the signal path's settings (no mid/side, clamp
  // and meters on, full link) for n sample pairs: each part runs over the
  // whole stretch in turn, so every part sees the same values in the same
  // order as sample by sample. out may be in.
  void ProcessBlock(const double* inL, const double* inR, double* outL, double* outR, int32_t n);

  int32_t GetLatency() const { return mLatency; }
};
