// audio-tool: the main job's helpers around plugin-host.
//   audio-tool demo OUT.wav [LUFS]   writes a 30 s stereo demo programme at the given loudness
//   (default -30) audio-tool measure FILE.wav      prints integrated loudness, true peak and sample
//   peak (libebur128)
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/plugin-host/audio_file.h"

namespace {

// The demo programme, small enough to build whole before it is measured and scaled.
struct Programme {
  double mSampleRate = 0.0;
  std::vector<std::vector<double>> mChannels;
  long long Frames() const {
    return mChannels.empty() ? 0 : static_cast<long long>(mChannels[0].size());
  }
};

// Frames per read or write.
constexpr int kChunkFrames = 4096;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDemoRate = 48000.0;
constexpr double kDemoSeconds = 30.0;

// Deterministic noise so every run writes the same file.
struct Noise {
  // The fixed start state is what makes the sequence repeat from run to run. Next relies on
  // unsigned 64-bit arithmetic wrapping around, so the state must stay unsigned.
  uint64_t mState = 0x9E3779B97F4A7C15ull;
  double Next() {
    mState = mState * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits fit a double exactly, and dividing by 2^53 gives a value in [0, 1). The last
    // step stretches that to [-1, 1).
    return (static_cast<double>(mState >> 11) / 9007199254740992.0) * 2.0 - 1.0;
  }
};

// Two-pole resonator used for the formants of the speech-like part.
struct Resonator {
  // a1, a2: feedback coefficients; y1, y2: the last two outputs.
  double mA1 = 0, mA2 = 0, mGain = 0, mY1 = 0, mY2 = 0;
  Resonator(double frequency, double bandwidth, double rate) {
    // The bandwidth sets the pole radius: 110 Hz at 48000 Hz gives r of about 0.993. A positive
    // bandwidth keeps r below 1, so the ringing dies away instead of growing. A narrower band
    // moves r closer to 1 and rings longer.
    const double r = std::exp(-kPi * bandwidth / rate);
    mA1 = 2.0 * r * std::cos(2.0 * kPi * frequency / rate);
    mA2 = -r * r;
    mGain = 1.0 - r;
  }
  double Process(double x) {
    const double y = mGain * x + mA1 * mY1 + mA2 * mY2;
    // The older output must be saved before mY1 is overwritten, or both delays would hold the same
    // sample.
    mY2 = mY1;
    mY1 = y;
    return y;
  }
};

// Loudness is in LUFS already, while the two peaks are linear amplitudes that still have to go
// through ToDb for printing.
struct Measurement {
  double mIntegrated = 0.0;
  double mTruePeak = 0.0;
  double mSamplePeak = 0.0;
  double mSeconds = 0.0;
};

// Feeds libebur128 from `readChunk`, which fills an interleaved buffer and returns the frames it
// gave.
template <typename ReadChunk>
bool Measure(int channels, double sampleRate, ReadChunk readChunk, Measurement& result,
             std::string& error) {
  // The mode flags choose what the state gathers while frames are added, so each figure queried
  // after the loop needs its flag here. Once this succeeds, each way out of the function has to
  // destroy the state.
  ebur128_state* state =
      ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                   EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
  if (state == nullptr) {
    error = "libebur128 cannot measure this file";
    return false;
  }
  // One chunk is the whole capacity, so readChunk must not deliver more than kChunkFrames frames
  // per call.
  std::vector<double> interleaved(static_cast<size_t>(channels) * kChunkFrames);
  long long frames = 0;
  while (true) {
    // A negative count means failure, with the reason already in error; zero means the end. A
    // short block does not end the loop, only an empty one does.
    const long long count = readChunk(interleaved.data(), error);
    if (count < 0) {
      ebur128_destroy(&state);
      return false;
    }
    if (count == 0) break;
    ebur128_add_frames_double(state, interleaved.data(), static_cast<size_t>(count));
    frames += count;
  }
  ebur128_loudness_global(state, &result.mIntegrated);
  result.mTruePeak = 0.0;
  result.mSamplePeak = 0.0;
  for (int c = 0; c < channels; ++c) {
    double peak = 0.0;
    // The result is the loudest channel's peak, not a sum. A channel whose query fails adds
    // nothing.
    if (ebur128_true_peak(state, static_cast<unsigned>(c), &peak) == EBUR128_SUCCESS)
      result.mTruePeak = std::max(result.mTruePeak, peak);
    if (ebur128_sample_peak(state, static_cast<unsigned>(c), &peak) == EBUR128_SUCCESS)
      result.mSamplePeak = std::max(result.mSamplePeak, peak);
  }
  // The length comes from the frames actually fed in, so it also works for an input whose reader
  // reports -1 frames, such as a pipe.
  result.mSeconds = frames / sampleRate;
  ebur128_destroy(&state);
  return true;
}

bool MeasureProgramme(const Programme& audio, Measurement& result, std::string& error) {
  const int channels = static_cast<int>(audio.mChannels.size());
  long long start = 0;
  auto read = [&](double* interleaved, std::string&) {
    // The position lives in start, captured by reference, so successive calls walk through the
    // programme. When it reaches the end the minimum becomes 0, which is Measure's signal to stop.
    const long long count = std::min<long long>(kChunkFrames, audio.Frames() - start);
    for (long long f = 0; f < count; ++f)
      for (int c = 0; c < channels; ++c)
        interleaved[f * channels + c] = audio.mChannels[c][start + f];
    start += count;
    return count;
  };
  return Measure(channels, audio.mSampleRate, read, result, error);
}

// Full scale 1.0 gives 0 dB and 0.5 gives about -6.02 dB. Zero has no finite logarithm, so silence
// is shown as -144.
double ToDb(double amplitude) { return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -144.0; }

// A short programme: a music-like part with drum hits, a speech-like part, and both over a noise
// bed.
Programme MakeDemo() {
  Programme audio;
  audio.mSampleRate = kDemoRate;
  // 48000 frames a second for 30 seconds makes 1440000 frames per channel, all allocated before
  // the loop writes by index.
  const long long frames = static_cast<long long>(kDemoRate * kDemoSeconds);
  audio.mChannels.assign(2, std::vector<double>(static_cast<size_t>(frames), 0.0));
  Noise noise;
  // Each channel has its own three filters because a resonator carries its last outputs from
  // sample to sample; sharing them would advance the state twice per frame.
  Resonator formants[2][3] = {
      {{700, 110, kDemoRate}, {1220, 120, kDemoRate}, {2600, 160, kDemoRate}},
      {{700, 110, kDemoRate}, {1220, 120, kDemoRate}, {2600, 160, kDemoRate}}};
  const double chord[] = {220.0, 277.18, 329.63, 440.0};
  double pink = 0.0;
  for (long long n = 0; n < frames; ++n) {
    const double t = n / kDemoRate;
    // Music fills 0 to 10 s and 20 to 30 s, speech runs from 10 s to the end, so the two overlap
    // in the last ten seconds.
    const bool musicPart = t < 10.0 || t >= 20.0;
    const bool speechPart = t >= 10.0;
    double left = 0.0;
    double right = 0.0;
    if (musicPart) {
      const double tremolo = 0.75 + 0.25 * std::sin(2.0 * kPi * 0.5 * t);
      for (int k = 0; k < 4; ++k) {
        const double partial =
            std::sin(2.0 * kPi * chord[k] * t) + 0.3 * std::sin(2.0 * kPi * 2.0 * chord[k] * t);
        // Even chord notes lean left and odd ones lean right, which gives the two channels
        // different content.
        left += (k % 2 == 0 ? 0.8 : 0.5) * partial * tremolo * 0.12;
        right += (k % 2 == 0 ? 0.5 : 0.8) * partial * tremolo * 0.12;
      }
      // A drum hit every half second: a low thump and a short click, the programme's peaks.
      const double beat = std::fmod(t, 0.5);
      // The pitch term starts at 180 Hz and falls towards 60 Hz as the beat goes on. By the next
      // hit the envelope is down to about e^-15, so restarting beat at zero leaves no audible
      // step.
      const double thump = std::exp(-beat * 30.0) *
                           std::sin(2.0 * kPi * (60.0 + 120.0 * std::exp(-beat * 40.0)) * beat);
      const double click = std::exp(-beat * 700.0) * std::sin(2.0 * kPi * 1800.0 * beat);
      left += 0.6 * thump + 3.2 * click;
      right += 0.6 * thump + 3.2 * click;
    }
    if (speechPart) {
      // Voiced syllables: a 120 Hz pulse train through three formants, four syllables a second with
      // pauses.
      const double syllable = std::fmod(t, 0.25) / 0.25;
      // Speech falls silent for the last 0.7 s of each 3 s cycle, counted from the programme's
      // start: the first pause begins at 11.3 s.
      const bool pause = std::fmod(t, 3.0) > 2.3;
      const double envelope = pause ? 0.0 : std::pow(std::sin(kPi * syllable), 2.0);
      // One pulse every 400 frames at 48000 Hz is the 120 Hz voice pitch. Changing kDemoRate would
      // change that pitch unless 400 changes with it.
      const double pulse = (n % 400 == 0) ? 1.0 : 0.0;
      for (int ch = 0; ch < 2; ++ch) {
        double voice = 0.0;
        // The filters run through pauses too, because the envelope is applied to their output
        // afterwards; their state stays continuous. The three formants work in parallel and are
        // summed.
        for (Resonator& r : formants[ch]) voice += r.Process(pulse * 40.0);
        (ch == 0 ? left : right) += voice * envelope * 0.2;
      }
    }
    // A quiet noise bed throughout, low-passed into a softer colour.
    pink = 0.97 * pink + 0.03 * noise.Next();
    left += pink * 0.15;
    right += pink * 0.15;
    audio.mChannels[0][n] = left;
    audio.mChannels[1][n] = right;
  }
  return audio;
}

int Demo(const std::string& path, double targetLufs) {
  Programme audio = MakeDemo();
  Measurement measured;
  std::string error;
  if (!MeasureProgramme(audio, measured, error)) {
    std::fprintf(stderr, "audio-tool: %s\n", error.c_str());
    return 1;
  }
  // The loudness difference is in decibels, so it becomes a linear factor: a programme measured at
  // -20 with a target of -30 gets about 0.316. Both channels take the same factor, which keeps
  // their balance.
  const double gain = std::pow(10.0, (targetLufs - measured.mIntegrated) / 20.0);
  for (auto& channel : audio.mChannels)
    for (double& s : channel) s *= gain;
  plugin_host::AudioWriter writer;
  const double* channels[] = {audio.mChannels[0].data(), audio.mChannels[1].data()};
  // A failed Open or Write ends the loop through ok and skips Commit. The writer's destructor then
  // abandons the temporary file, so the output's name is never given to a partial file.
  bool ok = writer.Open(path, 2, audio.mSampleRate, plugin_host::SampleFormat::kPcm24, error);
  for (long long start = 0; ok && start < audio.Frames(); start += kChunkFrames) {
    // The last block is shorter: 351 full chunks cover 1437696 frames and leave 2304.
    const int count = static_cast<int>(std::min<long long>(kChunkFrames, audio.Frames() - start));
    // The pointers are already moved to the block's start, so Write is given 0 as its first frame.
    const double* block[] = {channels[0] + start, channels[1] + start};
    ok = writer.Write(block, 0, count, error);
  }
  if (!ok || !writer.Commit(error)) {
    std::fprintf(stderr, "audio-tool: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int MeasureFile(const std::string& path) {
  plugin_host::AudioReader reader;
  std::string error;
  Measurement measured;
  bool ok = reader.Open(path, error);
  if (ok) {
    const int channels = reader.Channels();
    // The pointers taken below refer to this storage, so the buffers must not be resized while the
    // reader uses them.
    std::vector<std::vector<double>> buffers(channels, std::vector<double>(kChunkFrames));
    std::vector<double*> pointers;
    for (auto& b : buffers) pointers.push_back(b.data());
    auto read = [&](double* interleaved, std::string& readError) -> long long {
      // Read pads the buffers with zeros past the end, but only count frames are interleaved, so
      // the padding is not measured. On -1 the copy loop does nothing and the failure passes on to
      // Measure.
      const int count = reader.Read(pointers.data(), channels, kChunkFrames, readError);
      for (int f = 0; f < count; ++f)
        for (int c = 0; c < channels; ++c) interleaved[f * channels + c] = buffers[c][f];
      return count;
    };
    ok = Measure(channels, reader.SampleRate(), read, measured, error);
  }
  if (!ok) {
    std::fprintf(stderr, "audio-tool: %s\n", error.c_str());
    return 1;
  }
  std::printf("integrated loudness: %.1f LUFS\n", measured.mIntegrated);
  std::printf("true peak: %.1f dBTP\n", ToDb(measured.mTruePeak));
  std::printf("sample peak: %.1f dBFS\n", ToDb(measured.mSamplePeak));
  std::printf("duration: %.2f s\n", measured.mSeconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "demo" && (argc == 3 || argc == 4)) {
    char* end = nullptr;
    const double lufs = argc == 4 ? std::strtod(argv[3], &end) : -30.0;
    // An argument without a number leaves end at its start, and trailing text such as "-20x"
    // leaves end before the terminator; both are refused. Bad usage exits with 2, a failed run
    // with 1.
    if (argc == 4 && (end == argv[3] || *end != '\0' || lufs > 0.0 || lufs < -70.0)) {
      std::fprintf(stderr, "audio-tool: the demo's loudness must be a number from -70 to 0 LUFS\n");
      return 2;
    }
    return Demo(argv[2], lufs);
  }
  if (command == "measure" && argc == 3) return MeasureFile(argv[2]);
  std::fprintf(
      stderr,
      "usage: audio-tool demo OUT.wav [LUFS]   write the 30 s demo programme (default -30 LUFS)\n"
      "       audio-tool measure FILE.wav      integrated loudness, true peak, sample peak\n");
  return 2;
}
