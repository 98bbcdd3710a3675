// End-to-end: plugin-host drives the built bundle through its exports and the
// VST3 interfaces, and the tests check what a host sees.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/e2e/e2e_support.h"

namespace {

using e2e::ParseReport;
using e2e::RunHost;

// Class IDs: words 1 and 2 from the class table, words 3 and 4 the codes KMZX and KM71.
constexpr const char* kProcessorCid = "F2AEE70D00DE4F4E4B4D5A584B4D3731";
constexpr const char* kCompatibilityCid = "F2AEE70F00DE4F4F4B4D5A584B4D3731";
// The VST2 edition's ID as hosts derive it: "VST", the unique ID KM71, then "quelvarin" in hex.
constexpr const char* kVst2Cid = "5653544B4D37317175656C766172696E";

TEST(PluginHostE2E, FactoryListsTheTwoClassesInOrder) {
  E2E_REQUIRE_BUNDLE();
  const auto r = RunHost({"--info"});
  ExpectCleanExit(r);
  auto info = ParseReport(r.out);
  EXPECT_EQ(info["factory vendor"], "Kelmorvast");
  EXPECT_EQ(info["factory flags"], "16");
  ASSERT_EQ(info["classes"], "2");
  struct Expected {
    const char* index;
    const char* cid;
    const char* category;
  };
  const Expected classes[] = {{"0", kProcessorCid, "Audio Module Class"},
                              {"1", kCompatibilityCid, "Plugin Compatibility Class"}};
  for (const Expected& c : classes) {
    const std::string key = std::string("class ") + c.index + " ";
    SCOPED_TRACE(key);
    EXPECT_EQ(info[key + "cid"], c.cid);
    EXPECT_EQ(info[key + "category"], c.category);
    EXPECT_EQ(info[key + "name"], "Quelvarin3");
    EXPECT_EQ(info[key + "cardinality"], "2147483647");
    EXPECT_EQ(info[key + "flags"], "2");
    EXPECT_EQ(info[key + "subcategories"], "Fx|Mastering");
    EXPECT_EQ(info[key + "vendor"], "");
    EXPECT_EQ(info[key + "version"], "3.0.27");
    EXPECT_EQ(info[key + "sdk version"], "VST 3.7.11");
  }
}

TEST(PluginHostE2E, CompatibilityJsonIsByteForByteTheDeclaration) {
  E2E_REQUIRE_BUNDLE();
  const auto r = RunHost({"--info"});
  ExpectCleanExit(r);
  auto info = ParseReport(r.out);
  const std::string expected =
      std::string("[{\"New\": \"") + kProcessorCid + "\", \"Old\" : [\"" + kVst2Cid + "\", ] , }]";
  ASSERT_EQ(expected.size(), 96u);
  EXPECT_EQ(info["compatibility"], expected);
  // The length line counts the bytes the plug-in wrote, so no terminator or line break slipped in.
  EXPECT_EQ(info["compatibility length"], "96");
  EXPECT_EQ(info["compatibility"].substr(10, 32), info["class 0 cid"]);
}

struct BusCase {
  const char* label;
  std::vector<std::string> args;
  const char* answer;
  const char* inputName;
  const char* outputName;
  const char* inputSpeakers;
};

void PrintTo(const BusCase& c, std::ostream* os) { *os << c.label; }

class BusNegotiation : public ::testing::TestWithParam<BusCase> {};

TEST_P(BusNegotiation, AnswerAndBusNames) {
  E2E_REQUIRE_BUNDLE();
  const BusCase& c = GetParam();
  std::vector<std::string> args{"--info"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const auto r = RunHost(args);
  ExpectCleanExit(r);
  auto info = ParseReport(r.out);
  // Before any negotiation the plug-in offers one stereo bus each way.
  EXPECT_EQ(info["bus input 0 initial"], "Input 1 (1-2) channels=2 main flags=0x1");
  EXPECT_EQ(info["bus output 0 initial"], "Output 1 (1-2) channels=2 main flags=0x1");
  EXPECT_EQ(info.count("bus input 1 initial"), 0u);
  EXPECT_EQ(info["arrangement"], c.answer);
  EXPECT_EQ(info["bus input 0"].substr(0, info["bus input 0"].find(" channels")), c.inputName);
  EXPECT_EQ(info["bus output 0"].substr(0, info["bus output 0"].find(" channels")), c.outputName);
  EXPECT_EQ(info["bus input 0 speakers"], c.inputSpeakers);
  EXPECT_EQ(info.count("bus input 1"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    PluginHostE2E, BusNegotiation,
    ::testing::Values(
        BusCase{"Stereo",
                {"--arrangement", "2:2"},
                "accepted",
                "Input 1 (1-2)",
                "Output 1 (1-2)",
                "0x3"},
        BusCase{"Mono",
                {"--arrangement", "1:1"},
                "accepted",
                "Input 1 (1-1)",
                "Output 1 (1-1)",
                "0x80000"},
        BusCase{"MonoInStereoOut",
                {"--arrangement", "1:2"},
                "refused",
                "Input 1 (1-2)",
                "Output 1 (1-2)",
                "0x3"},
        BusCase{"TwoInputBuses",
                {"--arrangement", "1+1:1"},
                "refused",
                "Input 1 (1-2)",
                "Output 1 (1-2)",
                "0x3"},
        // Under Ardour a matching proposal is accepted and the stereo buses stay as they were.
        BusCase{"ArdourMono",
                {"--host-name", "Ardour", "--arrangement", "1:1"},
                "accepted",
                "Input 1 (1-2)",
                "Output 1 (1-2)",
                "0x3"},
        BusCase{"ArdourMonoInStereoOut",
                {"--host-name", "Ardour", "--arrangement", "1:2"},
                "refused",
                "Input 1 (1-2)",
                "Output 1 (1-2)",
                "0x3"},
        // The exception is Ardour's alone: any other host rebuilds the buses.
        BusCase{"OtherHostMono",
                {"--host-name", "Bitwig Studio", "--arrangement", "1:1"},
                "accepted",
                "Input 1 (1-1)",
                "Output 1 (1-1)",
                "0x80000"}),
    [](const ::testing::TestParamInfo<BusCase>& info) { return std::string(info.param.label); });

struct ThroughCase {
  const char* label;
  int channels;
  bool float32;
};

void PrintTo(const ThroughCase& c, std::ostream* os) { *os << c.label; }

class AudioThrough : public ::testing::TestWithParam<ThroughCase> {};

// The same file processed in blocks of 1, 64, 512 and 4096 frames comes out the same.
TEST_P(AudioThrough, BlockSizeDoesNotChangeTheOutput) {
  E2E_REQUIRE_BUNDLE();
  const ThroughCase& c = GetParam();
  q3test::TempFolder dir;
  const e2e::Audio input = e2e::SineWithNoise(c.channels, 0.5);
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", input));
  e2e::Audio reference;
  for (int block : {4096, 512, 64, 1}) {
    SCOPED_TRACE("block " + std::to_string(block));
    const std::string out = dir / ("out" + std::to_string(block) + ".wav");
    std::vector<std::string> args{"--block", std::to_string(block)};
    if (c.float32) args.push_back("--float32");
    args.push_back(dir / "in.wav");
    args.push_back(out);
    const auto r = RunHost(args);
    ExpectCleanExit(r);
    e2e::Audio output;
    ASSERT_TRUE(e2e::ReadWav(out, output));
    ASSERT_EQ(output.channels.size(), input.channels.size());
    ASSERT_EQ(output.Frames(), input.Frames());
    if (reference.channels.empty()) {
      reference = output;
      // The signal came through: the output carries the input's level, not silence.
      const double ratio = e2e::TruePeak(output) / e2e::TruePeak(input);
      EXPECT_NEAR(ratio, 1.0, 0.01);
      continue;
    }
    for (size_t ch = 0; ch < reference.channels.size(); ++ch) {
      long long firstDifference = -1;
      for (long long n = 0; n < reference.Frames() && firstDifference < 0; ++n)
        if (output.channels[ch][n] != reference.channels[ch][n]) firstDifference = n;
      EXPECT_EQ(firstDifference, -1) << "channel " << ch;
    }
  }
}

// The delay the host is told is the delay the audio has: far below the ceiling the
// plug-in passes the input unchanged, shifted by exactly the reported latency. The limiter's
// delay lines glide from a short delay up to their full length over about 0.15 s after they are
// set up (no click when a line starts), so the comparison starts behind that glide.
TEST(PluginHostE2E, ReportedLatencyIsTheSignalDelay) {
  E2E_REQUIRE_BUNDLE();
  q3test::TempFolder dir;
  const e2e::Audio input = e2e::SineWithNoise(2, 1.0);
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", input));
  const auto r = RunHost({"--info", dir / "in.wav", dir / "out.wav"});
  ExpectCleanExit(r);
  const long long latency = std::stoll(ParseReport(r.out)["latency"]);
  EXPECT_EQ(latency, 127);
  e2e::Audio output;
  ASSERT_TRUE(e2e::ReadWav(dir / "out.wav", output));
  const long long settled = 12000;  // 0.25 s at 48 kHz
  long long bestDelay = -1;
  double bestError = 1e300;
  for (long long d = 0; d <= 1024; ++d) {
    double error = 0.0;
    for (long long n = settled; n < input.Frames(); ++n)
      error += std::fabs(output.channels[0][n] - input.channels[0][n - d]);
    if (error < bestError) bestError = error, bestDelay = d;
  }
  EXPECT_EQ(bestDelay, latency);
  EXPECT_LT(bestError / double(input.Frames() - settled), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(PluginHostE2E, AudioThrough,
                         ::testing::Values(ThroughCase{"Stereo64", 2, false},
                                           ThroughCase{"Mono64", 1, false},
                                           ThroughCase{"Stereo32", 2, true},
                                           ThroughCase{"Mono32", 1, true}),
                         [](const ::testing::TestParamInfo<ThroughCase>& info) {
                           return std::string(info.param.label);
                         });

TEST(PluginHostE2E, GainReductionAnswerIsZeroEvenWhileLimiting) {
  E2E_REQUIRE_BUNDLE();
  q3test::TempFolder dir;
  // A full-scale sine is far above the -1 dBTP ceiling, so the limiter works on all of it.
  ASSERT_TRUE(e2e::WriteWav(dir / "loud.wav", e2e::Sine(2, 0.5, 997.0, 0.0)));
  const auto r = RunHost({"--info", dir / "loud.wav", dir / "out.wav"});
  ExpectCleanExit(r);
  auto info = ParseReport(r.out);
  EXPECT_EQ(info["gain reduction"], "0.0");
  e2e::Audio output;
  ASSERT_TRUE(e2e::ReadWav(dir / "out.wav", output));
  EXPECT_LT(e2e::TruePeak(output), 0.95)
      << "the limiter did not act, so the check above proves little";
}

struct LatencyCase {
  const char* label;
  std::vector<std::string> args;
  const char* latency;
};

void PrintTo(const LatencyCase& c, std::ostream* os) { *os << c.label; }

class LatencyReport : public ::testing::TestWithParam<LatencyCase> {};

// The host learns the limiter's 127 samples from the idle timer, on its run loop or on the
// plug-in's own thread.
TEST_P(LatencyReport, HostLearnsLatency) {
  E2E_REQUIRE_BUNDLE();
  const LatencyCase& c = GetParam();
  q3test::TempFolder dir;
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", e2e::Sine(2, 0.3, 441.0, -20.0)));
  std::vector<std::string> args{"--info"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back(dir / "in.wav");
  const auto r = RunHost(args);
  ExpectCleanExit(r);
  auto info = ParseReport(r.out);
  EXPECT_EQ(info["latency"], c.latency);
}

INSTANTIATE_TEST_SUITE_P(PluginHostE2E, LatencyReport,
                         ::testing::Values(LatencyCase{"RunLoop", {}, "127"},
                                           LatencyCase{"OwnTimerThread", {"--no-run-loop"}, "127"},
                                           LatencyCase{
                                               "LimiterOff", {"--set", "Limiter off/on=off"}, "0"}),
                         [](const ::testing::TestParamInfo<LatencyCase>& info) {
                           return std::string(info.param.label);
                         });

struct UnidentifiedCase {
  const char* label;
  std::vector<std::string> args;
  const char* askedAgain;
  double rate = 48000.0;
};

void PrintTo(const UnidentifiedCase& c, std::ostream* os) { *os << c.label; }

class UnidentifiedHostLatency : public ::testing::TestWithParam<UnidentifiedCase> {};

// A host without IHostApplication reads 127 at activation, also when the set-up is the
// framework's start-up one (44.1 kHz, blocks of 1024) and rebuilds nothing; after the limiter is
// switched off in the first block it reads 0 when it asks again. It is never asked to restart.
TEST_P(UnidentifiedHostLatency, ReadsTheTruthWithoutRestartRequests) {
  E2E_REQUIRE_BUNDLE();
  const UnidentifiedCase& c = GetParam();
  q3test::TempFolder dir;
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", e2e::Sine(2, 0.3, 441.0, -20.0, c.rate)));
  std::vector<std::string> args{"--info", "--no-host-application"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back(dir / "in.wav");
  const auto r = RunHost(args);
  ExpectCleanExit(r);
  auto info = ParseReport(r.out);
  EXPECT_EQ(info["latency"], "127");
  EXPECT_EQ(info["latency asked again"], c.askedAgain);
  EXPECT_EQ(info["restarts"], "none");
}

INSTANTIATE_TEST_SUITE_P(
    PluginHostE2E, UnidentifiedHostLatency,
    ::testing::Values(
        UnidentifiedCase{"LimiterOn", {}, "127"},
        UnidentifiedCase{"LimiterOn_NoRunLoop", {"--no-run-loop"}, "127"},
        UnidentifiedCase{"LimiterOff", {"--set", "Limiter off/on=off"}, "0"},
        UnidentifiedCase{
            "LimiterOff_NoRunLoop", {"--no-run-loop", "--set", "Limiter off/on=off"}, "0"},
        UnidentifiedCase{"StartUpSetup", {"--block", "1024"}, "127", 44100.0},
        UnidentifiedCase{
            "StartUpSetup_NoRunLoop", {"--no-run-loop", "--block", "1024"}, "127", 44100.0}),
    [](const ::testing::TestParamInfo<UnidentifiedCase>& info) {
      return std::string(info.param.label);
    });

TEST(PluginHostE2E, SettingsByNameSurviveStateSaveAndLoad) {
  E2E_REQUIRE_BUNDLE();
  q3test::TempFolder dir;
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", e2e::Sine(2, 0.2, 441.0, -20.0)));
  const auto saved =
      RunHost({"--info", "--set", "Target Level=-18.5", "--set", "Measurement Mode=RMS IL",
               "--state-out", dir / "state.bin", dir / "in.wav"});
  ExpectCleanExit(saved);
  auto first = ParseReport(saved.out);
  EXPECT_EQ(first["param Target Level"], "-18.5");
  EXPECT_EQ(first["param Measurement Mode"], "RMS IL");

  const auto loaded = RunHost({"--info", "--state-in", dir / "state.bin"});
  ExpectCleanExit(loaded);
  auto second = ParseReport(loaded.out);
  EXPECT_EQ(second["param Target Level"], "-18.5");
  EXPECT_EQ(second["param Measurement Mode"], "RMS IL");
  EXPECT_EQ(second["param TP Ceiling"], first["param TP Ceiling"]);
}

// Measure, press "Gain Match", render: the reported gain brings the programme to the target.
TEST(PluginHostE2E, MatchBringsTheProgrammeToTheTarget) {
  E2E_REQUIRE_BUNDLE();
  q3test::TempFolder dir;
  const double seconds = 4.0;
  const e2e::Audio input = e2e::Sine(2, seconds, 997.0, -32.0);
  // The plug-in's integrator also takes the quarter, half and three-quarter blocks at the
  // start, which libebur128 leaves out: N full blocks of power P average (N + 1.5) P / (N + 3).
  const double fullBlocks = std::floor((seconds - 0.4) / 0.1 + 1e-9) + 1.0;
  const double measured =
      e2e::IntegratedLoudness(input) + 10.0 * std::log10((fullBlocks + 1.5) / (fullBlocks + 3.0));
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", input));
  for (const char* runLoop : {"", "--no-run-loop"}) {
    SCOPED_TRACE(*runLoop ? runLoop : "run loop");
    std::vector<std::string> args{"--match", "--compensate-latency", dir / "in.wav",
                                  dir / "out.wav"};
    if (*runLoop) args.insert(args.begin(), runLoop);
    const auto r = RunHost(args);
    ExpectCleanExit(r);
    auto info = ParseReport(r.out);
    ASSERT_EQ(info.count("reported Match Gain"), 1u) << r.out << r.err;
    const double gain = std::stod(info["reported Match Gain"]);
    // The measurement is rounded to a tenth before the gain is formed.
    EXPECT_NEAR(gain, -23.0 - measured, 0.051);
    e2e::Audio output;
    ASSERT_TRUE(e2e::ReadWav(dir / "out.wav", output));
    EXPECT_NEAR(e2e::IntegratedLoudness(output), e2e::IntegratedLoudness(input) + gain, 0.01);
  }
}

struct FailureCase {
  const char* label;
  std::vector<std::string> args;  // {DIR} is replaced by the test's folder
  const char* message;            // part of the message on stderr
  bool needsBundle;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class HostFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HostFailures, ClearMessageAndNonZeroExit) {
  const FailureCase& c = GetParam();
  if (c.needsBundle) E2E_REQUIRE_BUNDLE();
  q3test::TempFolder dir;
  {
    std::ofstream text(dir / "notes.wav");
    text << "these are not samples\n";
  }
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", e2e::Sine(2, 0.1, 441.0, -20.0)));
  std::vector<std::string> args;
  for (std::string a : c.args) {
    const size_t at = a.find("{DIR}");
    if (at != std::string::npos) a.replace(at, 5, dir.Path());
    args.push_back(a);
  }
  const auto r = c.needsBundle ? RunHost(args) : e2e::RunProcess(e2e::PluginHostPath(), args);
  ASSERT_FALSE(r.signaled) << "plugin-host died of signal " << r.signal << "\n" << r.err;
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    PluginHostE2E, HostFailures,
    ::testing::Values(
        FailureCase{"MissingInput", {"{DIR}/absent.wav"}, "cannot open input file", false},
        FailureCase{"NotAudio", {"{DIR}/notes.wav"}, "as audio", false},
        FailureCase{"UnknownParameter",
                    {"--set", "Loudness Knob=3", "{DIR}/in.wav"},
                    "unknown parameter name \"Loudness Knob\"",
                    true},
        FailureCase{"NotADisplayText",
                    {"--set", "Measurement Mode=loudest", "{DIR}/in.wav"},
                    "does not take",
                    true},
        FailureCase{"UnreadableState",
                    {"--state-in", "{DIR}/absent.state", "{DIR}/in.wav"},
                    "state file",
                    true},
        FailureCase{"RefusedState",
                    {"--state-in", "{DIR}/notes.wav", "{DIR}/in.wav"},
                    "setState refused",
                    true},
        FailureCase{"BundleWithoutExports",
                    {"--plugin", E2E_NO_EXPORTS_BUNDLE, "--info"},
                    "does not export ModuleEntry ModuleExit GetPluginFactory",
                    false},
        FailureCase{
            "NoBundle", {"--plugin", "{DIR}/Nothing.vst3", "--info"}, "no plug-in library", false},
        FailureCase{"BadBlockSize", {"--block", "0", "{DIR}/in.wav"}, "--block", false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
      return std::string(info.param.label);
    });

}  // namespace
