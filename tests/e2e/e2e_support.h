// Shared pieces of the end-to-end tests: running plugin-host, reading its key: value
// report, writing and reading the WAV fixtures, and where the built artefacts are.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/common/scoped_env.h"
#include "tests/common/temp_folder.h"

namespace e2e {

struct ProcessResult {
  int exitCode = -1;      // valid when !signaled
  bool signaled = false;  // ended by a signal (a crash)
  int signal = 0;
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Runs `program` with `args` (no shell), capturing both streams; killed after `timeoutSeconds`.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment = {},
                         int timeoutSeconds = 300);

// A program started in the background, its output going to files, for tests that act on it
// from outside while it runs. It dies with the test process, and is killed and reaped when
// destroyed before it ended.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::string& program, const std::vector<std::string>& args);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool Started() const { return mPid > 0; }
  // False once it has ended (it is then reaped).
  bool Running();
  // What it has written to stdout so far.
  std::string OutputSoFar() const;
  // Waits for its end, killing it after `timeoutSeconds`; the result holds both streams.
  ProcessResult Wait(int timeoutSeconds);

 private:
  q3test::TempFolder mFolder{"background-process"};
  pid_t mPid = -1;
  bool mEnded = false;
  int mStatus = 0;
};

std::string PluginHostPath();
std::string BundlePath();
bool BundleBuilt();

// plugin-host --plugin <bundle> args...
ProcessResult RunHost(const std::vector<std::string>& args, int timeoutSeconds = 300);

// The run ended by itself, in time, with exit status 0.
inline void ExpectCleanExit(const ProcessResult& r) {
  ASSERT_FALSE(r.signaled) << "plugin-host died of signal " << r.signal << "\n" << r.err;
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// The report's lines as key -> value; a key printed twice keeps its last value.
std::map<std::string, std::string> ParseReport(const std::string& out);

struct Audio {
  double sampleRate = 48000.0;
  std::vector<std::vector<double>> channels;
  long long Frames() const {
    return channels.empty() ? 0 : static_cast<long long>(channels[0].size());
  }
};

bool WriteWav(const std::string& path, const Audio& audio, bool pcm16 = false);
// A WAV in libsndfile's sample format `sndfileSubtype` (SF_FORMAT_PCM_24, ...); integers clip.
bool WriteWavAs(const std::string& path, const Audio& audio, int sndfileSubtype);
bool ReadWav(const std::string& path, Audio& audio);

// Fixtures: a sine of `peakDbfs` on every channel, and that sine plus quiet noise.
Audio Sine(int channels, double seconds, double frequency, double peakDbfs, double rate = 48000.0);
Audio SineWithNoise(int channels, double seconds, double rate = 48000.0);

// A file's bytes, all of them (empty when it cannot be read).
std::string ReadBytes(const std::string& path);
// Names in `dir` (not below it) that are an unfinished output of plugin-host.
std::vector<std::string> PartialOutputs(const std::string& dir);

// Integrated loudness (LUFS) and the largest true peak (linear) by libebur128.
double IntegratedLoudness(const Audio& audio);
double TruePeak(const Audio& audio);

}  // namespace e2e

// Fails the test when the bundle has not been built in this build tree: the build always makes
// it, so a missing bundle is a fault, never a reason to pass.
#define E2E_REQUIRE_BUNDLE()                                 \
  do {                                                       \
    if (!::e2e::BundleBuilt()) {                             \
      FAIL() << "bundle not built: " << ::e2e::BundlePath(); \
    }                                                        \
  } while (0)
