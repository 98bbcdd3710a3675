/*
 * Measures momentary, short-term and gated integrated loudness of a stereo signal. Samples pass
 * the K-weighting filters, their squares are summed over both channels, and that power feeds a 400
 * ms and a 3 s sliding window. Each completed 400 ms block goes on to the integrator, which stores
 * it if it reaches the absolute gate and recomputes the loudness over its ring. ProcessBlock works
 * on local copies of the filter and window state and writes them back at the end.
 */
#include "dsp/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "dsp/ZeroedBuffer.h"

bool LoudnessWindow::Init(double windowMs, double overlap, double sampleRate)
{
  mWindowMs = windowMs;
  mOverlap = overlap;
  const double length = windowMs / 1000.0 * sampleRate;
  mLength = (length >= 1.0 && length < 2147483647.0) ? static_cast<int32_t>(length) : 0;
  // At 48 kHz the momentary window has 19200 samples and, with an overlap of 0.75, a hop of 4800.
  mHop = static_cast<int32_t>(mLength * (1.0 - overlap));
  mBuffer = AllocateZeroed<double>(mLength);
  if (!mBuffer)
    mLength = 0;
  Reset();
  return mBuffer != nullptr;
}

void LoudnessWindow::Reset()
{
  ClearRing(mLength);
  mHasBlock = 0;
}

bool GatedIntegrator::Init(int32_t capacity)
{
  mBlocks = AllocateZeroed<double>(capacity);
  mBlockLevels = AllocateZeroed<double>(capacity);
  // Powers and levels are used in pairs, so if either array is missing both are dropped; the
  // capacity of 0 then makes AddBlock do nothing.
  mCapacity = (mBlocks && mBlockLevels) ? capacity : 0;
  if (mCapacity == 0)
  {
    mBlocks.reset();
    mBlockLevels.reset();
  }
  mAbsoluteGate = kAbsoluteGateLufs;
  mRelativeGate = -10.0;
  Reset();
  return mCapacity > 0;
}

void GatedIntegrator::Reset()
{
  if (mCapacity > 0)
  {
    std::fill(mBlocks.get(), mBlocks.get() + mCapacity, 0.0);
    std::fill(mBlockLevels.get(), mBlockLevels.get() + mCapacity, kLoudnessFloorDb);
  }
  mSum = 0.0;
  mBlockCount = 0;
  mFull = 0;
  mLoudness = kNoLoudness;
}

void GatedIntegrator::AddBlock(double blockPower)
{
  if (mCapacity == 0)
    return;
  int32_t index = mBlockCount;
  const bool full = mFull != 0;
  const double level = PowerToLufs(blockPower);
  // An infinite power (from a non-finite sample) would stay in the sum for
  // an hour and turn it into NaN when it leaves; it is not stored.
  if (level >= mAbsoluteGate && std::isfinite(blockPower))
  {
    if (full)
    {
      mSum -= mBlocks[index];
      // Written as a negation so that a NaN is reset as well as a sum that rounding took below 0.
      if (!(mSum >= 0.0))
        mSum = 0.0;
    }
    mSum += blockPower;
    mBlocks[index] = blockPower;
    mBlockLevels[index] = level;
    ++index;
    // A rejected block leaves the position alone, so the ring counts gated blocks and not elapsed
    // time.
    mBlockCount = index;
  }

  // The flag read on entry is still right for the block that fills the last slot, since index then
  // equals mCapacity.
  const int32_t n = full ? mCapacity : index;
  if (n > 0)
  {
    // The relative gate lies 10 below the level of the mean of the stored blocks. Blocks at -20
    // and -40 LUFS average about -23, the threshold is about -33, and only the first one counts,
    // giving -20.
    const double threshold = PowerToLufs(mSum / n) + mRelativeGate;
    const double* blocks = mBlocks.get();
    const double* levels = mBlockLevels.get();
    double gatedSum = 0.0;
    int32_t gatedCount = 0;
    // In ring order, one block at a time: the sum must not be reassociated.
    for (int32_t i = 0; i < n; ++i)
    {
      if (levels[i] >= threshold)
      {
        gatedSum += blocks[i];
        ++gatedCount;
      }
    }
    if (gatedCount > 0)
      mLoudness = PowerToLufs(gatedSum / gatedCount);
  }

  // The wrap waits until the scan is done; from here on the next slot to be written is the oldest.
  if (index == mCapacity)
  {
    mBlockCount = 0;
    mFull = 1;
  }
}

bool LoudnessMeter::Init(double sampleRate)
{
  for (int c = 0; c < 2; ++c)
  {
    mShelf[c].Init(kKWeightingShelf, sampleRate);
    mHighPass[c].Init(kKWeightingHighPass, sampleRate);
  }
  bool ok = mMomentary.Init(kMomentaryWindowMs, kMomentaryOverlap, sampleRate);
  // Each Init stands left of && so that an earlier failure does not skip it.
  ok = mShortTerm.Init(kShortTermWindowMs, kShortTermOverlap, sampleRate) && ok;
  ok = mIntegrator.Init(GatedIntegrator::kCapacity) && ok;
  ResetLoudness();
  return ok;
}

void LoudnessMeter::ResetLoudness()
{
  for (int c = 0; c < 2; ++c)
  {
    mShelf[c].Reset();
    mHighPass[c].Reset();
  }
  mMomentary.Reset();
  mShortTerm.Reset();
  mIntegrator.Reset();
}

namespace
{

// A window's running state in locals for a stretch: the steps of
// LoudnessWindow::AddWeightedChannels.
struct WindowCursor
{
  // The members share their names with LoudnessWindow's because SlideHopWindow is called on
  // either. The window itself stays out of date until Store.
  LoudnessWindow& mWindow;
  double* mBuffer;
  int32_t mLength, mHop, mPos, mCount, mFull, mBlockReady;
  double mSum, mLeaving, mBlockMean, mMaxPower;
  bool mHasBlock = false;

  explicit WindowCursor(LoudnessWindow& w)
      : mWindow(w),
        mBuffer(w.mBuffer.get()),
        mLength(w.mLength),
        mHop(w.mHop),
        mPos(w.mPos),
        mCount(w.mCount),
        mFull(w.mFull),
        mBlockReady(w.mBlockReady),
        mSum(w.mSum),
        mLeaving(w.mLeaving),
        mBlockMean(w.mBlockMean),
        mMaxPower(w.mMaxBlockPower)
  {
  }

  // True at a completed block, whose mean is then mBlockMean.
  bool Add(double p)
  {
    const bool block = SlideHopWindow(*this, p);
    if (block)
    {
      const double m = mSum / mLength;
      mBlockMean = m;
      mHasBlock = true;
      // Only a full window competes for the maximum. While it fills, the maximum simply follows
      // the running mean, set below on each sample.
      if (mFull && m > mMaxPower)
        mMaxPower = m;
      mWindow.mMaxBlockPower = mMaxPower;
    }
    if (!mFull)
      mMaxPower = mSum / mLength;
    return block;
  }

  void Store()
  {
    mWindow.mPos = mPos;
    mWindow.mCount = mCount;
    mWindow.mFull = mFull;
    mWindow.mBlockReady = mBlockReady;
    mWindow.mSum = mSum;
    mWindow.mLeaving = mLeaving;
    mWindow.mBlockMean = mBlockMean;
    mWindow.mMaxBlockPower = mMaxPower;
    // The flag is only ever raised here: a stretch without a completed block must not clear one
    // seen earlier.
    if (mHasBlock)
      mWindow.mHasBlock = 1;
  }
};

} // namespace

void LoudnessMeter::ProcessBlock(const double* left, const double* right, int32_t n)
{
  if (n <= 0)
    return;
  // The cursors use the buffers unchecked, whereas Process skips a window that has none, so the
  // other one still runs.
  if (!mMomentary.mBuffer || !mShortTerm.mBuffer)
  {
    for (int32_t k = 0; k < n; ++k)
      Process(left[k], right[k]);
    return;
  }
  // Filters and both windows in one loop: their recursions are independent,
  // so they overlap instead of running one stretch after another.
  using Pair = StereoBiquad::Pair;
  StereoBiquad shelf(mShelf), highPass(mHighPass);
  WindowCursor momentary(mMomentary), shortTerm(mShortTerm);
  for (int32_t k = 0; k < n; ++k)
  {
    const Pair z = highPass.Process(shelf.Process(Pair{left[k], right[k]}));
    const Pair squares = z * z;
    const double p = squares[0] + squares[1];
    // The mean is passed on at once because a later block overwrites it: 9600 samples at 48 kHz
    // complete two blocks in one call.
    if (momentary.Add(p))
      mIntegrator.AddBlock(momentary.mBlockMean);
    shortTerm.Add(p);
  }
  // Without these four writes the next call would resume from the state before this stretch.
  shelf.Store(mShelf);
  highPass.Store(mHighPass);
  momentary.Store();
  shortTerm.Store();
}
