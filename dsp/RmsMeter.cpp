/*
 * Allocates the RMS ring once for the longest window; later window changes only alter the length
 * within that capacity and restart the measurement.
 */
#include "dsp/RmsMeter.h"

#include <algorithm>

#include "dsp/ZeroedBuffer.h"

namespace
{

// Window length in samples, or 0 when it is not a usable length.
int32_t WindowSamples(double ms, double sampleRate)
{
  const double n = ms * 0.001 * sampleRate;
  // NaN fails the comparisons too, so it gives 0.
  return (n >= 1.0 && n < 2147483647.0) ? static_cast<int32_t>(n) : 0;
}

} // namespace

bool RmsMeter::Init(double minWindowMs, double maxWindowMs, double sampleRate)
{
  mMinWindowMs = minWindowMs;
  mMaxWindowMs = maxWindowMs;
  mSampleRate = sampleRate;
  mCapacity = WindowSamples(maxWindowMs, sampleRate);
  mBuffer = AllocateZeroed<double>(mCapacity);
  // Zero capacity forces mLength to 0, so AddPower returns before touching the null buffer.
  if (!mBuffer)
    mCapacity = 0;
  mWindowMs = minWindowMs;
  mLength = std::min(WindowSamples(minWindowMs, sampleRate), mCapacity);
  mOverlap = 0.75;
  Reset();
  return mCapacity > 0;
}

void RmsMeter::SetWindowMs(double ms)
{
  if (ms == mWindowMs || !(ms >= mMinWindowMs && ms <= mMaxWindowMs))
    return;
  mWindowMs = ms;
  mLength = std::min(WindowSamples(ms, mSampleRate), mCapacity);
  mOverlap = 0.75;
  // mPos may lie beyond a shortened window, where PushPower's equality test would miss the wrap.
  Reset();
}

void RmsMeter::Reset()
{
  ClearRing(mCapacity);
  mTotalPower = 0.0;
  mSampleCount = 0;
  mMeanPower = 0.0;
}
