#include "speech/SpeechDetector.h"

#include <emmintrin.h>
#include <cmath>

namespace
{

constexpr int32_t kDetectorRate = 16000;
constexpr float kSixteenBitScale = 32768.0f;
constexpr size_t kPartAlignment = alignof(void*);

size_t AlignUp(size_t offset) { return (offset + kPartAlignment - 1) & ~(kPartAlignment - 1); }

// Offsets of the parts inside the block, in layout order. Each part starts where the
// previous one ends, rounded up to pointer alignment so that the records holding
// pointers are never misaligned.
struct DetectorLayout
{
  size_t mSlope;
  size_t mClassifier;
  size_t mPeriodicity;
  size_t mLowEnergy;
  size_t mModulation;
  size_t mFlux;
  size_t mZcMedian;
  size_t mZcSkew;
  size_t mResampler;
  size_t mScaledInput;
  size_t mResamplerInput;
  size_t mFrame;
  size_t mFifo;
  size_t mTotal;
  int32_t mInputNeeded;
  int32_t mFifoCapacity;
  int32_t mResamplerSize;
};

DetectorLayout ComputeLayout(int32_t sampleRate, int32_t maxBlock)
{
  DetectorLayout layout{};
  int32_t inputNeeded = 0;
  layout.mResamplerSize =
      PolyphaseResampler::GetStateSize(sampleRate, kDetectorRate, kSpeechFrameSize, &inputNeeded);
  layout.mInputNeeded = inputNeeded;
  layout.mFifoCapacity = 2 * (inputNeeded > maxBlock ? inputNeeded : maxBlock);

  size_t offset = AlignUp(sizeof(SpeechDetector));
  auto place = [&offset](size_t bytes)
  {
    const size_t at = offset;
    offset = AlignUp(offset + bytes);
    return at;
  };
  layout.mSlope = place(static_cast<size_t>(SpectralSlopeFeature::GetStateSize()));
  layout.mClassifier = place(static_cast<size_t>(SpeechClassifier::GetStateSize()));
  layout.mPeriodicity = place(static_cast<size_t>(EnergyPeriodicityFeature::GetStateSize()));
  layout.mLowEnergy = place(static_cast<size_t>(LowEnergyTransitionFeature::GetStateSize()));
  layout.mModulation = place(static_cast<size_t>(EnergyModulationFeature::GetStateSize()));
  layout.mFlux = place(static_cast<size_t>(SpectralFluxFeature::GetStateSize()));
  layout.mZcMedian = place(static_cast<size_t>(ZeroCrossingMedianFeature::GetStateSize()));
  layout.mZcSkew = place(static_cast<size_t>(ZeroCrossingSkewFeature::GetStateSize()));
  layout.mResampler = place(static_cast<size_t>(layout.mResamplerSize));
  layout.mScaledInput = place(static_cast<size_t>(maxBlock) * sizeof(float));
  layout.mResamplerInput = place(static_cast<size_t>(inputNeeded) * sizeof(float));
  layout.mFrame = place(kSpeechFrameSize * sizeof(float));
  layout.mFifo = place(static_cast<size_t>(SampleFifo::GetStateSize(layout.mFifoCapacity)));
  layout.mTotal = offset;
  return layout;
}

// Offsets are multiples of the pointer alignment, so a part is aligned only if the block itself
// starts on such a boundary.
template <typename T>
T* PartAt(void* memory, size_t offset)
{
  return reinterpret_cast<T*>(static_cast<unsigned char*>(memory) + offset);
}

// The largest |x[i]|, 0 for none; NaN samples never win, as in a compare. The
// maximum is exact, so four lanes may run side by side.
float LargestMagnitude(const float* x, int32_t count)
{
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 lanes = _mm_setzero_ps();
  int32_t i = 0;
  // The sample has to be the first operand: _mm_max_ps returns its second one when either is NaN,
  // so the running maximum survives.
  for (; i + 4 <= count; i += 4)
    lanes = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), absMask), lanes);
  alignas(16) float lane[4];
  _mm_store_ps(lane, lanes);
  float largest = 0.0f;
  for (float value : lane)
    if (value > largest)
      largest = value;
  for (; i < count; ++i)
    if (std::fabs(x[i]) > largest)
      largest = std::fabs(x[i]);
  return largest;
}

// Resamples one frame's worth of FIFO input to 16 kHz and feeds the feature modules;
// every eighth frame the features are computed and classified.
void ProcessFrame(SpeechDetector* detector, int32_t need)
{
  float* input = detector->mResamplerInput;
  SampleFifo::Read(detector->mFifo, input, need);

  // Less than one 16-bit step everywhere counts as digital silence.
  if (need > 0)
  {
    if (LargestMagnitude(input, need) < 1.0f)
      for (int32_t i = 0; i < need; ++i)
        input[i] = 0.0f;
  }

  float* frame = detector->mFrame;
  PolyphaseResampler::Process(detector->mResampler, need, input, frame);

  ProcessSpectralFrame(detector->mSlopeState, detector->mFluxState, frame);
  ProcessEnvelopeFrame(detector->mPeriodicityState, detector->mLowEnergyState,
                       detector->mModulationState, detector->mZcMedianState, detector->mZcSkewState,
                       frame);

  detector->mFrameCounter += 1;
  if (detector->mFrameCounter == kSpeechFramesPerDecision)
  {
    float* features = detector->mFeatures;
    features[kFeatureSpectralSlope] = SpectralSlopeFeature::Compute(detector->mSlopeState);
    features[kFeatureEnergyPeriodicity] =
        EnergyPeriodicityFeature::Compute(detector->mPeriodicityState);
    features[kFeatureLowEnergyTransition] =
        LowEnergyTransitionFeature::Compute(detector->mLowEnergyState);
    features[kFeatureEnergyModulation] =
        EnergyModulationFeature::Compute(detector->mModulationState);
    features[kFeatureSpectralFlux] = SpectralFluxFeature::Compute(detector->mFluxState);
    features[kFeatureZeroCrossingMedian] =
        ZeroCrossingMedianFeature::Compute(detector->mZcMedianState);
    features[kFeatureZeroCrossingSkew] = ZeroCrossingSkewFeature::Compute(detector->mZcSkewState);
    detector->mDecision = SpeechClassifier::Classify(detector->mClassifierState, features);
    detector->mFrameCounter = 0;
  }
}

// One chunk of at most mMaxBlock samples: scale, queue, and run every complete frame.
void ProcessChunk(SpeechDetector* detector, const float* samples, int32_t count)
{
  float* scaled = detector->mScaledInput;
  const __m128 scale = _mm_set1_ps(kSixteenBitScale);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(scaled + i, _mm_mul_ps(_mm_loadu_ps(samples + i), scale));
  for (; i < count; ++i)
    scaled[i] = samples[i] * kSixteenBitScale;
  SampleFifo::Write(detector->mFifo, scaled, count);

  // One chunk may complete no frame or several. The FIFO's capacity relies on draining until less
  // than one need is left.
  for (;;)
  {
    const int32_t need = PolyphaseResampler::GetInputNeeded(detector->mResampler);
    if (SampleFifo::GetReadable(detector->mFifo) < need)
      break;
    ProcessFrame(detector, need);
  }
}

} // namespace

size_t SpeechDetector::GetMemorySize(int32_t sampleRate, int32_t maxBlock)
{
  return ComputeLayout(sampleRate, maxBlock > 0 ? maxBlock : 0).mTotal;
}

int SpeechDetector::Init(void* memory, size_t size, int32_t sampleRate, int32_t maxBlock)
{
  if (maxBlock < 0)
    maxBlock = 0;
  const DetectorLayout layout = ComputeLayout(sampleRate, maxBlock);
  if (!memory || layout.mResamplerSize == 0 || size < layout.mTotal)
    return -1;

  SpeechDetector* detector = static_cast<SpeechDetector*>(memory);
  detector->mSlopeState = PartAt<SpectralSlopeFeature>(memory, layout.mSlope);
  detector->mClassifierState = PartAt<SpeechClassifier>(memory, layout.mClassifier);
  detector->mPeriodicityState = PartAt<EnergyPeriodicityFeature>(memory, layout.mPeriodicity);
  detector->mLowEnergyState = PartAt<LowEnergyTransitionFeature>(memory, layout.mLowEnergy);
  detector->mModulationState = PartAt<EnergyModulationFeature>(memory, layout.mModulation);
  detector->mFluxState = PartAt<SpectralFluxFeature>(memory, layout.mFlux);
  detector->mZcMedianState = PartAt<ZeroCrossingMedianFeature>(memory, layout.mZcMedian);
  detector->mZcSkewState = PartAt<ZeroCrossingSkewFeature>(memory, layout.mZcSkew);
  detector->mResampler = PartAt<PolyphaseResampler>(memory, layout.mResampler);
  detector->mScaledInput = PartAt<float>(memory, layout.mScaledInput);
  detector->mResamplerInput = PartAt<float>(memory, layout.mResamplerInput);
  detector->mFrame = PartAt<float>(memory, layout.mFrame);
  detector->mFifo = PartAt<SampleFifo>(memory, layout.mFifo);
  detector->mMaxBlock = maxBlock;
  for (float& feature : detector->mFeatures)
    feature = 0.0f;

  SpectralSlopeFeature::Reset(detector->mSlopeState);
  EnergyPeriodicityFeature::Reset(detector->mPeriodicityState);
  LowEnergyTransitionFeature::Reset(detector->mLowEnergyState);
  EnergyModulationFeature::Reset(detector->mModulationState);
  SpectralFluxFeature::Reset(detector->mFluxState);
  ZeroCrossingMedianFeature::Reset(detector->mZcMedianState);
  ZeroCrossingSkewFeature::Reset(detector->mZcSkewState);
  SpeechClassifier::Reset(detector->mClassifierState, SpeechClassifier::GetStateSize());
  if (PolyphaseResampler::Init(detector->mResampler, layout.mResamplerSize, kSpeechFrameSize,
                               sampleRate, kDetectorRate) != 0)
    return -1;
  SampleFifo::Init(detector->mFifo, SampleFifo::GetStateSize(layout.mFifoCapacity),
                   layout.mFifoCapacity);

  detector->mFrameCounter = kSpeechFirstFrameCounter;
  detector->mDecision = kSpeechUnknown;
  return 0;
}

// A call longer than the largest block given to Init is taken in chunks of that size,
// which yields the same frames (the FIFO and resampler make block size irrelevant) and
// keeps the scaled buffer and the FIFO within their sizes.
int SpeechDetector::Process(void* memory, const float* samples, int32_t count)
{
  if (!memory)
    return kSpeechUnknown;
  SpeechDetector* detector = static_cast<SpeechDetector*>(memory);
  // A block limit of 0 would make every chunk empty and the loop below endless, so such a call
  // just reports the current decision.
  if (!samples || count <= 0 || detector->mMaxBlock <= 0)
    return detector->mDecision;
  while (count > 0)
  {
    const int32_t chunk = count < detector->mMaxBlock ? count : detector->mMaxBlock;
    ProcessChunk(detector, samples, chunk);
    samples += chunk;
    count -= chunk;
  }
  // If several decisions fell within this call, only the last one is returned.
  return detector->mDecision;
}
