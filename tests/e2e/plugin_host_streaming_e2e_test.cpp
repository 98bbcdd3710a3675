// End-to-end: plugin-host streams its files. The streamed output is the same, sample for
// sample, as the same run with the whole file in memory; memory stays flat on a long file;
// a damaged input, a pipe under --match and files that are not files fail cleanly.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace {

using q3test::TempFolder;

struct FileInfo {
  long long mFrames = -1;
  int mChannels = 0;
  int mRate = 0;
  int mSubtype = 0;
};

FileInfo Inspect(const std::string& path) {
  FileInfo result;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return result;
  sf_close(file);
  result.mFrames = info.frames;
  result.mChannels = info.channels;
  result.mRate = info.samplerate;
  result.mSubtype = info.format & SF_FORMAT_SUBMASK;
  return result;
}

using e2e::PartialOutputs;
using e2e::ReadBytes;

// The first frame where two files differ, -1 when they are the same sample for sample.
long long FirstDifference(const e2e::Audio& a, const e2e::Audio& b) {
  for (size_t c = 0; c < a.channels.size(); ++c)
    for (long long n = 0; n < a.Frames(); ++n)
      if (a.channels[c][n] != b.channels[c][n]) return n;
  return -1;
}

e2e::ProcessResult RunReference(const std::vector<std::string>& args) {
  std::vector<std::string> all{"--plugin", e2e::BundlePath()};
  all.insert(all.end(), args.begin(), args.end());
  return e2e::RunProcess(E2E_WHOLE_FILE_HOST, all);
}

// The largest resident set of any child this test process has waited for, in bytes.
long long PeakChildMemory() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

struct StreamCase {
  const char* mLabel;
  int mChannels;
  double mRate;
  int mSubtype;  // the input's sample format, kept by the output
  std::vector<std::string> mArgs;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.mLabel; }

class StreamedOutput : public ::testing::TestWithParam<StreamCase> {};

// Block sizes that do not divide the file leave an uneven last block; one shorter than the
// limiter's 127 samples of latency drops it over two blocks.
TEST_P(StreamedOutput, SameAsTheWholeFileInMemory) {
  E2E_REQUIRE_BUNDLE();
  const StreamCase& c = GetParam();
  TempFolder dir;
  const e2e::Audio input = e2e::SineWithNoise(c.mChannels, 3.3, c.mRate);
  ASSERT_TRUE(e2e::WriteWavAs(dir / "in.wav", input, c.mSubtype));
  std::vector<std::string> args = c.mArgs;
  args.push_back(dir / "in.wav");
  const auto streamed = e2e::RunHost([&] {
    auto a = args;
    a.push_back(dir / "streamed.wav");
    return a;
  }());
  ExpectCleanExit(streamed);
  const auto whole = RunReference([&] {
    auto a = args;
    a.push_back(dir / "whole.wav");
    return a;
  }());
  ExpectCleanExit(whole);
  EXPECT_EQ(streamed.out, whole.out);

  const FileInfo info = Inspect(dir / "streamed.wav");
  EXPECT_EQ(info.mFrames, input.Frames());
  EXPECT_EQ(info.mChannels, c.mChannels);
  EXPECT_EQ(info.mRate, static_cast<int>(c.mRate));
  EXPECT_EQ(info.mSubtype, c.mSubtype);
  e2e::Audio a;
  e2e::Audio b;
  ASSERT_TRUE(e2e::ReadWav(dir / "streamed.wav", a));
  ASSERT_TRUE(e2e::ReadWav(dir / "whole.wav", b));
  ASSERT_EQ(a.channels.size(), b.channels.size());
  ASSERT_EQ(a.Frames(), b.Frames());
  EXPECT_EQ(FirstDifference(a, b), -1);
  EXPECT_GT(e2e::TruePeak(a), 0.05) << "the output is silent, so the comparison proves little";
}

INSTANTIATE_TEST_SUITE_P(
    PluginHostStreaming, StreamedOutput,
    ::testing::Values(
        StreamCase{"Mono48k64", 1, 48000.0, SF_FORMAT_DOUBLE, {"--block", "512"}},
        StreamCase{"Stereo44k32", 2, 44100.0, SF_FORMAT_FLOAT, {"--float32", "--block", "500"}},
        StreamCase{"Stereo48kPcm24CompensateLatency",
                   2,
                   48000.0,
                   SF_FORMAT_PCM_24,
                   {"--compensate-latency", "--block", "100"}},
        StreamCase{"Mono44kPcm16Float32CompensateLatency",
                   1,
                   44100.0,
                   SF_FORMAT_PCM_16,
                   {"--float32", "--compensate-latency", "--block", "1000"}},
        StreamCase{
            "Stereo48kMatch", 2, 48000.0, SF_FORMAT_PCM_24, {"--match", "--compensate-latency"}},
        StreamCase{"Mono44kMatch32",
                   1,
                   44100.0,
                   SF_FORMAT_DOUBLE,
                   {"--match", "--float32", "--block", "333"}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) {
      return std::string(info.param.mLabel);
    });

// --output-format overrides the input's format; integer formats clip what is beyond full scale.
TEST(PluginHostStreaming, OutputFormatAndClipping) {
  E2E_REQUIRE_BUNDLE();
  TempFolder dir;
  const e2e::Audio input = e2e::Sine(1, 1.0, 250.0, 3.5);  // peaks at 1.5
  // The plug-in's delay lines settle within 0.15 s of the start.
  constexpr long long kSettledFrames = 12000;
  ASSERT_TRUE(e2e::WriteWavAs(dir / "loud.wav", input, SF_FORMAT_DOUBLE));
  const std::pair<const char*, int> formats[] = {
      {"pcm16", SF_FORMAT_PCM_16}, {"pcm24", SF_FORMAT_PCM_24}, {"float32", SF_FORMAT_FLOAT}};
  for (const auto& [name, subtype] : formats) {
    SCOPED_TRACE(name);
    const std::string out = dir / (std::string(name) + ".wav");
    // Without the limiter the plug-in passes the sine through as it is, without delay.
    const auto r = e2e::RunHost(
        {"--set", "Limiter off/on=off", "--output-format", name, dir / "loud.wav", out});
    ExpectCleanExit(r);
    EXPECT_EQ(Inspect(out).mSubtype, subtype);
    e2e::Audio output;
    ASSERT_TRUE(e2e::ReadWav(out, output));
    ASSERT_EQ(output.Frames(), input.Frames());
    const bool integer = subtype != SF_FORMAT_FLOAT;
    int beyondFullScale = 0;
    for (long long n = kSettledFrames; n < input.Frames(); ++n) {
      const double in = input.channels[0][n];
      const double got = output.channels[0][n];
      if (std::fabs(in) <= 1.0) continue;
      ++beyondFullScale;
      if (integer) {
        ASSERT_GE(got * (in > 0 ? 1.0 : -1.0), 0.999)
            << "frame " << n << " wrapped or fell back: " << got;
      } else {
        ASSERT_NEAR(got, in, 1e-6) << "frame " << n;
      }
    }
    EXPECT_GT(beyondFullScale, 1000);
  }
  const auto bad = e2e::RunHost({"--output-format", "mp3", dir / "loud.wav", dir / "x.wav"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--output-format takes pcm16, pcm24, float32 or float64"),
            std::string::npos)
      << bad.err;
}

// Writes `bytes` into the named pipe `path` from a thread of its own (the reader may leave early).
class PipeWriter {
 public:
  PipeWriter(const std::string& path, std::string bytes)
      : mThread([path, bytes = std::move(bytes)] {
          const int fd = open(path.c_str(), O_WRONLY);
          if (fd < 0) return;
          size_t done = 0;
          while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
          }
          close(fd);
        }) {}
  ~PipeWriter() { mThread.join(); }

 private:
  std::thread mThread;
};

// A pipe streams through as a file does; --match, which reads its input twice, refuses it.
TEST(PluginHostStreaming, PipeInput) {
  E2E_REQUIRE_BUNDLE();
  signal(SIGPIPE, SIG_IGN);
  TempFolder dir;
  ASSERT_TRUE(e2e::WriteWavAs(dir / "in.wav", e2e::SineWithNoise(2, 1.0), SF_FORMAT_PCM_24));
  const std::string wav = ReadBytes(dir / "in.wav");
  const std::string fifo = dir / "in.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const auto fromFile = e2e::RunHost({dir / "in.wav", dir / "file.wav"});
  ExpectCleanExit(fromFile);
  {
    PipeWriter writer(fifo, wav);
    const auto fromPipe = e2e::RunHost({fifo, dir / "pipe.wav"});
    ExpectCleanExit(fromPipe);
  }
  e2e::Audio a;
  e2e::Audio b;
  ASSERT_TRUE(e2e::ReadWav(dir / "file.wav", a));
  ASSERT_TRUE(e2e::ReadWav(dir / "pipe.wav", b));
  ASSERT_EQ(a.Frames(), b.Frames());
  EXPECT_EQ(FirstDifference(a, b), -1);

  {
    PipeWriter writer(fifo, wav);
    const auto match = e2e::RunHost({"--match", fifo, dir / "match.wav"});
    ASSERT_FALSE(match.signaled) << match.err;
    EXPECT_EQ(match.exitCode, 2);
    EXPECT_NE(match.err.find("--match reads the input twice"), std::string::npos) << match.err;
    EXPECT_NE(match.err.find("pipe"), std::string::npos) << match.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "match.wav"));
}

struct DamageCase {
  const char* mLabel;
  size_t mKeepBytes;   // the file is cut to this many bytes (0: not cut)
  long mPatchOffset;   // -1: nothing overwritten
  std::string mPatch;  // bytes written at mPatchOffset
  bool mThroughPipe;
  const char* mMessage;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.mLabel; }

class DamagedInput : public ::testing::TestWithParam<DamageCase> {};

// A damaged input ends the run with a message and exit status 2, and the output's name
// keeps what it held before: no partly written file is presented as the result.
TEST_P(DamagedInput, FailsWithoutPresentingAnOutput) {
  E2E_REQUIRE_BUNDLE();
  signal(SIGPIPE, SIG_IGN);
  const DamageCase& c = GetParam();
  TempFolder dir;
  ASSERT_TRUE(e2e::WriteWavAs(dir / "good.wav", e2e::SineWithNoise(2, 2.0), SF_FORMAT_PCM_16));
  std::string bytes = ReadBytes(dir / "good.wav");
  ASSERT_EQ(bytes.substr(36, 4), "data");  // the plain 44-byte header this case table assumes
  if (c.mKeepBytes > 0) bytes.resize(c.mKeepBytes);
  if (c.mPatchOffset >= 0)
    bytes.replace(static_cast<size_t>(c.mPatchOffset), c.mPatch.size(), c.mPatch);
  const std::string damaged = dir / "damaged.wav";
  std::ofstream(damaged, std::ios::binary) << bytes;
  std::ofstream(dir / "out.wav", std::ios::binary) << "an earlier result";

  e2e::ProcessResult r;
  if (c.mThroughPipe) {
    const std::string fifo = dir / "in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    PipeWriter writer(fifo, bytes);
    r = e2e::RunHost({"--block", "256", fifo, dir / "out.wav"});
  } else {
    r = e2e::RunHost({damaged, dir / "out.wav"});
  }
  ASSERT_FALSE(r.signaled) << "plugin-host died of signal " << r.signal << "\n" << r.err;
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find(c.mMessage), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir / "out.wav"), "an earlier result");
  EXPECT_TRUE(PartialOutputs(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    PluginHostStreaming, DamagedInput,
    ::testing::Values(DamageCase{"TruncatedData", 100000, -1, "", false, "is truncated"},
                      DamageCase{"TruncatedDataThroughPipe", 100000, -1, "", true,
                                 "of the 96000 frames its header declares"},
                      DamageCase{"TruncatedHeader", 30, -1, "", false, "as audio"},
                      DamageCase{"NoChannels", 0, 22, std::string("\0\0", 2), false, "as audio"},
                      DamageCase{"UnknownEncoding", 0, 20, std::string("\x37\x13", 2), false,
                                 "as audio"},
                      DamageCase{"NotRiff", 0, 0, "RIFX", false, "as audio"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) {
      return std::string(info.param.mLabel);
    });

struct UnreadableCase {
  const char* mLabel;
  std::vector<std::string> mArgs;  // {DIR} is the test's folder, {IN} a good input file
  const char* mMessage;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.mLabel; }

class UnreadableFile : public ::testing::TestWithParam<UnreadableCase> {};

// Every file the host reads is checked to be one before it is read: a message and exit status 2.
TEST_P(UnreadableFile, ClearMessageAndExitStatusTwo) {
  E2E_REQUIRE_BUNDLE();
  const UnreadableCase& c = GetParam();
  TempFolder dir;
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", e2e::Sine(2, 0.1, 441.0, -20.0)));
  std::vector<std::string> args;
  for (std::string a : c.mArgs) {
    if (a == "{IN}") a = dir / "in.wav";
    if (a == "{DIR}") a = dir.Path();
    args.push_back(a);
  }
  const auto r = e2e::RunHost(args, 60);
  ASSERT_FALSE(r.signaled) << "plugin-host died of signal " << r.signal << "\n" << r.err;
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find(c.mMessage), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    PluginHostStreaming, UnreadableFile,
    ::testing::Values(
        UnreadableCase{"StateIsAFolder", {"--state-in", "{DIR}", "{IN}"}, "is not a regular file"},
        UnreadableCase{"StateIsProcSelfMem",
                       {"--state-in", "/proc/self/mem", "{IN}"},
                       "cannot read state file"},
        UnreadableCase{
            "StateIsADevice", {"--state-in", "/dev/zero", "--info"}, "is not a regular file"},
        UnreadableCase{"InputIsAFolder", {"{DIR}"}, "is not a regular file or a pipe"},
        UnreadableCase{"InputIsProcSelfMem", {"/proc/self/mem"}, "as audio"},
        UnreadableCase{"InputIsADevice", {"/dev/zero"}, "is not a regular file or a pipe"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) {
      return std::string(info.param.mLabel);
    });

// A 3-hour 8 kHz file goes through in no more memory than a 10-second one: nothing of the
// file is held beyond a block (whole, its input and output would take 1.4 GB as doubles).
TEST(PluginHostStreaming, LongFileInConstantMemory) {
  E2E_REQUIRE_BUNDLE();
  TempFolder dir;
  constexpr double kRate = 8000.0;
  auto write = [&](const std::string& path, double seconds) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = static_cast<int>(kRate);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const long long frames = static_cast<long long>(seconds * kRate);
    std::vector<double> chunk(8000);
    bool ok = true;
    for (long long start = 0; ok && start < frames; start += 8000) {
      const long long count = std::min<long long>(8000, frames - start);
      for (long long f = 0; f < count; ++f)
        chunk[f] = 0.25 * std::sin(2.0 * M_PI * 440.0 * (start + f) / kRate);
      ok = sf_writef_double(file, chunk.data(), count) == count;
    }
    return sf_close(file) == 0 && ok;
  };
  ASSERT_TRUE(write(dir / "short.wav", 10.0));
  ASSERT_TRUE(write(dir / "long.wav", 3.0 * 3600.0));

  const auto shortRun = e2e::RunHost({dir / "short.wav", dir / "short-out.wav"});
  ExpectCleanExit(shortRun);
  const long long shortPeak = PeakChildMemory();
  const auto longRun = e2e::RunHost({dir / "long.wav", dir / "long-out.wav"}, 600);
  ExpectCleanExit(longRun);
  const long long longPeak = PeakChildMemory();
  EXPECT_EQ(Inspect(dir / "long-out.wav").mFrames, static_cast<long long>(3.0 * 3600.0 * kRate));
  EXPECT_LT(longPeak - shortPeak, 8ll << 20)
      << "peak " << longPeak << " bytes against " << shortPeak;
}

// Runs plugin-host with stderr on a terminal (stdout to a pipe) and returns what the terminal
// showed.
std::string RunOnTerminal(const std::vector<std::string>& args, int& exitCode) {
  int master = -1;
  int slave = -1;
  exitCode = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "";
  std::vector<std::string> all{e2e::PluginHostPath(), "--plugin", e2e::BundlePath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(master);
    close(slave);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(slave);
  std::string shown;
  char buffer[4096];
  while (true) {
    const ssize_t got = read(master, buffer, sizeof(buffer));
    if (got <= 0) break;  // EIO once the child has closed the terminal
    shown.append(buffer, static_cast<size_t>(got));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  return shown;
}

// A user at a terminal sees each pass, its progress and its speed; scripts see nothing of it.
TEST(PluginHostStreaming, ProgressOnlyOnATerminal) {
  E2E_REQUIRE_BUNDLE();
  TempFolder dir;
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", e2e::SineWithNoise(2, 4.0)));
  int exitCode = -1;
  const std::string shown = RunOnTerminal({"--match", dir / "in.wav", dir / "out.wav"}, exitCode);
  EXPECT_EQ(exitCode, 0) << shown;
  const size_t measuring = shown.find("measuring 100.0%");
  const size_t rendering = shown.find("rendering 100.0%");
  EXPECT_NE(measuring, std::string::npos) << shown;
  EXPECT_NE(rendering, std::string::npos) << shown;
  EXPECT_LT(measuring, rendering);
  EXPECT_NE(shown.find("x real time"), std::string::npos) << shown;

  const auto piped = e2e::RunHost({"--match", dir / "in.wav", dir / "out.wav"});
  ExpectCleanExit(piped);
  EXPECT_EQ(piped.err, "");
}

}  // namespace
