// The generated constant tables against the values their formulas must give.
#include <gtest/gtest.h>

#include <cmath>

#include "speech/SpeechTables.h"

namespace
{

struct FilterCase
{
  const char* mName;
  const float* mTaps;
  int mTapCount;
  int mUp;
  float mFirst;
  float mSecond;
  int mCentre;
  float mCentreValue;
  float mBeforeCentre;
};

// Telling rows of each table, as the reference design prints them.
const FilterCase kFilterCases[] = {
    {"32k", kResampleFilter32k, kResampleTaps32k, 1, 5.456502e-06f, 7.556787e-06f, 64, 0.44375825f,
     0.31066313f},
    {"44k", kResampleFilter44k, kResampleTaps44k, 160, -4.544679e-06f, -4.5661905e-06f, 14112,
     0.33220336f, 0.33220097f},
    {"48k", kResampleFilter48k, kResampleTaps48k, 1, -2.6634957e-06f, -6.272381e-06f, 96,
     0.30722588f, 0.26070392f},
};

// The stored values need only be within single-precision rounding of the design
// rule; the tiny edge taps are sensitive to how the Bessel window is evaluated, so
// they get a few parts per million.
void ExpectNear(float actual, float expected, double relative, const char* what)
{
  EXPECT_NEAR(actual, expected, std::fabs(expected) * relative) << what;
}

TEST(SpeechTables, ResampleFiltersMatchTheirTellingRows)
{
  for (const FilterCase& c : kFilterCases)
  {
    SCOPED_TRACE(c.mName);
    ExpectNear(c.mTaps[0], c.mFirst, 2e-6, "h[0]");
    ExpectNear(c.mTaps[1], c.mSecond, 2e-6, "h[1]");
    ExpectNear(c.mTaps[c.mCentre], c.mCentreValue, 2.5e-7, "h[centre]");
    ExpectNear(c.mTaps[c.mCentre - 1], c.mBeforeCentre, 2.5e-7, "h[centre - 1]");
    EXPECT_EQ(c.mCentre, (c.mTapCount - 1) / 2);
  }
}

TEST(SpeechTables, ResampleFiltersAreSymmetricWithPhaseSumsOf099)
{
  for (const FilterCase& c : kFilterCases)
  {
    SCOPED_TRACE(c.mName);
    for (int n = 0; n < c.mTapCount; ++n)
      ASSERT_EQ(c.mTaps[n], c.mTaps[c.mTapCount - 1 - n]) << "n = " << n;
    for (int p = 0; p < c.mUp; ++p)
    {
      double sum = 0.0;
      for (int k = p; k < c.mTapCount; k += c.mUp)
        sum += c.mTaps[k];
      ASSERT_NEAR(sum, 0.99, 2e-5) << "phase " << p;
    }
  }
}

// Response of the prototype at frequency f (Hz) of the input rate, relative to DC,
// in dB: every phase has gain 0.99 at DC, the up-sampled prototype L * 0.99.
double ResponseDb(const FilterCase& c, int rateIn, double f)
{
  const double upRate = static_cast<double>(c.mUp) * rateIn;
  double re = 0.0;
  double im = 0.0;
  double dc = 0.0;
  for (int n = 0; n < c.mTapCount; ++n)
  {
    re += c.mTaps[n] * std::cos(2.0 * M_PI * f * n / upRate);
    im -= c.mTaps[n] * std::sin(2.0 * M_PI * f * n / upRate);
    dc += c.mTaps[n];
  }
  return 20.0 * std::log10(std::hypot(re, im) / dc);
}

TEST(SpeechTables, ResampleFiltersPassSpeechAndStopAboveEightKilohertz)
{
  struct Band
  {
    int mCase;
    int mRate;
    double mPassEdge;
    double mAttenuationAt8k;
  };
  const Band bands[] = {
      {0, 32000, 6700.0, 88.0}, {1, 44100, 6950.0, 56.0}, {2, 48000, 6950.0, 47.0}};
  for (const Band& band : bands)
  {
    const FilterCase& c = kFilterCases[band.mCase];
    SCOPED_TRACE(c.mName);
    for (double f = 100.0; f <= band.mPassEdge; f += 350.0)
      EXPECT_NEAR(ResponseDb(c, band.mRate, f), 0.0, 0.1) << f << " Hz";
    EXPECT_NEAR(-ResponseDb(c, band.mRate, 8000.0), band.mAttenuationAt8k, 3.0);
    for (double f = 9000.0; f < band.mRate / 2.0; f += 997.0)
      EXPECT_LT(ResponseDb(c, band.mRate, f), -94.0) << f << " Hz";
  }
}

TEST(SpeechTables, HammingWindowsUseTheHalfSampleOffset)
{
  EXPECT_NEAR(kHammingWindow512[0], 0.0800087f, 1e-7);
  EXPECT_EQ(kHammingWindow512[0], kHammingWindow512[511]);
  EXPECT_EQ(kHammingWindow1024[3], kHammingWindow1024[1020]);
  EXPECT_NEAR(kHammingWindow1024[512], 0.54 + 0.46 * std::cos(M_PI / 1024.0), 1e-7);
}

TEST(SpeechTables, TwiddleStepsAreSinglePrecisionCosAndSineOfTheFloatAngle)
{
  // h = 4: the float angle lies just above pi/2.
  EXPECT_EQ(kFftTwiddleSteps.mCos[1], -4.371139e-08f);
  EXPECT_EQ(kFftTwiddleSteps.mNegSin[1], -1.0f);
  EXPECT_EQ(kFftTwiddleSteps.mCos[0], -1.0f);
}

} // namespace
