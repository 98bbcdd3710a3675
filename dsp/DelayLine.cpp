/*
 * Allocates the buffer and keeps its length between 0 and the capacity.
 */
#include "dsp/DelayLine.h"

#include <algorithm>

#include "dsp/ZeroedBuffer.h"

bool DelayLine::Init(int32_t n)
{
  // Cleared first, so a failed allocation leaves an empty line.
  mBuffer.reset();
  mCapacity = 0;
  mLength = 0;
  mIndex = 0;
  mBuffer = AllocateZeroed<double>(n);
  if (!mBuffer)
    return false;
  mCapacity = n;
  mLength = n;
  return true;
}

void DelayLine::SetLength(int32_t n)
{
  if (n != mLength)
    mLength = std::clamp(n, 0, mCapacity);
}
