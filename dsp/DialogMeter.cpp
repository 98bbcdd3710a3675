/*
 * Measures the mean K-weighted power of those parts of a stereo signal that a detector takes for
 * speech. Each sample pair goes two ways: filtered and squared into a 400 ms window, and as an
 * unfiltered mono mean into a 100 ms block. A full block hands its samples and the window's latest
 * mean to the gate, which delays the power to match the detector's answer and adds it to a ring if
 * that answer is speech.
 */
#include "dsp/DialogMeter.h"

#include <algorithm>
#include <new>

#include "dsp/ZeroedBuffer.h"
#include "speech/SpeechDetector.h"

namespace
{

// The detector answers within 2.048 s; a probe that takes longer than the delay line
// can hold means something is wrong, and the gate stays off.
constexpr int32_t kMaxProbeCalls = 1000;

bool IsDetectorRate(int32_t rate) { return rate == 32000 || rate == 44100 || rate == 48000; }

} // namespace

void DialogMeter::ProcessBlock(const double* left, const double* right, int32_t count)
{
  if (count <= 0)
    return;
  using Pair = StereoBiquad::Pair;
  // The filter states live in these copies during the loop; mHighPass and mShelf are out of date
  // until the Store calls.
  StereoBiquad highPass(mHighPass), shelf(mShelf);
  for (int32_t k = 0; k < count; ++k)
  {
    const double l = left[k];
    const double r = right ? right[k] : 0.0;
    const Pair z = shelf.Process(highPass.Process(Pair{l, r}));
    const Pair squares = z * z;
    // The power goes in before the speech sample, so that mBlockMean is current when the speech
    // block completes: at 48 kHz the window's hop and the block are both 4800 samples.
    mMomentary.AddPower(squares[0] + squares[1]);
    mSpeechBuffer.Add(static_cast<float>((l + r) * 0.5));
    if (mSpeechBuffer.mBlockDone)
      mSpeechGate.AddBlock(mSpeechBuffer.mSamples.get(), mMomentary.mBlockMean);
  }
  highPass.Store(mHighPass);
  shelf.Store(mShelf);
}

bool SpeechBlockBuffer::Init(double ms, double sampleRate)
{
  mBlockMs = ms;
  const double length = ms * 0.001 * sampleRate;
  // Tested before the cast, since converting an out-of-range double is undefined; a NaN fails the
  // test and gives 0.
  mLength = (length >= 1.0 && length < 2147483647.0) ? static_cast<int32_t>(length) : 0;
  mSamples = AllocateZeroed<float>(mLength);
  if (!mSamples)
    mLength = 0;
  mIndex = 0;
  mBlockDone = false;
  return mLength > 0;
}

void SpeechBlockBuffer::Reset()
{
  if (mSamples)
    std::fill(mSamples.get(), mSamples.get() + mLength, 0.0f);
  mIndex = 0;
  mBlockDone = false;
}

bool SpeechGate::Init(int32_t capacity, int32_t blockSamples, double sampleRate)
{
  // The old measurement is cleared before the first check, so an early return leaves the gate
  // disabled and empty.
  mSampleRate = sampleRate;
  mEnabled = false;
  mBlocks.reset();
  mDetectorMemory.reset();
  mMemorySize = 0;
  mSum = 0.0;
  mSpeechPower = 0.0;
  mSpeechBlockCount = 0;
  mFull = 0;
  // Allocated once and kept: its contents survive resets and re-initialisation.
  if (!mPowerDelay.mBuffer)
  {
    mPowerDelay.Init(kDelayCapacity);
    mPowerDelay.SetLength(0);
  }

  const double truncated = sampleRate >= 0.0 && sampleRate < 2147483647.0 ? sampleRate : 0.0;
  const int32_t rate = static_cast<int32_t>(truncated);
  if (!IsDetectorRate(rate) || capacity < 1 || blockSamples < 1 || !mPowerDelay.mBuffer)
    return false;

  mCapacity = capacity;
  mBlocks = AllocateZeroed<double>(capacity);
  if (!mBlocks)
  {
    mCapacity = 0;
    return false;
  }
  mAbsoluteGate = kAbsoluteGateLufs;
  mBlockSamples = blockSamples;

  const size_t size = SpeechDetector::GetMemorySize(rate, blockSamples);
  mDetectorMemory.reset(std::malloc(size));
  if (!mDetectorMemory)
    return false;
  mMemorySize = static_cast<int64_t>(size);
  if (SpeechDetector::Init(mDetectorMemory.get(), size, rate, blockSamples) < 0)
  {
    mDetectorMemory.reset();
    mMemorySize = 0;
    return false;
  }

  // Decision delay: zero blocks until the detector first answers.
  std::unique_ptr<float[]> zeros = AllocateZeroed<float>(blockSamples);
  if (!zeros)
  {
    mDetectorMemory.reset();
    return false;
  }
  uint32_t calls = 0;
  while (SpeechDetector::Process(mDetectorMemory.get(), zeros.get(), blockSamples) ==
         kSpeechUnknown)
  {
    if (++calls > kMaxProbeCalls)
    {
      mDetectorMemory.reset();
      return false;
    }
  }
  // The loop counted only the unanswered calls; this adds the one that answered. After 19 unknowns
  // with 4800-sample blocks at 48 kHz, the delay is 20 * 4800 / 4800 = 20 blocks.
  ++calls;
  const uint32_t delay =
      (calls * static_cast<uint32_t>(blockSamples)) / (static_cast<uint32_t>(rate) / 10u);
  mPowerDelay.SetLength(static_cast<int32_t>(std::min<uint32_t>(delay, kDelayCapacity)));

  mEnabled = true;
  std::fill(mBlocks.get(), mBlocks.get() + mCapacity, 0.0);
  // The probe has moved the detector past its start, so it is restarted before real audio arrives.
  SpeechDetector::Init(mDetectorMemory.get(), size, rate, blockSamples);
  return true;
}

void SpeechGate::Reset()
{
  if (!mEnabled)
    return;
  std::fill(mBlocks.get(), mBlocks.get() + mCapacity, 0.0);
  mSum = 0.0;
  mSpeechPower = 0.0;
  mSpeechBlockCount = 0;
  mFull = 0;
  SpeechDetector::Init(mDetectorMemory.get(), static_cast<size_t>(mMemorySize),
                       static_cast<int32_t>(mSampleRate), mBlockSamples);
}

void SpeechGate::AddBlock(const float* samples, double power)
{
  if (!mEnabled)
    return;
  // The power of the block `delay` blocks back, aligned with the detector's decision.
  const double delayed = mPowerDelay.Process(power);
  int32_t index = mSpeechBlockCount;
  if (PowerToLufs(delayed) >= mAbsoluteGate)
  {
    const int decision = SpeechDetector::Process(mDetectorMemory.get(), samples, mBlockSamples);
    if (decision == kSpeechYes)
    {
      // In a full ring index is the oldest block, so its power leaves the sum before the slot is
      // overwritten. Rounding can take the difference just below 0, hence the clamp.
      if (mFull)
        mSum -= mBlocks[index];
      if (mSum < 0.0)
        mSum = 0.0;
      mSum += delayed;
      mBlocks[index] = delayed;
      ++index;
    }
  }
  // Before the wrap index equals the number of stored blocks: the third speech block gives mSum /
  // 3.
  const int32_t n = mFull ? mCapacity : index;
  if (n > 0)
    mSpeechPower = mSum / n;
  if (index >= mCapacity)
  {
    index = 0;
    mFull = 1;
  }
  mSpeechBlockCount = index;
}

bool DialogMeter::Init(double sampleRate)
{
  for (int c = 0; c < 2; ++c)
  {
    mShelf[c].Init(kKWeightingShelf, sampleRate);
    mHighPass[c].Init(kKWeightingHighPass, sampleRate);
  }
  bool ok = mMomentary.Init(kMomentaryWindowMs, kMomentaryOverlap, sampleRate);
  // Init stands left of && so that it runs even when the window has failed.
  ok = mSpeechBuffer.Init(100.0, sampleRate) && ok;
  mSpeechGate.Init(SpeechGate::kCapacity, mSpeechBuffer.mLength, sampleRate);
  Reset();
  return ok;
}

void DialogMeter::Reset()
{
  for (int c = 0; c < 2; ++c)
  {
    mShelf[c].Reset();
    mHighPass[c].Reset();
  }
  mMomentary.Reset();
  mSpeechBuffer.Reset();
  mSpeechGate.Reset();
}
