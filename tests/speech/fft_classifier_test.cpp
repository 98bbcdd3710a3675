// ComplexFft against a plain DFT, and the stump classifier's scores and ring.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "speech/ComplexFft.h"
#include "speech/SpeechClassifier.h"

namespace
{

// Runs the power-of-two sizes from 2 to 1024 on noise from a fixed seed, so a failing size and bin
// show up again on the next run.
TEST(ComplexFft, MatchesAPlainDftForEverySize)
{
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (int n = 2; n <= 1024; n *= 2)
  {
    std::vector<float> re(static_cast<size_t>(n));
    std::vector<float> im(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t)
    {
      re[t] = uniform(generator);
      im[t] = uniform(generator);
    }
    // The transform overwrites re and im in place, so the reference must be computed before the
    // call. It accumulates in double to keep its own rounding well below the single-precision
    // error being measured.
    std::vector<std::complex<double>> expected(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
      for (int t = 0; t < n; ++t)
        expected[k] +=
            std::complex<double>(re[t], im[t]) * std::polar(1.0, -2.0 * M_PI * k * t / n);

    ASSERT_EQ(ComplexFft(re.data(), im.data(), n), 0);
    // Twiddles come from repeated multiplication in single precision, so the error
    // grows with n; a wrong twiddle or index would be off by order sqrt(n).
    const double tolerance = 2e-6 * n;
    for (int k = 0; k < n; ++k)
    {
      ASSERT_NEAR(re[k], expected[k].real(), tolerance) << "n = " << n << ", bin " << k;
      ASSERT_NEAR(im[k], expected[k].imag(), tolerance) << "n = " << n << ", bin " << k;
    }
  }
}

TEST(ComplexFft, SmallKnownTransforms)
{
  // Bin 0 is the sum (3 + i) + (5 - 2i) = 8 - i and bin 1 the difference, -2 + 3i. Such small
  // integers are exact in float, hence the exact comparisons, which also show that the result is
  // not scaled by 1/n.
  float re2[2] = {3.0f, 5.0f};
  float im2[2] = {1.0f, -2.0f};
  ASSERT_EQ(ComplexFft(re2, im2, 2), 0);
  EXPECT_EQ(re2[0], 8.0f);
  EXPECT_EQ(im2[0], -1.0f);
  EXPECT_EQ(re2[1], -2.0f);
  EXPECT_EQ(im2[1], 3.0f);

  std::vector<float> re(64, 0.0f);
  std::vector<float> im(64, 0.0f);
  // An impulse at index 0 meets only the twiddle 1, so it must reach all 64 bins unchanged.
  re[0] = 1.0f;
  ComplexFft(re.data(), im.data(), 64);
  for (int k = 0; k < 64; ++k)
  {
    EXPECT_EQ(re[k], 1.0f);
    EXPECT_EQ(im[k], 0.0f);
  }

  // A constant is the opposite case: bin 0 collects the sum, 8, and the other bins cancel to
  // rounding error.
  float ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float zeros[8] = {};
  ComplexFft(ones, zeros, 8);
  EXPECT_EQ(ones[0], 8.0f);
  for (int k = 1; k < 8; ++k)
  {
    EXPECT_NEAR(ones[k], 0.0f, 1e-6);
    EXPECT_NEAR(zeros[k], 0.0f, 1e-6);
  }
}

TEST(ComplexFft, RejectsInvalidSizesWithoutTouchingTheData)
{
  // 2048 is a power of two but above the largest size, and 1 is below the smallest. The arrays
  // hold four values, so the size must be refused before any element is accessed.
  for (int n : {3, 0, 1, 2048, -4, 6, 1000})
  {
    float re[4] = {1, 2, 3, 4};
    float im[4] = {5, 6, 7, 8};
    EXPECT_EQ(ComplexFft(re, im, n), -1) << n;
    const float expectedRe[4] = {1, 2, 3, 4};
    const float expectedIm[4] = {5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(re, expectedRe, sizeof(re)), 0);
    EXPECT_EQ(std::memcmp(im, expectedIm, sizeof(im)), 0);
  }
}

float Score(const float (&features)[kSpeechFeatureCount])
{
  // A fresh state puts its first score in slot 0, so the result depends on this one feature vector
  // alone.
  SpeechClassifier state;
  SpeechClassifier::Reset(&state, SpeechClassifier::GetStateSize());
  SpeechClassifier::Classify(&state, features);
  return state.mScores[0];
}

TEST(SpeechClassifier, ScoresOfUniformFeatureVectors)
{
  EXPECT_EQ(SpeechClassifier::GetStateSize(), 20);
  struct Case
  {
    float mValue;
    float mScore;
    int mDecision;
  };
  const Case cases[] = {{0.0f, -0.87853f, 0}, {100.0f, 1.17277f, 1}};
  for (const Case& c : cases)
  {
    float features[kSpeechFeatureCount];
    for (float& f : features)
      f = c.mValue;
    EXPECT_NEAR(Score(features), c.mScore, 1e-5) << c.mValue;
    // Reset leaves the ring at zero, so after one call the sum is that single score and its sign
    // gives the decision.
    SpeechClassifier state;
    SpeechClassifier::Reset(&state, 20);
    EXPECT_EQ(SpeechClassifier::Classify(&state, features), c.mDecision);
  }
}

// Comparisons with NaN are false, so each stump must take the same side as for a huge value. Exact
// equality also proves that no NaN leaks into the score, since NaN never equals itself.
TEST(SpeechClassifier, NotANumberVotesAsNotBelowTheThreshold)
{
  float nanFeatures[kSpeechFeatureCount];
  float highFeatures[kSpeechFeatureCount];
  for (int i = 0; i < kSpeechFeatureCount; ++i)
  {
    nanFeatures[i] = std::nanf("");
    highFeatures[i] = 1e30f;
  }
  EXPECT_EQ(Score(nanFeatures), Score(highFeatures));
}

TEST(SpeechClassifier, DecidesOnTheSumOfTheLastFourScores)
{
  float speechy[kSpeechFeatureCount];
  float silent[kSpeechFeatureCount] = {};
  for (float& f : speechy)
    f = 100.0f;
  SpeechClassifier state;
  SpeechClassifier::Reset(&state, 20);

  // 1.17277 once, then -0.87853: the sum stays positive for one more call.
  EXPECT_EQ(SpeechClassifier::Classify(&state, speechy), 1);
  EXPECT_EQ(state.mNextScore, 1);
  // The running sums are 1.17277 - 0.87853 = 0.29424 here, then -0.58429 and -1.46282 for the next
  // two calls.
  EXPECT_EQ(SpeechClassifier::Classify(&state, silent), 1);
  EXPECT_EQ(SpeechClassifier::Classify(&state, silent), 0);
  EXPECT_EQ(SpeechClassifier::Classify(&state, silent), 0);
  EXPECT_EQ(state.mNextScore, 0);

  // A fifth score replaces the first (speech) one; two more speech scores then
  // outweigh the two silent ones left in the ring.
  SpeechClassifier::Classify(&state, silent);
  EXPECT_EQ(state.mNextScore, 1);
  // Slot 1 now holds speech against three silent scores: 1.17277 - 3 * 0.87853 = -1.46282. The
  // next call makes it two against two, 0.58848, and the decision flips.
  EXPECT_EQ(SpeechClassifier::Classify(&state, speechy), 0);
  EXPECT_EQ(state.mNextScore, 2);
  EXPECT_EQ(SpeechClassifier::Classify(&state, speechy), 1);
  EXPECT_EQ(state.mNextScore, 3);
  EXPECT_NEAR(state.mScores[0], -0.87853f, 1e-5);
  EXPECT_NEAR(state.mScores[1], 1.17277f, 1e-5);
  EXPECT_NEAR(state.mScores[2], 1.17277f, 1e-5);

  // Reset on a used state must clear old scores as well as the index, or they would still count in
  // later sums.
  SpeechClassifier::Reset(&state, 20);
  for (float score : state.mScores)
    EXPECT_EQ(score, 0.0f);
  EXPECT_EQ(state.mNextScore, 0);
}

} // namespace
