/*
 * Checks TruePeakDetector against hand-worked gains and responses, and against RingDetector, a
 * slow model with the same arithmetic. Init picks a factor of 4, 2 or 1 from the sample rate; at 4
 * and 2 the 48 table entries are split into that many phases, and the estimate is the largest
 * phase output or the sample itself, times a gain. Single-sample and block processing must both
 * agree with the model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/TruePeakDetector.h"
#include "dsp/TruePeakTables.h"

namespace
{

// The detector as first written: a 48-entry ring that receives each scaled
// sample F times, and each phase walks back through it in steps of F.
struct RingDetector
{
  const double* table;
  double gain;
  int factor;
  double history[48] = {};
  int index = 0;

  explicit RingDetector(int f) : table(f == 4 ? kTruePeakCoeffs4x : kTruePeakCoeffs2x), factor(f)
  {
    double sum = 0.0;
    for (int k = 0; k < 48; ++k)
      sum += table[k];
    // Scaling by the tap sum brings the level back to about 1 after the multiplication by the
    // factor in Process.
    gain = 1.0 / sum;
  }

  double Process(double x)
  {
    const double s = x * factor;
    // The starting slot is kept because index moves on inside the loop, while all phases must read
    // the same past samples.
    const int i0 = index;
    double e = 0.0;
    for (int j = 0; j < factor; ++j)
    {
      history[index] = s;
      double y = 0.0;
      // Each phase uses every factor-th tap, 12 at 4x and 24 at 2x. The double remainder wraps
      // negative slots: from slot 0, one step of 4 back is -4, which becomes 44.
      for (int m = 0; m < 48 / factor; ++m)
        y += table[47 - j - m * factor] * history[((i0 - m * factor) % 48 + 48) % 48];
      e = std::max(e, std::fabs(y));
      index = (index + 1) % 48;
    }
    // The raw sample, without the factor, sets a floor for the estimate.
    return std::max(e, std::fabs(x)) * gain;
  }
};

TEST(TruePeakDetector, FactorFollowsTheTruncatedSampleRate)
{
  struct Case
  {
    double rate;
    int factor;
  };
  // 48000.9 truncates to 48000 and stays at 4x, while 48001 is the first rate at 2x.
  const Case cases[] = {{8000.0, 4},  {44100.0, 4}, {48000.0, 4}, {48000.9, 4},  {48001.0, 2},
                        {88200.0, 2}, {96000.0, 2}, {96001.0, 1}, {192000.0, 1}, {384000.0, 1}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.rate);
    TruePeakDetector d;
    d.Init(c.rate);
    EXPECT_EQ(d.mFactor, c.factor);
    EXPECT_EQ(d.mTable, c.factor == 4 ? kTruePeakCoeffs4x : kTruePeakCoeffs2x);
  }
  TruePeakDetector plain;
  plain.Init(192000.0);
  // With a factor of 1 the estimate is the plain absolute value, with no gain.
  EXPECT_EQ(plain.Process(-0.5), 0.5);
}

TEST(TruePeakDetector, TablesAndGains)
{
  for (int k = 0; k < 48; ++k)
  {
    EXPECT_EQ(kTruePeakCoeffs4x[k], kTruePeakCoeffs4x[47 - k]);
    EXPECT_EQ(kTruePeakCoeffs2x[k], kTruePeakCoeffs2x[47 - k]);
  }
  const double phaseSums4x[4] = {1.0015869140625, 0.9730224609375, 0.9730224609375,
                                 1.0015869140625};
  for (int p = 0; p < 4; ++p)
  {
    double s = 0.0;
    for (int t = 0; t < 12; ++t)
      s += kTruePeakCoeffs4x[4 * t + p];
    EXPECT_DOUBLE_EQ(s, phaseSums4x[p]);
  }
  TruePeakDetector d4, d2;
  d4.Init(48000.0);
  d2.Init(96000.0);
  // The sum of the four phase sums above.
  EXPECT_EQ(d4.mTapSum, 3.94921875);
  EXPECT_DOUBLE_EQ(d4.mGain, 0.2532146389713155);
  EXPECT_DOUBLE_EQ(d2.mTapSum, 3.958600850717981);
  EXPECT_DOUBLE_EQ(d2.mGain, 0.25261450641547445);
}

TEST(TruePeakDetector, ImpulseResponseAt4x)
{
  TruePeakDetector d;
  d.Init(48000.0);
  for (int i = 0; i < 20; ++i)
    d.Process(0.0);
  // The first value is the impulse itself times the gain. The taps alone would give 0.02955 there,
  // as in the last value, because the table is symmetric.
  const double expected[12] = {0.253215, 0.033506, 0.058976, 0.102868, 0.202893, 0.984669,
                               0.984669, 0.202893, 0.102868, 0.058976, 0.033506, 0.02955};
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(d.Process(i == 0 ? 1.0 : 0.0), expected[i], 5e-7) << i;
  // After 12 samples the impulse is out of reach of every phase, so the result is exactly zero.
  EXPECT_EQ(d.Process(0.0), 0.0);
}

TEST(TruePeakDetector, DcResponse)
{
  TruePeakDetector d4, d2;
  d4.Init(48000.0);
  d2.Init(96000.0);
  double e4 = 0.0, e2 = 0.0;
  // 30 samples fill the history at both factors, which takes 12 or 24.
  for (int i = 0; i < 30; ++i)
  {
    e4 = d4.Process(1.0);
    e2 = d2.Process(1.0);
  }
  // The largest phase sum, 1.0015869, times 4 and the gain. At 2x symmetry makes both phase sums
  // equal, so the result is 1.
  EXPECT_NEAR(e4, 1.01446587537092, 1e-13);
  EXPECT_NEAR(e2, 1.0, 2.3e-16);
}

TEST(TruePeakDetector, ImpulsePeakAt2xComesElevenAndTwelveSamplesLater)
{
  TruePeakDetector d;
  d.Init(96000.0);
  std::vector<double> e;
  for (int i = 0; i < 30; ++i)
    e.push_back(d.Process(i == 0 ? 1.0 : 0.0));
  EXPECT_NEAR(e[11], 0.909209, 5e-7);
  EXPECT_NEAR(e[12], 0.909209, 5e-7);
  for (int i = 0; i < 30; ++i)
  {
    if (i != 11 && i != 12)
    {
      EXPECT_LT(e[i], e[11]) << i;
    }
  }
}

TEST(TruePeakDetector, MatchesThePlainRingArithmetic)
{
  for (const double rate : {48000.0, 96000.0})
  {
    SCOPED_TRACE(rate);
    TruePeakDetector d;
    d.Init(rate);
    RingDetector ref(d.mFactor);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (int i = 0; i < 5000; ++i)
    {
      const double x = dist(rng);
      const double a = d.Process(x);
      const double b = ref.Process(x);
      // The tolerance is relative to the estimate.
      ASSERT_NEAR(a, b, 1e-12 * std::fabs(b)) << i;
    }
  }
}

// The kernels change only how many samples run side by side, never the
// order of a phase's additions: every kernel, at any stretch length (also
// across the point where the history moves back), gives the plain ring's
// estimates bit for bit.
TEST(TruePeakDetector, EveryKernelAndStretchGivesThePlainRingBits)
{
  std::vector<bool> kernels = {false};
  // Without the wide kernel the test covers the plain one alone.
  if (TruePeakDetector::WideKernelAvailable())
    kernels.push_back(true);
  for (const double rate : {44100.0, 96000.0})
  {
    for (const bool wide : kernels)
    {
      for (const int stretch : {1, 3, 8, 64, 255, 300})
      {
        SCOPED_TRACE(testing::Message() << rate << " wide " << wide << " stretch " << stretch);
        TruePeakDetector d;
        d.Init(rate);
        // Set by hand after Init, so the loop decides which kernel runs.
        d.mWide = wide;
        RingDetector ref(d.mFactor);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        std::vector<double> x(stretch), estimates(stretch);
        for (int pos = 0; pos < 3000; pos += stretch)
        {
          for (double& v : x)
            v = dist(rng);
          d.ProcessBlock(x.data(), estimates.data(), stretch);
          // The model takes the samples singly and keeps its history across stretches, so state
          // lost between two ProcessBlock calls shows up here.
          for (int k = 0; k < stretch; ++k)
            ASSERT_EQ(estimates[k], ref.Process(x[k])) << pos + k;
          // After a block, mEstimate holds the estimate of its last sample.
          ASSERT_EQ(d.mEstimate, estimates[stretch - 1]);
        }
      }
    }
  }
}

TEST(TruePeakDetector, ResetForgetsThePast)
{
  TruePeakDetector d, fresh;
  d.Init(44100.0);
  fresh.Init(44100.0);
  for (int i = 0; i < 100; ++i)
    d.Process(i % 2 ? 0.9 : -0.9);
  d.Reset();
  for (int i = 0; i < 30; ++i)
  {
    // The first input is zero, so any loud sample left in the history would show at once.
    const double x = 0.01 * i;
    EXPECT_EQ(d.Process(x), fresh.Process(x));
  }
}

} // namespace
