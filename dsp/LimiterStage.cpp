/*
 * Turns a stream of detected levels into the gain that keeps a delayed signal under a ceiling.
 * Init allocates the rings for the longest window, Configure picks the window and derives the
 * linear factors, and ComputeGain then takes one level per sample through three steps: hold the
 * peak, derive a reduction with release, smooth it. ComputeGainBlock does the same for a stretch
 * and shares that state, so the two can be mixed freely between calls.
 */
#include "dsp/LimiterStage.h"

#include <algorithm>
#include <cmath>

#include "dsp/LevelConstants.h"
#include "dsp/ZeroedBuffer.h"

// Modes 0 to 3 ignore halfWindow: mode 1 with 2 channels gives 128. The default case with
// halfWindow 48 and 1 channel gives 96; without a half window it falls back to 2 per channel and
// also overrides the caller's smoothing mode, if a pointer was passed.
int32_t LimiterWindowLength(int32_t windowMode, int32_t halfWindow, int32_t channels,
                            int32_t* smoothingMode)
{
  switch (windowMode)
  {
    case kWindow4: return 4 * channels;
    case kWindow64: return 64 * channels;
    case kWindow256: return 256 * channels;
    case kWindow512: return 512 * channels;
    default:
      if (halfWindow > 0)
        return 2 * halfWindow * channels;
      if (smoothingMode)
        *smoothingMode = kSmoothMovingAverage;
      return 2 * channels;
  }
}

bool LimiterStage::Init(int32_t length, int32_t inputChannels, int32_t outputChannels,
                        double sampleRate)
{
  mDelayLength = std::max(length * outputChannels, 0);
  mWindow = std::min(inputChannels, outputChannels);
  mHoldRing = AllocateZeroed<double>(mDelayLength);
  // Half the length is enough, because an averaging ring spans w / 2 samples and w never exceeds
  // mDelayLength when that is 2 or more.
  mAvgRingA = AllocateZeroed<double>(mDelayLength / 2);
  mAvgRingB = AllocateZeroed<double>(mDelayLength / 2);
  bool ok = mHoldRing && mAvgRingA && mAvgRingB;
  ok = mWindowLine.Init(mDelayLength, sampleRate) && ok;
  ok = mTailLine.Init(mDelayLength, sampleRate) && ok;
  if (!ok)
  {
    // Without its rings the stage passes audio at unity gain.
    mHoldRing.reset();
    mAvgRingA.reset();
    mAvgRingB.reset();
    // Clear then sets mLimitGain to 1.0, and ComputeGain returns early without a hold ring, so the
    // gain stays there.
    mDelayLength = 0;
  }
  mSampleRate = sampleRate;
  mSmoothingMode = kSmoothTwoHalfAverages;
  mOutputCeiling = 1.0;
  mInputGain = 1.0;
  mReleaseCoeff = 1.0;
  Clear();
  return ok;
}

void LimiterStage::Configure(const LimiterSettings& settings)
{
  int32_t smoothingMode = settings.mSmoothingMode;
  int32_t window = LimiterWindowLength(settings.mWindowMode, settings.mHalfWindow,
                                       settings.mChannels, &smoothingMode);
  // The rings hold mDelayLength levels; a longer (or odd) window is cut to
  // the longest even one they carry.
  window = std::min(window, mDelayLength) & ~1;
  if (window < 2)
    window = 2;

  const int32_t previousWindow = mWindow;
  const int32_t previousSmoothing = mSmoothingMode;
  mWindow = window;
  mSmoothingMode = smoothingMode;
  mReleaseMode = settings.mReleaseMode;

  // The two delays add up to mDelayLength whatever the window, unless a capacity cuts one, so
  // changing the window keeps the latency. With 512 and a window of 64 they are 63 and 449.
  mWindowLine.SetTargetDelay(std::min(mWindowLine.mCapacity, window - 1));
  mTailLine.SetTargetDelay(std::min(mTailLine.mCapacity, mDelayLength - (window - 1)));

  mInputGain = DbToGain(settings.mInputGainDb);
  // The gain divides by the threshold; it never goes below the floor's level.
  const double thresholdDb = settings.mThresholdDb;
  // The 1e-9 keeps DbToGain off its zero branch: a setting of -200 dB gives about 6.3e-8, not a
  // division by 0 in ComputeGain.
  mThreshold = DbToGain(thresholdDb > kLoudnessFloorDb ? thresholdDb : kLoudnessFloorDb + 1e-9);
  mOutputCeiling = DbToGain(settings.mCeilingDb);

  const double releaseMs = std::max(settings.mReleaseMs, 0.001);
  const double releaseSamples = mSampleRate * releaseMs / 1000.0;
  // The reduction halves once per release time: 100 ms at 48 kHz are 4800 samples, a factor of
  // about 0.999856 per sample.
  mReleaseCoeff = std::pow(2.0, -1.0 / releaseSamples);
  mInvWindow = 1.0 / window;

  // Ring positions and running sums are only meaningful for the window and smoothing they were
  // built with. Changes of gain, threshold or release keep the state, so the gain does not jump
  // back to unity.
  if (window != previousWindow || smoothingMode != previousSmoothing)
    Clear();
}

void LimiterStage::Clear()
{
  if (mHoldRing)
    std::fill(mHoldRing.get(), mHoldRing.get() + mDelayLength, 0.0);
  if (mAvgRingA)
  {
    std::fill(mAvgRingA.get(), mAvgRingA.get() + mDelayLength / 2, 0.0);
    std::fill(mAvgRingB.get(), mAvgRingB.get() + mDelayLength / 2, 0.0);
  }
  mHoldCountdown = 0;
  mReduction = 0.0;
  mHeld = 0.0;
  mHoldIndex = 0;
  mAvgIndex = 0;
  // The sums are only ever updated by adding and subtracting ring entries, so they have to be
  // zeroed together with the rings.
  mAvgSum1 = 0.0;
  mAvgSum = 0.0;
  mLimitGain = 1.0;
}

void LimiterStage::ComputeGain(double level)
{
  if (!mHoldRing)
    return;
  const int32_t w = mWindow;
  const double a = std::fabs(level);

  // Held level: maximum of a and the w previous levels, rescanned only when
  // the held one leaves the window.
  if (a >= mHeld)
  {
    mHeld = a;
    mHoldCountdown = w;
  }
  else if (mHoldCountdown > 0)
  {
    --mHoldCountdown;
  }
  else
  {
    const double* ring = mHoldRing.get();
    int32_t best = 0;
    for (int32_t p = 1; p < w; ++p)
      if (ring[p] > ring[best])
        best = p;
    mHeld = ring[best];
    // Distance of the found level from the oldest slot, which is the number of further samples it
    // stays valid. The extra + w is needed as % can be negative: best 1, index 3, w 4 give (-2 +
    // 4) % 4 = 2.
    mHoldCountdown = ((best - mHoldIndex) % w + w) % w;
    if (a > mHeld)
    {
      mHeld = a;
      mHoldCountdown = w;
    }
  }
  mHoldRing[mHoldIndex] = level;
  if (++mHoldIndex >= w)
    mHoldIndex = 0;

  // Reduction that brings the held level down to the threshold; between
  // peaks it decays by mReleaseCoeff per sample.
  double r = mReduction * mReleaseCoeff;
  const double held = mInputGain * mHeld;
  if (held > mThreshold)
  {
    // Equals 1 - threshold / held: a held level of 2.0 over a threshold of 0.5 needs a reduction
    // of 0.75.
    const double needed = (held - mThreshold) / held;
    if (needed > r) // a NaN (infinite level) leaves r as it is
      r = needed;
  }
  mReduction = r;

  const int32_t half = w / 2;
  double rs;
  if (mSmoothingMode == kSmoothMovingAverage)
  {
    // The two rings form one delay of w: a value enters A, moves to B after w / 2 samples and
    // leaves the sum after another w / 2. B has to be subtracted before it is overwritten. With w
    // = 4 a constant 0.5 ramps up as 0.125, 0.25, 0.375, 0.5.
    mAvgSum += r;
    mAvgSum -= mAvgRingB[mAvgIndex];
    mAvgRingB[mAvgIndex] = mAvgRingA[mAvgIndex];
    mAvgRingA[mAvgIndex] = r;
    rs = mAvgSum * mInvWindow;
  }
  else if (mSmoothingMode == kSmoothTwoHalfAverages)
  {
    // The average over w / 2 is averaged again over w / 2, which rounds the corners of the
    // straight ramp.
    mAvgSum1 += r;
    mAvgSum1 -= mAvgRingA[mAvgIndex];
    mAvgRingA[mAvgIndex] = r;
    const double m = 2.0 * mAvgSum1 * mInvWindow;
    mAvgSum += m;
    mAvgSum -= mAvgRingB[mAvgIndex];
    mAvgRingB[mAvgIndex] = m;
    rs = 2.0 * mAvgSum * mInvWindow;
  }
  else
  {
    rs = r;
  }
  if (++mAvgIndex >= half)
    mAvgIndex = 0;

  // Dividing by the threshold maps it onto the ceiling. With input gain 1, threshold 0.5, ceiling
  // 0.9 and a settled reduction of 0.75 the gain is 0.45, so a peak of 2.0 leaves at 0.9.
  mLimitGain = mOutputCeiling * mInputGain * (1.0 - rs) / mThreshold;
}

void LimiterStage::ComputeGainBlock(const double* levels, double* gains, int32_t n)
{
  // Only the single moving average has a loop of its own; without rings this path fills gains with
  // the unchanged mLimitGain.
  if (!mHoldRing || mSmoothingMode != kSmoothMovingAverage)
  {
    for (int32_t k = 0; k < n; ++k)
    {
      ComputeGain(levels[k]);
      gains[k] = mLimitGain;
    }
    return;
  }
  // The steps of ComputeGain with smoothing mode 1, on locals.
  double* const holdRing = mHoldRing.get();
  double* const ringA = mAvgRingA.get();
  double* const ringB = mAvgRingB.get();
  const int32_t w = mWindow;
  const int32_t half = w / 2;
  const double inputGain = mInputGain, threshold = mThreshold, release = mReleaseCoeff;
  const double invWindow = mInvWindow, outputCeiling = mOutputCeiling;
  // Any change to the arithmetic here or in ComputeGain has to be made in both, in the same order,
  // or their rounding differs.
  double held = mHeld, reduction = mReduction, avgSum = mAvgSum, gain = mLimitGain;
  int32_t countdown = mHoldCountdown, holdIndex = mHoldIndex, avgIndex = mAvgIndex;

  for (int32_t k = 0; k < n; ++k)
  {
    const double level = levels[k];
    const double a = std::fabs(level);
    if (a >= held)
    {
      held = a;
      countdown = w;
    }
    else if (countdown > 0)
    {
      --countdown;
    }
    else
    {
      int32_t best = 0;
      for (int32_t p = 1; p < w; ++p)
        if (holdRing[p] > holdRing[best])
          best = p;
      held = holdRing[best];
      countdown = ((best - holdIndex) % w + w) % w;
      if (a > held)
      {
        held = a;
        countdown = w;
      }
    }
    holdRing[holdIndex] = level;
    if (++holdIndex >= w)
      holdIndex = 0;

    double r = reduction * release;
    const double heldIn = inputGain * held;
    if (heldIn > threshold)
    {
      const double needed = (heldIn - threshold) / heldIn;
      if (needed > r)
        r = needed;
    }
    reduction = r;

    avgSum += r;
    avgSum -= ringB[avgIndex];
    ringB[avgIndex] = ringA[avgIndex];
    ringA[avgIndex] = r;
    const double rs = avgSum * invWindow;
    if (++avgIndex >= half)
      avgIndex = 0;

    gain = outputCeiling * inputGain * (1.0 - rs) / threshold;
    gains[k] = gain;
  }

  // mAvgSum1 is not written back because this smoothing mode does not use it.
  mHeld = held;
  mReduction = reduction;
  mAvgSum = avgSum;
  mLimitGain = gain;
  mHoldCountdown = countdown;
  mHoldIndex = holdIndex;
  mAvgIndex = avgIndex;
}
