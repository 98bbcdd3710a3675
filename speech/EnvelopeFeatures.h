#pragma once
#include <cstdint>

// The five sub-frame feature modules of the speech detector. Each reduces one
// 256-sample sub-frame to a number kept in a ring of 128 (2.048 s at 16 kHz) and
// summarises the ring in Compute. Process consumes exactly 256 samples (count is not
// read). Samples are in 16-bit scale.

// Periodicity of the energy envelope over the last 256 sub-frames (about 4 s).
// Compute also moves the history on, so it must run exactly once per 32 sub-frames.
struct EnergyPeriodicityFeature
{
  float mEnergies[128]; // ring of sub-frame mean squares
  int32_t mEnergyIndex; // next ring position, also the oldest entry
  float mHistory[128];  // the 128 mean squares before the ring's content, oldest first
  float mRe[512];       // work arrays
  float mIm[512];

  static int32_t GetStateSize();
  static int Reset(EnergyPeriodicityFeature* state);
  static int Process(EnergyPeriodicityFeature* state, const float* samples, int32_t count);
  static float Compute(EnergyPeriodicityFeature* state);
};
static_assert(sizeof(EnergyPeriodicityFeature) == 5124);

// How often the energy falls from above to below a quarter of its mean.
struct LowEnergyTransitionFeature
{
  float mEnergies[128];
  int32_t mEnergyIndex;

  static int32_t GetStateSize();
  static int Reset(LowEnergyTransitionFeature* state);
  static int Process(LowEnergyTransitionFeature* state, const float* samples, int32_t count);
  static float Compute(LowEnergyTransitionFeature* state);
};
static_assert(sizeof(LowEnergyTransitionFeature) == 516);

// How strongly the normalised variance contour repeats at syllable-like lags,
// smoothed over three Compute calls (which therefore must come once per 32 sub-frames).
struct EnergyModulationFeature
{
  float mVariances[128];        // ring of sub-frame variances
  int32_t mVarianceIndex;       // next ring position, also the oldest entry
  float mPrevCorrelation[128];  // autocorrelation of the previous Compute, lags 0 .. 127
  float mPrevCorrelation2[128]; // and of the one before
  float mRe[256];               // work arrays
  float mIm[256];

  static int32_t GetStateSize();
  static int Reset(EnergyModulationFeature* state);
  static int Process(EnergyModulationFeature* state, const float* samples, int32_t count);
  static float Compute(EnergyModulationFeature* state);
};
static_assert(sizeof(EnergyModulationFeature) == 3588);

// The ring both zero-crossing modules keep, each a counting state of its own.
struct ZeroCrossingRing
{
  float mCrossings[128];  // ring of zero-crossing counts
  int32_t mCrossingIndex; // next ring position
  int32_t mSignState;     // 1 while the last signed sample was negative

  // Zeroes the ring, the index and the sign state.
  void Clear();
  // Counts the crossings of one 256-sample sub-frame and stores the count.
  void AddSubFrame(const float* samples);
  // Stores a count another ring took from the same samples and sign state.
  void AddCount(float count, int32_t signStateAfter);
  float LatestCount() const { return mCrossings[(mCrossingIndex - 1) & 127]; }
};
static_assert(sizeof(ZeroCrossingRing) == 520);

// The entry points both zero-crossing modules share; each adds its own Compute.
template <class Feature>
struct ZeroCrossingModule : ZeroCrossingRing
{
  static int32_t GetStateSize() { return static_cast<int32_t>(sizeof(Feature)); }
  static int Reset(Feature* state)
  {
    state->Clear();
    return 0;
  }
  static int Process(Feature* state, const float* samples, int32_t /*count*/)
  {
    state->AddSubFrame(samples);
    return 0;
  }
};

// Median zero-crossing count relative to the mean count.
struct ZeroCrossingMedianFeature : ZeroCrossingModule<ZeroCrossingMedianFeature>
{
  float mSorted[128]; // work array for the median

  static float Compute(ZeroCrossingMedianFeature* state);
};
static_assert(sizeof(ZeroCrossingMedianFeature) == 1032);

// Skewness of the zero-crossing counts.
struct ZeroCrossingSkewFeature : ZeroCrossingModule<ZeroCrossingSkewFeature>
{
  static float Compute(ZeroCrossingSkewFeature* state);
};
static_assert(sizeof(ZeroCrossingSkewFeature) == 520);

// What four Process calls of each of the five modules on the four 256-sample
// sub-frames of one 1024-sample frame give, in one pass over the frame.
void ProcessEnvelopeFrame(EnergyPeriodicityFeature* periodicity,
                          LowEnergyTransitionFeature* lowEnergy,
                          EnergyModulationFeature* modulation, ZeroCrossingMedianFeature* zcMedian,
                          ZeroCrossingSkewFeature* zcSkew, const float* frame);
