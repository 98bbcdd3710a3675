// The stretch-wise paths of a pair of lines: the moving one on locals, and the
// settled one that takes its weights from the cycle they repeat.
#include "dsp/CrossfadeDelayLine.h"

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
  auto call = [&](double* record)
  {
    if (counter == 0)
    {
      activeTap = (activeTap + 1) % 2;
      stepB = activeTap == 1 ? stepSize : -stepSize;
      stepA = -stepB;
    }
    if (record)
    {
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
  if (!(counter == 0 && activeTap == 0))
  {
    mCycleDelay = -delay;
    return false;
  }
  // The weights settle onto their cycle within a crossfade or two.
  for (int attempt = 0; attempt < 8; ++attempt)
  {
    const double startA = gainA, startB = gainB;
    for (int32_t p = 0; p < 2 * delay; ++p)
      call(&mCycleGains[2 * p]);
    if (gainA == startA && gainB == startB)
    {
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
  for (int32_t k = 0; k < n; ++k)
  {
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
  for (CrossfadeDelayLine* line : {this, &other})
  {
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
  if (!mData || !other.mData || other.mCapacity != mCapacity || other.mTargetDelay != mTargetDelay)
  {
    for (int32_t k = 0; k < n; ++k)
    {
      const double a = in[k], b = otherIn[k];
      out[k] = Tick(a);
      otherOut[k] = other.Tick(b);
    }
    return;
  }
  if (n <= 0)
    return;
  // Settled: the weights come from their cycle when the line is on it.
  if (const int32_t settled = SettledDelay())
  {
    // Found once per settling; -D marks a search that failed.
    if (mCycleDelay != settled && mCycleDelay != -settled)
      FindGainCycle(settled);
    if (mCycleDelay == settled)
    {
      // Position of the next call in the cycle.
      const bool starts = mFadeCounter == 0;
      const int32_t active = starts ? 1 - mActiveTap : mActiveTap;
      const int32_t p = (active == 1 ? 0 : settled) + (starts ? 0 : mFadeCounter);
      if (mGainA == mCycleGains[2 * p] && mGainB == mCycleGains[2 * p + 1])
      {
        TickPairSettled(other, in, otherIn, out, otherOut, n, settled, p);
        return;
      }
    }
  }
  else
  {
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

  for (int32_t k = 0; k < n; ++k)
  {
    const double input = in[k], otherInput = otherIn[k];
    smoothed = target * smoothGain + smoothCoeff * smoothed;
    const int32_t truncated = static_cast<int32_t>(smoothed);
    int32_t delay = std::abs(truncated - target) > 1 ? truncated : target;
    if (delay == 0)
      delay = 1;

    fadeLength = fadeSetting;
    if (fadeCounter != 0)
    {
      delay = requested;
    }
    else
    {
      activeTap = (activeTap + 1) % 2;
      requested = delay;
      const int32_t length = std::max(std::min(fadeSetting, delay), 1);
      fadeLength = length;
      if (length != stepLength)
      {
        stepLength = length;
        stepSize = 1.0 / length;
      }
      if (activeTap == 1)
      {
        delayB = delay;
        stepB = stepSize;
        stepA = -stepSize;
      }
      else
      {
        delayA = delay;
        stepA = stepSize;
        stepB = -stepSize;
      }
    }
    if (++fadeCounter >= delay)
      fadeCounter = 0;

    double yA = tapValue, oA = otherTapValue;
    if (delayA >= 0 && delayA <= capacity)
    {
      int32_t index = writeIndex - delayA;
      if (index < 0)
        index += capacity;
      yA = data[index];
      oA = otherData[index];
      tapValue = yA;
      otherTapValue = oA;
    }
    double yB = yA, oB = oA;
    if (delayB >= 0 && delayB <= capacity)
    {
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

  for (CrossfadeDelayLine* line : {this, &other})
  {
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
