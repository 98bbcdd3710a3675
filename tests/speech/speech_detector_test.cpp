// SpeechDetector: memory layout, frame schedule, silence, block-size independence
// and calls that must stay inside the caller's block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "speech/SpeechDetector.h"

namespace
{

const int32_t kSupportedRates[] = {32000, 44100, 48000};

// A detector in a block of exactly GetMemorySize bytes from malloc, so that the
// address sanitizer sees any access outside it.
struct DetectorBlock
{
  void* mMemory = nullptr;
  size_t mSize = 0;

  DetectorBlock(int32_t rate, int32_t maxBlock)
  {
    mSize = SpeechDetector::GetMemorySize(rate, maxBlock);
    mMemory = std::malloc(mSize);
    std::memset(mMemory, 0xCD, mSize);
    EXPECT_EQ(SpeechDetector::Init(mMemory, mSize, rate, maxBlock), 0) << rate;
  }
  ~DetectorBlock() { std::free(mMemory); }
  DetectorBlock(const DetectorBlock&) = delete;
  DetectorBlock& operator=(const DetectorBlock&) = delete;

  SpeechDetector* Header() const { return static_cast<SpeechDetector*>(mMemory); }
  int Process(const float* samples, int32_t count)
  {
    return SpeechDetector::Process(mMemory, samples, count);
  }
};

std::vector<float> Noise(size_t count, float amplitude, uint32_t seed)
{
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
  std::vector<float> samples(count);
  for (float& s : samples)
    s = uniform(generator);
  return samples;
}

int32_t BlockOf100Ms(int32_t rate) { return rate / 10; }

TEST(SpeechDetector, MemorySizeCoversEveryPart)
{
  // Header, the eight module states, and per rate the resampler (record and 256
  // floats), the scaled input, the resampler input, the frame and the FIFO.
  const size_t modules = 4424 + 20 + 5124 + 516 + 3588 + 10372 + 1032 + 520;
  const int32_t needs[] = {2048, 2823, 3072};
  for (int i = 0; i < 3; ++i)
  {
    const int32_t rate = kSupportedRates[i];
    const int32_t maxBlock = BlockOf100Ms(rate);
    const size_t fifoWords = 2 * static_cast<size_t>(std::max(needs[i], maxBlock));
    const size_t parts = sizeof(SpeechDetector) + modules + sizeof(PolyphaseResampler) + 256 * 4 +
                         4 * static_cast<size_t>(maxBlock) + 4 * static_cast<size_t>(needs[i]) +
                         4096 + sizeof(SampleFifo) + 4 * fifoWords;
    const size_t size = SpeechDetector::GetMemorySize(rate, maxBlock);
    // Parts are placed on pointer alignment: at most 7 bytes of padding each.
    EXPECT_GE(size, parts) << rate;
    EXPECT_LE(size, parts + 14 * 7) << rate;
  }
  // Unsupported rates contribute no resampler and no resampler input, and Init refuses.
  const size_t at96k = SpeechDetector::GetMemorySize(96000, 9600);
  EXPECT_LT(at96k, SpeechDetector::GetMemorySize(48000, 9600));
  for (int32_t rate : {22050, 88200, 96000, 16000})
  {
    const size_t size = SpeechDetector::GetMemorySize(rate, 4800);
    void* memory = std::malloc(size);
    EXPECT_EQ(SpeechDetector::Init(memory, size, rate, 4800), -1) << rate;
    std::free(memory);
  }
}

TEST(SpeechDetector, InitRefusesAMissingOrShortBlock)
{
  const size_t size = SpeechDetector::GetMemorySize(48000, 4800);
  EXPECT_EQ(SpeechDetector::Init(nullptr, size, 48000, 4800), -1);
  void* memory = std::malloc(size - 1);
  EXPECT_EQ(SpeechDetector::Init(memory, size - 1, 48000, 4800), -1);
  std::free(memory);
}

TEST(SpeechDetector, FirstDecisionOnThe21stCallOf100Ms)
{
  for (int32_t rate : kSupportedRates)
  {
    SCOPED_TRACE(rate);
    const int32_t block = BlockOf100Ms(rate);
    DetectorBlock detector(rate, block);
    const std::vector<float> input = Noise(static_cast<size_t>(block), 0.3f, 1);
    for (int call = 1; call <= 20; ++call)
      ASSERT_EQ(detector.Process(input.data(), block), kSpeechUnknown) << "call " << call;
    EXPECT_NE(detector.Process(input.data(), block), kSpeechUnknown);
    EXPECT_LE(detector.Header()->mFrameCounter, 1) << "a decision was just made";
  }
}

TEST(SpeechDetector, ThirtyTwoFramesAt44100Take90317Samples)
{
  DetectorBlock detector(44100, 1);
  const float sample = 0.25f;
  int64_t fed = 0;
  while (detector.Header()->mDecision == kSpeechUnknown)
  {
    detector.Process(&sample, 1);
    ++fed;
    ASSERT_LT(fed, 200000);
  }
  // The 32 frames read 90318 samples from the FIFO; the resampler has taken 90317 of
  // them, ceil(32 * 1024 * 441 / 160), and holds the last one over.
  EXPECT_EQ(fed, 90318);
  EXPECT_EQ(fed - detector.Header()->mResampler->mHolding, 90317);
  EXPECT_EQ(detector.Header()->mFrameCounter, 0);
}

TEST(SpeechDetector, DecisionsComeEveryEightFrames)
{
  DetectorBlock detector(32000, 2048);
  const std::vector<float> input = Noise(2048, 0.3f, 2);
  for (int frame = 1; frame <= 32 + 16; ++frame)
  {
    detector.Process(input.data(), 2048); // exactly one frame at 32 kHz
    const int32_t counter = detector.Header()->mFrameCounter;
    if (frame < 32)
      ASSERT_EQ(counter, frame - 24);
    else
      ASSERT_EQ(counter, (frame - 32) % 8);
  }
}

TEST(SpeechDetector, SilenceAndSubStepInputDecideNoSpeechWithAllFeaturesZero)
{
  for (int32_t rate : kSupportedRates)
  {
    SCOPED_TRACE(rate);
    const int32_t block = BlockOf100Ms(rate);
    // Digital silence, and noise below one 16-bit step (gated to zeros).
    for (float amplitude : {0.0f, 0.99f / 32768.0f})
    {
      DetectorBlock detector(rate, block);
      const std::vector<float> input = Noise(static_cast<size_t>(block) * 100, amplitude, 3);
      int decisions = 0;
      for (int call = 0; call < 100; ++call)
      {
        const int decision =
            detector.Process(input.data() + static_cast<size_t>(call) * block, block);
        if (call >= 20)
        {
          ASSERT_EQ(decision, kSpeechNo) << "call " << call;
          ++decisions;
        }
      }
      EXPECT_EQ(decisions, 80);
      for (float feature : detector.Header()->mFeatures)
        EXPECT_EQ(feature, 0.0f);
      for (float score : detector.Header()->mClassifierState->mScores)
        EXPECT_NEAR(score, -0.87853f, 1e-5);
    }
  }
}

// What a run leaves behind: the decision after every call (by the sample count at
// the end of the call), the feature values and the bytes of every module state.
struct RunResult
{
  std::vector<std::pair<size_t, int>> mDecisions;
  std::vector<unsigned char> mStates;
};

template <typename T>
void AppendBytes(std::vector<unsigned char>* bytes, const T* state)
{
  const unsigned char* begin = reinterpret_cast<const unsigned char*>(state);
  bytes->insert(bytes->end(), begin, begin + sizeof(T));
}

RunResult RunInCalls(int32_t rate, const std::vector<float>& stream,
                     const std::vector<int32_t>& sizes, int32_t maxBlock)
{
  DetectorBlock detector(rate, maxBlock);
  RunResult result;
  size_t offset = 0;
  size_t next = 0;
  while (offset < stream.size())
  {
    const int32_t size = std::min<int32_t>(sizes[next++ % sizes.size()],
                                           static_cast<int32_t>(stream.size() - offset));
    const int decision = detector.Process(stream.data() + offset, size);
    offset += static_cast<size_t>(size);
    result.mDecisions.emplace_back(offset, decision);
  }
  const SpeechDetector* h = detector.Header();
  AppendBytes(&result.mStates, &h->mFeatures);
  AppendBytes(&result.mStates, h->mSlopeState);
  AppendBytes(&result.mStates, h->mPeriodicityState);
  AppendBytes(&result.mStates, h->mLowEnergyState);
  AppendBytes(&result.mStates, h->mModulationState);
  AppendBytes(&result.mStates, h->mFluxState);
  AppendBytes(&result.mStates, h->mZcMedianState);
  AppendBytes(&result.mStates, h->mZcSkewState);
  AppendBytes(&result.mStates, h->mClassifierState);
  const unsigned char* ring = reinterpret_cast<const unsigned char*>(h->mResampler->mRing);
  result.mStates.insert(result.mStates.end(), ring,
                        ring + h->mResampler->mRingSize * sizeof(float));
  AppendBytes(&result.mStates, &h->mResampler->mPhase);
  AppendBytes(&result.mStates, &h->mFrameCounter);
  return result;
}

TEST(SpeechDetector, BlockSizeDoesNotChangeTheFrames)
{
  for (int32_t rate : kSupportedRates)
  {
    SCOPED_TRACE(rate);
    const int32_t block = BlockOf100Ms(rate);
    std::vector<float> stream = Noise(static_cast<size_t>(block) * 60, 0.2f, 4);
    for (size_t i = 0; i < stream.size(); ++i) // some structure so that features vary
      stream[i] *= static_cast<float>(0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * i / rate));

    // One sample per call: the decision after every sample.
    const RunResult reference = RunInCalls(rate, stream, {1}, 1);
    ASSERT_EQ(reference.mDecisions.size(), stream.size());
    struct Calls
    {
      std::vector<int32_t> mSizes;
      int32_t mMaxBlock;
    };
    const Calls runs[] = {
        {{block}, block},
        {{1, 7, 512, 4801, 33, block}, 8192},
        {{64}, 64},
        // Calls longer than the largest block are taken in pieces of that size.
        {{3 * block + 5}, block},
    };
    for (const Calls& calls : runs)
    {
      const RunResult run = RunInCalls(rate, stream, calls.mSizes, calls.mMaxBlock);
      for (const auto& [samples, decision] : run.mDecisions)
        ASSERT_EQ(decision, reference.mDecisions[samples - 1].second)
            << "after " << samples << " samples";
      EXPECT_EQ(run.mStates, reference.mStates);
    }
    int decided = 0;
    for (const auto& entry : reference.mDecisions)
      decided += entry.second != kSpeechUnknown ? 1 : 0;
    EXPECT_GT(decided, 0);
  }
}

TEST(SpeechDetector, CountZeroChangesNothing)
{
  DetectorBlock detector(48000, 4800);
  const std::vector<float> input = Noise(4800, 0.3f, 5);
  for (int call = 0; call < 25; ++call)
    detector.Process(input.data(), 4800);
  std::vector<unsigned char> before(static_cast<unsigned char*>(detector.mMemory),
                                    static_cast<unsigned char*>(detector.mMemory) + detector.mSize);
  const int decision = detector.Header()->mDecision;
  EXPECT_EQ(detector.Process(input.data(), 0), decision);
  EXPECT_EQ(detector.Process(nullptr, 0), decision);
  EXPECT_EQ(detector.Process(input.data(), -5), decision);
  EXPECT_EQ(std::memcmp(before.data(), detector.mMemory, detector.mSize), 0);
}

TEST(SpeechDetector, InitAgainRestartsFromScratch)
{
  DetectorBlock detector(44100, 4410);
  const std::vector<float> input = Noise(4410, 0.3f, 6);
  for (int call = 0; call < 30; ++call)
    detector.Process(input.data(), 4410);
  ASSERT_NE(detector.Header()->mDecision, kSpeechUnknown);
  ASSERT_EQ(SpeechDetector::Init(detector.mMemory, detector.mSize, 44100, 4410), 0);
  EXPECT_EQ(detector.Header()->mDecision, kSpeechUnknown);
  EXPECT_EQ(detector.Header()->mFrameCounter, -24);
  for (int call = 1; call <= 20; ++call)
    ASSERT_EQ(detector.Process(input.data(), 4410), kSpeechUnknown);
}

// Robustness: every call stays inside the block and the caller's buffer (run under
// AddressSanitizer in CI; the block and the buffers are exact-size heap blocks).
TEST(SpeechDetectorRobustness, LargestBlockVaryingSizesAndOddValues)
{
  std::mt19937 generator(8);
  for (int32_t rate : kSupportedRates)
  {
    SCOPED_TRACE(rate);
    for (int32_t maxBlock : {1, 4096, 3 * BlockOf100Ms(rate), 65536})
    {
      DetectorBlock detector(rate, maxBlock);
      std::uniform_int_distribution<int32_t> size(0, maxBlock);
      int64_t fed = 0;
      for (int call = 0; fed < 6 * rate; ++call)
      {
        const int32_t count = call % 3 == 0 ? maxBlock : size(generator);
        std::vector<float> samples =
            Noise(static_cast<size_t>(count), 1.0f, static_cast<uint32_t>(call));
        if (call % 7 == 3 && count > 2)
        {
          samples[0] = std::nanf("");
          samples[1] = INFINITY;
          samples[2] = -1e30f;
        }
        const int decision = detector.Process(count > 0 ? samples.data() : nullptr, count);
        ASSERT_GE(decision, -1);
        ASSERT_LE(decision, 1);
        fed += count;
        if (maxBlock == 1 && fed >= 3 * rate)
          break; // slow path, enough to pass two decisions
      }
    }
  }
}

} // namespace
