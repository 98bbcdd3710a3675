#pragma once
#include <cstdint>

// The two spectral feature modules of the speech detector. Like every feature module
// they offer GetStateSize, Reset, Process (one sub-frame of fixed length; count is not
// read) and Compute. Samples are in 16-bit scale (full scale 32768).

// Skew of the spectral tilts of the last 64 half frames (512 samples each).
struct SpectralSlopeFeature
{
  float mSlopes[64]; // ring of the last 64 slopes, dB per bin
  int32_t mSlopeIndex;
  float mPeaks[16]; // peak magnitudes of the last 16 non-quiet half frames
  int32_t mPeakIndex;
  float mRe[512]; // work arrays
  float mIm[512];

  static int32_t GetStateSize();
  static int Reset(SpectralSlopeFeature* state);
  static int Process(SpectralSlopeFeature* state, const float* samples, int32_t count);
  static float Compute(SpectralSlopeFeature* state);
};
static_assert(sizeof(SpectralSlopeFeature) == 4424);

// Mean normalised spectral change between consecutive 1024-sample frames.
struct SpectralFluxFeature
{
  float mFlux[32]; // ring of the last 32 flux values
  int32_t mFluxIndex;
  float mPrevMagnitudes[512]; // magnitude spectrum of the previous frame
  float mRe[1024];            // work arrays
  float mIm[1024];

  static int32_t GetStateSize();
  static int Reset(SpectralFluxFeature* state);
  static int Process(SpectralFluxFeature* state, const float* samples, int32_t count);
  static float Compute(SpectralFluxFeature* state);
};
static_assert(sizeof(SpectralFluxFeature) == 10372);

// What two SpectralSlopeFeature::Process calls on the halves of one 1024-sample frame
// and one SpectralFluxFeature::Process call on the whole give, with their running
// sums side by side.
void ProcessSpectralFrame(SpectralSlopeFeature* slope, SpectralFluxFeature* flux,
                          const float* frame);
