#include "speech/SpectralFeatures.h"

#include <cmath>

#include "speech/ComplexFft.h"
#include "speech/SpeechTables.h"

namespace {

constexpr int kHalfFrame = 512;
constexpr int kSlopeBins = 256;
constexpr float kQuietMagnitudeSum = 5120.0f; // mean magnitude below 10 (16-bit steps)
constexpr float kSumOfBins = 32640.0f;        // sum of k over 0 .. 255
constexpr float kSlopeDenominator = 357908480.0f; // 256 * sum k^2 - (sum k)^2
constexpr float kEmptyBinDb = -120.0f;
constexpr float kFullScale = 32768.0f;

constexpr int kFrame = 1024;
constexpr int kFluxBins = 512;
constexpr int kFluxFirstBin = 7;   // 109.4 Hz
constexpr int kFluxLastBin = 499;  // 7796.9 Hz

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

// Least-squares slope of the dB power spectrum of one half frame against the bin
// number, normalised by the largest peak of the recent non-quiet half frames.
int SpectralSlopeFeature::Process(SpectralSlopeFeature* state, const float* x, int32_t /*count*/)
{
  float magnitudeSum = 0.0f;
  for (int i = 0; i < kHalfFrame; ++i)
    magnitudeSum += std::fabs(x[i]);

  float slope = 0.0f;
  if (!(magnitudeSum < kQuietMagnitudeSum))
  {
    float sum = 0.0f;
    for (int i = 0; i < kHalfFrame; ++i)
      sum += x[i];
    const float mean = sum * (1.0f / kHalfFrame);

    float peak = 1.0f;
    for (int i = 0; i < kHalfFrame; ++i)
      if (std::fabs(x[i]) > peak)
        peak = std::fabs(x[i]);
    state->mPeaks[state->mPeakIndex] = peak;
    state->mPeakIndex = (state->mPeakIndex + 1) & 15;

    float norm = 1.0f;
    for (float recentPeak : state->mPeaks)
      if (recentPeak > norm)
        norm = recentPeak;

    for (int i = 0; i < kHalfFrame; ++i)
    {
      state->mRe[i] = (x[i] - mean) * kHammingWindow512[i] / norm;
      state->mIm[i] = 0.0f;
    }
    ComplexFft(state->mRe, state->mIm, kHalfFrame);

    float sumY = 0.0f;
    float sumKY = 0.0f;
    for (int k = 0; k < kSlopeBins; ++k)
    {
      const float power = state->mRe[k] * state->mRe[k] + state->mIm[k] * state->mIm[k];
      const float y = power > 0.0f ? 10.0f * std::log10(power) : kEmptyBinDb;
      sumKY += static_cast<float>(k) * y;
      sumY += y;
    }
    slope = (256.0f * sumKY - sumY * kSumOfBins) / kSlopeDenominator;
  }

  state->mSlopes[state->mSlopeIndex] = slope;
  state->mSlopeIndex = (state->mSlopeIndex + 1) & 63;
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
  float peak = 1.0f;
  for (int i = 0; i < kFrame; ++i)
    if (std::fabs(x[i]) > peak)
      peak = std::fabs(x[i]);

  for (int i = 0; i < kFrame; ++i)
  {
    state->mRe[i] = (x[i] / peak) * kHammingWindow1024[i];
    state->mIm[i] = 0.0f;
  }
  ComplexFft(state->mRe, state->mIm, kFrame);

  // The magnitudes replace the real parts of their own bins.
  float* magnitudes = state->mRe;
  for (int k = 0; k < kFluxBins; ++k)
  {
    const float power = state->mRe[k] * state->mRe[k] + state->mIm[k] * state->mIm[k];
    magnitudes[k] = power > 0.0f ? std::sqrt(power) : 0.0f;
  }

  float energy = 0.0f;
  for (int k = 0; k < kFluxBins; ++k)
    energy += magnitudes[k] * magnitudes[k] + state->mPrevMagnitudes[k] * state->mPrevMagnitudes[k];
  const float meanEnergy = energy / 1024.0f;
  const float norm = meanEnergy > 0.0f ? std::sqrt(meanEnergy) : 1.0f;

  float flux = 0.0f;
  for (int k = 0; k < kFluxBins; ++k)
  {
    const float difference =
        (k >= kFluxFirstBin && k <= kFluxLastBin) ? (magnitudes[k] - state->mPrevMagnitudes[k]) / norm : 0.0f;
    state->mPrevMagnitudes[k] = magnitudes[k];
    flux += difference * difference;
  }
  state->mFlux[state->mFluxIndex] = flux;
  state->mFluxIndex = (state->mFluxIndex + 1) & 31;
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
