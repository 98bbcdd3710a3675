// audio-tool: the main job's helpers around plugin-host.
//   audio-tool demo OUT.wav [LUFS]   writes a 30 s stereo demo programme at the given loudness (default -30)
//   audio-tool measure FILE.wav      prints integrated loudness, true peak and sample peak (libebur128)
#include <ebur128.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/plugin-host/audio_file.h"

namespace {

using plugin_host::AudioData;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDemoRate = 48000.0;
constexpr double kDemoSeconds = 30.0;

// Deterministic noise so every run writes the same file.
struct Noise {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  double Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (static_cast<double>(state >> 11) / 9007199254740992.0) * 2.0 - 1.0;
  }
};

// Two-pole resonator used for the formants of the speech-like part.
struct Resonator {
  double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
  Resonator(double frequency, double bandwidth, double rate) {
    const double r = std::exp(-kPi * bandwidth / rate);
    a1 = 2.0 * r * std::cos(2.0 * kPi * frequency / rate);
    a2 = -r * r;
    gain = 1.0 - r;
  }
  double Process(double x) {
    const double y = gain * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

bool Measure(const AudioData& audio, double& integrated, double& truePeak, double& samplePeak, std::string& error) {
  ebur128_state* state = ebur128_init(static_cast<unsigned>(audio.ChannelCount()),
                                      static_cast<unsigned long>(audio.sampleRate),
                                      EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
  if (state == nullptr) {
    error = "libebur128 cannot measure this file";
    return false;
  }
  const int channels = audio.ChannelCount();
  std::vector<double> frame(static_cast<size_t>(channels) * 4096);
  for (long long start = 0; start < audio.FrameCount(); start += 4096) {
    const long long count = std::min<long long>(4096, audio.FrameCount() - start);
    for (long long f = 0; f < count; ++f)
      for (int c = 0; c < channels; ++c) frame[f * channels + c] = audio.channels[c][start + f];
    ebur128_add_frames_double(state, frame.data(), static_cast<size_t>(count));
  }
  ebur128_loudness_global(state, &integrated);
  truePeak = 0.0;
  samplePeak = 0.0;
  for (int c = 0; c < channels; ++c) {
    double peak = 0.0;
    if (ebur128_true_peak(state, static_cast<unsigned>(c), &peak) == EBUR128_SUCCESS) truePeak = std::max(truePeak, peak);
    if (ebur128_sample_peak(state, static_cast<unsigned>(c), &peak) == EBUR128_SUCCESS)
      samplePeak = std::max(samplePeak, peak);
  }
  ebur128_destroy(&state);
  return true;
}

double ToDb(double amplitude) { return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -144.0; }

// A short programme: a music-like part with drum hits, a speech-like part, and both over a noise bed.
AudioData MakeDemo() {
  AudioData audio;
  audio.sampleRate = kDemoRate;
  const long long frames = static_cast<long long>(kDemoRate * kDemoSeconds);
  audio.channels.assign(2, std::vector<double>(static_cast<size_t>(frames), 0.0));
  Noise noise;
  Resonator formants[2][3] = {{{700, 110, kDemoRate}, {1220, 120, kDemoRate}, {2600, 160, kDemoRate}},
                              {{700, 110, kDemoRate}, {1220, 120, kDemoRate}, {2600, 160, kDemoRate}}};
  const double chord[] = {220.0, 277.18, 329.63, 440.0};
  double pink = 0.0;
  for (long long n = 0; n < frames; ++n) {
    const double t = n / kDemoRate;
    const bool musicPart = t < 10.0 || t >= 20.0;
    const bool speechPart = t >= 10.0;
    double left = 0.0;
    double right = 0.0;
    if (musicPart) {
      const double tremolo = 0.75 + 0.25 * std::sin(2.0 * kPi * 0.5 * t);
      for (int k = 0; k < 4; ++k) {
        const double partial = std::sin(2.0 * kPi * chord[k] * t) + 0.3 * std::sin(2.0 * kPi * 2.0 * chord[k] * t);
        left += (k % 2 == 0 ? 0.8 : 0.5) * partial * tremolo * 0.12;
        right += (k % 2 == 0 ? 0.5 : 0.8) * partial * tremolo * 0.12;
      }
      // A drum hit every half second: a low thump and a short click, the programme's peaks.
      const double beat = std::fmod(t, 0.5);
      const double thump = std::exp(-beat * 30.0) * std::sin(2.0 * kPi * (60.0 + 120.0 * std::exp(-beat * 40.0)) * beat);
      const double click = std::exp(-beat * 700.0) * std::sin(2.0 * kPi * 1800.0 * beat);
      left += 0.6 * thump + 3.2 * click;
      right += 0.6 * thump + 3.2 * click;
    }
    if (speechPart) {
      // Voiced syllables: a 120 Hz pulse train through three formants, four syllables a second with pauses.
      const double syllable = std::fmod(t, 0.25) / 0.25;
      const bool pause = std::fmod(t, 3.0) > 2.3;
      const double envelope = pause ? 0.0 : std::pow(std::sin(kPi * syllable), 2.0);
      const double pulse = (n % 400 == 0) ? 1.0 : 0.0;
      for (int ch = 0; ch < 2; ++ch) {
        double voice = 0.0;
        for (Resonator& r : formants[ch]) voice += r.Process(pulse * 40.0);
        (ch == 0 ? left : right) += voice * envelope * 0.2;
      }
    }
    // A quiet noise bed throughout, low-passed into a softer colour.
    pink = 0.97 * pink + 0.03 * noise.Next();
    left += pink * 0.15;
    right += pink * 0.15;
    audio.channels[0][n] = left;
    audio.channels[1][n] = right;
  }
  return audio;
}

int Demo(const std::string& path, double targetLufs) {
  AudioData audio = MakeDemo();
  double integrated = 0, truePeak = 0, samplePeak = 0;
  std::string error;
  if (!Measure(audio, integrated, truePeak, samplePeak, error)) {
    std::fprintf(stderr, "audio-tool: %s\n", error.c_str());
    return 1;
  }
  const double gain = std::pow(10.0, (targetLufs - integrated) / 20.0);
  for (auto& channel : audio.channels)
    for (double& s : channel) s *= gain;
  if (!plugin_host::WriteAudioFile(path, audio, plugin_host::SampleFormat::kPcm24, error)) {
    std::fprintf(stderr, "audio-tool: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int MeasureFile(const std::string& path) {
  AudioData audio;
  std::string error;
  double integrated = 0, truePeak = 0, samplePeak = 0;
  if (!plugin_host::ReadAudioFile(path, audio, error) || !Measure(audio, integrated, truePeak, samplePeak, error)) {
    std::fprintf(stderr, "audio-tool: %s\n", error.c_str());
    return 1;
  }
  std::printf("integrated loudness: %.1f LUFS\n", integrated);
  std::printf("true peak: %.1f dBTP\n", ToDb(truePeak));
  std::printf("sample peak: %.1f dBFS\n", ToDb(samplePeak));
  std::printf("duration: %.2f s\n", audio.FrameCount() / audio.sampleRate);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "demo" && (argc == 3 || argc == 4)) {
    char* end = nullptr;
    const double lufs = argc == 4 ? std::strtod(argv[3], &end) : -30.0;
    if (argc == 4 && (end == argv[3] || *end != '\0' || lufs > 0.0 || lufs < -70.0)) {
      std::fprintf(stderr, "audio-tool: the demo's loudness must be a number from -70 to 0 LUFS\n");
      return 2;
    }
    return Demo(argv[2], lufs);
  }
  if (command == "measure" && argc == 3) return MeasureFile(argv[2]);
  std::fprintf(stderr,
               "usage: audio-tool demo OUT.wav [LUFS]   write the 30 s demo programme (default -30 LUFS)\n"
               "       audio-tool measure FILE.wav      integrated loudness, true peak, sample peak\n");
  return 2;
}
