// The detector's frames, features and decisions on a fixed generated programme,
// against values recorded from the straightforward one-output-at-a-time code. Any
// change of summation order or rounding in the resampler, FFT or features shows here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "speech/SpeechDetector.h"
#include "tests/speech/golden_programme.h"

namespace
{

using namespace speechtest;

// Runs the speech detector over a generated programme at three sample rates and compares
// decisions, frames and features bit for bit with recorded values. RunDetector feeds the signal in
// 100 ms blocks, collects the decisions as text and folds the detector's frame and features into
// two hashes after every block; the test then checks the three results against its table. The
// hashes depend on block size and order, so a change to either needs new recorded values even if
// the detector stays the same.
struct DetectorRecord
{
  std::string mDecisions; // one character per 100 ms call from the first decision
  uint64_t mFrameHash;    // the latest 16 kHz frame after every call
  uint64_t mFeatureHash;  // the seven features at every call
};

// The detector lives in memory the caller provides: GetMemorySize gives the size, Init must come
// before Process, and the same memory is read back as a SpeechDetector to reach its frame and
// features. A last block shorter than rate / 10 samples is left out.
DetectorRecord RunDetector(int rate, const std::vector<float>& signal)
{
  DetectorRecord record{"", 0, 0};
  const int block = rate / 10;
  const size_t size = SpeechDetector::GetMemorySize(rate, block);
  void* memory = std::malloc(size);
  // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that returns a
  // value.
  EXPECT_EQ(SpeechDetector::Init(memory, size, rate, block), 0);
  const SpeechDetector* detector = static_cast<const SpeechDetector*>(memory);
  BitHash frames;
  BitHash features;
  for (size_t offset = 0; offset + static_cast<size_t>(block) <= signal.size();
       offset += static_cast<size_t>(block))
  {
    const int decision = SpeechDetector::Process(memory, signal.data() + offset, block);
    if (decision != kSpeechUnknown)
      record.mDecisions += static_cast<char>('0' + decision);
    // Hashed even while the decision is still unknown, so a difference in the warm-up shows too,
    // although it leaves no character in mDecisions.
    frames.Add(detector->mFrame, kSpeechFrameSize * sizeof(float));
    features.Add(detector->mFeatures, sizeof detector->mFeatures);
  }
  std::free(memory);
  record.mFrameHash = frames.mValue;
  record.mFeatureHash = features.mValue;
  return record;
}

TEST(SpeechDetectorBitExact, GoldenProgrammeAtEveryRate)
{
  struct Case
  {
    int mRate;
    const char* mDecisions;
    uint64_t mFrameHash;
    uint64_t mFeatureHash;
  };
  const Case cases[] = {
      {32000,
       "11111111111111111111111111111111111111111111111111111111111111111111111111111000"
       "00000000000000000000000000000000000000000000000000000000000000000000111111111111"
       "11111111111111111111111111111111111111111111111111111111111111111000000000000000",
       0x672d25fb253b825full, 0xe827277e5ce3c555ull},
      {44100,
       "11111111111111111111111111111111111111111111111111111111111111111111111111111000"
       "00000000000000000000000000000000000000000000000000000000000000000000111111111111"
       "11111111111111111111111111111111111111111111111111111111111111111000000000000000",
       0x7d8579a14038c2b2ull, 0xc554fd6f793ea18full},
      {48000,
       "11111111111111111111111111111111111111111111111111111111111111111111111111111111"
       "11000000000000000000000000000000000000000000000000000000000000000000111111111111"
       "11111111111111111111111111111111111111111111111111111111111111111000000000000000",
       0x7849d092179a5cd9ull, 0x76920eaf0f742b19ull},
  };
  for (const Case& c : cases)
  {
    const GoldenProgramme programme = MakeGoldenProgramme(c.mRate, 26.0);
    const DetectorRecord record = RunDetector(c.mRate, programme.mLeft);
    size_t speech = 0;
    for (char d : record.mDecisions)
      speech += d == '1' ? 1 : 0;
    std::printf("%d Hz: %zu of %zu decisions speech\n", c.mRate, speech, record.mDecisions.size());
    EXPECT_EQ(record.mDecisions, c.mDecisions) << c.mRate;
    // The rate is streamed before std::hex so that it prints in decimal; the hash after it appears
    // in the form used in the table.
    EXPECT_EQ(record.mFrameHash, c.mFrameHash)
        << c.mRate << std::hex << " frames 0x" << record.mFrameHash;
    EXPECT_EQ(record.mFeatureHash, c.mFeatureHash)
        << c.mRate << std::hex << " features 0x" << record.mFeatureHash;
  }
}

} // namespace
