#include "speech/SpeechClassifier.h"

// The trained stump table of the speech/non-speech classifier, in evaluation order.
const SpeechClassifierStump kSpeechClassifierStumps[kSpeechClassifierStumpCount] = {
    {kFeatureSpectralFlux, 5.694554f, +1.0f, 1.123807f},
    {kFeatureZeroCrossingSkew, 1.44407f, +1.0f, 0.765697f},
    {kFeatureZeroCrossingMedian, 0.844887f, -1.0f, 0.412701f},
    {kFeatureSpectralFlux, 5.807882f, +1.0f, 0.42657f},
    {kFeatureEnergyPeriodicity, 0.24544f, -1.0f, 0.458908f},
    {kFeatureEnergyModulation, 0.200922f, -1.0f, 0.32631f},
    {kFeatureEnergyModulation, 0.196127f, -1.0f, 0.292287f},
    {kFeatureSpectralFlux, 5.82425f, +1.0f, 0.306604f},
    {kFeatureZeroCrossingMedian, 0.862523f, -1.0f, 0.262362f},
    {kFeatureSpectralSlope, -10.885657f, +1.0f, 0.14712f},
    {kFeatureLowEnergyTransition, 6.042284f, +1.0f, 0.084314f},
    {kFeatureSpectralFlux, 5.820881f, +1.0f, 0.077929f},
    {kFeatureEnergyModulation, 0.194203f, -1.0f, 0.046505f},
    {kFeatureLowEnergyTransition, 5.974709f, +1.0f, 0.101153f},
    {kFeatureSpectralFlux, 5.818805f, +1.0f, 0.023984f},
    {kFeatureEnergyModulation, 0.194148f, -1.0f, 0.014321f},
    {kFeatureZeroCrossingMedian, 0.866923f, -1.0f, 0.045337f},
    {kFeatureEnergyModulation, 0.194921f, -1.0f, 0.022334f},
    {kFeatureSpectralFlux, 5.820068f, +1.0f, 0.015777f},
    {kFeatureZeroCrossingMedian, 0.868066f, -1.0f, 0.01912f},
};

int32_t SpeechClassifier::GetStateSize() { return static_cast<int32_t>(sizeof(SpeechClassifier)); }

int SpeechClassifier::Reset(SpeechClassifier* state, int32_t /*size*/)
{
  for (float& score : state->mScores)
    score = 0.0f;
  state->mNextScore = 0;
  return 0;
}

int SpeechClassifier::Classify(SpeechClassifier* state, const float* features)
{
  float score = 0.0f;
  for (const SpeechClassifierStump& stump : kSpeechClassifierStumps)
  {
    // A NaN feature is "not below": the comparison is false and the stump votes +vote.
    if (features[stump.mFeature] - stump.mThreshold < 0.0f)
      score += stump.mWeight * -stump.mVote;
    else
      score += stump.mWeight * stump.mVote;
  }
  state->mScores[state->mNextScore] = score;
  state->mNextScore = (state->mNextScore + 1) & 3;

  const float total =
      0.0f + state->mScores[0] + state->mScores[1] + state->mScores[2] + state->mScores[3];
  return total < 0.0f ? 0 : 1;
}
