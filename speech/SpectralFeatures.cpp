#include "speech/SpectralFeatures.h"

#include <emmintrin.h>
#include <cmath>
#include <cstring>

#include "speech/ComplexFft.h"
#include "speech/SpeechTables.h"

namespace
{

constexpr int kHalfFrame = 512;
constexpr int kSlopeBins = 256;
constexpr float kQuietMagnitudeSum = 5120.0f;     // mean magnitude below 10 (16-bit steps)
constexpr float kSumOfBins = 32640.0f;            // sum of k over 0 .. 255
constexpr float kSlopeDenominator = 357908480.0f; // 256 * sum k^2 - (sum k)^2
constexpr float kEmptyBinDb = -120.0f;
constexpr float kFullScale = 32768.0f;

constexpr int kFrame = 1024;
constexpr int kFluxBins = 512;
constexpr int kFluxFirstBin = 7;  // 109.4 Hz
constexpr int kFluxLastBin = 499; // 7796.9 Hz

// max(floor, |x[i]|) over count samples (a multiple of 4). The maximum is exact, so
// the lanes may be combined in any order; a NaN sample never wins, as in a compare.
float PeakMagnitude(const float* x, int count, float floor)
{
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 peak = _mm_set1_ps(floor);
  for (int i = 0; i < count; i += 4)
    peak = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), absMask), peak);
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, peak);
  float result = lanes[0];
  for (int lane = 1; lane < 4; ++lane)
    if (lanes[lane] > result)
      result = lanes[lane];
  return result;
}

// re[k]^2 + im[k]^2 into power[k] for count bins (a multiple of 4).
void PowerSpectrum(const float* re, const float* im, float* power, int count)
{
  for (int k = 0; k < count; k += 4)
  {
    const __m128 r = _mm_loadu_ps(re + k);
    const __m128 i = _mm_loadu_ps(im + k);
    _mm_storeu_ps(power + k, _mm_add_ps(_mm_mul_ps(r, r), _mm_mul_ps(i, i)));
  }
}

} // namespace

int32_t SpectralSlopeFeature::GetStateSize()
{
  return static_cast<int32_t>(sizeof(SpectralSlopeFeature));
}

int SpectralSlopeFeature::Reset(SpectralSlopeFeature* state)
{
  for (float& slope : state->mSlopes)
    slope = 0.0f;
  state->mSlopeIndex = 0;
  for (float& peak : state->mPeaks)
    peak = kFullScale;
  state->mPeakIndex = 0;
  return 0;
}

namespace
{

// The rest of one half frame's slope once its two sums are known.
void SlopeFromSums(SpectralSlopeFeature* state, const float* x, float magnitudeSum, float sum)
{
  float slope = 0.0f;
  if (!(magnitudeSum < kQuietMagnitudeSum))
  {
    const float mean = sum * (1.0f / kHalfFrame);

    state->mPeaks[state->mPeakIndex] = PeakMagnitude(x, kHalfFrame, 1.0f);
    state->mPeakIndex = (state->mPeakIndex + 1) & 15;

    float norm = 1.0f;
    for (float recentPeak : state->mPeaks)
      if (recentPeak > norm)
        norm = recentPeak;

    const __m128 meanVector = _mm_set1_ps(mean);
    const __m128 normVector = _mm_set1_ps(norm);
    for (int i = 0; i < kHalfFrame; i += 4)
    {
      const __m128 centred = _mm_sub_ps(_mm_loadu_ps(x + i), meanVector);
      _mm_storeu_ps(
          state->mRe + i,
          _mm_div_ps(_mm_mul_ps(centred, _mm_loadu_ps(kHammingWindow512 + i)), normVector));
    }
    std::memset(state->mIm, 0, sizeof state->mIm);
    ComplexFft(state->mRe, state->mIm, kHalfFrame);

    // The powers replace the real parts of their own bins.
    float* power = state->mRe;
    PowerSpectrum(state->mRe, state->mIm, power, kSlopeBins);
    float sumY = 0.0f;
    float sumKY = 0.0f;
    for (int k = 0; k < kSlopeBins; ++k)
    {
      const float y = power[k] > 0.0f ? 10.0f * std::log10(power[k]) : kEmptyBinDb;
      sumKY += static_cast<float>(k) * y;
      sumY += y;
    }
    slope = (256.0f * sumKY - sumY * kSumOfBins) / kSlopeDenominator;
  }

  state->mSlopes[state->mSlopeIndex] = slope;
  state->mSlopeIndex = (state->mSlopeIndex + 1) & 63;
}

// Windowed transform of the frame normalised by its peak; the magnitudes of bins
// 0 .. 511 replace the real parts of their own bins.
void FluxSpectrum(SpectralFluxFeature* state, const float* x)
{
  const __m128 peak = _mm_set1_ps(PeakMagnitude(x, kFrame, 1.0f));
  for (int i = 0; i < kFrame; i += 4)
    _mm_storeu_ps(state->mRe + i, _mm_mul_ps(_mm_div_ps(_mm_loadu_ps(x + i), peak),
                                             _mm_loadu_ps(kHammingWindow1024 + i)));
  std::memset(state->mIm, 0, sizeof state->mIm);
  ComplexFft(state->mRe, state->mIm, kFrame);

  // A power that is not above zero (zero or NaN) gives magnitude 0.
  float* magnitudes = state->mRe;
  for (int k = 0; k < kFluxBins; k += 4)
  {
    const __m128 r = _mm_loadu_ps(state->mRe + k);
    const __m128 i = _mm_loadu_ps(state->mIm + k);
    const __m128 power = _mm_add_ps(_mm_mul_ps(r, r), _mm_mul_ps(i, i));
    _mm_storeu_ps(magnitudes + k,
                  _mm_and_ps(_mm_sqrt_ps(power), _mm_cmpgt_ps(power, _mm_setzero_ps())));
  }
}

// The flux of the magnitudes in mRe against the previous ones, given the energy of
// both spectra; the magnitudes then become the previous ones.
void FluxFromEnergy(SpectralFluxFeature* state, float energy)
{
  const float* magnitudes = state->mRe;
  const float* previous = state->mPrevMagnitudes;
  const float meanEnergy = energy / 1024.0f;
  const float norm = meanEnergy > 0.0f ? std::sqrt(meanEnergy) : 1.0f;

  // Squared normalised differences go to mIm, free after the magnitudes. Bins outside
  // the band would add +0 to a sum that is never -0, so they are left out.
  float* squares = state->mIm;
  const __m128 normVector = _mm_set1_ps(norm);
  for (int k = 4; k < kFluxLastBin + 1; k += 4)
  {
    const __m128 d = _mm_div_ps(
        _mm_sub_ps(_mm_loadu_ps(magnitudes + k), _mm_loadu_ps(previous + k)), normVector);
    _mm_storeu_ps(squares + k, _mm_mul_ps(d, d));
  }
  float flux = 0.0f;
  for (int k = kFluxFirstBin; k <= kFluxLastBin; ++k)
    flux += squares[k];
  std::memcpy(state->mPrevMagnitudes, magnitudes, sizeof state->mPrevMagnitudes);
  state->mFlux[state->mFluxIndex] = flux;
  state->mFluxIndex = (state->mFluxIndex + 1) & 31;
}

} // namespace

// Least-squares slope of the dB power spectrum of one half frame against the bin
// number, normalised by the largest peak of the recent non-quiet half frames.
int SpectralSlopeFeature::Process(SpectralSlopeFeature* state, const float* x, int32_t /*count*/)
{
  // Two independent sums, each in index order, share one pass.
  float magnitudeSum = 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < kHalfFrame; ++i)
  {
    magnitudeSum += std::fabs(x[i]);
    sum += x[i];
  }
  SlopeFromSums(state, x, magnitudeSum, sum);
  return 0;
}

// ln |third central moment| of the last 64 slopes.
float SpectralSlopeFeature::Compute(SpectralSlopeFeature* state)
{
  float sum = 0.0f;
  for (float slope : state->mSlopes)
    sum += slope;
  const float mean = sum * (1.0f / 64.0f);
  float cubes = 0.0f;
  for (float slope : state->mSlopes)
  {
    const float d = slope - mean;
    cubes += d * d * d;
  }
  const float m3 = cubes * (1.0f / 64.0f);
  if (m3 == 0.0f || std::isnan(m3))
    return 0.0f;
  return std::log(std::fabs(m3));
}

int32_t SpectralFluxFeature::GetStateSize()
{
  return static_cast<int32_t>(sizeof(SpectralFluxFeature));
}

int SpectralFluxFeature::Reset(SpectralFluxFeature* state)
{
  for (float& flux : state->mFlux)
    flux = 0.0f;
  state->mFluxIndex = 0;
  for (float& magnitude : state->mPrevMagnitudes)
    magnitude = 0.0f;
  return 0;
}

// Squared change of the magnitude spectrum against the previous frame, both divided
// by the RMS over the two spectra; bins below 109 Hz and above 7.8 kHz do not count.
int SpectralFluxFeature::Process(SpectralFluxFeature* state, const float* x, int32_t /*count*/)
{
  FluxSpectrum(state, x);
  const float* magnitudes = state->mRe;
  const float* previous = state->mPrevMagnitudes;
  float energy = 0.0f;
  for (int k = 0; k < kFluxBins; ++k)
    energy += magnitudes[k] * magnitudes[k] + previous[k] * previous[k];
  FluxFromEnergy(state, energy);
  return 0;
}

// ln of the mean flux of the last 32 frames.
float SpectralFluxFeature::Compute(SpectralFluxFeature* state)
{
  float sum = 0.0f;
  for (float flux : state->mFlux)
    sum += flux;
  const float mean = sum * (1.0f / 32.0f);
  return mean > 0.0f ? std::log(mean) : 0.0f;
}

// The five sums of one frame (the flux energy, and magnitude sum and sum of each
// half) are independent: one loop keeps them all in flight, each in index order.
void ProcessSpectralFrame(SpectralSlopeFeature* slope, SpectralFluxFeature* flux,
                          const float* frame)
{
  FluxSpectrum(flux, frame);
  const float* magnitudes = flux->mRe;
  const float* previous = flux->mPrevMagnitudes;
  const float* second = frame + kHalfFrame;
  float energy = 0.0f;
  float magnitudeSum0 = 0.0f;
  float sum0 = 0.0f;
  float magnitudeSum1 = 0.0f;
  float sum1 = 0.0f;
  for (int i = 0; i < kHalfFrame; ++i)
  {
    energy += magnitudes[i] * magnitudes[i] + previous[i] * previous[i];
    magnitudeSum0 += std::fabs(frame[i]);
    sum0 += frame[i];
    magnitudeSum1 += std::fabs(second[i]);
    sum1 += second[i];
  }
  SlopeFromSums(slope, frame, magnitudeSum0, sum0);
  SlopeFromSums(slope, second, magnitudeSum1, sum1);
  FluxFromEnergy(flux, energy);
}
