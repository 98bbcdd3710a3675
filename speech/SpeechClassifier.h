#pragma once
#include <cstdint>

// Boosted decision stumps over the seven features; the decision is the sign of the
// sum of the last four scores.
struct SpeechClassifier
{
  float mScores[4];   // scores of the last four classifications, 0 after reset
  int32_t mNextScore; // ring position of the next score, 0 .. 3

  static int32_t GetStateSize();
  static int Reset(SpeechClassifier* state, int32_t size);
  // features: the seven values in classifier order (see SpeechFeatureIndex). Returns 1 or 0.
  static int Classify(SpeechClassifier* state, const float* features);
};
static_assert(sizeof(SpeechClassifier) == 20);

// Feature order of the detector's feature array and of the stump table.
enum SpeechFeatureIndex : int32_t
{
  kFeatureSpectralFlux = 0,
  kFeatureSpectralSlope = 1,
  kFeatureLowEnergyTransition = 2,
  kFeatureZeroCrossingSkew = 3,
  kFeatureZeroCrossingMedian = 4,
  kFeatureEnergyModulation = 5,
  kFeatureEnergyPeriodicity = 6,
  kSpeechFeatureCount = 7
};

struct SpeechClassifierStump
{
  int32_t mFeature;
  float mThreshold;
  float mVote; // +1 or -1
  float mWeight;
};

constexpr int kSpeechClassifierStumpCount = 20;
extern const SpeechClassifierStump kSpeechClassifierStumps[kSpeechClassifierStumpCount];
