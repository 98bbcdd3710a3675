#pragma once
// The ring that both sliding mean-square windows keep (LoudnessWindow, which marks a block every
// mHop samples, and RmsMeter, which marks one after its overlap): the last mLength per-sample
// powers and their running sum. The steps are templates over the state they run on, so a
// window's own fields and a copy of them held in locals for a stretch run the same code.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "dsp/Relaxed.h"

// The fields both windows keep.
struct MeanSquareRing
{
  std::unique_ptr<double[]> mBuffer; // the last mLength powers
  int32_t mLength = 0;
  int32_t mPos = 0; // next ring position, also the oldest power
  double mSum = 0.0;
  double mLeaving = 0.0; // the power the latest push replaced
  double mBlockMean = 0.0;
  Relaxed<double> mMaxBlockPower; // read by the readouts
  int32_t mFull = 0;
  int32_t mBlockReady = 0;
  int32_t mCount = 0; // samples since the last block

  // Zeroes the first bufferSize powers and the ring's state.
  void ClearRing(int32_t bufferSize)
  {
    if (mBuffer)
      std::fill(mBuffer.get(), mBuffer.get() + bufferSize, 0.0);
    mPos = 0;
    mSum = 0.0;
    mLeaving = 0.0;
    mBlockMean = 0.0;
    mMaxBlockPower = 0.0;
    mCount = 0;
    mFull = 0;
    mBlockReady = 0;
  }
};

// Puts power p in place of the oldest one and adds it to the sum (the oldest goes out of the
// sum only once the ring is full: DropLeaving). True when the position wraps.
template <class Ring>
inline bool PushPower(Ring& ring, double p)
{
  ring.mSum += p;
  ring.mLeaving = ring.mBuffer[ring.mPos];
  ring.mBuffer[ring.mPos] = p;
  if (++ring.mPos == ring.mLength)
  {
    ring.mPos = 0;
    return true;
  }
  return false;
}

// Takes the power that PushPower replaced out of the sum; written so that a NaN difference
// also lands on 0.
template <class Ring>
inline void DropLeaving(Ring& ring)
{
  const double d = ring.mSum - ring.mLeaving;
  ring.mSum = d > 0.0 ? d : 0.0;
}

// One power into a window with a hop: the ring, full from its first wrap on, and a block every
// mHop samples. True at a completed block.
template <class Window>
inline bool SlideHopWindow(Window& window, double p)
{
  if (PushPower(window, p))
    window.mFull = 1;
  window.mBlockReady = 0;
  if (++window.mCount == window.mHop)
  {
    window.mCount = 0;
    window.mBlockReady = 1;
  }
  if (window.mFull)
    DropLeaving(window);
  return window.mBlockReady != 0;
}
