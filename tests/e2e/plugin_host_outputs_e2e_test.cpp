// End-to-end: where plugin-host writes. An output that is the input is refused; a symbolic link
// keeps being a link and its target gets the output; a FIFO or a device is written in place,
// never renamed over; the state file replaces the old one only once all of it is written. And
// an input the plug-in's buses cannot take whole, or at a rate no host offers, is refused.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace {

using q3test::TempFolder;

using e2e::PartialOutputs;
using e2e::ReadBytes;

std::string LinkTarget(const std::string& path) {
  std::error_code error;
  return std::filesystem::read_symlink(path, error).string();
}

bool IsLink(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The same samples, channel for channel.
void ExpectSameAudio(const std::string& actualPath, const std::string& expectedPath) {
  e2e::Audio actual;
  e2e::Audio expected;
  ASSERT_TRUE(e2e::ReadWav(actualPath, actual)) << actualPath;
  ASSERT_TRUE(e2e::ReadWav(expectedPath, expected)) << expectedPath;
  EXPECT_EQ(actual.sampleRate, expected.sampleRate);
  ASSERT_EQ(actual.channels.size(), expected.channels.size());
  ASSERT_EQ(actual.Frames(), expected.Frames());
  for (size_t c = 0; c < actual.channels.size(); ++c)
    for (long long n = 0; n < actual.Frames(); ++n)
      ASSERT_EQ(actual.channels[c][n], expected.channels[c][n])
          << "channel " << c << " frame " << n;
}

// Reads everything written into the named pipe `path`, on a thread of its own, into a file.
// The pipe is open for reading from the start, so a writer's open does not wait, and a run
// that never writes into it (or renames a file over it) does not leave the reader waiting.
class PipeReader {
 public:
  PipeReader(const std::string& path, const std::string& capturePath)
      : mFd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), mThread([this, capturePath] {
          std::string bytes;
          char buffer[65536];
          while (mFd >= 0) {
            pollfd wait{mFd, POLLIN, 0};
            // No POLLHUP before a writer has come and gone.
            if (poll(&wait, 1, 20) == 0) {
              if (mStop) break;
              continue;
            }
            const ssize_t n = read(mFd, buffer, sizeof(buffer));
            if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
          }
          std::ofstream(capturePath, std::ios::binary) << bytes;
        }) {}
  ~PipeReader() {
    mStop = true;
    mThread.join();
    if (mFd >= 0) close(mFd);
  }

 private:
  const int mFd;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

struct SelfOutputCase {
  const char* mLabel;
  // Made in the test's folder beside in.wav: "name>target" a symbolic link, "name=target" a
  // hard link.
  std::vector<std::string> mLinks;
  std::vector<std::string> mArgs;  // {DIR} is the test's folder
  const char* mMessage;
};

void PrintTo(const SelfOutputCase& c, std::ostream* os) { *os << c.mLabel; }

class OutputIsTheInput : public ::testing::TestWithParam<SelfOutputCase> {};

// However the input is named a second time, as the output it is refused before anything is
// written, and it stays as it was.
TEST_P(OutputIsTheInput, IsRefusedAndTheInputStays) {
  E2E_REQUIRE_BUNDLE();
  const SelfOutputCase& c = GetParam();
  TempFolder dir;
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", e2e::Sine(2, 0.5, 441.0, -6.0), true));
  const std::string before = ReadBytes(dir / "in.wav");
  for (const std::string& link : c.mLinks) {
    const size_t at = link.find_first_of(">=");
    const std::string name = dir / link.substr(0, at);
    const std::string target = link.substr(at + 1);
    if (link[at] == '>')
      ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
    else
      ASSERT_EQ(::link((dir / target).c_str(), name.c_str()), 0) << name;
  }
  auto inFolder = [&dir](std::string text) {
    const size_t at = text.find("{DIR}");
    if (at != std::string::npos) text.replace(at, 5, dir.Path());
    return text;
  };
  std::vector<std::string> args;
  for (const std::string& a : c.mArgs) args.push_back(inFolder(a));
  const auto r = e2e::RunHost(args);
  ASSERT_FALSE(r.signaled) << "plugin-host died of signal " << r.signal << "\n" << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(inFolder(c.mMessage)), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir / "in.wav"), before);
  for (const std::string& link : c.mLinks) {
    const size_t at = link.find_first_of(">=");
    if (link[at] == '>') {
      EXPECT_TRUE(IsLink(dir / link.substr(0, at))) << link;
    }
  }
  EXPECT_TRUE(PartialOutputs(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    PluginHostOutputs, OutputIsTheInput,
    ::testing::Values(
        SelfOutputCase{"SameName", {}, {"{DIR}/in.wav", "{DIR}/in.wav"}, "is the input file"},
        SelfOutputCase{"OtherSpelling",
                       {},
                       {"{DIR}/in.wav", "{DIR}/./in.wav"},
                       "output '{DIR}/./in.wav' is the input file"},
        SelfOutputCase{"SymbolicLink",
                       {"link.wav>in.wav"},
                       {"{DIR}/in.wav", "{DIR}/link.wav"},
                       "is the input"},
        SelfOutputCase{"ChainOfLinks",
                       {"first.wav>second.wav", "second.wav>in.wav"},
                       {"{DIR}/in.wav", "{DIR}/first.wav"},
                       "is the input"},
        SelfOutputCase{
            "HardLink", {"hard.wav=in.wav"}, {"{DIR}/in.wav", "{DIR}/hard.wav"}, "is the input"},
        SelfOutputCase{"InputThroughALink",
                       {"link.wav>in.wav"},
                       {"{DIR}/link.wav", "{DIR}/in.wav"},
                       "is the input"},
        SelfOutputCase{"StateOut",
                       {},
                       {"--state-out", "{DIR}/in.wav", "{DIR}/in.wav"},
                       "state file '{DIR}/in.wav' is the input file"}),
    [](const ::testing::TestParamInfo<SelfOutputCase>& info) {
      return std::string(info.param.mLabel);
    });

struct LinkCase {
  const char* mLabel;
  // Links made in the test's folder, each {name, target as written in the link}; {DIR} is the
  // test's folder. The first is the output's name.
  std::vector<std::pair<std::string, std::string>> mLinks;
  const char* mFile;   // the file the chain ends at
  bool mTargetExists;  // an earlier file is there to be replaced
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.mLabel; }

class OutputThroughALink : public ::testing::TestWithParam<LinkCase> {};

// The links stay links, pointing where they pointed; the file at the end holds the output.
TEST_P(OutputThroughALink, ReplacesTheTargetNotTheLink) {
  E2E_REQUIRE_BUNDLE();
  const LinkCase& c = GetParam();
  TempFolder dir;
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", e2e::Sine(2, 0.5, 441.0, -6.0), true));
  std::filesystem::create_directories(dir / "takes/day1");
  std::filesystem::create_directories(dir / "links");
  if (c.mTargetExists) std::ofstream(dir / c.mFile, std::ios::binary) << "an earlier take";
  std::vector<std::pair<std::string, std::string>> links;
  for (auto [name, target] : c.mLinks) {
    const size_t at = target.find("{DIR}");
    if (at != std::string::npos) target.replace(at, 5, dir.Path());
    ASSERT_EQ(symlink(target.c_str(), (dir / name).c_str()), 0) << name;
    links.push_back({dir / name, target});
  }

  ExpectCleanExit(e2e::RunHost({dir / "in.wav", dir / "plain.wav"}));
  ExpectCleanExit(e2e::RunHost({dir / "in.wav", links.front().first}));
  for (const auto& [name, target] : links) {
    EXPECT_TRUE(IsLink(name)) << name;
    EXPECT_EQ(LinkTarget(name), target);
  }
  ExpectSameAudio(dir / c.mFile, dir / "plain.wav");
  EXPECT_TRUE(PartialOutputs(dir / "takes/day1").empty());
  EXPECT_TRUE(PartialOutputs(dir / "links").empty());
}

INSTANTIATE_TEST_SUITE_P(
    PluginHostOutputs, OutputThroughALink,
    ::testing::Values(LinkCase{"RelativeToTheLinksFolder",
                               {{"links/take.wav", "../takes/day1/take.wav"}},
                               "takes/day1/take.wav",
                               true},
                      LinkCase{"Absolute",
                               {{"links/take.wav", "{DIR}/takes/day1/take.wav"}},
                               "takes/day1/take.wav",
                               true},
                      LinkCase{"ToAFileNotYetThere",
                               {{"links/take.wav", "../takes/day1/new.wav"}},
                               "takes/day1/new.wav",
                               false},
                      LinkCase{"ChainOfTwo",
                               {{"links/latest.wav", "take.wav"},
                                {"links/take.wav", "../takes/day1/take.wav"}},
                               "takes/day1/take.wav",
                               true}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.mLabel); });

// The state file through a link: the link stays, its target gets the state.
TEST(PluginHostOutputs, StateThroughALinkReplacesTheTarget) {
  E2E_REQUIRE_BUNDLE();
  TempFolder dir;
  std::filesystem::create_directories(dir / "states");
  std::ofstream(dir / "states/session.state", std::ios::binary) << "an earlier state";
  ASSERT_EQ(symlink("states/session.state", (dir / "current.state").c_str()), 0);
  ExpectCleanExit(
      e2e::RunHost({"--set", "Target Level=-18.5", "--state-out", dir / "current.state"}));
  EXPECT_TRUE(IsLink(dir / "current.state"));
  EXPECT_EQ(LinkTarget(dir / "current.state"), "states/session.state");
  const auto loaded = e2e::RunHost({"--info", "--state-in", dir / "states/session.state"});
  ExpectCleanExit(loaded);
  EXPECT_EQ(e2e::ParseReport(loaded.out)["param Target Level"], "-18.5");
}

struct StreamedCase {
  const char* mLabel;
  std::vector<std::string> mArgs;
  int mChannels = 2;
};

void PrintTo(const StreamedCase& c, std::ostream* os) { *os << c.mLabel; }

class OutputToAFifo : public ::testing::TestWithParam<StreamedCase> {};

// A FIFO gets the same samples a file gets, as a WAV streamed into it; it is still a FIFO after.
TEST_P(OutputToAFifo, IsWrittenInPlace) {
  E2E_REQUIRE_BUNDLE();
  const StreamedCase& c = GetParam();
  TempFolder dir;
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", e2e::SineWithNoise(c.mChannels, 1.0)));
  const std::string fifo = dir / "out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> args = c.mArgs;
  args.insert(args.end(), {dir / "in.wav", dir / "file.wav"});
  ExpectCleanExit(e2e::RunHost(args));
  args.back() = fifo;
  {
    PipeReader reader(fifo, dir / "captured.wav");
    ExpectCleanExit(e2e::RunHost(args));
  }
  struct stat status {};
  ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  ExpectSameAudio(dir / "captured.wav", dir / "file.wav");
  EXPECT_TRUE(PartialOutputs(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    PluginHostOutputs, OutputToAFifo,
    ::testing::Values(StreamedCase{"Float64", {}},
                      StreamedCase{"Float32", {"--float32", "--output-format", "float32"}},
                      StreamedCase{"Pcm24", {"--output-format", "pcm24"}},
                      StreamedCase{"Pcm16Mono", {"--output-format", "pcm16"}, 1},
                      StreamedCase{"Match", {"--match"}}),
    [](const ::testing::TestParamInfo<StreamedCase>& info) {
      return std::string(info.param.mLabel);
    });

// A character device is written, not renamed over. As root a rename would replace even
// /dev/null, so there the run writes to a null device node of its own in the test's folder.
TEST(PluginHostOutputs, DeviceIsWrittenInPlace) {
  E2E_REQUIRE_BUNDLE();
  TempFolder dir;
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", e2e::Sine(2, 0.5, 441.0, -6.0)));
  std::string device = "/dev/null";
  if (geteuid() == 0) {
    device = dir / "null";
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    const int fd = open(device.c_str(), O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "device nodes do not open on this file system";
    close(fd);
  }
  const auto r = e2e::RunHost({dir / "in.wav", device});
  ExpectCleanExit(r);
  struct stat status {};
  ASSERT_EQ(lstat(device.c_str(), &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  EXPECT_EQ(status.st_rdev, makedev(1, 3));
  EXPECT_TRUE(PartialOutputs(dir.Path()).empty());
}

// --state-out replaces the old file only once the whole state is written: a write that fails
// (here at a file size limit below the state's size) leaves the old state as it was.
TEST(PluginHostOutputs, StateFileIsReplacedWholeOrNotAtAll) {
  E2E_REQUIRE_BUNDLE();
  TempFolder dir;
  const std::string state = dir / "session.state";
  std::ofstream(state, std::ios::binary) << "an earlier state";
  struct stat before {};
  ASSERT_EQ(stat(state.c_str(), &before), 0);

  // The state is over a kilobyte; 512-byte blocks of a POSIX shell's ulimit -f.
  const auto limited = e2e::RunProcess(
      "/bin/sh", {"-c", "ulimit -f 1; trap '' XFSZ; exec \"$@\"", "sh", e2e::PluginHostPath(),
                  "--plugin", e2e::BundlePath(), "--state-out", state});
  ASSERT_FALSE(limited.signaled) << limited.err;
  EXPECT_EQ(limited.exitCode, 1) << limited.err;
  EXPECT_NE(limited.err.find("cannot write state file '" + state + "': File too large"),
            std::string::npos)
      << limited.err;
  EXPECT_EQ(ReadBytes(state), "an earlier state");
  EXPECT_TRUE(PartialOutputs(dir.Path()).empty());

  ExpectCleanExit(e2e::RunHost({"--set", "Target Level=-18.5", "--state-out", state}));
  struct stat after {};
  ASSERT_EQ(stat(state.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not renamed over";
  const auto loaded = e2e::RunHost({"--info", "--state-in", state});
  ExpectCleanExit(loaded);
  EXPECT_EQ(e2e::ParseReport(loaded.out)["param Target Level"], "-18.5");
  EXPECT_TRUE(PartialOutputs(dir.Path()).empty());
}

// The plug-in's buses take two channels: a file with more is refused, not processed in part
// with the rest written silent.
TEST(PluginHostOutputs, InputWithMoreChannelsThanTheBusesIsRefused) {
  E2E_REQUIRE_BUNDLE();
  TempFolder dir;
  for (int channels : {3, 6, 8}) {
    SCOPED_TRACE(channels);
    const std::string input = dir / (std::to_string(channels) + ".wav");
    ASSERT_TRUE(e2e::WriteWav(input, e2e::Sine(channels, 0.5, 441.0, -6.0), true));
    const auto r = e2e::RunHost({input, dir / "out.wav"});
    ASSERT_FALSE(r.signaled) << r.err;
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("'" + input + "' has " + std::to_string(channels) +
                         " channels, more than the plug-in's buses take (2 in, 2 out)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
    EXPECT_TRUE(PartialOutputs(dir.Path()).empty());
  }
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::string input = dir / (std::to_string(channels) + ".wav");
    ASSERT_TRUE(e2e::WriteWav(input, e2e::Sine(channels, 0.5, 441.0, -6.0), true));
    ExpectCleanExit(e2e::RunHost({input, dir / "out.wav"}));
    e2e::Audio output;
    ASSERT_TRUE(e2e::ReadWav(dir / "out.wav", output));
    EXPECT_EQ(output.channels.size(), static_cast<size_t>(channels));
  }
}

// A WAV header may declare any rate: one that no host offers is refused by the plug-in's
// setupProcessing at once, where it used to take gigabytes; the highest real rates work.
TEST(PluginHostOutputs, DeclaredSampleRates) {
  E2E_REQUIRE_BUNDLE();
  TempFolder dir;
  ASSERT_TRUE(e2e::WriteWav(dir / "base.wav", e2e::Sine(2, 0.2, 441.0, -6.0), true));
  const std::string base = ReadBytes(dir / "base.wav");
  ASSERT_EQ(base.substr(12, 4), "fmt ");  // the plain header whose rate sits at byte 24
  struct RateCase {
    uint32_t rate;
    bool works;
  };
  for (const RateCase c : {RateCase{768000, true}, RateCase{1536000, true},
                           RateCase{1536001, false}, RateCase{2147483647u, false}}) {
    SCOPED_TRACE(c.rate);
    std::string bytes = base;
    for (int i = 0; i < 4; ++i) bytes[24 + i] = static_cast<char>((c.rate >> (8 * i)) & 0xFF);
    const uint32_t byteRate = c.rate * 4u;  // may wrap: readers take the rate field
    for (int i = 0; i < 4; ++i) bytes[28 + i] = static_cast<char>((byteRate >> (8 * i)) & 0xFF);
    std::ofstream(dir / "in.wav", std::ios::binary) << bytes;
    std::filesystem::remove(dir / "out.wav");
    const auto r = e2e::RunHost({dir / "in.wav", dir / "out.wav"});
    ASSERT_FALSE(r.signaled) << r.err;
    if (c.works) {
      ExpectCleanExit(r);
      e2e::Audio output;
      ASSERT_TRUE(e2e::ReadWav(dir / "out.wav", output));
      EXPECT_EQ(output.sampleRate, c.rate);
    } else {
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_NE(r.err.find("setupProcessing failed for a sample rate of " + std::to_string(c.rate) +
                           " Hz"),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("kInvalidArgument"), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
    }
    EXPECT_TRUE(PartialOutputs(dir.Path()).empty());
  }
}

}  // namespace
