// The Dialog meter's block powers, stored speech blocks and result on a fixed
// generated stereo programme, against values recorded from the plain per-channel
// filters and the one-output-at-a-time detector.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "GoldenProgramme.h"
#include "dsp/DialogMeter.h"

namespace {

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

} // namespace
