/*
 * Feeds RmsMeter known powers one sample at a time and compares its public fields with values
 * worked out by hand. The tests share one order of calls: Init with the shortest window, the
 * longest window and the sample rate, then SetWindowMs, then AddPower. The running mean covers all
 * samples since the last reset, while the block maximum looks at one window.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/RmsMeter.h"
#include "tests/common/signals.h"

namespace
{

TEST(RmsMeter, PowerIsTheSumOfBothChannelsSquares)
{
  RmsMeter meter;
  ASSERT_TRUE(meter.Init(100.0, 600.0, 48000.0));
  meter.SetWindowMs(600.0);
  // A whole number of periods of a full-scale 1 kHz sine.
  const auto sine = q3test::Sine(1000.0, 0.0, 48000.0, 48000);
  // Each channel alone has a mean square of 0.5, so the sum reads 1.0.
  for (double x : sine)
    meter.AddPower(x * x + x * x);
  EXPECT_NEAR(meter.mMeanPower, 1.0, 1e-9);
  meter.Reset();
  for (double x : sine)
    meter.AddPower(x * x);
  EXPECT_NEAR(meter.mMeanPower, 0.5, 1e-9);
  // A 600 ms window holds 28800 samples, or 600 whole periods, so its mean is 0.5 too.
  EXPECT_NEAR(meter.mMaxBlockPower, 0.5, 1e-6);
  meter.Reset();
  EXPECT_EQ(meter.mMeanPower, 0.0);
  EXPECT_EQ(meter.mMaxBlockPower, 0.0);
}

TEST(RmsMeter, BlockPeriodIsAQuarterWindowPlusOne)
{
  struct Case
  {
    double rate;
    int length;
    int period;
  };
  for (const Case c :
       {Case{48000.0, 28800, 7201}, Case{44100.0, 26460, 6616}, Case{96000.0, 57600, 14401}})
  {
    SCOPED_TRACE(c.rate);
    RmsMeter meter;
    ASSERT_TRUE(meter.Init(100.0, 600.0, c.rate));
    meter.SetWindowMs(600.0);
    EXPECT_EQ(meter.mLength, c.length);
    EXPECT_EQ(meter.mCapacity, c.length);
    std::vector<int> blocks;
    // Long enough for exactly five blocks; at 48 kHz they end at samples 28800, 36001, 43202,
    // 50403 and 57604.
    for (int i = 1; i <= c.length + 4 * c.period; ++i)
    {
      meter.AddPower(0.25);
      if (meter.mBlockReady)
        blocks.push_back(i);
    }
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0], c.length);
    for (size_t k = 1; k < blocks.size(); ++k)
      EXPECT_EQ(blocks[k] - blocks[k - 1], c.period);
  }
}

TEST(RmsMeter, ConstantPowerMeanAtOnceMaximumRisesOverTheWindow)
{
  RmsMeter meter;
  ASSERT_TRUE(meter.Init(100.0, 600.0, 48000.0));
  meter.SetWindowMs(600.0);
  const double p = 0.25; // sums of it are exact
  for (int i = 1; i <= 2 * 28800; ++i)
  {
    meter.AddPower(p);
    ASSERT_EQ(meter.mMeanPower, p);
    // A part-filled window is still divided by its full length, so after 14400 samples the maximum
    // is 0.125.
    const double expectedMax = i < 28800 ? p * i / 28800.0 : p;
    ASSERT_NEAR(meter.mMaxBlockPower, expectedMax, 1e-12) << i;
  }
}

TEST(RmsMeter, WindowChangesOutsideTheRangeOrToTheSameLengthAreIgnored)
{
  RmsMeter meter;
  ASSERT_TRUE(meter.Init(100.0, 600.0, 48000.0));
  meter.SetWindowMs(600.0);
  for (int i = 0; i < 1000; ++i)
    meter.AddPower(0.5);
  // The same length, one below the 100 ms minimum and one above the 600 ms maximum.
  for (double ms : {600.0, 50.0, 700.0})
  {
    SCOPED_TRACE(ms);
    meter.SetWindowMs(ms);
    EXPECT_EQ(meter.mWindowMs, 600.0);
    EXPECT_EQ(meter.mSampleCount, 1000);
    EXPECT_EQ(meter.mMeanPower, 0.5);
  }
  meter.SetWindowMs(100.0); // allowed: resets
  EXPECT_EQ(meter.mLength, 4800);
  EXPECT_EQ(meter.mSampleCount, 0);
}

} // namespace
