/*
 * Speaks a fixed list of sentences with external command-line tools, converts them to float
 * samples at the requested rate, and runs the speech detector over a signal to collect its
 * decisions. Finished samples are kept per rate in a static map, while the spoken WAV files stay
 * in one folder for the whole process, so a further rate repeats only the resampling. SpeechShare
 * reduces a decision list to one fraction.
 */
#include "tests/speech/speech_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "speech/SpeechDetector.h"
#include "tests/common/temp_folder.h"

namespace speechtest
{
namespace
{

// Plain news-style sentences of different lengths and rhythms.
const char* const kSentences[] = {
    "The committee met on Tuesday to discuss the budget for the coming year.",
    "Most members agreed that the old library needs a new roof before the winter.",
    "Heavy rain is expected across the northern hills tonight, with strong winds near the coast.",
    "She said the results were better than anyone had hoped, and thanked the volunteers.",
    "Trains between the two cities will run every fifteen minutes from next Monday.",
    "After a long debate, the council voted to keep the market open on Sundays.",
    "Scientists have found a small fish that can survive in very cold water.",
    "The concert was moved indoors, but the crowd still filled every seat in the hall.",
};

// espeak-ng voices, alternated between sentences.
const char* const kVoices[] = {"en", "en-us+f3"};

// One folder per process, so the sentences are spoken once for all tests; removed at exit.
std::filesystem::path FixtureFolder()
{
  static const q3test::TempFolder folder("q3-speech-fixtures");
  return folder.Path();
}

bool Run(const std::string& command)
{
  // Only exit status 0 counts as success, so a tool the shell cannot find gives false just like
  // one that fails.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool ReadRawFloats(const std::filesystem::path& path, std::vector<float>* samples)
{
  // Opened at the end so that tellg gives the size in bytes; the seek back must come before the
  // read.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file)
    return false;
  const std::streamsize bytes = file.tellg();
  file.seekg(0);
  // The division drops an incomplete last float: 10 bytes give 2 samples, and 8 bytes are read.
  samples->resize(static_cast<size_t>(bytes) / sizeof(float));
  return static_cast<bool>(
      file.read(reinterpret_cast<char*>(samples->data()),
                static_cast<std::streamsize>(samples->size() * sizeof(float))));
}

} // namespace

const std::vector<std::vector<float>>& SpeechSentences(int rate, std::string* error)
{
  // Map references survive later insertions, so a caller may hold one rate's list while asking for
  // another.
  static std::map<int, std::vector<std::vector<float>>> cache;
  auto found = cache.find(rate);
  if (found != cache.end())
    return found->second;

  std::vector<std::vector<float>> sentences;
  const std::filesystem::path folder = FixtureFolder();
  int index = 0;
  for (const char* sentence : kSentences)
  {
    const std::filesystem::path wav = folder / ("sentence" + std::to_string(index) + ".wav");
    const std::filesystem::path raw =
        folder / ("sentence" + std::to_string(index) + "-" + std::to_string(rate) + ".f32");
    // The WAV name carries no rate, so an existing file is reused. The sentence sits in single
    // quotes for the shell and must not contain an apostrophe.
    if (!std::filesystem::exists(wav) && !Run("espeak-ng -v " + std::string(kVoices[index % 2]) +
                                              " -w '" + wav.string() + "' '" + sentence + "'"))
    {
      *error = "espeak-ng failed (is it installed?)";
      return cache[rate];
    }
    // Headerless 32-bit mono floats, because ReadRawFloats copies the bytes straight into the
    // vector.
    if (!Run("sox '" + wav.string() + "' -t raw -e floating-point -b 32 -c 1 -r " +
             std::to_string(rate) + " '" + raw.string() + "'"))
    {
      *error = "sox failed (is it installed?)";
      return cache[rate];
    }
    std::vector<float> samples;
    if (!ReadRawFloats(raw, &samples) || samples.empty())
    {
      *error = "cannot read " + raw.string();
      return cache[rate];
    }
    sentences.push_back(std::move(samples));
    ++index;
  }
  cache[rate] = std::move(sentences);
  return cache[rate];
}

std::vector<int> DetectorDecisions(int rate, const std::vector<float>& signal)
{
  const int block = rate / 10;
  const size_t size = SpeechDetector::GetMemorySize(rate, block);
  void* memory = std::malloc(size);
  std::vector<int> decisions;
  if (SpeechDetector::Init(memory, size, rate, block) == 0)
  {
    // Only whole blocks are processed: at 32000 Hz, 10000 samples make three calls of 3200 and the
    // last 400 are left out.
    for (size_t offset = 0; offset + static_cast<size_t>(block) <= signal.size();
         offset += static_cast<size_t>(block))
    {
      const int decision = SpeechDetector::Process(memory, signal.data() + offset, block);
      if (decision != kSpeechUnknown)
        decisions.push_back(decision);
    }
  }
  std::free(memory);
  return decisions;
}

double SpeechShare(const std::vector<int>& decisions)
{
  if (decisions.empty())
    return 0.0;
  size_t speech = 0;
  for (int d : decisions)
    speech += d == kSpeechYes ? 1 : 0;
  return static_cast<double>(speech) / static_cast<double>(decisions.size());
}

} // namespace speechtest
