// The Dialog meter's block powers, stored speech blocks and result on a fixed
// generated stereo programme, against values recorded from the plain per-channel
// filters and the one-output-at-a-time detector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "dsp/DialogMeter.h"
#include "tests/speech/golden_programme.h"

namespace
{

using namespace speechtest;

TEST(DialogMeterBitExact, GoldenProgramme)
{
  struct Case
  {
    double mRate;
    int32_t mSpeechBlocks;
    uint64_t mBlockHash; // momentary mean, speech power and count at every 100 ms block
    double mSpeechPower;
  };
  const Case cases[] = {
      {44100.0, 123, 0x89b49d7954437024ull, 0.017588918287857636},
      {48000.0, 118, 0xf4659ca3e7206d9dull, 0.01781345791896374},
  };
  for (const Case& c : cases)
  {
    const GoldenProgramme programme = MakeGoldenProgramme(static_cast<int>(c.mRate), 26.0);
    auto meter = std::make_unique<DialogMeter>();
    ASSERT_TRUE(meter->Init(c.mRate));
    BitHash blocks;
    for (size_t i = 0; i < programme.mLeft.size(); ++i)
    {
      meter->Process(programme.mLeft[i], programme.mRight[i]);
      if (meter->mSpeechBuffer.mBlockDone)
      {
        blocks.AddDouble(meter->mMomentary.mBlockMean);
        blocks.AddDouble(meter->mSpeechGate.mSpeechPower);
        blocks.AddInt(meter->mSpeechGate.mSpeechBlockCount);
      }
    }
    const double power = meter->mSpeechGate.mSpeechPower;
    std::printf("%.0f Hz: %d speech blocks, power %.17g, hash 0x%llx\n", c.mRate,
                static_cast<int>(meter->mSpeechGate.mSpeechBlockCount), power,
                static_cast<unsigned long long>(blocks.mValue));
    EXPECT_EQ(meter->mSpeechGate.mSpeechBlockCount, c.mSpeechBlocks) << c.mRate;
    EXPECT_EQ(power, c.mSpeechPower) << c.mRate;
    EXPECT_EQ(blocks.mValue, c.mBlockHash) << c.mRate;
  }
}

// Everything a stretch can change, compared bit for bit.
void ExpectSameState(const DialogMeter& a, const DialogMeter& b, size_t at)
{
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 6; ++i)
    {
      ASSERT_EQ(a.mHighPass[c].mState[i], b.mHighPass[c].mState[i]) << "sample " << at;
      ASSERT_EQ(a.mShelf[c].mState[i], b.mShelf[c].mState[i]) << "sample " << at;
    }
  ASSERT_EQ(a.mMomentary.mSum, b.mMomentary.mSum) << "sample " << at;
  ASSERT_EQ(a.mMomentary.mBlockMean, b.mMomentary.mBlockMean) << "sample " << at;
  ASSERT_EQ(a.mSpeechBuffer.mIndex, b.mSpeechBuffer.mIndex) << "sample " << at;
  ASSERT_EQ(a.mSpeechGate.mSpeechBlockCount, b.mSpeechGate.mSpeechBlockCount) << "sample " << at;
  ASSERT_EQ(static_cast<double>(a.mSpeechGate.mSpeechPower),
            static_cast<double>(b.mSpeechGate.mSpeechPower))
      << "sample " << at;
}

// Stretches of varying length give what the same samples give one by one, with both
// channels and with a silent right channel (null right).
TEST(DialogMeterBitExact, StretchesMatchSampleBySample)
{
  const GoldenProgramme programme = MakeGoldenProgramme(48000, 12.0);
  const std::vector<double> left(programme.mLeft.begin(), programme.mLeft.end());
  const std::vector<double> right(programme.mRight.begin(), programme.mRight.end());
  const size_t total = left.size();
  const size_t stretches[] = {1, 7, 256, 4800, 333, 4799, 2, 9000};
  for (int silentRight = 0; silentRight < 2; ++silentRight)
  {
    SCOPED_TRACE(silentRight ? "silent right" : "stereo");
    auto single = std::make_unique<DialogMeter>();
    auto stretched = std::make_unique<DialogMeter>();
    ASSERT_TRUE(single->Init(48000.0));
    ASSERT_TRUE(stretched->Init(48000.0));
    for (size_t i = 0, s = 0; i < total; ++s)
    {
      const size_t n = std::min(stretches[s % 8], total - i);
      for (size_t k = i; k < i + n; ++k)
        single->Process(left[k], silentRight ? 0.0 : right[k]);
      stretched->ProcessBlock(&left[i], silentRight ? nullptr : &right[i], static_cast<int32_t>(n));
      i += n;
      ExpectSameState(*single, *stretched, i);
    }
    EXPECT_GT(single->mSpeechGate.mSpeechBlockCount, 0);
  }
}

} // namespace
