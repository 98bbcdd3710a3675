#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "dsp/Relaxed.h"
#include "dsp/TruePeakDetector.h"

// Whole-sample delay whose delay never jumps: the requested delay passes a
// one-pole smoother, and every new delay is taken over by the other of two
// read taps with a linear crossfade.
struct CrossfadeDelayLine
{
  std::unique_ptr<double[]> mData;
  int32_t mCapacity = 0;
  int32_t mWriteIndex = 0;
  double mTapValue = 0.0; // stands in for a tap whose delay is out of range
  int32_t mMaxDelay = 0;
  int32_t mFadeLength = 0;
  int32_t mFadeSetting = 0; // longest crossfade: 0.2 s of samples
  int32_t mActiveTap = 1;   // 0: tap A was faded in last, 1: tap B
  int32_t mFadeCounter = 0;
  double mGainA = 0.0;
  double mGainB = 1.0;
  double mStepA = 0.0;
  double mStepB = 0.0;
  int32_t mDelayA = 0;
  int32_t mDelayB = 0;
  int32_t mRequestedDelay = 0;
  int32_t mTargetDelay = 0; // set by the owner, never above mMaxDelay
  double mSmoothCoeff = 0.0;
  double mSmoothGain = 1.0;
  double mSmoothedDelay = 0.0;
  int32_t mStepLength = 0; // crossfade length whose 1 / length is mStepSize
  double mStepSize = 0.0;
  // Settled at a constant delay D, the line repeats its tap weights every
  // two crossfades (2 D calls). mCycleGains holds the weights before the
  // step of each call of that cycle, tap A at [2 p], tap B at [2 p + 1], for
  // position p: 0 ... D - 1 while tap B fades in, D ... 2 D - 1 while tap A
  // does. mCycleDelay is the D it was found for, 0 when none.
  std::unique_ptr<double[]> mCycleGains; // 4 * mCapacity entries
  int32_t mCycleDelay = 0;

  bool Init(int32_t capacity, double sampleRate);

  void SetTargetDelay(int32_t delay) { mTargetDelay = std::clamp(delay, 0, mMaxDelay); }

  double Tick(double input)
  {
    if (!mData)
      return input;
    Advance(SmoothDelay());
    const double out = ReadTaps();
    Write(input);
    return out;
  }

  // Ticks this line and `other` with one control computation. Both lines of
  // a limiter channel pair are built, configured and ticked alike, so their
  // delays, taps and weights are the same; `other` takes this line's.
  [[gnu::always_inline]] double TickPair(CrossfadeDelayLine& other, double input,
                                         double otherInput, double* otherOut)
  {
    if (!mData || !other.mData || other.mCapacity != mCapacity ||
        other.mTargetDelay != mTargetDelay) {
      *otherOut = other.Tick(otherInput);
      return Tick(input);
    }
    if (Advance(SmoothDelay()))
      other.CopyFadeStart(*this);
    const bool tapA = mDelayA >= 0 && mDelayA <= mCapacity;
    const bool tapB = mDelayB >= 0 && mDelayB <= mCapacity;
    const int32_t indexA = tapA ? ReadIndex(mDelayA) : 0;
    const int32_t indexB = tapB ? ReadIndex(mDelayB) : 0;
    const double out = ReadTapsAt(tapA, tapB, indexA, indexB);
    *otherOut = other.ReadTapsAt(tapA, tapB, indexA, indexB);
    mGainA = std::clamp(mGainA + mStepA, 0.0, 1.0);
    mGainB = std::clamp(mGainB + mStepB, 0.0, 1.0);
    other.mGainA = mGainA;
    other.mGainB = mGainB;
    other.mSmoothedDelay = mSmoothedDelay;
    other.mFadeCounter = mFadeCounter;
    other.mFadeLength = mFadeLength;
    Write(input);
    other.Write(otherInput);
    return out;
  }

  // TickPair over n samples (in may be out), with the control held in locals
  // for the stretch: the rings cannot then force it through memory.
  void TickPairBlock(CrossfadeDelayLine& other, const double* in, const double* otherIn,
                     double* out, double* otherOut, int32_t n);

  // Read half of Tick: the crossfaded output of both taps for a delay that is
  // taken over only when a crossfade starts (every `delay` calls).
  double Process(int32_t delay)
  {
    Advance(delay);
    return ReadTaps();
  }

private:
  // The delay for this sample from the one-pole smoother of the target.
  int32_t SmoothDelay()
  {
    mSmoothedDelay = mTargetDelay * mSmoothGain + mSmoothCoeff * mSmoothedDelay;
    const int32_t smoothed = static_cast<int32_t>(mSmoothedDelay);
    const int32_t delay = std::abs(smoothed - mTargetDelay) > 1 ? smoothed : mTargetDelay;
    return delay == 0 ? 1 : delay;
  }

  // Crossfade control: a new crossfade (to the other tap, at the requested
  // delay) starts whenever the previous one has run `delay` calls.
  bool Advance(int32_t delay)
  {
    mFadeLength = mFadeSetting;
    const bool started = mFadeCounter == 0;
    if (!started) {
      delay = mRequestedDelay;
    } else {
      mActiveTap = (mActiveTap + 1) % 2;
      mRequestedDelay = delay;
      const int32_t length = std::max(std::min(mFadeSetting, delay), 1);
      mFadeLength = length;
      // Short lines start a crossfade every few calls; the division is
      // done once per length.
      if (length != mStepLength) {
        mStepLength = length;
        mStepSize = 1.0 / length;
      }
      if (mActiveTap == 1) {
        mDelayB = delay;
        mStepB = mStepSize;
        mStepA = -mStepSize;
      } else {
        mDelayA = delay;
        mStepA = mStepSize;
        mStepB = -mStepSize;
      }
    }
    // ">=" rather than "==" also ends a crossfade for a delay below 1.
    if (++mFadeCounter >= delay)
      mFadeCounter = 0;
    return started;
  }

  // Both taps, weighted with the weights before this call's step.
  double ReadTaps()
  {
    const bool tapA = mDelayA >= 0 && mDelayA <= mCapacity;
    const bool tapB = mDelayB >= 0 && mDelayB <= mCapacity;
    const double out = ReadTapsAt(tapA, tapB, tapA ? ReadIndex(mDelayA) : 0,
                                  tapB ? ReadIndex(mDelayB) : 0);
    mGainA = std::clamp(mGainA + mStepA, 0.0, 1.0);
    mGainB = std::clamp(mGainB + mStepB, 0.0, 1.0);
    return out;
  }

  // The weighted taps at given ring positions; a tap out of range takes the
  // last value read.
  double ReadTapsAt(bool tapA, bool tapB, int32_t indexA, int32_t indexB)
  {
    double yA = mTapValue;
    if (tapA) {
      yA = mData[indexA];
      mTapValue = yA;
    }
    double yB = yA;
    if (tapB) {
      yB = mData[indexB];
      mTapValue = yB;
    }
    return yA * mGainA + yB * mGainB;
  }

  void Write(double input)
  {
    mData[mWriteIndex] = input;
    if (++mWriteIndex == mCapacity)
      mWriteIndex = 0;
  }

  // What a crossfade start sets, taken over by the other line of a pair.
  void CopyFadeStart(const CrossfadeDelayLine& from)
  {
    mActiveTap = from.mActiveTap;
    mRequestedDelay = from.mRequestedDelay;
    mStepA = from.mStepA;
    mStepB = from.mStepB;
    mDelayA = from.mDelayA;
    mDelayB = from.mDelayB;
    mStepLength = from.mStepLength;
    mStepSize = from.mStepSize;
  }

  // The delay every further call uses when the smoother has reached its
  // fixed point and both taps and the crossfade already run at that delay;
  // 0 otherwise.
  int32_t SettledDelay() const;
  // Finds the weight cycle for the settled delay D by running the crossfade
  // control ahead from the current state; false if it does not repeat.
  bool FindGainCycle(int32_t delay);
  // The settled stretch of TickPairBlock: weights from the cycle, starting at
  // cycle position `position`.
  void TickPairSettled(CrossfadeDelayLine& other, const double* in, const double* otherIn,
                       double* out, double* otherOut, int32_t n, int32_t delay,
                       int32_t position);

  int32_t ReadIndex(int32_t delay) const
  {
    // Delay 0 and delay mCapacity both read the slot about to be written.
    int32_t index = mWriteIndex - delay;
    if (index < 0)
      index += mCapacity;
    return index;
  }
};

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
  void Configure(int32_t releaseMode, int32_t smoothingMode, int32_t windowMode,
                 int32_t halfWindow, int32_t channels, double inputGainDb,
                 double thresholdDb, double ceilingDb, double releaseMs,
                 double releaseShape);
  void Clear();

  // r: unsmoothed reduction fraction; r_s: its moving average; A input gain,
  // B threshold, C output ceiling (all linear).
  void ComputeGain(double level);
  // ComputeGain for n levels, gains[k] the mLimitGain after levels[k]; the
  // state is held in locals for the stretch.
  void ComputeGainBlock(const double* levels, double* gains, int32_t n);
};

// Window length in samples for a window mode (mode 4: twice halfWindow).
int32_t LimiterWindowLength(int32_t windowMode, int32_t halfWindow, int32_t channels,
                            int32_t* smoothingMode);

// Look-ahead true-peak limiter for a stereo pair, with true-peak meters on
// its output. Total delay: the first stage's mDelayLength plus mLookahead.
struct TruePeakLimiter
{
  TruePeakDetector mInputDetectors[2];
  TruePeakDetector mOutputDetectors[2];
  Ballistics mTruePeakMeters[2];
  int32_t mLookahead = 6;
  CrossfadeDelayLine mLookaheadLines[2];
  int32_t mLinkMode = 1;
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

  bool Init(int32_t length, int32_t b, int32_t c, double sampleRate);
  void Configure(int32_t releaseMode, int32_t smoothingMode, int32_t windowMode,
                 int32_t halfWindow, int32_t linkMode, double inputGainDb,
                 double thresholdDb, double ceilingDb, double detectSmoothing,
                 double releaseMs, double releaseShape, int32_t channels);
  void UpdateLatency();
  void Reset();
  void ResetMeters();

  // One sample pair; the result is in mOutL and mOutR.
  void Process(int32_t msMode, int32_t clampOn, int32_t metersOn, double left, double right,
               double sideLeft, double sideRight, double linkAmount);

  // The same as Process with the signal path's settings (no mid/side, clamp
  // and meters on, full link) for n sample pairs: each part runs over the
  // whole stretch in turn, so every part sees the same values in the same
  // order as sample by sample. out may be in.
  void ProcessBlock(const double* inL, const double* inR, double* outL, double* outR, int32_t n);

  int32_t GetLatency() const { return mStages[0].mDelayLength + mLookahead; }
};
