// PolyphaseResampler and SampleFifo: input needs, first outputs, the closed form and
// block-size independence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "speech/PolyphaseResampler.h"
#include "speech/SampleFifo.h"
#include "speech/SpeechTables.h"

namespace
{

// One supported input rate with the values expected for 16 kHz output. mUp / mDown is the reduced
// ratio of output to input rate, for example 16000 / 44100 = 160 / 441, and mNeed is the input for
// the first block of 1024 outputs: 1024 * 441 / 160 = 2822.4, rounded up to 2823.
struct Rate
{
  int32_t mRate;
  int32_t mUp;
  int32_t mDown;
  int32_t mNeed;
  const float* mFilter;
  int32_t mTaps;
};

const Rate kRates[] = {
    {32000, 1, 2, 2048, kResampleFilter32k, kResampleTaps32k},
    {44100, 160, 441, 2823, kResampleFilter44k, kResampleTaps44k},
    {48000, 1, 3, 3072, kResampleFilter48k, kResampleTaps48k},
};

// A resampler in its own memory, sized as the detector sizes it.
struct ResamplerBox
{
  // mState points into this buffer, which therefore has to live as long as the resampler is used.
  std::vector<unsigned char> mMemory;
  PolyphaseResampler* mState = nullptr;

  explicit ResamplerBox(int32_t rate)
  {
    int32_t need = -7;
    const int32_t size = PolyphaseResampler::GetStateSize(rate, 16000, 1024, &need);
    // The non-zero fill makes sure that Init itself sets the fields and clears the history,
    // instead of relying on zeroed memory.
    mMemory.assign(static_cast<size_t>(size) + 16, 0xAB);
    mState = reinterpret_cast<PolyphaseResampler*>(mMemory.data());
    // A constructor cannot use the ASSERT macros, which return a value from the enclosing
    // function, so a failed Init is recorded and the test runs on.
    EXPECT_EQ(PolyphaseResampler::Init(mState, size, 1024, rate, 16000), 0);
  }
};

std::vector<float> Noise(size_t count, uint32_t seed)
{
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-20000.0f, 20000.0f);
  std::vector<float> samples(count);
  for (float& s : samples)
    s = uniform(generator);
  return samples;
}

// Runs blocks of the needed size through the resampler and returns all outputs and
// the number of input samples consumed (handed over minus the held one).
std::vector<float> ResampleAll(int32_t rate, const std::vector<float>& input, int blocks,
                               std::vector<int32_t>* needs = nullptr)
{
  ResamplerBox box(rate);
  std::vector<float> output(static_cast<size_t>(blocks) * 1024);
  size_t offset = 0;
  for (int b = 0; b < blocks; ++b)
  {
    // The need is asked again before each block because at 44.1 kHz it changes with the held
    // sample. The input must cover the sum of all needs; nothing here checks its length.
    const int32_t need = PolyphaseResampler::GetInputNeeded(box.mState);
    if (needs)
      needs->push_back(need);
    PolyphaseResampler::Process(box.mState, need, input.data() + offset, output.data() + b * 1024);
    offset += static_cast<size_t>(need);
  }
  return output;
}

TEST(PolyphaseResampler, StateSizeAndInputNeedPerRate)
{
  for (const Rate& r : kRates)
  {
    int32_t need = 0;
    // The state is the record followed by a ring of 256 floats, the same for the three rates
    // although their filters differ in length.
    EXPECT_EQ(PolyphaseResampler::GetStateSize(r.mRate, 16000, 1024, &need),
              static_cast<int32_t>(sizeof(PolyphaseResampler) + 256 * sizeof(float)));
    EXPECT_EQ(need, r.mNeed) << r.mRate;
    ResamplerBox box(r.mRate);
    EXPECT_EQ(box.mState->mRingSize, 256u);
    EXPECT_EQ(box.mState->mTapCount, r.mTaps);
    EXPECT_EQ(box.mState->mUpFactor, static_cast<uint32_t>(r.mUp));
  }
}

TEST(PolyphaseResampler, RefusesUnsupportedRatePairs)
{
  struct Pair
  {
    int32_t mIn;
    int32_t mOut;
  };
  const Pair pairs[] = {{22050, 16000}, {96000, 16000}, {88200, 16000},
                        {48000, 8000},  {44100, 22050}, {0, 0}};
  for (const Pair& p : pairs)
  {
    // The marker values show that a refusal writes neither the need nor the first byte of the
    // memory. Size 0 and -1 are the two ways a caller learns of it.
    int32_t need = 1234;
    EXPECT_EQ(PolyphaseResampler::GetStateSize(p.mIn, p.mOut, 1024, &need), 0);
    EXPECT_EQ(need, 1234);
    std::vector<unsigned char> memory(512, 0x5A);
    EXPECT_EQ(PolyphaseResampler::Init(reinterpret_cast<PolyphaseResampler*>(memory.data()), 512,
                                       1024, p.mIn, p.mOut),
              -1);
    EXPECT_EQ(memory[0], 0x5A);
  }
}

TEST(PolyphaseResampler, InputNeedAt44100FollowsTheHeldSample)
{
  const std::vector<float> input = Noise(40000, 1);
  std::vector<int32_t> needs;
  ResampleAll(44100, input, 12, &needs);
  // Each need is 2823 less the held sample. After block 2, 5646 samples were handed over but only
  // ceil(5644.8) = 5645 taken, so one is held and block 3 asks for 2822.
  const std::vector<int32_t> expected = {2823, 2823, 2822, 2823, 2822, 2822,
                                         2823, 2822, 2823, 2822, 2822, 2823};
  EXPECT_EQ(needs, expected);

  // Total taken after b blocks: ceil(b * 1024 * 441 / 160), the held sample aside.
  ResamplerBox box(44100);
  std::vector<float> output(1024);
  int64_t handed = 0;
  for (int b = 1; b <= 200; ++b)
  {
    const int32_t need = PolyphaseResampler::GetInputNeeded(box.mState);
    // The same input is passed each time, since only the counts matter here.
    PolyphaseResampler::Process(box.mState, need, input.data(), output.data());
    handed += need;
    // Adding 159 before dividing by 160 rounds up in integers.
    const int64_t taken = (static_cast<int64_t>(b) * 1024 * 441 + 159) / 160;
    ASSERT_EQ(handed - box.mState->mHolding, taken) << "block " << b;
  }
}

TEST(PolyphaseResampler, IntegerRatiosTakeWholeBlocksAndHoldNothing)
{
  // With an up factor of 1 a block takes exactly 1024 * 2 or 1024 * 3 samples, so there is no
  // fraction to carry over. 44.1 kHz is left out for that reason.
  for (const Rate& r : {kRates[0], kRates[2]})
  {
    ResamplerBox box(r.mRate);
    const std::vector<float> input = Noise(static_cast<size_t>(r.mNeed), 2);
    std::vector<float> output(1024);
    for (int b = 0; b < 5; ++b)
    {
      ASSERT_EQ(PolyphaseResampler::GetInputNeeded(box.mState), r.mNeed);
      PolyphaseResampler::Process(box.mState, r.mNeed, input.data(), output.data());
      ASSERT_EQ(box.mState->mHolding, 0);
    }
  }
}

TEST(PolyphaseResampler, FirstOutputsAfterInit)
{
  for (const Rate& r : kRates)
  {
    SCOPED_TRACE(r.mRate);
    std::vector<float> input = Noise(static_cast<size_t>(r.mNeed), 3);
    const std::vector<float> output = ResampleAll(r.mRate, input, 1);
    // The history before the first sample must be zero, so only one product is left and the
    // comparison can be exact.
    EXPECT_EQ(output[0], r.mFilter[0] * input[0]);
  }
  const std::vector<float> input = Noise(2048, 4);
  const std::vector<float> output = ResampleAll(32000, input, 1);
  // Output 1 lies two input samples in: n = 1 and p = 1, so the sum starts at coefficient 1 and
  // reaches back to input 0.
  EXPECT_EQ(output[1], kResampleFilter32k[1] * input[1] + kResampleFilter32k[2] * input[0]);
}

// Output m = sum over k of h[p + k L] x[n - k] with m M = n L + p, 1 <= p <= L
// (n = p = 0 for m = 0), summed in single precision in coefficient order.
float ClosedFormOutput(const Rate& r, const std::vector<float>& x, int64_t m)
{
  int64_t n = 0;
  int64_t p = 0;
  if (m > 0)
  {
    // Subtracting 1 keeps p in 1..L instead of 0..L-1. At 44.1 kHz, m = 1 gives n = 440 / 160 = 2
    // and p = 441 - 320 = 121, while m = 160 gives n = 440 and p = 160, not n = 441 and p = 0.
    n = (m * r.mDown - 1) / r.mUp;
    p = m * r.mDown - n * r.mUp;
  }
  float sum = 0.0f;
  // Samples before the start count as zero. The order of the additions is part of the contract,
  // because float sums depend on it and the caller compares exactly.
  for (int64_t k = 0; p + k * r.mUp < r.mTaps; ++k)
    sum += r.mFilter[p + k * r.mUp] * (n - k >= 0 ? x[static_cast<size_t>(n - k)] : 0.0f);
  return sum;
}

TEST(PolyphaseResampler, OutputsFollowTheClosedFormAcrossBlocks)
{
  for (const Rate& r : kRates)
  {
    SCOPED_TRACE(r.mRate);
    // Seven blocks wrap the 256-sample ring many times and, at 44.1 kHz, pass through blocks with
    // and without a held sample.
    const int blocks = 7;
    const std::vector<float> input = Noise(static_cast<size_t>(blocks) * r.mNeed + 8, 5);
    const std::vector<float> output = ResampleAll(r.mRate, input, blocks);
    for (int64_t m = 0; m < blocks * 1024; ++m)
      ASSERT_EQ(output[static_cast<size_t>(m)], ClosedFormOutput(r, input, m)) << "output " << m;
  }
}

TEST(PolyphaseResampler, PassesLowFrequenciesAtPoint99)
{
  for (const Rate& r : kRates)
  {
    std::vector<float> input(static_cast<size_t>(r.mNeed) * 3);
    for (size_t i = 0; i < input.size(); ++i)
      input[i] = static_cast<float>(10000.0 * std::sin(2.0 * M_PI * 200.0 * i / r.mRate));
    const std::vector<float> output = ResampleAll(r.mRate, input, 3);
    float peak = 0.0f;
    // The first block is skipped because it contains the filter's start-up from zero history. At
    // 16 kHz a 200 Hz period has 80 samples, so the largest one can miss the true peak by up to
    // about 8 of 9900, which the tolerance of 10 allows.
    for (size_t i = 1024; i < output.size(); ++i)
      peak = std::max(peak, std::fabs(output[i]));
    EXPECT_NEAR(peak, 9900.0f, 10.0f) << r.mRate;
  }
}

// SampleFifo state with its words, and a guard word behind them.
struct FifoBox
{
  // Declared before mFifo because members are initialised in declaration order and mFifo takes its
  // address from this buffer.
  std::vector<uint32_t> mMemory;
  SampleFifo* mFifo;

  explicit FifoBox(int32_t capacity)
      : mMemory(static_cast<size_t>(SampleFifo::GetStateSize(capacity)) / 4 + 1, 0xDEADBEEF),
        mFifo(reinterpret_cast<SampleFifo*>(mMemory.data()))
  {
    SampleFifo::Init(mFifo, SampleFifo::GetStateSize(capacity), capacity);
  }
};

TEST(SampleFifo, WrapsAndKeepsOrder)
{
  FifoBox box(8);
  EXPECT_EQ(SampleFifo::GetStateSize(8), static_cast<int32_t>(sizeof(SampleFifo) + 32));
  const float first[6] = {1, 2, 3, 4, 5, 6};
  SampleFifo::Write(box.mFifo, first, 6);
  float out[8] = {};
  // Reading four leaves 5 and 6 in slots 4 and 5, so the ring can wrap while it still holds data.
  SampleFifo::Read(box.mFifo, out, 4);
  EXPECT_EQ(SampleFifo::GetReadable(box.mFifo), 2);
  // This write ends exactly at the end of the ring.
  const float second[2] = {7, 8};
  SampleFifo::Write(box.mFifo, second, 2);
  EXPECT_EQ(box.mFifo->mWriteIndex, 0);
  const float third[3] = {9, 10, 11};
  SampleFifo::Write(box.mFifo, third, 3);
  EXPECT_EQ(SampleFifo::GetReadable(box.mFifo), 7);
  // This read starts at slot 4, runs to the end of the ring and continues with slots 0 to 2, so it
  // has to be copied in two parts.
  SampleFifo::Read(box.mFifo, out, 7);
  const float expected[7] = {5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(std::memcmp(out, expected, sizeof(expected)), 0);
  EXPECT_EQ(SampleFifo::GetReadable(box.mFifo), 0);
  // The guard word lies directly behind the ring and would change if a write ran past slot 7.
  EXPECT_EQ(box.mMemory.back(), 0xDEADBEEF);
}

TEST(SampleFifo, CopiesRawWords)
{
  FifoBox box(4);
  const float odd[2] = {-0.0f, std::nanf("")};
  SampleFifo::Write(box.mFifo, odd, 2);
  float back[2];
  SampleFifo::Read(box.mFifo, back, 2);
  // The bytes are compared because float equality would accept 0.0 for -0.0 and reject a NaN that
  // was copied correctly.
  EXPECT_EQ(std::memcmp(odd, back, sizeof(odd)), 0);
}

} // namespace
