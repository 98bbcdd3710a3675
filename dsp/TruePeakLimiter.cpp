#include "dsp/TruePeakLimiter.h"

#include <new>

#include "dsp/LevelConstants.h"
#include "dsp/ZeroedBuffer.h"

bool CrossfadeDelayLine::Init(int32_t capacity, double sampleRate)
{
  mData = AllocateZeroed<double>(capacity);
  mCapacity = mData ? capacity : 0;
  mMaxDelay = mCapacity;
  mWriteIndex = 0;
  mTapValue = 0.0;
  const double fade = 0.2 * sampleRate;
  mFadeSetting = (fade >= 0.0 && fade < 2147483647.0) ? static_cast<int32_t>(fade) : 0;
  mFadeLength = mFadeSetting;
  mActiveTap = 1;
  mFadeCounter = 0;
  mGainA = 0.0;
  mGainB = 1.0;
  mStepA = 0.0;
  mStepB = 0.0;
  mDelayA = 0;
  mDelayB = 0;
  mRequestedDelay = 0;
  mTargetDelay = 0;
  // Time constant mFadeSetting / 2 pi samples.
  mSmoothCoeff = std::exp(-2.0 * 3.141592653589793 / mFadeSetting);
  mSmoothGain = 1.0 - mSmoothCoeff;
  mSmoothedDelay = 0.0;
  mStepLength = 0;
  mStepSize = 0.0;
  mCycleGains = AllocateZeroed<double>(4 * int64_t{mCapacity});
  mCycleDelay = 0;
  if (!mCycleGains) {
    mData.reset();
    mCapacity = mMaxDelay = 0;
  }
  return mData != nullptr;
}

int32_t CrossfadeDelayLine::SettledDelay() const
{
  // At its fixed point the smoother never moves again.
  if (mTargetDelay * mSmoothGain + mSmoothCoeff * mSmoothedDelay != mSmoothedDelay)
    return 0;
  const int32_t smoothed = static_cast<int32_t>(mSmoothedDelay);
  int32_t delay = std::abs(smoothed - mTargetDelay) > 1 ? smoothed : mTargetDelay;
  if (delay == 0)
    delay = 1;
  if (delay < 1 || delay > mCapacity || mDelayA != delay || mDelayB != delay ||
      mRequestedDelay != delay || mStepLength != std::max(std::min(mFadeSetting, delay), 1))
    return 0;
  return delay;
}

bool CrossfadeDelayLine::FindGainCycle(int32_t delay)
{
  mCycleDelay = 0;
  if (!mCycleGains || delay < 1 || delay > mCapacity)
    return false;
  // The control of Advance and ReadTaps on copies; a start at fade counter 0
  // flips the tap and sets the steps, every call steps and clamps both
  // weights. Ends at the start of a cycle (tap B about to fade in).
  int32_t activeTap = mActiveTap, counter = mFadeCounter;
  double gainA = mGainA, gainB = mGainB, stepA = mStepA, stepB = mStepB;
  const double stepSize = mStepSize;
  auto call = [&](double* record) {
    if (counter == 0) {
      activeTap = (activeTap + 1) % 2;
      stepB = activeTap == 1 ? stepSize : -stepSize;
      stepA = -stepB;
    }
    if (record) {
      record[0] = gainA;
      record[1] = gainB;
    }
    gainA = std::clamp(gainA + stepA, 0.0, 1.0);
    gainB = std::clamp(gainB + stepB, 0.0, 1.0);
    if (++counter >= delay)
      counter = 0;
  };
  // To the next start of tap B's fade-in.
  for (int32_t k = 0; k < 2 * delay && !(counter == 0 && activeTap == 0); ++k)
    call(nullptr);
  if (!(counter == 0 && activeTap == 0)) {
    mCycleDelay = -delay;
    return false;
  }
  // The weights settle onto their cycle within a crossfade or two.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const double startA = gainA, startB = gainB;
    for (int32_t p = 0; p < 2 * delay; ++p)
      call(&mCycleGains[2 * p]);
    if (gainA == startA && gainB == startB) {
      mCycleDelay = delay;
      return true;
    }
  }
  mCycleDelay = -delay;
  return false;
}

void CrossfadeDelayLine::TickPairSettled(CrossfadeDelayLine& other, const double* in,
                                         const double* otherIn, double* out, double* otherOut,
                                         int32_t n, int32_t delay, int32_t position)
{
  double* const data = mData.get();
  double* const otherData = other.mData.get();
  const double* const cycle = mCycleGains.get();
  const int32_t capacity = mCapacity, period = 2 * delay;
  int32_t writeIndex = mWriteIndex;
  int32_t readIndex = writeIndex - delay;
  if (readIndex < 0)
    readIndex += capacity;
  int32_t p = position;
  double y = mTapValue, otherY = other.mTapValue;
  for (int32_t k = 0; k < n; ++k) {
    const double input = in[k], otherInput = otherIn[k];
    // Both taps read the same slot.
    y = data[readIndex];
    otherY = otherData[readIndex];
    const double gainA = cycle[2 * p], gainB = cycle[2 * p + 1];
    out[k] = y * gainA + y * gainB;
    otherOut[k] = otherY * gainA + otherY * gainB;
    data[writeIndex] = input;
    otherData[writeIndex] = otherInput;
    if (++writeIndex == capacity)
      writeIndex = 0;
    if (++readIndex == capacity)
      readIndex = 0;
    if (++p == period)
      p = 0;
  }
  // The state the calls one by one leave: the last call's crossfade, and the
  // weights the next call starts from.
  const int32_t last = p == 0 ? period - 1 : p - 1;
  const int32_t activeTap = last < delay ? 1 : 0;
  const int32_t inFade = last % delay;
  const int32_t counter = inFade + 1 >= delay ? 0 : inFade + 1;
  for (CrossfadeDelayLine* line : {this, &other}) {
    line->mWriteIndex = writeIndex;
    line->mActiveTap = activeTap;
    line->mFadeCounter = counter;
    line->mFadeLength = inFade == 0 ? mStepLength : mFadeSetting;
    line->mStepB = activeTap == 1 ? mStepSize : -mStepSize;
    line->mStepA = activeTap == 1 ? -mStepSize : mStepSize;
    line->mGainA = cycle[2 * p];
    line->mGainB = cycle[2 * p + 1];
  }
  mTapValue = y;
  other.mTapValue = otherY;
}

void CrossfadeDelayLine::TickPairBlock(CrossfadeDelayLine& other, const double* in,
                                       const double* otherIn, double* out, double* otherOut,
                                       int32_t n)
{
  if (!mData || !other.mData || other.mCapacity != mCapacity ||
      other.mTargetDelay != mTargetDelay) {
    for (int32_t k = 0; k < n; ++k) {
      const double a = in[k], b = otherIn[k];
      out[k] = Tick(a);
      otherOut[k] = other.Tick(b);
    }
    return;
  }
  if (n <= 0)
    return;
  // Settled: the weights come from their cycle when the line is on it.
  if (const int32_t settled = SettledDelay()) {
    // Found once per settling; -D marks a search that failed.
    if (mCycleDelay != settled && mCycleDelay != -settled)
      FindGainCycle(settled);
    if (mCycleDelay == settled) {
      // Position of the next call in the cycle.
      const bool starts = mFadeCounter == 0;
      const int32_t active = starts ? 1 - mActiveTap : mActiveTap;
      const int32_t p = (active == 1 ? 0 : settled) + (starts ? 0 : mFadeCounter);
      if (mGainA == mCycleGains[2 * p] && mGainB == mCycleGains[2 * p + 1]) {
        TickPairSettled(other, in, otherIn, out, otherOut, n, settled, p);
        return;
      }
    }
  } else {
    // Moving: the next settling looks for its cycle afresh.
    mCycleDelay = 0;
  }
  // The same steps as Tick, on locals.
  double* const data = mData.get();
  double* const otherData = other.mData.get();
  const int32_t capacity = mCapacity;
  const int32_t target = mTargetDelay;
  const int32_t fadeSetting = mFadeSetting;
  const double smoothGain = mSmoothGain, smoothCoeff = mSmoothCoeff;
  double smoothed = mSmoothedDelay;
  int32_t writeIndex = mWriteIndex, fadeLength = mFadeLength, activeTap = mActiveTap;
  int32_t fadeCounter = mFadeCounter, delayA = mDelayA, delayB = mDelayB;
  int32_t requested = mRequestedDelay, stepLength = mStepLength;
  double gainA = mGainA, gainB = mGainB, stepA = mStepA, stepB = mStepB, stepSize = mStepSize;
  double tapValue = mTapValue, otherTapValue = other.mTapValue;

  for (int32_t k = 0; k < n; ++k) {
    const double input = in[k], otherInput = otherIn[k];
    smoothed = target * smoothGain + smoothCoeff * smoothed;
    const int32_t truncated = static_cast<int32_t>(smoothed);
    int32_t delay = std::abs(truncated - target) > 1 ? truncated : target;
    if (delay == 0)
      delay = 1;

    fadeLength = fadeSetting;
    if (fadeCounter != 0) {
      delay = requested;
    } else {
      activeTap = (activeTap + 1) % 2;
      requested = delay;
      const int32_t length = std::max(std::min(fadeSetting, delay), 1);
      fadeLength = length;
      if (length != stepLength) {
        stepLength = length;
        stepSize = 1.0 / length;
      }
      if (activeTap == 1) {
        delayB = delay;
        stepB = stepSize;
        stepA = -stepSize;
      } else {
        delayA = delay;
        stepA = stepSize;
        stepB = -stepSize;
      }
    }
    if (++fadeCounter >= delay)
      fadeCounter = 0;

    double yA = tapValue, oA = otherTapValue;
    if (delayA >= 0 && delayA <= capacity) {
      int32_t index = writeIndex - delayA;
      if (index < 0)
        index += capacity;
      yA = data[index];
      oA = otherData[index];
      tapValue = yA;
      otherTapValue = oA;
    }
    double yB = yA, oB = oA;
    if (delayB >= 0 && delayB <= capacity) {
      int32_t index = writeIndex - delayB;
      if (index < 0)
        index += capacity;
      yB = data[index];
      oB = otherData[index];
      tapValue = yB;
      otherTapValue = oB;
    }
    out[k] = yA * gainA + yB * gainB;
    otherOut[k] = oA * gainA + oB * gainB;
    gainA = std::clamp(gainA + stepA, 0.0, 1.0);
    gainB = std::clamp(gainB + stepB, 0.0, 1.0);

    data[writeIndex] = input;
    otherData[writeIndex] = otherInput;
    if (++writeIndex == capacity)
      writeIndex = 0;
  }

  for (CrossfadeDelayLine* line : {this, &other}) {
    line->mSmoothedDelay = smoothed;
    line->mWriteIndex = writeIndex;
    line->mFadeLength = fadeLength;
    line->mActiveTap = activeTap;
    line->mFadeCounter = fadeCounter;
    line->mDelayA = delayA;
    line->mDelayB = delayB;
    line->mRequestedDelay = requested;
    line->mStepLength = stepLength;
    line->mGainA = gainA;
    line->mGainB = gainB;
    line->mStepA = stepA;
    line->mStepB = stepB;
    line->mStepSize = stepSize;
  }
  mTapValue = tapValue;
  other.mTapValue = otherTapValue;
}

int32_t LimiterWindowLength(int32_t windowMode, int32_t halfWindow, int32_t channels,
                            int32_t* smoothingMode)
{
  switch (windowMode) {
    case 0: return 4 * channels;
    case 1: return 64 * channels;
    case 2: return 256 * channels;
    case 3: return 512 * channels;
    default:
      if (halfWindow > 0)
        return 2 * halfWindow * channels;
      if (smoothingMode)
        *smoothingMode = 1;
      return 2 * channels;
  }
}

bool LimiterStage::Init(int32_t length, int32_t b, int32_t c, double sampleRate)
{
  mDelayLength = std::max(length * c, 0);
  mWindow = std::min(b, c);
  mHoldRing = AllocateZeroed<double>(mDelayLength);
  mAvgRingA = AllocateZeroed<double>(mDelayLength / 2);
  mAvgRingB = AllocateZeroed<double>(mDelayLength / 2);
  bool ok = mHoldRing && mAvgRingA && mAvgRingB;
  ok = mWindowLine.Init(mDelayLength, sampleRate) && ok;
  ok = mTailLine.Init(mDelayLength, sampleRate) && ok;
  if (!ok) {
    // Without its rings the stage passes audio at unity gain.
    mHoldRing.reset();
    mAvgRingA.reset();
    mAvgRingB.reset();
    mDelayLength = 0;
  }
  mSampleRate = sampleRate;
  mSmoothingMode = 0;
  mOutputCeiling = 1.0;
  mInputGain = 1.0;
  mReleaseCoeff = 1.0;
  Clear();
  return ok;
}

void LimiterStage::Configure(int32_t releaseMode, int32_t smoothingMode, int32_t windowMode,
                             int32_t halfWindow, int32_t channels, double inputGainDb,
                             double thresholdDb, double ceilingDb, double releaseMs,
                             double releaseShape)
{
  int32_t window = LimiterWindowLength(windowMode, halfWindow, channels, &smoothingMode);
  // The rings hold mDelayLength levels; a longer (or odd) window is cut to
  // the longest even one they carry.
  window = std::min(window, mDelayLength) & ~1;
  if (window < 2)
    window = 2;

  const int32_t previousWindow = mWindow;
  const int32_t previousSmoothing = mSmoothingMode;
  mWindow = window;
  mSmoothingMode = smoothingMode;
  mReleaseMode = releaseMode;

  mWindowLine.SetTargetDelay(std::min(mWindowLine.mCapacity, window - 1));
  mTailLine.SetTargetDelay(std::min(mTailLine.mCapacity, mDelayLength - (window - 1)));

  mInputGain = DbToGain(inputGainDb);
  // The gain divides by the threshold; it never goes below the floor's level.
  mThreshold = DbToGain(thresholdDb > kLoudnessFloorDb ? thresholdDb : kLoudnessFloorDb + 1e-9);
  mOutputCeiling = DbToGain(ceilingDb);

  releaseMs = std::max(releaseMs, 0.001);
  const double releaseSamples = mSampleRate * releaseMs / 1000.0;
  mReleaseCoeff = std::pow(2.0, -1.0 / releaseSamples);
  mInvWindow = 1.0 / window;

  if (window != previousWindow || smoothingMode != previousSmoothing)
    Clear();
}

void LimiterStage::Clear()
{
  if (mHoldRing)
    std::fill(mHoldRing.get(), mHoldRing.get() + mDelayLength, 0.0);
  if (mAvgRingA) {
    std::fill(mAvgRingA.get(), mAvgRingA.get() + mDelayLength / 2, 0.0);
    std::fill(mAvgRingB.get(), mAvgRingB.get() + mDelayLength / 2, 0.0);
  }
  mHoldCountdown = 0;
  mReduction = 0.0;
  mHeld = 0.0;
  mHoldIndex = 0;
  mAvgIndex = 0;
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
  if (a >= mHeld) {
    mHeld = a;
    mHoldCountdown = w;
  } else if (mHoldCountdown > 0) {
    --mHoldCountdown;
  } else {
    const double* ring = mHoldRing.get();
    int32_t best = 0;
    for (int32_t p = 1; p < w; ++p)
      if (ring[p] > ring[best])
        best = p;
    mHeld = ring[best];
    mHoldCountdown = ((best - mHoldIndex) % w + w) % w;
    if (a > mHeld) {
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
  if (held > mThreshold) {
    const double needed = (held - mThreshold) / held;
    if (needed > r) // a NaN (infinite level) leaves r as it is
      r = needed;
  }
  mReduction = r;

  const int32_t half = w / 2;
  double rs;
  if (mSmoothingMode == 1) {
    mAvgSum += r;
    mAvgSum -= mAvgRingB[mAvgIndex];
    mAvgRingB[mAvgIndex] = mAvgRingA[mAvgIndex];
    mAvgRingA[mAvgIndex] = r;
    rs = mAvgSum * mInvWindow;
  } else if (mSmoothingMode == 0) {
    mAvgSum1 += r;
    mAvgSum1 -= mAvgRingA[mAvgIndex];
    mAvgRingA[mAvgIndex] = r;
    const double m = 2.0 * mAvgSum1 * mInvWindow;
    mAvgSum += m;
    mAvgSum -= mAvgRingB[mAvgIndex];
    mAvgRingB[mAvgIndex] = m;
    rs = 2.0 * mAvgSum * mInvWindow;
  } else {
    rs = r;
  }
  if (++mAvgIndex >= half)
    mAvgIndex = 0;

  mLimitGain = mOutputCeiling * mInputGain * (1.0 - rs) / mThreshold;
}

void LimiterStage::ComputeGainBlock(const double* levels, double* gains, int32_t n)
{
  if (!mHoldRing || mSmoothingMode != 1) {
    for (int32_t k = 0; k < n; ++k) {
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
  double held = mHeld, reduction = mReduction, avgSum = mAvgSum, gain = mLimitGain;
  int32_t countdown = mHoldCountdown, holdIndex = mHoldIndex, avgIndex = mAvgIndex;

  for (int32_t k = 0; k < n; ++k) {
    const double level = levels[k];
    const double a = std::fabs(level);
    if (a >= held) {
      held = a;
      countdown = w;
    } else if (countdown > 0) {
      --countdown;
    } else {
      int32_t best = 0;
      for (int32_t p = 1; p < w; ++p)
        if (holdRing[p] > holdRing[best])
          best = p;
      held = holdRing[best];
      countdown = ((best - holdIndex) % w + w) % w;
      if (a > held) {
        held = a;
        countdown = w;
      }
    }
    holdRing[holdIndex] = level;
    if (++holdIndex >= w)
      holdIndex = 0;

    double r = reduction * release;
    const double heldIn = inputGain * held;
    if (heldIn > threshold) {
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

  mHeld = held;
  mReduction = reduction;
  mAvgSum = avgSum;
  mLimitGain = gain;
  mHoldCountdown = countdown;
  mHoldIndex = holdIndex;
  mAvgIndex = avgIndex;
}

bool TruePeakLimiter::Init(int32_t length, int32_t b, int32_t c, double sampleRate)
{
  mSampleRate = sampleRate;
  mChannels = std::min(b, c);
  bool ok = true;
  for (LimiterStage& stage : mStages)
    ok = stage.Init(length, b, c, sampleRate) && ok;
  for (int ch = 0; ch < 2; ++ch) {
    mInputDetectors[ch].Init(sampleRate);
    mOutputDetectors[ch].Init(sampleRate);
  }
  mLookahead = 6;
  for (CrossfadeDelayLine& line : mLookaheadLines)
    ok = line.Init(mLookahead, sampleRate) && ok;
  for (Ballistics& meter : mTruePeakMeters)
    meter.Reset();
  Reset();
  return ok;
}

void TruePeakLimiter::Configure(int32_t releaseMode, int32_t smoothingMode, int32_t windowMode,
                                int32_t halfWindow, int32_t linkMode, double inputGainDb,
                                double thresholdDb, double ceilingDb, double detectSmoothing,
                                double releaseMs, double releaseShape, int32_t channels)
{
  mWindow = LimiterWindowLength(windowMode, halfWindow, mChannels, nullptr);
  for (LimiterStage& stage : mStages)
    stage.Configure(releaseMode, smoothingMode, windowMode, halfWindow, channels, inputGainDb,
                    thresholdDb, ceilingDb, releaseMs, releaseShape);
  mLinkMode = linkMode;
  mDetectSmoothing = detectSmoothing;
  mClipLevel = DbToGain(ceilingDb + 0.01);
  UpdateLatency();
}

void TruePeakLimiter::UpdateLatency()
{
  mLookahead = (mLinkMode == 0 || mLinkMode == 1) ? 5 : 0;
  for (CrossfadeDelayLine& line : mLookaheadLines)
    line.SetTargetDelay(std::min(line.mCapacity, mLookahead));
  // 10^(-1 / (w * smoothing / 100)); a smoothing of 0 gives 10^-inf = 0.
  mDetectCoeff = std::pow(10.0, -1.0 / (mWindow * mDetectSmoothing / 100.0));
}

void TruePeakLimiter::Reset()
{
  for (LimiterStage& stage : mStages)
    stage.Clear();
  mDetectL = 0.0;
  mDetectR = 0.0;
  ResetMeters();
}

void TruePeakLimiter::ResetMeters()
{
  for (int ch = 0; ch < 2; ++ch) {
    mInputDetectors[ch].Reset();
    mOutputDetectors[ch].Reset();
    mTruePeakMeters[ch].Reset();
  }
}

void TruePeakLimiter::Process(int32_t msMode, int32_t clampOn, int32_t metersOn, double left,
                              double right, double sideLeft, double sideRight,
                              double linkAmount)
{
  if (msMode) {
    const double mid = (left + right) / 2.0;
    const double side = (left - right) / 2.0;
    left = mid;
    right = side;
  }

  // Detect, then smooth: a falling level is taken at once, a rising one is
  // approached with mDetectCoeff (0 here: at once as well).
  double dL, dR;
  if (mLinkMode == 0) {
    dL = std::fabs(left);
    dR = std::fabs(right);
  } else {
    dL = mInputDetectors[0].Process(left);
    dR = mInputDetectors[1].Process(right);
  }
  mDetectL = dL < mDetectL ? dL : dL + mDetectCoeff * (mDetectL - dL);
  mDetectR = dR < mDetectR ? dR : dR + mDetectCoeff * (mDetectR - dR);

  double gainL, gainR;
  if (linkAmount == 1.0) {
    mStages[0].ComputeGain(std::max(mDetectL, mDetectR));
    gainL = gainR = mStages[0].mLimitGain;
  } else {
    mStages[0].ComputeGain(mDetectL);
    mStages[1].ComputeGain(mDetectR);
    const double g0 = mStages[0].mLimitGain;
    const double g1 = mStages[1].mLimitGain;
    const double linked = std::min(g0, g1);
    gainL = linkAmount * linked + (1.0 - linkAmount) * g0;
    gainR = linkAmount * linked + (1.0 - linkAmount) * g1;
  }

  // The audio meets its gain 126 samples after its level was detected.
  double aR, bR;
  const double aL = mStages[0].mWindowLine.TickPair(mStages[1].mWindowLine, left, right, &aR);
  const double bL = mLookaheadLines[0].TickPair(mLookaheadLines[1], aL, aR, &bR);
  double oL = bL * gainL;
  double oR = bR * gainR;
  if (msMode) {
    const double l = oL + oR;
    const double r = oL - oR;
    oL = l;
    oR = r;
  }
  if (clampOn) {
    oL = std::max(-mClipLevel, std::min(mClipLevel, oL));
    oR = std::max(-mClipLevel, std::min(mClipLevel, oR));
  }
  double outR;
  mOutL = mStages[0].mTailLine.TickPair(mStages[1].mTailLine, oL, oR, &outR);
  mOutR = outR;

  if (metersOn) {
    double mL = mOutL, mR = mOutR;
    if (msMode) {
      mL = (mOutL + mOutR) / 2.0;
      mR = (mOutL - mOutR) / 2.0;
    }
    double pL, pR;
    if (mLinkMode == 0) {
      pL = std::fabs(mL);
      pR = std::fabs(mR);
    } else {
      pL = mOutputDetectors[0].Process(mL);
      pR = mOutputDetectors[1].Process(mR);
    }
    mTruePeakMeters[0].Update(pL);
    mTruePeakMeters[1].Update(pR);
  }
}

void TruePeakLimiter::ProcessBlock(const double* inL, const double* inR, double* outL,
                                   double* outR, int32_t n)
{
  if (mLinkMode != 1) {
    for (int32_t i = 0; i < n; ++i) {
      Process(0, 1, 1, inL[i], inR[i], 0.0, 0.0, 1.0);
      outL[i] = mOutL;
      outR[i] = mOutR;
    }
    return;
  }
  constexpr int32_t kChunk = 64;
  double detectL[kChunk], detectR[kChunk], gain[kChunk], lineL[kChunk], lineR[kChunk];
  for (int32_t start = 0; start < n; start += kChunk) {
    const int32_t count = std::min(kChunk, n - start);
    const double* l = inL + start;
    const double* r = inR + start;
    double* ol = outL + start;
    double* orr = outR + start;

    mInputDetectors[0].ProcessBlock(l, detectL, count);
    mInputDetectors[1].ProcessBlock(r, detectR, count);

    double dl = mDetectL, dr = mDetectR;
    const double coeff = mDetectCoeff;
    // Without smoothing (coefficient 0) and with finite levels, a rising
    // level d + 0 (previous - d) is d itself, so each smoothed level is the
    // estimate and the levels do not wait on one another. A non-finite level
    // takes the full recursion.
    bool finite = coeff == 0.0 && std::isfinite(dl) && std::isfinite(dr);
    if (finite) {
      double check = 0.0;
      for (int32_t k = 0; k < count; ++k)
        check += detectL[k] + detectR[k];
      finite = std::isfinite(check);
    }
    if (finite && count > 0) {
      dl = detectL[count - 1];
      dr = detectR[count - 1];
      for (int32_t k = 0; k < count; ++k)
        detectL[k] = std::max(detectL[k], detectR[k]);
    } else {
      for (int32_t k = 0; k < count; ++k) {
        dl = detectL[k] < dl ? detectL[k] : detectL[k] + coeff * (dl - detectL[k]);
        dr = detectR[k] < dr ? detectR[k] : detectR[k] + coeff * (dr - detectR[k]);
        detectL[k] = std::max(dl, dr);
      }
    }
    mDetectL = dl;
    mDetectR = dr;
    mStages[0].ComputeGainBlock(detectL, gain, count);

    mStages[0].mWindowLine.TickPairBlock(mStages[1].mWindowLine, l, r, lineL, lineR, count);
    mLookaheadLines[0].TickPairBlock(mLookaheadLines[1], lineL, lineR, lineL, lineR, count);
    const double clip = mClipLevel;
    for (int32_t k = 0; k < count; ++k) {
      lineL[k] = std::max(-clip, std::min(clip, lineL[k] * gain[k]));
      lineR[k] = std::max(-clip, std::min(clip, lineR[k] * gain[k]));
    }
    mStages[0].mTailLine.TickPairBlock(mStages[1].mTailLine, lineL, lineR, ol, orr, count);

    // The meters' estimates reuse the detection buffers.
    mOutputDetectors[0].ProcessBlock(ol, detectL, count);
    mOutputDetectors[1].ProcessBlock(orr, detectR, count);
    double peakL = mTruePeakMeters[0].mMax, peakR = mTruePeakMeters[1].mMax;
    for (int32_t k = 0; k < count; ++k) {
      if (detectL[k] > peakL)
        peakL = detectL[k];
      if (detectR[k] > peakR)
        peakR = detectR[k];
    }
    mTruePeakMeters[0].mMax = peakL;
    mTruePeakMeters[1].mMax = peakR;
  }
  if (n > 0) {
    mOutL = outL[n - 1];
    mOutR = outR[n - 1];
  }
}
