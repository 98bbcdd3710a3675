// The detector on real sound: synthetic speech (espeak-ng, resampled with sox) and
// generated non-speech at each supported rate. The shares of speech decisions are
// printed for every fixture.
#include <gtest/gtest.h>

#include <cstdio>

#include "SpeechTestFixtures.h"

namespace {

using namespace speechtest;

const int kRates[] = {32000, 44100, 48000};

void PrintShare(const char* fixture, int rate, const std::vector<int>& decisions)
{
  std::printf("[ share    ] %-16s %5d Hz: %5.1f %% speech decisions (%zu decisions)\n", fixture, rate,
              100.0 * SpeechShare(decisions), decisions.size());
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
      {"silence", Silence(rate, 20.0)},
      {"tone 1 kHz", Tone(rate, 20.0, 1000.0, 0.5)},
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
    const std::vector<float> speech = Concatenate(SpeechSentences(rate, &error));
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<int> speechDecisions = DetectorDecisions(rate, speech);
    const std::vector<int> noiseDecisions = DetectorDecisions(rate, WhiteNoise(rate, 20.0, 0.3, 17));
    const std::vector<int> chordDecisions = DetectorDecisions(rate, SustainedChord(rate, 20.0, 0.4));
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
