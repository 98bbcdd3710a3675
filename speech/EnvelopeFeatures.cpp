#include "speech/EnvelopeFeatures.h"

#include <xmmintrin.h>
#include <algorithm>
#include <cmath>
#include <functional>

#include "speech/ComplexFft.h"

namespace
{

constexpr int kSubFrame = 256;
constexpr int kRingSize = 128;
constexpr int kRingMask = 127;
constexpr float kInvSubFrame = 1.0f / 256.0f;
constexpr float kInvRing = 1.0f / 128.0f;
constexpr int kPeriodicityFirstLag = 30; // 480 ms
constexpr int kPeriodicityLastLag = 255; // 4.08 s
constexpr int kModulationFirstLag = 10;  // 160 ms

float MeanSquare(const float* x)
{
  float sum = 0.0f;
  for (int i = 0; i < kSubFrame; ++i)
    sum += x[i] * x[i];
  return sum * kInvSubFrame;
}

// The sign state carries across sub-frames, so a crossing counts in the sub-frame
// where the new sign is first seen; zeros change nothing. Without branches: noise
// would make them unpredictable.
float CountZeroCrossings(const float* x, int32_t* signState)
{
  int count = 0;
  int32_t sign = *signState;
  for (int i = 0; i < kSubFrame; ++i)
  {
    const int32_t negative = x[i] < 0.0f;
    const int32_t positive = x[i] > 0.0f;
    const int32_t flip = sign ? positive : negative;
    count += flip;
    sign ^= flip;
  }
  *signState = sign;
  return static_cast<float>(count);
}

// After a forward transform, replaces the spectrum by its power and transforms again:
// re then holds n times the circular autocorrelation.
void AutocorrelateInPlace(float* re, float* im, int n)
{
  ComplexFft(re, im, n);
  for (int k = 0; k < n; ++k)
  {
    re[k] = re[k] * re[k] + im[k] * im[k];
    im[k] = 0.0f;
  }
  ComplexFft(re, im, n);
}

} // namespace

// --- EnergyPeriodicityFeature ---

int32_t EnergyPeriodicityFeature::GetStateSize()
{
  return static_cast<int32_t>(sizeof(EnergyPeriodicityFeature));
}

int EnergyPeriodicityFeature::Reset(EnergyPeriodicityFeature* state)
{
  for (int i = 0; i < kRingSize; ++i)
  {
    state->mEnergies[i] = 0.0f;
    state->mHistory[i] = 0.0f;
  }
  state->mEnergyIndex = 0;
  return 0;
}

int EnergyPeriodicityFeature::Process(EnergyPeriodicityFeature* state, const float* x,
                                      int32_t /*count*/)
{
  state->mEnergies[state->mEnergyIndex] = MeanSquare(x);
  state->mEnergyIndex = (state->mEnergyIndex + 1) & kRingMask;
  return 0;
}

// Largest normalised autocorrelation of the 256-entry energy envelope (history, then
// ring, oldest first) at lags of 480 ms to 4.08 s; zero padding to 512 keeps those
// lags free of wrap-around.
float EnergyPeriodicityFeature::Compute(EnergyPeriodicityFeature* state)
{
  float energySum = 0.0f;
  for (int i = 0; i < kRingSize; ++i)
    energySum += state->mEnergies[i];
  float historySum = 0.0f;
  for (int i = 0; i < kRingSize; ++i)
    historySum += state->mHistory[i];
  const float mean = (energySum + historySum) * kInvSubFrame;

  for (int k = 0; k < kRingSize; ++k)
  {
    state->mRe[k] = state->mHistory[k] - mean;
    state->mRe[kRingSize + k] = state->mEnergies[(state->mEnergyIndex + k) & kRingMask] - mean;
  }
  for (int k = 2 * kRingSize; k < 512; ++k)
    state->mRe[k] = 0.0f;
  for (int k = 0; k < 512; ++k)
    state->mIm[k] = 0.0f;

  for (int k = 0; k < 96; ++k)
    state->mHistory[k] = state->mHistory[k + 32];
  for (int j = 0; j < 32; ++j)
    state->mHistory[96 + j] = state->mEnergies[(state->mEnergyIndex + j) & kRingMask];

  AutocorrelateInPlace(state->mRe, state->mIm, 512);

  float peak = 0.0f;
  for (int k = kPeriodicityFirstLag; k <= kPeriodicityLastLag; ++k)
    if (state->mRe[k] > peak)
      peak = state->mRe[k];
  return state->mRe[0] > 0.0f ? peak / state->mRe[0] : 0.0f;
}

// --- LowEnergyTransitionFeature ---

int32_t LowEnergyTransitionFeature::GetStateSize()
{
  return static_cast<int32_t>(sizeof(LowEnergyTransitionFeature));
}

int LowEnergyTransitionFeature::Reset(LowEnergyTransitionFeature* state)
{
  for (float& energy : state->mEnergies)
    energy = 0.0f;
  state->mEnergyIndex = 0;
  return 0;
}

int LowEnergyTransitionFeature::Process(LowEnergyTransitionFeature* state, const float* x,
                                        int32_t /*count*/)
{
  state->mEnergies[state->mEnergyIndex] = MeanSquare(x);
  state->mEnergyIndex = (state->mEnergyIndex + 1) & kRingMask;
  return 0;
}

// Pairs are taken in storage order: (127, 0) is not examined and the pair ending at
// mEnergyIndex joins the newest entry with the oldest.
float LowEnergyTransitionFeature::Compute(LowEnergyTransitionFeature* state)
{
  float sum = 0.0f;
  for (float energy : state->mEnergies)
    sum += energy;
  const float mean = sum * kInvRing;
  int count = 0;
  for (int i = 1; i < kRingSize; ++i)
    if (4.0f * state->mEnergies[i - 1] > mean && mean > 4.0f * state->mEnergies[i])
      ++count;
  return static_cast<float>(count);
}

// --- EnergyModulationFeature ---

int32_t EnergyModulationFeature::GetStateSize()
{
  return static_cast<int32_t>(sizeof(EnergyModulationFeature));
}

int EnergyModulationFeature::Reset(EnergyModulationFeature* state)
{
  for (int i = 0; i < kRingSize; ++i)
  {
    state->mVariances[i] = 0.0f;
    state->mPrevCorrelation[i] = 0.0f;
    state->mPrevCorrelation2[i] = 0.0f;
  }
  state->mVarianceIndex = 0;
  return 0;
}

int EnergyModulationFeature::Process(EnergyModulationFeature* state, const float* x,
                                     int32_t /*count*/)
{
  float sum = 0.0f;
  for (int i = 0; i < kSubFrame; ++i)
    sum += x[i];
  const float mean = sum * kInvSubFrame;
  float squares = 0.0f;
  for (int i = 0; i < kSubFrame; ++i)
  {
    const float d = x[i] - mean;
    squares += d * d;
  }
  state->mVariances[state->mVarianceIndex] = squares * kInvSubFrame;
  state->mVarianceIndex = (state->mVarianceIndex + 1) & kRingMask;
  return 0;
}

// Largest autocorrelation of the mean-normalised variance contour at lags of 160 ms
// to 2.03 s, relative to lag 0, each lag smoothed with the two previous calls.
float EnergyModulationFeature::Compute(EnergyModulationFeature* state)
{
  float sum = 0.0f;
  for (float variance : state->mVariances)
    sum += variance;
  const float mean = sum * kInvRing;
  if (!(mean > 0.0f))
    return 0.0f;

  float normalisedSum = 0.0f;
  for (float variance : state->mVariances)
    normalisedSum += variance / mean;
  const float offset = normalisedSum * kInvRing;

  for (int k = 0; k < kRingSize; ++k)
    state->mRe[k] = state->mVariances[(state->mVarianceIndex + k) & kRingMask] / mean - offset;
  for (int k = kRingSize; k < 256; ++k)
    state->mRe[k] = 0.0f;
  for (int k = 0; k < 256; ++k)
    state->mIm[k] = 0.0f;

  AutocorrelateInPlace(state->mRe, state->mIm, 256);

  // The smoothed lags go to mIm, free again after the transform.
  float* smoothed = state->mIm;
  for (int k = 0; k < kRingSize; ++k)
  {
    const float raw = state->mRe[k];
    smoothed[k] = (raw + 0.5f * state->mPrevCorrelation[k]) + 0.25f * state->mPrevCorrelation2[k];
    state->mPrevCorrelation2[k] = state->mPrevCorrelation[k];
    state->mPrevCorrelation[k] = raw;
  }

  float peak = 0.0f;
  for (int k = kModulationFirstLag; k < kRingSize; ++k)
    if (smoothed[k] > peak)
      peak = smoothed[k];
  return smoothed[0] != 0.0f ? peak / smoothed[0] : 0.0f;
}

// --- ZeroCrossingRing ---

void ZeroCrossingRing::Clear()
{
  for (float& crossings : mCrossings)
    crossings = 0.0f;
  mCrossingIndex = 0;
  mSignState = 0;
}

void ZeroCrossingRing::AddSubFrame(const float* samples)
{
  mCrossings[mCrossingIndex] = CountZeroCrossings(samples, &mSignState);
  mCrossingIndex = (mCrossingIndex + 1) & kRingMask;
}

void ZeroCrossingRing::AddCount(float count, int32_t signStateAfter)
{
  mCrossings[mCrossingIndex] = count;
  mCrossingIndex = (mCrossingIndex + 1) & kRingMask;
  mSignState = signStateAfter;
}

// --- ZeroCrossingMedianFeature ---

float ZeroCrossingMedianFeature::Compute(ZeroCrossingMedianFeature* state)
{
  float sum = 0.0f;
  for (int i = 0; i < kRingSize; ++i)
  {
    state->mSorted[i] = state->mCrossings[i];
    sum += state->mCrossings[i];
  }
  // Descending. Counts are never NaN or -0, and then every sort leaves the same bits
  // in every place; anything else takes the selection sort, whose placement of NaN
  // and of -0 next to +0 is what the median has always been taken from.
  bool plainValues = true;
  for (int i = 0; i < kRingSize; ++i)
    if (std::isnan(state->mSorted[i]) ||
        (state->mSorted[i] == 0.0f && std::signbit(state->mSorted[i])))
      plainValues = false;
  if (plainValues)
    std::sort(state->mSorted, state->mSorted + kRingSize, std::greater<float>());
  for (int i = 0; !plainValues && i < kRingSize - 1; ++i)
  {
    int largest = i;
    for (int j = i + 1; j < kRingSize; ++j)
      if (state->mSorted[j] > state->mSorted[largest])
        largest = j;
    const float swap = state->mSorted[i];
    state->mSorted[i] = state->mSorted[largest];
    state->mSorted[largest] = swap;
  }
  const float median = (state->mSorted[63] + state->mSorted[64]) * 0.5f;
  const float mean = sum * kInvRing;
  return mean != 0.0f ? median / mean : 0.0f;
}

// --- ZeroCrossingSkewFeature ---

float ZeroCrossingSkewFeature::Compute(ZeroCrossingSkewFeature* state)
{
  float sum = 0.0f;
  for (float v : state->mCrossings)
    sum += v;
  const float mean = sum * kInvRing;
  float squares = 0.0f;
  float cubes = 0.0f;
  for (float v : state->mCrossings)
  {
    const float d = v - mean;
    squares += d * d;
    cubes += d * d * d;
  }
  const float m2 = squares * kInvRing;
  const float m3 = cubes * kInvRing;
  if (m3 == 0.0f || std::isnan(m3) || !(m2 > 0.0f))
    return 0.0f;
  return m3 / (std::sqrt(m2) * m2);
}

// --- All five over one frame ---

// Lane q of each register belongs to sub-frame q: the four transposed rows of a 4 x 4
// block are sample i, i + 1, i + 2, i + 3 of every sub-frame, so each lane still adds
// its own sub-frame's terms in index order.
void ProcessEnvelopeFrame(EnergyPeriodicityFeature* periodicity,
                          LowEnergyTransitionFeature* lowEnergy,
                          EnergyModulationFeature* modulation, ZeroCrossingMedianFeature* zcMedian,
                          ZeroCrossingSkewFeature* zcSkew, const float* frame)
{
  const float* x0 = frame;
  const float* x1 = frame + kSubFrame;
  const float* x2 = frame + 2 * kSubFrame;
  const float* x3 = frame + 3 * kSubFrame;

  __m128 sum = _mm_setzero_ps();
  __m128 sumOfSquares = _mm_setzero_ps();
  for (int i = 0; i < kSubFrame; i += 4)
  {
    __m128 r0 = _mm_loadu_ps(x0 + i);
    __m128 r1 = _mm_loadu_ps(x1 + i);
    __m128 r2 = _mm_loadu_ps(x2 + i);
    __m128 r3 = _mm_loadu_ps(x3 + i);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    sum = _mm_add_ps(sum, r0);
    sumOfSquares = _mm_add_ps(sumOfSquares, _mm_mul_ps(r0, r0));
    sum = _mm_add_ps(sum, r1);
    sumOfSquares = _mm_add_ps(sumOfSquares, _mm_mul_ps(r1, r1));
    sum = _mm_add_ps(sum, r2);
    sumOfSquares = _mm_add_ps(sumOfSquares, _mm_mul_ps(r2, r2));
    sum = _mm_add_ps(sum, r3);
    sumOfSquares = _mm_add_ps(sumOfSquares, _mm_mul_ps(r3, r3));
  }
  const __m128 invSubFrame = _mm_set1_ps(kInvSubFrame);
  const __m128 mean = _mm_mul_ps(sum, invSubFrame);
  __m128 deviations = _mm_setzero_ps();
  for (int i = 0; i < kSubFrame; i += 4)
  {
    __m128 r0 = _mm_loadu_ps(x0 + i);
    __m128 r1 = _mm_loadu_ps(x1 + i);
    __m128 r2 = _mm_loadu_ps(x2 + i);
    __m128 r3 = _mm_loadu_ps(x3 + i);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 d0 = _mm_sub_ps(r0, mean);
    const __m128 d1 = _mm_sub_ps(r1, mean);
    const __m128 d2 = _mm_sub_ps(r2, mean);
    const __m128 d3 = _mm_sub_ps(r3, mean);
    deviations = _mm_add_ps(deviations, _mm_mul_ps(d0, d0));
    deviations = _mm_add_ps(deviations, _mm_mul_ps(d1, d1));
    deviations = _mm_add_ps(deviations, _mm_mul_ps(d2, d2));
    deviations = _mm_add_ps(deviations, _mm_mul_ps(d3, d3));
  }
  alignas(16) float meanSquares[4];
  alignas(16) float variances[4];
  _mm_store_ps(meanSquares, _mm_mul_ps(sumOfSquares, invSubFrame));
  _mm_store_ps(variances, _mm_mul_ps(deviations, invSubFrame));

  // The two zero-crossing modules see the same samples from the same sign state, so
  // one count serves both (each counts for itself should their states ever differ).
  const bool shareCrossings = zcMedian->mSignState == zcSkew->mSignState;
  for (int q = 0; q < 4; ++q)
  {
    periodicity->mEnergies[periodicity->mEnergyIndex] = meanSquares[q];
    periodicity->mEnergyIndex = (periodicity->mEnergyIndex + 1) & kRingMask;
    lowEnergy->mEnergies[lowEnergy->mEnergyIndex] = meanSquares[q];
    lowEnergy->mEnergyIndex = (lowEnergy->mEnergyIndex + 1) & kRingMask;
    modulation->mVariances[modulation->mVarianceIndex] = variances[q];
    modulation->mVarianceIndex = (modulation->mVarianceIndex + 1) & kRingMask;

    const float* x = frame + q * kSubFrame;
    ZeroCrossingMedianFeature::Process(zcMedian, x, kSubFrame);
    if (shareCrossings)
      zcSkew->AddCount(zcMedian->LatestCount(), zcMedian->mSignState);
    else
      ZeroCrossingSkewFeature::Process(zcSkew, x, kSubFrame);
  }
}
