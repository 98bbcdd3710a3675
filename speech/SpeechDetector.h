#pragma once
#include <cstddef>
#include <cstdint>

#include "speech/EnvelopeFeatures.h"
#include "speech/PolyphaseResampler.h"
#include "speech/SampleFifo.h"
#include "speech/SpectralFeatures.h"
#include "speech/SpeechClassifier.h"

enum SpeechDecision : int32_t
{
  kSpeechUnknown = -1,
  kSpeechNo = 0,
  kSpeechYes = 1
};

// Speech/non-speech classifier of a stream at 32000, 44100 or 48000 Hz. The client
// allocates one block of GetMemorySize bytes; Init lays out every part inside it (this
// record first) and nothing else is ever allocated. The input is resampled to 16 kHz
// and cut into 1024-sample frames; every eighth frame (512 ms) gives a new decision,
// the first after 32 frames (2.048 s).
struct SpeechDetector
{
  SpectralSlopeFeature* mSlopeState;
  EnergyPeriodicityFeature* mPeriodicityState;
  LowEnergyTransitionFeature* mLowEnergyState;
  EnergyModulationFeature* mModulationState;
  SpectralFluxFeature* mFluxState;
  ZeroCrossingMedianFeature* mZcMedianState;
  ZeroCrossingSkewFeature* mZcSkewState;
  SampleFifo* mFifo;
  SpeechClassifier* mClassifierState;
  PolyphaseResampler* mResampler;
  float mFeatures[kSpeechFeatureCount]; // latest feature values, classifier order
  float* mResamplerInput;
  float* mFrame;         // 1024 samples at 16 kHz
  int32_t mFrameCounter; // frames since the last decision; starts at -24
  float* mScaledInput;
  int32_t mDecision; // latest decision, kSpeechUnknown until the first
  int32_t mMaxBlock; // largest count one Process call handles at once

  // Bytes the block needs for this rate and largest call. The rate is not checked: at
  // a rate the resampler refuses it contributes no state and no input buffer.
  static size_t GetMemorySize(int32_t sampleRate, int32_t maxBlock);
  // Lays out and resets every part. Returns 0, or -1 when the rate is unsupported or
  // the block is missing or smaller than GetMemorySize (the block is then unusable).
  // Running it again on the same block restarts the detector.
  static int Init(void* memory, size_t size, int32_t sampleRate, int32_t maxBlock);
  // Feeds count samples (full scale +-1.0) and returns the latest decision.
  static int Process(void* memory, const float* samples, int32_t count);
};

constexpr int32_t kSpeechFrameSize = 1024;
constexpr int32_t kSpeechFramesPerDecision = 8;
constexpr int32_t kSpeechFirstFrameCounter = -24;
