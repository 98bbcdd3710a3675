#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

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

  // Reference for TickPair and TickPairBlock: tests CrossfadeDelayLine.Paired*.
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
  [[gnu::always_inline]] double TickPair(CrossfadeDelayLine& other, double input, double otherInput,
                                         double* otherOut)
  {
    if (!mData || !other.mData || other.mCapacity != mCapacity ||
        other.mTargetDelay != mTargetDelay)
    {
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
  // for the stretch: the rings cannot then force it through memory. Settled
  // lines take their weights from the cycle they repeat.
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
    if (!started)
    {
      delay = mRequestedDelay;
    }
    else
    {
      mActiveTap = (mActiveTap + 1) % 2;
      mRequestedDelay = delay;
      const int32_t length = std::max(std::min(mFadeSetting, delay), 1);
      mFadeLength = length;
      // Short lines start a crossfade every few calls; the division is
      // done once per length.
      if (length != mStepLength)
      {
        mStepLength = length;
        mStepSize = 1.0 / length;
      }
      if (mActiveTap == 1)
      {
        mDelayB = delay;
        mStepB = mStepSize;
        mStepA = -mStepSize;
      }
      else
      {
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
    const double out =
        ReadTapsAt(tapA, tapB, tapA ? ReadIndex(mDelayA) : 0, tapB ? ReadIndex(mDelayB) : 0);
    mGainA = std::clamp(mGainA + mStepA, 0.0, 1.0);
    mGainB = std::clamp(mGainB + mStepB, 0.0, 1.0);
    return out;
  }

  // The weighted taps at given ring positions; a tap out of range takes the
  // last value read.
  double ReadTapsAt(bool tapA, bool tapB, int32_t indexA, int32_t indexB)
  {
    double yA = mTapValue;
    if (tapA)
    {
      yA = mData[indexA];
      mTapValue = yA;
    }
    double yB = yA;
    if (tapB)
    {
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
                       double* out, double* otherOut, int32_t n, int32_t delay, int32_t position);

  int32_t ReadIndex(int32_t delay) const
  {
    // Delay 0 and delay mCapacity both read the slot about to be written.
    int32_t index = mWriteIndex - delay;
    if (index < 0)
      index += mCapacity;
    return index;
  }
};
