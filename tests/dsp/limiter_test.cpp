/*
 * Checks the gain computer and the complete limiter against worked-out sample positions and
 * levels. Samples go one at a time into a stage's ComputeGain or a limiter's Process, and the
 * tests then read the public state: held peak, reduction, gain, outputs and meters. Setup is Init
 * followed by Configure, which replaces values that Init leaves, such as the lookahead. With a
 * window of 122 and a lookahead of 5, a sample leaves the limiter 127 calls after it went in, and
 * the index arithmetic below builds on that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/SignalPath.h"
#include "dsp/TruePeakLimiter.h"
#include "tests/common/signals.h"

namespace
{

constexpr double kCeilingMinus1Db = 0.8912509381337456;
// 10^(-0.99/20): the hard clamp lies 0.01 dB above the -1 dB ceiling.
constexpr double kClipMinus1Db = 0.8922776195878269;

void ConfigureStage(LimiterStage& stage, double ceilingDb)
{
  stage.Configure(SignalPath::LimiterSetup(ceilingDb));
}

void ConfigureLimiter(TruePeakLimiter& limiter, double ceilingDb)
{
  limiter.Configure(SignalPath::LimiterSetup(ceilingDb));
}

// A limiter as the signal path runs it, with its delay lines settled.
void InitSettled(TruePeakLimiter& limiter, double rate, double ceilingDb)
{
  // A fatal assertion returns from this helper only, so the calling test carries on after a failed
  // Init.
  ASSERT_TRUE(limiter.Init(122, 1, 1, rate));
  ConfigureLimiter(limiter, ceilingDb);
  // One second of silence. Index 0 in a test that uses this helper is the first sample after it.
  for (int i = 0; i < static_cast<int>(rate); ++i)
    limiter.Process(false, true, true, 0.0, 0.0, 0.0, 0.0, 1.0);
}

TEST(LimiterStage, BelowThresholdTheGainStaysOne)
{
  LimiterStage stage;
  ASSERT_TRUE(stage.Init(122, 1, 1, 48000.0));
  ConfigureStage(stage, -1.0);
  EXPECT_EQ(stage.mThreshold, kCeilingMinus1Db);
  for (int i = 0; i < 1000; ++i)
  {
    // 0.5 is below the threshold of 0.891, so the gain must be exactly one, without rounding
    // residue.
    stage.ComputeGain(0.5);
    ASSERT_EQ(stage.mReduction, 0.0);
    ASSERT_EQ(stage.mLimitGain, 1.0);
  }
}

TEST(LimiterStage, SinglePeakRampsDownHoldsAndRampsBack)
{
  LimiterStage stage;
  ASSERT_TRUE(stage.Init(122, 1, 1, 44100.0));
  ConfigureStage(stage, -1.0);
  EXPECT_EQ(stage.mWindow, 122);
  EXPECT_EQ(stage.mWindowLine.mTargetDelay, 121);
  EXPECT_EQ(stage.mTailLine.mTargetDelay, 1);
  // The full reduction spread over the window: (1 - 0.89125) / 122 = 0.00089139 per sample.
  const double step = 0.0008913857530020856;
  std::vector<double> gain, reduction;
  for (int i = 0; i < 400; ++i)
  {
    stage.ComputeGain(i == 0 ? 1.0 : 0.0);
    gain.push_back(stage.mLimitGain);
    reduction.push_back(stage.mReduction);
  }
  // A peak of 1.0 needs a gain of 0.89125, a reduction of 0.10875. It is held for 123 samples, one
  // more than the averaging window.
  for (int i = 0; i < 123; ++i)
    EXPECT_EQ(reduction[i], 1.0 - kCeilingMinus1Db) << i;
  EXPECT_LT(reduction[123], 1e-6);
  // The gain is one minus the mean reduction over 122 samples, so it falls in a straight line and
  // reaches the ceiling at index 121.
  for (int i = 0; i < 122; ++i)
    EXPECT_NEAR(gain[i], 1.0 - step * (i + 1), 1e-12) << i;
  EXPECT_NEAR(gain[121], kCeilingMinus1Db, 1e-12);
  // The extra held sample keeps the gain at its lowest for a second sample, index 122.
  EXPECT_NEAR(gain[122], kCeilingMinus1Db, 1e-12);
  // From index 123 the held values leave the average one by one, so the gain climbs by the same
  // step and is back at one at 244.
  for (int i = 123; i < 245; ++i)
    EXPECT_NEAR(gain[i], kCeilingMinus1Db + step * (i - 122), 1e-9) << i;
  for (int i = 245; i < 400; ++i)
    EXPECT_NEAR(gain[i], 1.0, 1e-9) << i;
}

TEST(LimiterStage, HoldTakesHigherPeaksAtOnceAndIgnoresLowerOnes)
{
  LimiterStage a, b;
  for (LimiterStage* s : {&a, &b})
  {
    ASSERT_TRUE(s->Init(122, 1, 1, 48000.0));
    ConfigureStage(*s, -1.0);
  }
  // While the higher peak is held, the lower one changes nothing.
  for (int i = 0; i <= 122; ++i)
  {
    a.ComputeGain(i == 0 ? 1.0 : 0.0);
    // 0.95 is also above the ceiling and would need a reduction of about 0.062 by itself, so a
    // hold that took it would show in the gain. The loop ends at 122, the last sample for which
    // the first peak is held.
    b.ComputeGain(i == 0 ? 1.0 : i == 50 ? 0.95 : 0.0);
    ASSERT_EQ(a.mLimitGain, b.mLimitGain) << i;
    ASSERT_EQ(b.mHeld, 1.0) << i;
  }
  b.ComputeGain(1.0);
  b.ComputeGain(1.2);
  EXPECT_EQ(b.mHeld, 1.2);
}

TEST(LimiterStage, NewCeilingWithTheSameWindowKeepsTheRunningState)
{
  LimiterStage stage;
  ASSERT_TRUE(stage.Init(122, 1, 1, 48000.0));
  ConfigureStage(stage, -1.0);
  // 60 samples fill about half of the 122-sample window, so the sum is caught in mid-ramp, where a
  // restart would be visible.
  for (int i = 0; i < 60; ++i)
    stage.ComputeGain(1.0);
  const double held = stage.mHeld, reduction = stage.mReduction, sum = stage.mAvgSum;
  ConfigureStage(stage, -3.0);
  EXPECT_EQ(stage.mHeld, held);
  EXPECT_EQ(stage.mReduction, reduction);
  EXPECT_EQ(stage.mAvgSum, sum);
  // 400 samples outlast the window, so reductions computed for the old ceiling have left the
  // average and the gain is that of -3 dB, about 0.708.
  for (int i = 0; i < 400; ++i)
    stage.ComputeGain(1.0);
  EXPECT_NEAR(stage.mLimitGain, std::pow(10.0, -3.0 / 20.0), 1e-9);
}

TEST(TruePeakLimiter, LatencyAndSilence)
{
  TruePeakLimiter limiter;
  ASSERT_TRUE(limiter.Init(122, 1, 1, 48000.0));
  EXPECT_EQ(limiter.mLookahead, 6);
  ConfigureLimiter(limiter, -1.0);
  // Configure shortens the lookahead from 6 to 5, and the latency follows from it: 122 + 5 = 127.
  EXPECT_EQ(limiter.mLookahead, 5);
  EXPECT_EQ(limiter.GetLatency(), 127);
  EXPECT_EQ(limiter.mClipLevel, kClipMinus1Db);
  EXPECT_EQ(limiter.mDetectCoeff, 0.0);
  for (int i = 0; i < 20000; ++i)
  {
    limiter.Process(false, true, true, 0.0, 0.0, 0.0, 0.0, 1.0);
    ASSERT_EQ(limiter.mOutL, 0.0);
    ASSERT_EQ(limiter.mOutR, 0.0);
  }
  EXPECT_EQ(limiter.mStages[0].mLimitGain, 1.0);
  EXPECT_EQ(limiter.mTruePeakMeters[0].mMax, 0.0);
}

TEST(TruePeakLimiter, QuietSignalComesOutUnchanged127SamplesLater)
{
  TruePeakLimiter limiter;
  InitSettled(limiter, 48000.0, -1.0);
  const auto left = q3test::Sine(997.0, -12.0, 48000.0, 20000);
  const auto right = q3test::WhiteNoise(-14.0, 20000, 3);
  for (size_t i = 0; i < left.size(); ++i)
  {
    limiter.Process(false, true, true, left[i], right[i], 0.0, 0.0, 1.0);
    // The first 127 outputs are the silence left from settling, so the comparison starts after
    // them.
    if (i >= 127)
    {
      ASSERT_NEAR(limiter.mOutL, left[i - 127], 1e-15) << i;
      ASSERT_NEAR(limiter.mOutR, right[i - 127], 1e-15) << i;
    }
  }
}

TEST(TruePeakLimiter, GainTrajectoryOfOneFullScaleSampleAt48kHz)
{
  TruePeakLimiter limiter;
  InitSettled(limiter, 48000.0, -1.0);
  std::vector<double> gain, outL;
  for (int i = 0; i < 400; ++i)
  {
    limiter.Process(false, true, true, i == 0 ? 1.0 : 0.0, 0.0, 0.0, 0.0, 1.0);
    gain.push_back(limiter.mStages[0].mLimitGain);
    outL.push_back(limiter.mOutL);
  }
  // The detector needs five more samples before its estimate includes the peak, so the gain first
  // moves at index 5.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(gain[i], 1.0) << i;
  EXPECT_LT(gain[5], 1.0);
  // The ceiling over the detector's estimate of the peak: 0.89125 / 0.98467 = 0.90513. The
  // estimate is a little below the sample's true value of 1.0.
  const double atPeak = 0.9051277734336681;
  // The ramp that starts at index 5 takes 122 samples and ends at 126. The gain then stays lowest
  // through 128, which covers the peak's exit at 127.
  EXPECT_NEAR(gain[126], atPeak, 1e-12);
  EXPECT_NEAR(gain[127], atPeak, 1e-12);
  EXPECT_NEAR(gain[128], atPeak, 1e-12);
  EXPECT_GT(gain[129], atPeak + 1e-6);
  for (int i = 6; i < 126; ++i)
    EXPECT_LT(gain[i], gain[i - 1]) << i;
  // The way back also takes 122 samples: 128 + 122 = 250, with 249 still short of one.
  EXPECT_NEAR(gain[250], 1.0, 1e-9);
  EXPECT_LT(gain[249], 1.0 - 1e-6);
  // At a gain of 0.905 the sample would come out above the clamp level of 0.892, so the clamp sets
  // the output.
  EXPECT_EQ(outL[127], kClipMinus1Db); // the sample exceeds its 4x estimate
  for (int i = 0; i < 400; ++i)
  {
    if (i != 127)
    {
      EXPECT_EQ(outL[i], 0.0) << i;
    }
  }
}

TEST(TruePeakLimiter, OutputStaysWithinTheClampAndMetersTrackIt)
{
  TruePeakLimiter limiter;
  ASSERT_TRUE(limiter.Init(122, 1, 1, 44100.0));
  ConfigureLimiter(limiter, -1.0);
  // Loud from the first sample: the lines are still ramping up.
  const auto left = q3test::WhiteNoise(6.0, 3 * 44100, 8);
  const auto right = q3test::Sine(3000.0, 3.0, 44100.0, 3 * 44100);
  double peak = 0.0;
  for (size_t i = 0; i < left.size(); ++i)
  {
    limiter.Process(false, true, true, left[i], right[i], 0.0, 0.0, 1.0);
    ASSERT_LE(std::fabs(limiter.mOutL), kClipMinus1Db);
    ASSERT_LE(std::fabs(limiter.mOutR), kClipMinus1Db);
    // Collects the largest estimate of either output detector. The larger of the two meters must
    // equal it exactly, as both come from the same values.
    peak = std::max(
        {peak, limiter.mOutputDetectors[0].mEstimate, limiter.mOutputDetectors[1].mEstimate});
  }
  EXPECT_GT(limiter.mTruePeakMeters[0].mMax, 0.5);
  EXPECT_EQ(std::max<double>(limiter.mTruePeakMeters[0].mMax, limiter.mTruePeakMeters[1].mMax),
            peak);
}

TEST(TruePeakLimiter, CeilingChangeRestartsTheGainButNotTheAudio)
{
  TruePeakLimiter limiter;
  InitSettled(limiter, 48000.0, -1.0);
  const auto quiet = q3test::Sine(500.0, -20.0, 48000.0, 500);
  for (double x : quiet)
    limiter.Process(false, true, true, x, x, 0.0, 0.0, 1.0);
  for (int i = 0; i < 10; ++i)
    limiter.Process(false, true, true, 1.0, 1.0, 0.0, 0.0, 1.0);
  // Ten loud samples are enough to start a reduction, so the unity gain after the reset is a real
  // change.
  ASSERT_LT(limiter.mStages[0].mLimitGain, 1.0);
  ConfigureLimiter(limiter, -6.0);
  limiter.Reset();
  EXPECT_EQ(limiter.mStages[0].mLimitGain, 1.0);
  EXPECT_EQ(limiter.mStages[0].mHeld, 0.0);
  EXPECT_EQ(limiter.mTruePeakMeters[0].mMax, 0.0);
  // The quiet audio still in the lines plays out at unity gain, in order
  // (from the second call on: the tail line still holds one sample that was
  // gained before the reset).
  for (int c = 510; c < 627; ++c)
  {
    // c counts calls since settling: 500 quiet and 10 loud samples went in before it. The last
    // pass, c = 626, reads quiet[499]; the next output would be the first loud sample.
    limiter.Process(false, true, true, 0.0, 0.0, 0.0, 0.0, 1.0);
    if (c > 510)
    {
      ASSERT_NEAR(limiter.mOutL, quiet[c - 127], 1e-15) << c;
    }
  }
}

TEST(TruePeakLimiter, BlockProcessingEqualsSampleBySample)
{
  const auto left = q3test::WhiteNoise(6.0, 20000, 21);
  const auto right = q3test::Sine(5000.0, 3.0, 48000.0, 20000);
  // Block lengths on both sides of 64, a single sample, and lengths that leave a shorter last
  // block: 20000 samples in blocks of 63 end with one of 29.
  for (int block : {1, 63, 64, 100, 512})
  {
    SCOPED_TRACE(block);
    TruePeakLimiter bySample, byBlock;
    for (TruePeakLimiter* l : {&bySample, &byBlock})
    {
      ASSERT_TRUE(l->Init(122, 1, 1, 44100.0));
      ConfigureLimiter(*l, -1.0);
    }
    std::vector<double> outL(left.size()), outR(left.size());
    for (size_t pos = 0; pos < left.size(); pos += block)
    {
      const int n = static_cast<int>(std::min<size_t>(block, left.size() - pos));
      byBlock.ProcessBlock(left.data() + pos, right.data() + pos, outL.data() + pos,
                           outR.data() + pos, n);
    }
    for (size_t i = 0; i < left.size(); ++i)
    {
      bySample.Process(false, true, true, left[i], right[i], 0.0, 0.0, 1.0);
      // Compared exactly: both paths must do the same arithmetic in the same order, as a
      // difference in the last bit fails here.
      ASSERT_EQ(outL[i], bySample.mOutL) << i;
      ASSERT_EQ(outR[i], bySample.mOutR) << i;
    }
    EXPECT_EQ(byBlock.mTruePeakMeters[0].mMax, bySample.mTruePeakMeters[0].mMax);
    EXPECT_EQ(byBlock.mTruePeakMeters[1].mMax, bySample.mTruePeakMeters[1].mMax);
    EXPECT_EQ(byBlock.mStages[0].mLimitGain, bySample.mStages[0].mLimitGain);
    EXPECT_EQ(byBlock.mDetectL, bySample.mDetectL);
  }
}

// Levels the detectors cannot estimate (samples near the largest double make
// infinite or NaN phase sums) must not change what the stretch-wise
// limiter gives compared with the limiter sample by sample.
TEST(TruePeakLimiter, BlockProcessingEqualsSampleBySampleWithOverflowingLevels)
{
  auto left = q3test::WhiteNoise(0.0, 6000, 5);
  auto right = q3test::Sine(997.0, 0.0, 48000.0, 6000);
  // Two neighbours of 1.7e308 already add up to more than a double can hold. Indices 700, 2000 and
  // 3000 are also the first samples of their 100-sample blocks.
  for (int i : {700, 701, 3000})
    left[i] = 1.7e308;
  right[2000] = -1.7e308;
  // NaN never compares equal to itself, so two NaN results are accepted as a match explicitly.
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  TruePeakLimiter bySample, byBlock;
  for (TruePeakLimiter* l : {&bySample, &byBlock})
  {
    InitSettled(*l, 48000.0, -1.0);
  }
  std::vector<double> outL(left.size()), outR(left.size());
  for (size_t pos = 0; pos < left.size(); pos += 100)
    byBlock.ProcessBlock(left.data() + pos, right.data() + pos, outL.data() + pos,
                         outR.data() + pos, 100);
  for (size_t i = 0; i < left.size(); ++i)
  {
    bySample.Process(false, true, true, left[i], right[i], 0.0, 0.0, 1.0);
    ASSERT_PRED2(same, outL[i], bySample.mOutL) << i;
    ASSERT_PRED2(same, outR[i], bySample.mOutR) << i;
  }
  EXPECT_PRED2(same, byBlock.mDetectL, bySample.mDetectL);
  EXPECT_PRED2(same, byBlock.mStages[0].mLimitGain, bySample.mStages[0].mLimitGain);
}

TEST(TruePeakLimiter, ResetMetersLeavesTheGainStagesAlone)
{
  TruePeakLimiter limiter;
  InitSettled(limiter, 48000.0, -1.0);
  // 50 loud samples leave the gain in mid-ramp with a peak held, so a reset that touched the stage
  // would show.
  for (int i = 0; i < 50; ++i)
    limiter.Process(false, true, true, 1.0, -1.0, 0.0, 0.0, 1.0);
  const double gain = limiter.mStages[0].mLimitGain;
  const double held = limiter.mStages[0].mHeld;
  limiter.ResetMeters();
  EXPECT_EQ(limiter.mTruePeakMeters[0].mMax, 0.0);
  EXPECT_EQ(limiter.mTruePeakMeters[1].mMax, 0.0);
  EXPECT_EQ(limiter.mStages[0].mLimitGain, gain);
  EXPECT_EQ(limiter.mStages[0].mHeld, held);
}

} // namespace
