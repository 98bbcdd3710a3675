/*
 * Checks the loudness meter from its filter coefficients up to whole programmes. Samples pass
 * through the K-weighting filters into the momentary and short-term windows, and gated block
 * powers are integrated into one loudness value. The lower tests drive single parts directly, with
 * constant power or chosen block levels, so that the expected numbers can be worked out by hand.
 * The upper ones feed audio and compare with known tone levels, with a second meter or with
 * libebur128. Meter state carries on between calls until ResetLoudness, which lets a test build a
 * programme from several segments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "dsp/LoudnessMeter.h"
#include "tests/common/signals.h"
#include "tests/dsp/ebu_reference.h"

namespace
{

using q3test::Sine;

// Feeds a stereo pair of equal length and returns the integrated loudness.
double IntegratedLoudness(LoudnessMeter& meter, const std::vector<double>& left,
                          const std::vector<double>& right)
{
  // Nothing is reset here, so a second call continues the same programme. The loop runs over left
  // and indexes right alike.
  for (size_t i = 0; i < left.size(); ++i)
    meter.Process(left[i], right[i]);
  return meter.mIntegrator.mLoudness;
}

TEST(KWeighting, CoefficientsAt48kHzMatchBs1770Table)
{
  Biquad shelf, highPass;
  shelf.Init(kKWeightingShelf, 48000.0);
  highPass.Init(kKWeightingHighPass, 48000.0);
  // ITU-R BS.1770-4, tables 1 and 2.
  const double tol = 1e-12;
  EXPECT_NEAR(shelf.mB0, 1.53512485958697, tol);
  EXPECT_NEAR(shelf.mB1, -2.69169618940638, tol);
  EXPECT_NEAR(shelf.mB2, 1.19839281085285, tol);
  EXPECT_NEAR(shelf.mA1, -1.69065929318241, tol);
  EXPECT_NEAR(shelf.mA2, 0.73248077421585, tol);
  EXPECT_NEAR(highPass.mB0, 1.0, tol);
  EXPECT_NEAR(highPass.mB1, -2.0, tol);
  EXPECT_NEAR(highPass.mB2, 1.0, tol);
  EXPECT_NEAR(highPass.mA1, -1.99004745483398, tol);
  EXPECT_NEAR(highPass.mA2, 0.99007225036621, tol);
  EXPECT_EQ(shelf.mA0Norm, 1.0);
}

TEST(KWeighting, DesignUsesPiTimesFrequencyFormedFirst)
{
  // Compared exactly because floating-point products depend on their order: pi times frequency
  // divided by the rate can differ in the last bit from pi times the quotient.
  EXPECT_EQ(3.141592653589793 * kKWeightingShelf.mFreq, 5284.078578647624);
  EXPECT_EQ(3.141592653589793 * kKWeightingHighPass.mFreq, 119.80611514558424);
}

TEST(KWeighting, HighPassNumeratorIsScaledAwayFrom48kHz)
{
  struct Case
  {
    double rate;
    double scale;
  };
  for (const Case c : {Case{44100.0, 0.99956}, Case{96000.0, 1.00249}})
  {
    SCOPED_TRACE(c.rate);
    Biquad hp;
    hp.Init(kKWeightingHighPass, c.rate);
    // The numerator is a fixed constant over the rate's own mA0, so it is 1, -2, 1 only at 48 kHz.
    // Elsewhere the whole filter is scaled slightly, by 0.99956 at 44.1 kHz, and replacing the
    // numerator with plain ones would shift the loudness.
    EXPECT_EQ(hp.mB0, 1.00499489871469 / hp.mA0);
    EXPECT_EQ(hp.mB1, -2.0 * hp.mB0);
    EXPECT_EQ(hp.mB2, hp.mB0);
    EXPECT_NEAR(hp.mB0, c.scale, 5e-6);
    EXPECT_NE(hp.mB0, 1.0);
  }
}

TEST(LoudnessWindowTiming, LengthsAndHopsByRate)
{
  struct Case
  {
    double rate;
    int momentaryN, momentaryHop, shortN, shortHop;
  };
  // Windows are 400 ms and 3 s: 0.4 * 48000 = 19200 and 3 * 48000 = 144000. The momentary hop is
  // 100 ms, while the short-term hop is one sample less, 4799 instead of 4800, at each of these
  // rates.
  const Case cases[] = {
      {48000.0, 19200, 4800, 144000, 4799},
      {44100.0, 17640, 4410, 132300, 4409},
      {96000.0, 38400, 9600, 288000, 9599},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.rate);
    LoudnessMeter meter;
    ASSERT_TRUE(meter.Init(c.rate));
    EXPECT_EQ(meter.mMomentary.mLength, c.momentaryN);
    EXPECT_EQ(meter.mMomentary.mHop, c.momentaryHop);
    EXPECT_EQ(meter.mShortTerm.mLength, c.shortN);
    EXPECT_EQ(meter.mShortTerm.mHop, c.shortHop);
    // At one block per 100 ms, 36000 blocks hold one hour. The capacity does not depend on the
    // sample rate.
    EXPECT_EQ(meter.mIntegrator.mCapacity, 36000);
  }
}

TEST(LoudnessWindowTiming, PartialFirstBlocksThenFullMeansEvery100ms)
{
  LoudnessWindow w;
  ASSERT_TRUE(w.Init(kMomentaryWindowMs, kMomentaryOverlap, 48000.0));
  const double p = 0.01;
  std::vector<int> blockAt;
  std::vector<double> means;
  for (int i = 1; i <= 48000; ++i)
  {
    w.AddPower(p);
    if (w.mBlockReady)
    {
      blockAt.push_back(i);
      means.push_back(w.mBlockMean);
    }
  }
  // 48000 samples at a hop of 4800 give ten blocks, the first of them after a single hop and not
  // after a full window.
  ASSERT_EQ(blockAt.size(), 10u);
  for (size_t k = 0; k < blockAt.size(); ++k)
    EXPECT_EQ(blockAt[k], 4800 * static_cast<int>(k + 1));
  // Early blocks are still divided by the whole window length: after 4800 of 19200 samples the
  // mean is a quarter of the power. The window is full from the fourth block on.
  EXPECT_NEAR(means[0], 0.25 * p, 1e-15);
  EXPECT_NEAR(means[1], 0.50 * p, 1e-15);
  EXPECT_NEAR(means[2], 0.75 * p, 1e-15);
  for (size_t k = 3; k < means.size(); ++k)
    EXPECT_NEAR(means[k], p, 1e-14);
}

TEST(LoudnessWindowTiming, ShortTermMaximumFollowsFillThenBlocksEvery4799)
{
  LoudnessMeter meter;
  ASSERT_TRUE(meter.Init(48000.0));
  LoudnessWindow& st = meter.mShortTerm;
  EXPECT_FALSE(st.mHasBlock);
  EXPECT_EQ(st.mMaxBlockPower, 0.0);
  const double z = 0.1; // power z^2 per channel
  std::vector<int> blockAt;
  for (int i = 1; i <= 5 * 48000; ++i)
  {
    st.AddWeightedChannels(z, z);
    if (i < 144000)
    {
      // While the window fills, the maximum grows with each sample and not just at block ends.
      // With z = 0.1 the full power is 0.02, so after 72000 samples, half the window, it reads
      // 0.01.
      const double expected = i * 2 * z * z / 144000.0;
      ASSERT_NEAR(st.mMaxBlockPower, expected, 1e-12 * expected) << i;
    }
    if (st.mBlockReady)
      blockAt.push_back(i);
  }
  ASSERT_GE(blockAt.size(), 3u);
  EXPECT_EQ(blockAt[0], 4799);
  EXPECT_EQ(blockAt[1], 2 * 4799);
  EXPECT_TRUE(st.mHasBlock);
  // Once the window is full, constant power keeps the maximum at the full mean of 0.02.
  EXPECT_NEAR(st.mMaxBlockPower, 2 * z * z, 1e-12);
}

TEST(LoudnessMeterState, BlockProcessingEqualsSampleBySample)
{
  const auto left = q3test::VaryingProgramme(48000.0, 6.0, 51);
  const auto right = q3test::WhiteNoise(-20.0, 6 * 48000, 52);
  LoudnessMeter bySample, byBlock;
  ASSERT_TRUE(bySample.Init(48000.0));
  ASSERT_TRUE(byBlock.Init(48000.0));
  size_t pos = 0;
  // Steps through uneven lengths, 1, 4, 13, 40, 121, 364, 72, 217 and so on, never above 1021, so
  // that block edges fall at changing places within the windows' hops.
  for (int block = 1; pos < left.size(); block = block * 3 % 1021 + 1)
  {
    const int n = static_cast<int>(std::min<size_t>(block, left.size() - pos));
    byBlock.ProcessBlock(left.data() + pos, right.data() + pos, n);
    for (int k = 0; k < n; ++k)
      bySample.Process(left[pos + k], right[pos + k]);
    pos += n;
    // Checked after each block, so a mismatch is reported near the position where it arose.
    ASSERT_EQ(byBlock.mShortTerm.mMaxBlockPower, bySample.mShortTerm.mMaxBlockPower) << pos;
    ASSERT_EQ(byBlock.mMomentary.mBlockMean, bySample.mMomentary.mBlockMean) << pos;
    ASSERT_EQ(byBlock.mIntegrator.mLoudness, bySample.mIntegrator.mLoudness) << pos;
    ASSERT_EQ(byBlock.mShortTerm.mHasBlock, bySample.mShortTerm.mHasBlock) << pos;
  }
  EXPECT_EQ(byBlock.mIntegrator.mBlockCount, bySample.mIntegrator.mBlockCount);
  // The filter memory must match too, or the two meters would drift apart on later input.
  EXPECT_EQ(byBlock.mHighPass[1].mState[Biquad::kY1], bySample.mHighPass[1].mState[Biquad::kY1]);
}

TEST(LoudnessMeterState, ResetEmptiesEveryResult)
{
  LoudnessMeter meter;
  ASSERT_TRUE(meter.Init(48000.0));
  const auto tone = Sine(1000.0, -20.0, 48000.0, 48000);
  IntegratedLoudness(meter, tone, tone);
  // Makes sure that something was stored, as the checks after the reset would otherwise prove
  // nothing.
  ASSERT_GT(meter.mIntegrator.mBlockCount, 0);
  meter.ResetLoudness();
  EXPECT_EQ(meter.mIntegrator.mLoudness, kNoLoudness);
  EXPECT_EQ(meter.mIntegrator.mBlockCount, 0);
  EXPECT_EQ(meter.mIntegrator.mFull, 0);
  EXPECT_FALSE(meter.mShortTerm.mHasBlock);
  EXPECT_EQ(meter.mShortTerm.mMaxBlockPower, 0.0);
  // The same audio after the reset reads the same as the first time.
  const double again = IntegratedLoudness(meter, tone, tone);
  LoudnessMeter fresh;
  ASSERT_TRUE(fresh.Init(48000.0));
  // Exact equality with a new meter requires the reset to clear filter memory and window contents
  // as well, since any remainder would change the first blocks.
  EXPECT_EQ(again, IntegratedLoudness(fresh, tone, tone));
}

TEST(LoudnessMeterState, SignalBelowAbsoluteGateStoresNothing)
{
  LoudnessMeter meter;
  ASSERT_TRUE(meter.Init(48000.0));
  // -75 dB in both channels reads about -75 LUFS, below the absolute gate of -70, so no block may
  // be stored. The silence that follows must not produce a value either.
  const auto quiet = Sine(1000.0, -75.0, 48000.0, 5 * 48000);
  IntegratedLoudness(meter, quiet, quiet);
  const auto silence = q3test::Silence(48000);
  IntegratedLoudness(meter, silence, silence);
  EXPECT_EQ(meter.mIntegrator.mBlockCount, 0);
  EXPECT_EQ(meter.mIntegrator.mLoudness, kNoLoudness);
}

// The integration exactly as first written: every stored block's level is
// taken again at every rescan.
struct RescanIntegrator
{
  // Linear block powers in a ring. count is the next slot to write, and once full is set that slot
  // holds the oldest block.
  std::vector<double> blocks;
  int capacity;
  int count = 0;
  bool full = false;
  double sum = 0.0;
  double loudness = kNoLoudness;

  explicit RescanIntegrator(int cap) : blocks(cap, 0.0), capacity(cap) {}

  void AddBlock(double x)
  {
    // The absolute gate. A block below it leaves ring and sum as they are, and the loudness
    // computed further down comes out the same as before.
    if (PowerToLufs(x) >= -70.0)
    {
      // The oldest block leaves the sum before its slot is overwritten; in the reverse order its
      // power would be lost and the sum would keep it.
      if (full)
        sum -= blocks[count];
      // Repeated adding and subtracting can round the sum to just below zero, which has no
      // logarithm.
      if (sum < 0.0)
        sum = 0.0;
      sum += x;
      blocks[count] = x;
      ++count;
    }
    const int n = full ? capacity : count;
    if (n > 0)
    {
      // The relative gate lies 10 dB below the mean of all stored blocks. The loudest block is
      // never below that mean, rounding aside, so at least one passes and c is not zero.
      const double t = PowerToLufs(sum / n) - 10.0;
      double s = 0.0;
      int c = 0;
      // Adds from slot 0 upwards, not by age. The order affects rounding, so a bit-for-bit match
      // depends on it.
      for (int i = 0; i < n; ++i)
        if (PowerToLufs(blocks[i]) >= t)
        {
          s += blocks[i];
          ++c;
        }
      loudness = PowerToLufs(s / c);
    }
    // After the last slot the writing position returns to 0, and from then on each stored block
    // replaces one.
    if (count == capacity)
    {
      count = 0;
      full = true;
    }
  }
};

TEST(GatedIntegration, StoredLevelsGiveBitIdenticalLoudnessToRescan)
{
  struct Case
  {
    int capacity;
    int blocks;
    uint32_t seed;
  };
  // Includes rings that wrap several times and blocks below both gates.
  const Case cases[] = {{64, 50, 1}, {64, 1000, 2}, {500, 3000, 3}, {36000, 2000, 4}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.capacity);
    GatedIntegrator mine;
    ASSERT_TRUE(mine.Init(c.capacity));
    RescanIntegrator ref(c.capacity);
    std::mt19937 rng(c.seed);
    // About 77 percent of these levels pass the absolute gate. Of 1000 blocks some 770 are stored,
    // which takes a ring of 64 round about twelve times, while the ring of 36000 never fills.
    std::uniform_real_distribution<double> levelDb(-90.0, 0.0);
    for (int k = 0; k < c.blocks; ++k)
    {
      const double power = std::pow(10.0, levelDb(rng) / 10.0);
      mine.AddBlock(power);
      ref.AddBlock(power);
      ASSERT_EQ(mine.mLoudness, ref.loudness) << "block " << k;
      ASSERT_EQ(mine.mBlockCount, ref.count);
      // mFull is a number and the reference has a bool, so it is reduced to zero or non-zero
      // first.
      ASSERT_EQ(mine.mFull != 0, ref.full);
    }
  }
}

TEST(GatedIntegration, FullRingWrapsAfter36000BlocksAndDropsTheOldest)
{
  GatedIntegrator gi;
  ASSERT_TRUE(gi.Init());
  // Inverts PowerToLufs, whose offset is -0.691, so that this power reads as -20 LUFS.
  const double loud = std::pow(10.0, (-20.0 + 0.691) / 10.0);
  const double quieter = std::pow(10.0, (-25.0 + 0.691) / 10.0);
  for (int k = 0; k < 36000; ++k)
  {
    gi.AddBlock(loud);
    // One block before the ring is full: the count is 35999 and the wrap has not happened yet.
    if (k == 35998)
    {
      EXPECT_EQ(gi.mFull, 0);
      EXPECT_EQ(gi.mBlockCount, 35999);
    }
  }
  EXPECT_EQ(gi.mFull, 1);
  EXPECT_EQ(gi.mBlockCount, 0);
  EXPECT_NEAR(gi.mLoudness, -20.0, 1e-9);
  // Each new block replaces the oldest; a block below the gate changes nothing.
  gi.AddBlock(1e-12);
  EXPECT_EQ(gi.mBlockCount, 0);
  gi.AddBlock(quieter);
  EXPECT_EQ(gi.mBlockCount, 1);
  EXPECT_EQ(gi.mBlocks[0], quieter);
  // -25 LUFS is above the relative gate near -30, so the block counts. One among 36000 lowers the
  // result by only about 0.00008 dB, hence no fixed value is expected.
  EXPECT_LT(gi.mLoudness, -20.0);
}

// EBU Tech 3341 style cases, a 1 kHz tone in both channels.
TEST(LoudnessConformance, TonesAndGating)
{
  struct Segment
  {
    double levelDb;
    double seconds;
  };
  struct Case
  {
    const char* name;
    double rate;
    std::vector<Segment> segments;
    double expected;
  };
  // In the relative gate case the mean of all blocks is about -24.2 LUFS, which puts the gate near
  // -34.2 and drops the -36 parts. Without the gate the result would miss -23 by more than the
  // tolerance. The -72 part falls to the absolute gate at once.
  const Case cases[] = {
      {"-23 dBFS for 20 s", 48000.0, {{-23.0, 20.0}}, -23.0},
      {"-23 dBFS at 44.1 kHz", 44100.0, {{-23.0, 20.0}}, -23.0},
      {"-36, -23, -36 (relative gate)",
       48000.0,
       {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}},
       -23.0},
      {"-72 then -23 (absolute gate)", 48000.0, {{-72.0, 20.0}, {-23.0, 20.0}}, -23.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    LoudnessMeter meter;
    ASSERT_TRUE(meter.Init(c.rate));
    double phase = 0.0;
    for (const Segment& s : c.segments)
    {
      const int64_t n = static_cast<int64_t>(s.seconds * c.rate);
      const auto tone = Sine(1000.0, s.levelDb, c.rate, n, phase);
      // Carries the phase in radians into the next segment, so the tone runs on without a jump
      // whose click would add energy of its own.
      phase += 2.0 * M_PI * 1000.0 * n / c.rate;
      IntegratedLoudness(meter, tone, tone);
    }
    EXPECT_NEAR(meter.mIntegrator.mLoudness, c.expected, 0.1);
  }
}

TEST(LoudnessConformance, AgreesWithLibebur128)
{
  struct Case
  {
    const char* name;
    std::vector<double> left, right;
  };
  const double rate = 48000.0;
  const Case cases[] = {
      {"steady noise", q3test::WhiteNoise(-20.0, 25 * 48000, 11),
       q3test::WhiteNoise(-26.0, 25 * 48000, 12)},
      {"varying programme", q3test::VaryingProgramme(rate, 40.0, 21),
       q3test::VaryingProgramme(rate, 40.0, 22)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    LoudnessMeter meter;
    ASSERT_TRUE(meter.Init(rate));
    const double mine = IntegratedLoudness(meter, c.left, c.right);
    // The rate passed here has to equal the one the meter was set up with, as both filter the same
    // samples.
    const auto ref = q3test::MeasureWithLibebur128(c.left, c.right, 48000);
    EXPECT_NEAR(mine, ref.mIntegrated, 0.1);
  }
}

TEST(LevelConversion, PowerToLufsFloorsSilence)
{
  EXPECT_EQ(PowerToLufs(0.0), kLoudnessFloorDb);
  // This power would come to about -144.0006, so it is replaced by the floor, the same value as
  // for zero.
  EXPECT_EQ(PowerToLufs(4.667e-15), kLoudnessFloorDb);
  EXPECT_NEAR(PowerToLufs(1.0), -0.691, 1e-15);
  EXPECT_NEAR(PowerToLufs(0.1), -10.691, 1e-8);
}

// The one home of the other conversions: the floor at the silent amplitude (NaN and a negative
// power included), dB to gain with its floor, and the rounding the readouts and the match share.
TEST(LevelConversion, AmplitudePowerGainAndTenths)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case
  {
    const char* name;
    double value;
    double expected;
  };
  // 8.6859 is 20 / ln 10, so the product is 20 * log10 of the magnitude. The two small values lie
  // on either side of the floor: 6.309e-8 is about -144.0007 dB, 6.31e-8 about -143.9994 dB.
  const Case amplitudes[] = {
      {"unity", 1.0, 0.0},
      {"negative peak", -0.5, 8.685889638065037 * std::log(0.5)},
      {"silent", 6.309e-8, -144.0},
      {"just above silent", 6.31e-8, 8.685889638065037 * std::log(6.31e-8)},
      {"NaN", nan, -144.0},
  };
  for (const Case& c : amplitudes)
    EXPECT_EQ(AmplitudeToDb(c.value), c.expected) << c.name;
  // A power of 0.25 is an amplitude of 0.5, about -6.02 dB. Zero and negative powers, which have
  // no logarithm, give the floor.
  const Case powers[] = {
      {"unity", 1.0, 0.0},
      {"quarter", 0.25, 8.685889638065037 * std::log(0.5)},
      {"zero", 0.0, -144.0},
      {"negative", -0.25, -144.0},
  };
  for (const Case& c : powers)
    EXPECT_EQ(PowerToDb(c.value), c.expected) << c.name;
  // 0.1151 is ln 10 / 20. At -144 dB and below the gain is exactly zero, not the tiny 6.3e-8 the
  // formula would give.
  const Case gains[] = {
      {"0 dB", 0.0, 1.0},
      {"-6 dB", -6.0, std::exp(0.11512925464970228 * -6.0)},
      {"at the floor", -144.0, 0.0},
      {"below the floor", -200.0, 0.0},
  };
  for (const Case& c : gains)
    EXPECT_EQ(DbToGain(c.value), c.expected) << c.name;
  // Halves go towards plus infinity, so -23.45 becomes -23.4, where std::round on the tenths would
  // give -23.5.
  const Case tenths[] = {
      {"halves up", -23.45, -23.4},
      {"just below a half", -23.44, -23.4},
      {"positive half", 2.55, 2.6},
      {"near the gate", -69.96, -70.0},
  };
  for (const Case& c : tenths)
    EXPECT_DOUBLE_EQ(RoundToTenth(c.value), c.expected) << c.name;
}

} // namespace
