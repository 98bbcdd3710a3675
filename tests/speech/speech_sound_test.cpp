// The detector on real sound: synthetic speech (espeak-ng, resampled with sox) and
// generated non-speech at each supported rate. The shares of speech decisions are
// printed for every fixture.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/common/signals.h"
#include "tests/speech/speech_fixtures.h"

namespace
{

using namespace speechtest;

const int kRates[] = {32000, 44100, 48000};

void PrintShare(const char* fixture, int rate, const std::vector<int>& decisions)
{
  std::printf("[ share    ] %-16s %5d Hz: %5.1f %% speech decisions (%zu decisions)\n", fixture,
              rate, 100.0 * SpeechShare(decisions), decisions.size());
}

TEST(SpeechSound, SilenceAndSteadyToneAreNeverSpeech)
{
  for (int rate : kRates)
  {
    SCOPED_TRACE(rate);
    struct Fixture
    {
      const char* mName;
      std::vector<float> mSignal;
    };
    const Fixture fixtures[] = {
        {"silence", q3test::ToFloat(q3test::Silence(q3test::Frames(20.0, rate)))},
        {"tone 1 kHz",
         q3test::ToFloat(q3test::SineWithPeak(1000.0, 0.5, rate, q3test::Frames(20.0, rate)))},
    };
    for (const Fixture& f : fixtures)
    {
      const std::vector<int> decisions = DetectorDecisions(rate, f.mSignal);
      PrintShare(f.mName, rate, decisions);
      ASSERT_FALSE(decisions.empty());
      for (int d : decisions)
        ASSERT_EQ(d, 0) << f.mName;
    }
  }
}

TEST(SpeechSound, SpeechNoiseAndChordShares)
{
  for (int rate : kRates)
  {
    SCOPED_TRACE(rate);
    std::string error;
    const std::vector<float> speech = q3test::Concat(SpeechSentences(rate, &error));
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<int> speechDecisions = DetectorDecisions(rate, speech);
    const std::vector<int> noiseDecisions = DetectorDecisions(
        rate, q3test::ToFloat(q3test::NoiseWithPeak(0.3, q3test::Frames(20.0, rate), 17)));
    const std::vector<int> chordDecisions = DetectorDecisions(
        rate, q3test::ToFloat(q3test::SustainedChord(rate, q3test::Frames(20.0, rate), 0.4)));
    PrintShare("speech", rate, speechDecisions);
    PrintShare("white noise", rate, noiseDecisions);
    PrintShare("chord", rate, chordDecisions);
    ASSERT_FALSE(speechDecisions.empty());
    ASSERT_FALSE(noiseDecisions.empty());
    ASSERT_FALSE(chordDecisions.empty());
    // What the classifier gives on these fixtures: the synthetic speech is speech at
    // (nearly) every decision, steady noise and the chord are not.
    EXPECT_GE(SpeechShare(speechDecisions), 0.95);
    EXPECT_LE(SpeechShare(noiseDecisions), 0.05);
    EXPECT_LE(SpeechShare(chordDecisions), 0.05);
  }
}

} // namespace
