#include "dsp/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

std::unique_ptr<double[]> AllocateZeroed(int32_t n)
{
  if (n < 1)
    return nullptr;
  return std::unique_ptr<double[]>(new (std::nothrow) double[n]());
}

} // namespace

bool LoudnessWindow::Init(double windowMs, double overlap, double sampleRate)
{
  mWindowMs = windowMs;
  mOverlap = overlap;
  const double length = windowMs / 1000.0 * sampleRate;
  mLength = (length >= 1.0 && length < 2147483647.0) ? static_cast<int32_t>(length) : 0;
  mHop = static_cast<int32_t>(mLength * (1.0 - overlap));
  mBuffer = AllocateZeroed(mLength);
  if (!mBuffer)
    mLength = 0;
  Reset();
  return mBuffer != nullptr;
}

void LoudnessWindow::Reset()
{
  if (mBuffer)
    std::fill(mBuffer.get(), mBuffer.get() + mLength, 0.0);
  mPos = 0;
  mSum = 0.0;
  mLeaving = 0.0;
  mBlockMean = 0.0;
  mMaxBlockPower = 0.0;
  mCount = 0;
  mFull = 0;
  mBlockReady = 0;
  mHasBlock = 0;
}

bool GatedIntegrator::Init(int32_t capacity)
{
  mBlocks = AllocateZeroed(capacity);
  mBlockLevels = AllocateZeroed(capacity);
  mCapacity = (mBlocks && mBlockLevels) ? capacity : 0;
  if (mCapacity == 0) {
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
  if (mCapacity > 0) {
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
  if (level >= mAbsoluteGate && std::isfinite(blockPower)) {
    if (full) {
      mSum -= mBlocks[index];
      if (!(mSum >= 0.0))
        mSum = 0.0;
    }
    mSum += blockPower;
    mBlocks[index] = blockPower;
    mBlockLevels[index] = level;
    ++index;
    mBlockCount = index;
  }

  const int32_t n = full ? mCapacity : index;
  if (n > 0) {
    const double threshold = PowerToLufs(mSum / n) + mRelativeGate;
    const double* blocks = mBlocks.get();
    const double* levels = mBlockLevels.get();
    double gatedSum = 0.0;
    int32_t gatedCount = 0;
    // In ring order, one block at a time: the sum must not be reassociated.
    for (int32_t i = 0; i < n; ++i) {
      if (levels[i] >= threshold) {
        gatedSum += blocks[i];
        ++gatedCount;
      }
    }
    if (gatedCount > 0)
      mLoudness = PowerToLufs(gatedSum / gatedCount);
  }

  if (index == mCapacity) {
    mBlockCount = 0;
    mFull = 1;
  }
}

bool LoudnessMeter::Init(double sampleRate)
{
  for (int c = 0; c < 2; ++c) {
    mShelf[c].Init(kKWeightingShelf, sampleRate);
    mHighPass[c].Init(kKWeightingHighPass, sampleRate);
  }
  bool ok = mMomentary.Init(kMomentaryWindowMs, kMomentaryOverlap, sampleRate);
  ok = mShortTerm.Init(kShortTermWindowMs, kShortTermOverlap, sampleRate) && ok;
  ok = mIntegrator.Init(GatedIntegrator::kCapacity) && ok;
  ResetLoudness();
  return ok;
}

void LoudnessMeter::ResetLoudness()
{
  for (int c = 0; c < 2; ++c) {
    mShelf[c].Reset();
    mHighPass[c].Reset();
  }
  mMomentary.Reset();
  mShortTerm.Reset();
  mIntegrator.Reset();
}

void LoudnessMeter::ProcessBlock(const double* left, const double* right, int32_t n)
{
  constexpr int32_t kChunk = 256;
  double z0[kChunk], z1[kChunk];
  for (int32_t start = 0; start < n; start += kChunk) {
    const int32_t count = std::min(kChunk, n - start);
    // Local copies of the filters: their state stays in registers.
    Biquad shelf0 = mShelf[0], shelf1 = mShelf[1], high0 = mHighPass[0], high1 = mHighPass[1];
    for (int32_t k = 0; k < count; ++k) {
      z0[k] = high0.Process(shelf0.Process(left[start + k]));
      z1[k] = high1.Process(shelf1.Process(right[start + k]));
    }
    mShelf[0] = shelf0;
    mShelf[1] = shelf1;
    mHighPass[0] = high0;
    mHighPass[1] = high1;
    mMomentary.AddWeightedBlock(z0, z1, count,
                                [this](double mean) { mIntegrator.AddBlock(mean); });
    mShortTerm.AddWeightedBlock(z0, z1, count, [](double) {});
  }
}
