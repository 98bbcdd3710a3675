// The Dialog meter end to end: speech gate, decision delay, absolute gate, storage
// of speech blocks only, mean and wrap of the ring, unsupported rates and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "dsp/DialogMeter.h"
#include "dsp/LevelConstants.h"
#include "dsp/LoudnessMeter.h"
#include "speech/SpeechDetector.h"
#include "tests/common/signals.h"
#include "tests/speech/speech_fixtures.h"

namespace
{

using namespace speechtest;

const SpeechDetector* DetectorOf(const SpeechGate& gate)
{
  return static_cast<const SpeechDetector*>(gate.mDetectorMemory.get());
}

std::vector<float> Speech(int rate)
{
  std::string error;
  std::vector<float> speech = q3test::Concat(SpeechSentences(rate, &error));
  EXPECT_TRUE(error.empty()) << error;
  return speech;
}

std::vector<float> Scaled(std::vector<float> x, float gain)
{
  for (float& s : x)
    s *= gain;
  return x;
}

void FeedMono(DialogMeter& meter, const std::vector<float>& x, size_t begin, size_t end)
{
  for (size_t i = begin; i < end && i < x.size(); ++i)
    meter.Process(x[i], x[i]);
}

TEST(DialogMeter, SpeechBufferTakesTheUnweightedChannelMean)
{
  auto meter = std::make_unique<DialogMeter>();
  ASSERT_TRUE(meter->Init(48000.0));
  EXPECT_EQ(meter->mSpeechBuffer.mLength, 4800);
  EXPECT_EQ(meter->mMomentary.mHop, 4800);
  meter->Process(0.5, 0.25);
  meter->Process(0.5, 0.0); // "Mono Off/On": half the left channel
  EXPECT_EQ(meter->mSpeechBuffer.mSamples[0], 0.375f);
  EXPECT_EQ(meter->mSpeechBuffer.mSamples[1], 0.25f);
  for (int i = 2; i < 4799; ++i)
    meter->Process(0.1, 0.1);
  EXPECT_FALSE(meter->mSpeechBuffer.mBlockDone);
  meter->Process(0.1, 0.1);
  EXPECT_TRUE(meter->mSpeechBuffer.mBlockDone);
  EXPECT_EQ(meter->mSpeechBuffer.mIndex, 0);
  EXPECT_TRUE(meter->mMomentary.mBlockReady); // block and hop end on the same sample
  meter->Process(0.1, 0.1);
  EXPECT_FALSE(meter->mSpeechBuffer.mBlockDone);
}

TEST(DialogMeter, GateMeasuresTheDetectorsDecisionDelay)
{
  for (int rate : {32000, 44100, 48000})
  {
    SCOPED_TRACE(rate);
    auto meter = std::make_unique<DialogMeter>();
    ASSERT_TRUE(meter->Init(rate));
    const SpeechGate& gate = meter->mSpeechGate;
    EXPECT_TRUE(gate.mEnabled);
    EXPECT_EQ(gate.mBlockSamples, rate / 10);
    EXPECT_EQ(gate.mCapacity, 36000);
    EXPECT_EQ(gate.mPowerDelay.mCapacity, 128);
    // The first decision comes on the 21st call of 100 ms.
    EXPECT_EQ(gate.mPowerDelay.mLength, 21);
    ASSERT_NE(DetectorOf(gate), nullptr);
    EXPECT_EQ(gate.mMemorySize,
              static_cast<int64_t>(SpeechDetector::GetMemorySize(rate, rate / 10)));
    // The probe's calls are undone: the measurement starts from a fresh detector.
    EXPECT_EQ(DetectorOf(gate)->mDecision, kSpeechUnknown);
    EXPECT_EQ(DetectorOf(gate)->mFrameCounter, -24);
    EXPECT_EQ(gate.mSpeechBlockCount, 0);
  }
}

TEST(DialogMeter, BlockPowerReachesTheGateTwentyOneBlocksLate)
{
  SpeechGate gate;
  ASSERT_TRUE(gate.Init(36000, 4800, 48000.0));
  const std::vector<float> samples(4800, 0.25f);
  // One loud block, then blocks far below the gate: the detector is called once,
  // 21 blocks later, when the loud power leaves the delay.
  for (int block = 0; block < 40; ++block)
  {
    gate.AddBlock(samples.data(), block == 0 ? 1e-2 : 1e-12);
    const int32_t expectedCounter = block < 21 ? -24 : -23; // one frame per 4800 samples
    ASSERT_EQ(DetectorOf(gate)->mFrameCounter, expectedCounter) << "block " << block;
  }
}

TEST(DialogMeter, BlocksBelowTheAbsoluteGateNeverReachTheDetector)
{
  auto meter = std::make_unique<DialogMeter>();
  ASSERT_TRUE(meter->Init(48000.0));
  // Speech 100 dB down: far below -70 LUFS, but well above one 16-bit step is not
  // needed: the detector must simply never see it.
  const std::vector<float> quiet = Scaled(Speech(48000), 1e-5f);
  FeedMono(*meter, quiet, 0, 48000 * 8);
  const SpeechDetector* detector = DetectorOf(meter->mSpeechGate);
  EXPECT_EQ(detector->mFrameCounter, -24);
  EXPECT_EQ(SampleFifo::GetReadable(detector->mFifo), 0);
  EXPECT_EQ(meter->mSpeechGate.mSpeechBlockCount, 0);
  EXPECT_EQ(meter->mSpeechGate.mSpeechPower, 0.0);
}

TEST(DialogMeter, OnlyBlocksDecidedAsSpeechAreStored)
{
  const int rate = 48000;
  auto meter = std::make_unique<DialogMeter>();
  ASSERT_TRUE(meter->Init(rate));
  std::vector<float> programme =
      q3test::ToFloat(q3test::SineWithPeak(1000.0, 0.3, rate, q3test::Frames(12.0, rate)));
  const std::vector<float> speech = Speech(rate);
  programme.insert(programme.end(), speech.begin(), speech.end());

  std::deque<double> powers(21, 0.0); // the gate's delay line, as the test sees it
  int stored = 0;
  int speechDecisions = 0;
  for (size_t begin = 0; begin + 4800 <= programme.size(); begin += 4800)
  {
    const int32_t before = meter->mSpeechGate.mSpeechBlockCount;
    FeedMono(*meter, programme, begin, begin + 4800);
    powers.push_back(meter->mMomentary.mBlockMean);
    const double delayed = powers.front();
    powers.pop_front();

    const int decision = DetectorOf(meter->mSpeechGate)->mDecision;
    const int32_t added = meter->mSpeechGate.mSpeechBlockCount - before;
    const bool aboveGate = PowerToLufs(delayed) >= -70.0;
    ASSERT_EQ(added, (aboveGate && decision == kSpeechYes) ? 1 : 0) << "block at " << begin;
    if (added == 1)
    {
      ASSERT_EQ(meter->mSpeechGate.mBlocks[before], delayed);
    }
    if (begin < static_cast<size_t>(rate) * 12)
    {
      ASSERT_NE(decision, kSpeechYes) << "the tone is not speech";
    }
    stored += added;
    speechDecisions += decision == kSpeechYes ? 1 : 0;
  }
  std::printf("[ dialog   ] %d of %zu blocks stored as speech\n", stored, programme.size() / 4800);
  EXPECT_GT(stored, 100);
}

// The gate alone over more than 36000 speech blocks: the result is the mean of the
// latest 36000 stored powers, and the ring wraps exactly once it is full.
TEST(DialogMeter, MeanOfStoredPowersAndTheWrapAt36000Blocks)
{
  const std::vector<float> speech = Speech(48000);
  const size_t speechBlocks = speech.size() / 4800;
  ASSERT_GT(speechBlocks, 50u);
  SpeechGate gate;
  ASSERT_TRUE(gate.Init(36000, 4800, 48000.0));

  std::deque<double> inDelay(21, 0.0);
  std::vector<double> storedPowers;
  double worstError = 0.0;
  for (int64_t block = 0; storedPowers.size() < 36000 + 700; ++block)
  {
    ASSERT_LT(block, 60000) << "too few speech decisions";
    const double power = 1e-3 * static_cast<double>(1 + block % 7);
    const int32_t before = gate.mSpeechBlockCount;
    const int32_t wasFull = gate.mFull;
    gate.AddBlock(
        speech.data() + static_cast<size_t>(block % static_cast<int64_t>(speechBlocks)) * 4800,
        power);
    inDelay.push_back(power);
    const double delayed = inDelay.front();
    inDelay.pop_front();

    const int32_t after = gate.mSpeechBlockCount;
    if (after != before)
    {
      storedPowers.push_back(delayed);
      ASSERT_EQ(after, static_cast<int32_t>(storedPowers.size() % 36000));
      ASSERT_EQ(gate.mFull, storedPowers.size() >= 36000 ? 1 : 0);
      if (storedPowers.size() == 36000)
      {
        EXPECT_EQ(after, 0);
        EXPECT_EQ(wasFull, 0);
      }
    }
    if (!storedPowers.empty() && (block % 97 == 0 || storedPowers.size() >= 36000))
    {
      const size_t n = std::min<size_t>(storedPowers.size(), 36000);
      double sum = 0.0;
      for (size_t i = storedPowers.size() - n; i < storedPowers.size(); ++i)
        sum += storedPowers[i];
      const double expected = sum / static_cast<double>(n);
      worstError = std::max(worstError, std::fabs(gate.mSpeechPower - expected) / expected);
    }
  }
  EXPECT_LT(worstError, 1e-9);
  EXPECT_EQ(gate.mFull, 1);
  EXPECT_EQ(gate.mSpeechBlockCount, 700);
}

struct Levels
{
  double mDialog;
  double mIntegrated;
};

Levels MeasureProgramme(int rate, const std::vector<float>& programme)
{
  auto dialog = std::make_unique<DialogMeter>();
  auto loudness = std::make_unique<LoudnessMeter>();
  EXPECT_TRUE(dialog->Init(rate));
  EXPECT_TRUE(loudness->Init(rate));
  for (float x : programme)
  {
    dialog->Process(x, x);
    loudness->Process(x, x);
  }
  return {PowerToLufs(dialog->mSpeechGate.mSpeechPower), loudness->mIntegrator.mLoudness};
}

TEST(DialogMeter, ToneBetweenSentencesLeavesDialogAndMovesIntegratedLoudness)
{
  const int rate = 48000;
  std::string error;
  const std::vector<std::vector<float>>& sentences = SpeechSentences(rate, &error);
  ASSERT_TRUE(error.empty()) << error;
  const std::vector<float> speechOnly = q3test::Concat(sentences);
  ASSERT_GE(SpeechShare(DetectorDecisions(rate, speechOnly)), 0.95)
      << "the detector does not take the fixture for speech";
  const Levels speech = MeasureProgramme(rate, speechOnly);
  std::printf("[ dialog   ] speech only:        Dialog %7.2f LUFS, EBU IL %7.2f LUFS\n",
              speech.mDialog, speech.mIntegrated);

  struct Case
  {
    double mToneAmplitude; // peak of the 1 kHz tone on both channels
    double mDialogTolerance;
  };
  // Ten seconds of tone between the sentences (the speech is about -17.5 LUFS).
  // The decision follows the 21-block power delay only to a block or two at each
  // sentence edge, so a few tone blocks are stored as speech: harmless at a tone
  // level near the speech's, about +2.6 LU for a tone 17 LU louder.
  const Case cases[] = {
      {0.05, 1.0}, // about -26.7 LUFS
      {0.2, 1.0},  // about -14.7 LUFS
      {0.5, 3.0},  // about -6.7 LUFS
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.mToneAmplitude);
    const std::vector<float> tone = q3test::ToFloat(
        q3test::SineWithPeak(1000.0, c.mToneAmplitude, rate, q3test::Frames(10.0, rate)));
    std::vector<float> mixed;
    for (size_t i = 0; i < sentences.size(); ++i)
    {
      mixed.insert(mixed.end(), sentences[i].begin(), sentences[i].end());
      if (i + 1 < sentences.size())
        mixed.insert(mixed.end(), tone.begin(), tone.end());
    }
    const Levels withTone = MeasureProgramme(rate, mixed);
    std::printf("[ dialog   ] tone at %.2f peak: Dialog %7.2f LUFS, EBU IL %7.2f LUFS\n",
                c.mToneAmplitude, withTone.mDialog, withTone.mIntegrated);
    EXPECT_NEAR(withTone.mDialog, speech.mDialog, c.mDialogTolerance);
    EXPECT_GT(std::fabs(withTone.mIntegrated - speech.mIntegrated), 2.0);
  }
}

TEST(DialogMeter, UnsupportedRatesKeepTheGateDisabled)
{
  for (double rate : {22050.0, 88200.0, 96000.0})
  {
    SCOPED_TRACE(rate);
    auto meter = std::make_unique<DialogMeter>();
    EXPECT_TRUE(meter->Init(rate));
    EXPECT_FALSE(meter->mSpeechGate.mEnabled);
    EXPECT_EQ(meter->mSpeechGate.mDetectorMemory, nullptr);
    const std::vector<float> noise =
        q3test::ToFloat(q3test::NoiseWithPeak(0.5, q3test::Frames(5.0, rate), 3));
    FeedMono(*meter, noise, 0, noise.size());
    EXPECT_EQ(meter->mSpeechGate.mSpeechBlockCount, 0);
    EXPECT_EQ(meter->mSpeechGate.mFull, 0);
    EXPECT_EQ(meter->mSpeechGate.mSpeechPower, 0.0);
    meter->Reset();
    EXPECT_EQ(meter->mSpeechGate.mSpeechBlockCount, 0);
  }
  // Back at a supported rate the gate works again.
  auto meter = std::make_unique<DialogMeter>();
  meter->Init(96000.0);
  meter->Init(48000.0);
  EXPECT_TRUE(meter->mSpeechGate.mEnabled);
}

TEST(DialogMeter, ResetRestartsTheDetector)
{
  const int rate = 44100;
  const int block = 4410;
  auto meter = std::make_unique<DialogMeter>();
  ASSERT_TRUE(meter->Init(rate));
  const std::vector<float> speech = Speech(rate);
  const size_t half = speech.size() / 2 / block * block;
  FeedMono(*meter, speech, 0, half);
  ASSERT_GT(meter->mSpeechGate.mSpeechBlockCount, 0);

  meter->Reset();
  EXPECT_EQ(meter->mSpeechGate.mSpeechBlockCount, 0);
  EXPECT_EQ(meter->mSpeechGate.mFull, 0);
  EXPECT_EQ(meter->mSpeechGate.mSpeechPower, 0.0);
  EXPECT_EQ(DetectorOf(meter->mSpeechGate)->mDecision, kSpeechUnknown);

  // The delay still holds speech powers from before the reset, so the detector is
  // called from the first block on and answers -1 for its first 20 calls (2.048 s).
  for (int b = 0; b < 20; ++b)
  {
    FeedMono(*meter, speech, half + static_cast<size_t>(b) * block,
             half + static_cast<size_t>(b + 1) * block);
    ASSERT_EQ(DetectorOf(meter->mSpeechGate)->mDecision, kSpeechUnknown) << "block " << b;
    ASSERT_EQ(meter->mSpeechGate.mSpeechBlockCount, 0);
  }
  FeedMono(*meter, speech, half + 20 * block, speech.size());
  EXPECT_GT(meter->mSpeechGate.mSpeechBlockCount, 0);
}

} // namespace
