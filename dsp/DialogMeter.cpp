#include "dsp/DialogMeter.h"

#include <algorithm>
#include <emmintrin.h>
#include <new>

#include "dsp/ZeroedBuffer.h"
#include "speech/SpeechDetector.h"

namespace {

// The detector answers within 2.048 s; a probe that takes longer than the delay line
// can hold means something is wrong, and the gate stays off.
constexpr int32_t kMaxProbeCalls = 1000;

bool IsDetectorRate(int32_t rate)
{
  return rate == 32000 || rate == 44100 || rate == 48000;
}

// One K-weighting section for both channels: lane 0 left, lane 1 right. The arithmetic
// is Biquad::Process term for term, so each lane gives that channel's exact result.
struct StereoSection
{
  __m128d mB0, mB1, mB2, mA1, mA2;
  __m128d mX1, mX2, mY1, mY2;

  void Load(const Biquad (&section)[2])
  {
    mB0 = _mm_set_pd(section[1].mB0, section[0].mB0);
    mB1 = _mm_set_pd(section[1].mB1, section[0].mB1);
    mB2 = _mm_set_pd(section[1].mB2, section[0].mB2);
    mA1 = _mm_set_pd(section[1].mA1, section[0].mA1);
    mA2 = _mm_set_pd(section[1].mA2, section[0].mA2);
    mX1 = _mm_set_pd(section[1].mState[Biquad::kX1], section[0].mState[Biquad::kX1]);
    mX2 = _mm_set_pd(section[1].mState[Biquad::kX2], section[0].mState[Biquad::kX2]);
    mY1 = _mm_set_pd(section[1].mState[Biquad::kY1], section[0].mState[Biquad::kY1]);
    mY2 = _mm_set_pd(section[1].mState[Biquad::kY2], section[0].mState[Biquad::kY2]);
  }

  void Store(Biquad (&section)[2]) const
  {
    const auto put = [&section](int index, __m128d value) {
      _mm_storel_pd(&section[0].mState[index], value);
      _mm_storeh_pd(&section[1].mState[index], value);
    };
    put(Biquad::kX0, mX1);
    put(Biquad::kX1, mX1);
    put(Biquad::kX2, mX2);
    put(Biquad::kY0, mY1);
    put(Biquad::kY1, mY1);
    put(Biquad::kY2, mY2);
  }

  __m128d Process(__m128d x)
  {
    const __m128d tiny = _mm_set1_pd(1e-25);
    x = _mm_add_pd(x, tiny);
    __m128d y = _mm_add_pd(_mm_mul_pd(mB0, x), _mm_mul_pd(mB1, mX1));
    y = _mm_add_pd(y, _mm_mul_pd(mB2, mX2));
    y = _mm_sub_pd(y, _mm_mul_pd(mA1, mY1));
    y = _mm_sub_pd(y, _mm_mul_pd(mA2, mY2));
    y = _mm_add_pd(y, tiny);
    mX2 = mX1;
    mX1 = x;
    mY2 = mY1;
    mY1 = y;
    return y;
  }
};

} // namespace

void DialogMeter::ProcessBlock(const double* left, const double* right, int32_t count)
{
  if (count <= 0)
    return;
  StereoSection highPass;
  StereoSection shelf;
  highPass.Load(mHighPass);
  shelf.Load(mShelf);
  for (int32_t k = 0; k < count; ++k) {
    const double l = left[k];
    const double r = right ? right[k] : 0.0;
    const __m128d z = shelf.Process(highPass.Process(_mm_set_pd(r, l)));
    const __m128d squares = _mm_mul_pd(z, z);
    mMomentary.AddPower(_mm_cvtsd_f64(_mm_add_sd(squares, _mm_unpackhi_pd(squares, squares))));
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
  if (!mPowerDelay.mBuffer) {
    mPowerDelay.Init(kDelayCapacity);
    mPowerDelay.SetLength(0);
  }

  const double truncated = sampleRate >= 0.0 && sampleRate < 2147483647.0 ? sampleRate : 0.0;
  const int32_t rate = static_cast<int32_t>(truncated);
  if (!IsDetectorRate(rate) || capacity < 1 || blockSamples < 1 || !mPowerDelay.mBuffer)
    return false;

  mCapacity = capacity;
  mBlocks = AllocateZeroed<double>(capacity);
  if (!mBlocks) {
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
  if (SpeechDetector::Init(mDetectorMemory.get(), size, rate, blockSamples) < 0) {
    mDetectorMemory.reset();
    mMemorySize = 0;
    return false;
  }

  // Decision delay: zero blocks until the detector first answers.
  std::unique_ptr<float[]> zeros = AllocateZeroed<float>(blockSamples);
  if (!zeros) {
    mDetectorMemory.reset();
    return false;
  }
  uint32_t calls = 0;
  while (SpeechDetector::Process(mDetectorMemory.get(), zeros.get(), blockSamples) == kSpeechUnknown) {
    if (++calls > kMaxProbeCalls) {
      mDetectorMemory.reset();
      return false;
    }
  }
  ++calls;
  const uint32_t delay =
      (calls * static_cast<uint32_t>(blockSamples)) / (static_cast<uint32_t>(rate) / 10u);
  mPowerDelay.SetLength(static_cast<int32_t>(std::min<uint32_t>(delay, kDelayCapacity)));

  mEnabled = true;
  std::fill(mBlocks.get(), mBlocks.get() + mCapacity, 0.0);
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
  SpeechDetector::Init(mDetectorMemory.get(), static_cast<size_t>(mMemorySize), static_cast<int32_t>(mSampleRate),
                       mBlockSamples);
}

void SpeechGate::AddBlock(const float* samples, double power)
{
  if (!mEnabled)
    return;
  // The power of the block `delay` blocks back, aligned with the detector's decision.
  const double delayed = mPowerDelay.Process(power);
  int32_t index = mSpeechBlockCount;
  if (PowerToLufs(delayed) >= mAbsoluteGate) {
    const int decision = SpeechDetector::Process(mDetectorMemory.get(), samples, mBlockSamples);
    if (decision == kSpeechYes) {
      if (mFull)
        mSum -= mBlocks[index];
      if (mSum < 0.0)
        mSum = 0.0;
      mSum += delayed;
      mBlocks[index] = delayed;
      ++index;
    }
  }
  const int32_t n = mFull ? mCapacity : index;
  if (n > 0)
    mSpeechPower = mSum / n;
  if (index >= mCapacity) {
    index = 0;
    mFull = 1;
  }
  mSpeechBlockCount = index;
}

bool DialogMeter::Init(double sampleRate)
{
  for (int c = 0; c < 2; ++c) {
    mShelf[c].Init(kKWeightingShelf, sampleRate);
    mHighPass[c].Init(kKWeightingHighPass, sampleRate);
  }
  bool ok = mMomentary.Init(kMomentaryWindowMs, kMomentaryOverlap, sampleRate);
  ok = mSpeechBuffer.Init(100.0, sampleRate) && ok;
  mSpeechGate.Init(SpeechGate::kCapacity, mSpeechBuffer.mLength, sampleRate);
  Reset();
  return ok;
}

void DialogMeter::Reset()
{
  for (int c = 0; c < 2; ++c) {
    mShelf[c].Reset();
    mHighPass[c].Reset();
  }
  mMomentary.Reset();
  mSpeechBuffer.Reset();
  mSpeechGate.Reset();
}
