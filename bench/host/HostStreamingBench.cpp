// plugin-host's whole streaming pass (read, process, write) over a 10-minute 48 kHz stereo
// 24-bit file, "EBU IL" with the limiter on, 24-bit output, against libebur128 measuring
// integrated loudness and true peak of the same file read with libsndfile, in the same run.
// Then the host's peak memory (a child process's maximum resident set) for 10 and 60 minutes.
// Files are generated into a temporary folder ($TMPDIR) and removed at the end.

#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/plugin-host/command_line.h"
#include "tools/plugin-host/host_session.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kChunkFrames = 4096;

// Deterministic pink noise (Paul Kellet's three-pole approximation) at about -20 dBFS RMS.
struct PinkNoise {
  uint64_t mState = 0x2545F4914F6CDD1Dull;
  double mB0 = 0.0, mB1 = 0.0, mB2 = 0.0;
  double Next() {
    mState ^= mState << 13;
    mState ^= mState >> 7;
    mState ^= mState << 17;
    const double white = static_cast<double>(mState >> 11) / 4503599627370496.0 - 1.0;
    mB0 = 0.99765 * mB0 + white * 0.0990460;
    mB1 = 0.96300 * mB1 + white * 0.2965164;
    mB2 = 0.57000 * mB2 + white * 1.0526913;
    return 0.05 * (mB0 + mB1 + mB2 + white * 0.1848);
  }
};

class Files {
 public:
  Files() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/q3-host-bench-XXXXXX";
    mFolder = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~Files() {
    std::error_code ignored;
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
  }
  // The generated programme of `minutes`, written once.
  const std::string& Input(int minutes) {
    std::string& path = minutes == 10 ? mTen : mSixty;
    if (path.empty()) {
      path = mFolder + "/pink-" + std::to_string(minutes) + "min.wav";
      if (!Generate(path, minutes)) path.clear();
    }
    return path;
  }
  std::string Output() const { return mFolder + "/out.wav"; }

 private:
  static bool Generate(const std::string& path, int minutes) {
    SF_INFO info{};
    info.channels = kChannels;
    info.samplerate = kRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    PinkNoise left;
    PinkNoise right;
    right.mState = 0x9E3779B97F4A7C15ull;
    std::vector<double> chunk(kChunkFrames * kChannels);
    const long long frames = 60ll * minutes * kRate;
    bool ok = true;
    for (long long start = 0; ok && start < frames; start += kChunkFrames) {
      const long long count = std::min<long long>(kChunkFrames, frames - start);
      for (long long f = 0; f < count; ++f) {
        chunk[2 * f] = left.Next();
        chunk[2 * f + 1] = right.Next();
      }
      ok = sf_writef_double(file, chunk.data(), count) == count;
    }
    return sf_close(file) == 0 && ok;
  }

  std::string mFolder;
  std::string mTen;
  std::string mSixty;
};

Files& TheFiles() {
  static Files files;
  return files;
}

std::vector<std::string> HostArguments(const std::string& input, const std::string& output,
                                       bool float32) {
  std::vector<std::string> args{
      "plugin-host", "--plugin",          Q3_BUNDLE_DIR,     "--set", "Measurement Mode=EBU IL",
      "--set",       "Limiter off/on=on", "--output-format", "pcm24"};
  if (float32) args.push_back("--float32");
  args.push_back(input);
  args.push_back(output);
  return args;
}

// One pass of the host's own streaming code, in this process.
bool HostPass(const std::string& input, const std::string& output, bool float32) {
  const std::vector<std::string> args = HostArguments(input, output, float32);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  plugin_host::HostOptions options;
  std::string error;
  if (!plugin_host::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error))
    return false;
  plugin_host::HostSession session(options);
  return session.Run() == 0;
}

// libebur128's integrated loudness and true peak of the file, read through libsndfile.
bool Libebur128Pass(const std::string& input, double& loudness) {
  SF_INFO info{};
  SNDFILE* file = sf_open(input.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  ebur128_state* meter = ebur128_init(static_cast<unsigned>(info.channels),
                                      static_cast<unsigned long>(info.samplerate),
                                      EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * info.channels);
  sf_count_t got = 0;
  while ((got = sf_readf_float(file, chunk.data(), kChunkFrames)) > 0)
    ebur128_add_frames_float(meter, chunk.data(), static_cast<size_t>(got));
  sf_close(file);
  ebur128_loudness_global(meter, &loudness);
  double peak = 0.0;
  for (int c = 0; c < info.channels; ++c) ebur128_true_peak(meter, static_cast<unsigned>(c), &peak);
  ebur128_destroy(&meter);
  return true;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Host and libebur128 in turn on the same file; the reported time is the host's pass.
void BM_HostPassAgainstLibebur128(benchmark::State& state) {
  const bool float32 = state.range(0) == 32;
  const std::string& input = TheFiles().Input(10);
  if (input.empty()) return state.SkipWithError("cannot write the 10-minute file");
  double hostSeconds = 0.0;
  double ebur128Seconds = 0.0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!HostPass(input, TheFiles().Output(), float32))
      return state.SkipWithError("plugin-host failed");
    const double host = Seconds(std::chrono::steady_clock::now() - start);
    start = std::chrono::steady_clock::now();
    double loudness = 0.0;
    if (!Libebur128Pass(input, loudness)) return state.SkipWithError("libebur128 failed");
    const double ebur128 = Seconds(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(host);
    hostSeconds += host;
    ebur128Seconds += ebur128;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["host_s"] = hostSeconds / n;
  state.counters["libebur128_s"] = ebur128Seconds / n;
  // The target: at least 1.5.
  state.counters["host_speed_vs_libebur128"] = ebur128Seconds / hostSeconds;
  state.counters["host_x_realtime"] = 600.0 * n / hostSeconds;
}
BENCHMARK(BM_HostPassAgainstLibebur128)
    ->Arg(64)
    ->Arg(32)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The plugin-host program on a file of `minutes`; its peak resident memory from wait4.
void BM_HostPeakMemory(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string& input = TheFiles().Input(minutes);
  if (input.empty()) return state.SkipWithError("cannot write the input file");
  const std::string program = std::string(Q3_BINARY_DIR) + "/bin/plugin-host";
  std::vector<std::string> args = HostArguments(input, TheFiles().Output(), false);
  args[0] = program;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  long peakKilobytes = 0;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      return state.SkipWithError("plugin-host failed");
    peakKilobytes = std::max(peakKilobytes, usage.ru_maxrss);
  }
  // The target: under 64 MB for 10 and for 60 minutes.
  state.counters["peak_MB"] = peakKilobytes / 1024.0;
}
BENCHMARK(BM_HostPeakMemory)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
