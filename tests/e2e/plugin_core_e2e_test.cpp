// End-to-end: the plug-in object through plugin-host and the built bundle — the parameters as
// a host sees them, latency as hosts learn it, and the measure -> match -> render workflow.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

using e2e::ParseReport;

// plugin-host on the bundle with a data folder of the test's own.
class PluginCoreE2E : public ::testing::Test {
 protected:
  e2e::ProcessResult Host(std::vector<std::string> args) {
    args.insert(args.begin(), {"--plugin", e2e::BundlePath()});
    return e2e::RunProcess(e2e::PluginHostPath(), args, {"XDG_DATA_HOME=" + mData.Path()});
  }
  q3test::TempFolder mData;
  q3test::TempFolder mFiles;
};

TEST_F(PluginCoreE2E, ParametersAsTheHostSeesThem) {
  E2E_REQUIRE_BUNDLE();
  const auto r = Host({"--info"});
  ExpectCleanExit(r);
  auto info = ParseReport(r.out);
  EXPECT_EQ(info["parameters"], "15");
  // Title, units, step count, default (normalised), unit and flags (automate 0x1, list 0x8, bypass
  // 0x10000).
  const std::pair<const char*, const char*> rows[] = {
      {"GUI Scale", "id=0 units=\"\" steps=0 default=0.20000000000000001 unit=1 flags=0x0"},
      {"Toggle Tooltips", "id=1 units=\"\" steps=1 default=1 unit=1 flags=0x8"},
      {"Measurement Mode", "id=2 units=\"\" steps=4 default=0 unit=2 flags=0x9"},
      {"Sync Off/On", "id=3 units=\"\" steps=1 default=1 unit=3 flags=0x9"},
      {"Mono Off/On", "id=4 units=\"\" steps=1 default=0 unit=4 flags=0x9"},
      {"MatchMode relative/absolute", "id=5 units=\"\" steps=1 default=0 unit=4 flags=0x9"},
      {"Target Level", "id=6 units=\"LUFS\" steps=0 default=0.68055555555555558 unit=2 flags=0x1"},
      {"TP Ceiling", "id=7 units=\"dBTP\" steps=0 default=0.95833333333333337 unit=4 flags=0x1"},
      {"Match Gain", "id=8 units=\"LU\" steps=0 default=0.5 unit=4 flags=0x1"},
      {"Limiter off/on", "id=9 units=\"\" steps=1 default=1 unit=4 flags=0x9"},
      {"Bypass off/on", "id=10 units=\"\" steps=1 default=0 unit=4 flags=0x9"},
      {"Reset Meter", "id=11 units=\"\" steps=1 default=0 unit=2 flags=0x1"},
      {"Gain Match", "id=12 units=\"\" steps=1 default=0 unit=2 flags=0x1"},
      {"Online Update Check", "id=13 units=\"\" steps=1 default=1 unit=1 flags=0x8"},
      {"Bypass", "id=65536 units=\"\" steps=1 default=0 unit=0 flags=0x10009"},
  };
  for (const auto& [title, expected] : rows)
    EXPECT_EQ(info[std::string("parameter ") + title], expected) << title;
  EXPECT_EQ(info.count("parameter Fixed GUI Scale"), 0u);
  EXPECT_EQ(info["units"], "5");
  EXPECT_EQ(info["unit 0"], "Root parent=-1");
  EXPECT_EQ(info["unit 1"], "GUI parent=0");
  EXPECT_EQ(info["unit 2"], "Analyzer parent=0");
  EXPECT_EQ(info["unit 3"], "DAW parent=0");
  EXPECT_EQ(info["unit 4"], "Processing parent=0");
}

TEST_F(PluginCoreE2E, DisplayTextsReadBack) {
  E2E_REQUIRE_BUNDLE();
  const std::string input = mFiles / "in.wav";
  ASSERT_TRUE(e2e::WriteWav(input, e2e::Sine(2, 0.5, 1000.0, -20.0)));
  const auto r =
      Host({"--info", "--set", "Measurement Mode=RMS SL Max", "--set", "Target Level=-16.04",
            "--set", "MatchMode relative/absolute=absolute", input});
  ExpectCleanExit(r);
  auto info = ParseReport(r.out);
  const std::pair<const char*, const char*> rows[] = {
      {"GUI Scale", "1.00"},
      {"Toggle Tooltips", "On"},
      {"Online Update Check", "On"},
      {"Mono Off/On", "off"},
      {"Bypass off/on", "off"},
      {"Bypass", "off"},
      {"Measurement Mode", "RMS SL Max"},
      {"Target Level", "-16.0"},
      {"MatchMode relative/absolute", "absolute"},
      {"TP Ceiling", "-1.0"},
      {"Match Gain", "0.0"},
      {"Limiter off/on", "on"},
      {"Sync Off/On", "on"},
      {"Reset Meter", "0"},
      {"Gain Match", "0"},
  };
  for (const auto& [title, text] : rows)
    EXPECT_EQ(info[std::string("param ") + title], text) << title;
}

// The host converts a text through getParamValueByString: a text in which no number starts
// gives no value (plugin-host then refuses the setting); any number the typed-number rule reads
// is taken, U+2212 and the k of thousands included.
TEST_F(PluginCoreE2E, TextsWithoutANumberGiveTheHostNoValue) {
  E2E_REQUIRE_BUNDLE();
  struct Case {
    const char* setting;
    const char* shown;  // "param ..." at the end, or null: the setting is refused
  };
  const Case cases[] = {
      {"Target Level=abc", nullptr},    {"Target Level=-", nullptr},
      {"Target Level=.", nullptr},      {"Target Level=e5", nullptr},
      {"Target Level=,5", nullptr},     {"Target Level=-l4", nullptr},
      {"Target Level=\u00e9", nullptr}, {"TP Ceiling=abc", nullptr},
      {"TP Ceiling=inf", nullptr},      {"Target Level=\u221214", "-14.0"},
      {"Target Level=2k5", "0.0"},      {"TP Ceiling=\u22120.5k", "-24.0"},
      {"Match Gain=1.5k", "60.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const auto r = Host({"--info", "--set", c.setting});
    const std::string name(c.setting, std::string(c.setting).find('='));
    if (!c.shown) {
      EXPECT_FALSE(r.signaled);
      EXPECT_NE(r.exitCode, 0);
      EXPECT_NE(r.err.find("does not take the value"), std::string::npos) << r.err;
      continue;
    }
    ExpectCleanExit(r);
    EXPECT_EQ(ParseReport(r.out)["param " + name], c.shown);
  }
}

struct LatencyCase {
  const char* label;
  std::vector<std::string> args;
  const char* latency;     // as the host last learned it
  const char* askedAgain;  // what the plug-in answers when the host asks at the end: the truth
  const char* restarts;    // the restartComponent flags the host received, in order
};

void PrintTo(const LatencyCase& c, std::ostream* os) { *os << c.label; }

class PluginLatencyE2E : public PluginCoreE2E, public ::testing::WithParamInterface<LatencyCase> {};

// 44.1 kHz in blocks of 1024 is the framework's start-up set-up, so setupProcessing rebuilds
// nothing and reports nothing: the latency reaches the host only by its own path.
TEST_P(PluginLatencyE2E, LearnedAsTheHostExpects) {
  E2E_REQUIRE_BUNDLE();
  const LatencyCase& c = GetParam();
  const std::string input = mFiles / "in44.wav";
  ASSERT_TRUE(e2e::WriteWav(input, e2e::Sine(2, 0.5, 1000.0, -20.0, 44100.0)));
  std::vector<std::string> args{"--info", "--block", "1024"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back(input);
  const auto r = Host(args);
  ExpectCleanExit(r);
  auto info = ParseReport(r.out);
  EXPECT_EQ(info["latency"], c.latency);
  EXPECT_EQ(info["latency asked again"], c.askedAgain);
  EXPECT_EQ(info["restarts"], c.restarts);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, PluginLatencyE2E,
    ::testing::Values(
        // The first idle tick reports it, with a restart.
        LatencyCase{"unknown host", {"--host-name", "Some Host"}, "127", "127", "0x8"},
        // Switched off in the first block: 127 at the first tick, then 0.
        LatencyCase{"unknown host, limiter off",
                    {"--host-name", "Some Host", "--set", "Limiter off/on=off"},
                    "0",
                    "0",
                    "0x8 0x8"},
        // Studio One learns it from the host's initialisation, before any idle tick or block.
        LatencyCase{"Studio One", {"--host-name", "Studio One (presonus)"}, "127", "127", "none"},
        LatencyCase{"Studio One, limiter off",
                    {"--host-name", "presonus", "--set", "Limiter off/on=off"},
                    "0",
                    "0",
                    "0x8"},
        // Pro Tools learns it from the audio block.
        LatencyCase{"Pro Tools", {"--host-name", "ProTools"}, "127", "127", "0x8"},
        // Ardour offers no run loop without an editor: the platform's timer thread reports it.
        LatencyCase{"Ardour without run loop",
                    {"--host-name", "Ardour", "--no-run-loop"},
                    "127",
                    "127",
                    "0x8"},
        // A host without IHostApplication is never asked to restart: it reads the truth
        // whenever it asks, 127 at activation before any idle tick, 0 once the first block
        // switched the limiter off.
        LatencyCase{"no host application", {"--no-host-application"}, "127", "127", "none"},
        LatencyCase{"no host application, limiter off",
                    {"--no-host-application", "--set", "Limiter off/on=off"},
                    "127",
                    "0",
                    "none"}),
    [](const auto& info) {
      std::string name;
      for (char ch : std::string(info.param.label))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

struct MatchCase {
  const char* mode;
};

class PluginMatchE2E : public PluginCoreE2E, public ::testing::WithParamInterface<MatchCase> {};

// Measure, press "Gain Match", render: a -20 dBFS stereo sine (-20 LUFS, -20 dB RMS) moves
// to the -23 target, and the output stays under the -1 dBTP ceiling.
TEST_P(PluginMatchE2E, MeasureMatchRender) {
  E2E_REQUIRE_BUNDLE();
  const std::string input = mFiles / "in.wav";
  const std::string output = mFiles / "out.wav";
  ASSERT_TRUE(e2e::WriteWav(input, e2e::Sine(2, 20.0, 1000.0, -20.0)));
  const auto r =
      Host({"--match", "--set", std::string("Measurement Mode=") + GetParam().mode, input, output});
  ExpectCleanExit(r);
  auto info = ParseReport(r.out);
  EXPECT_EQ(info["reported Match Gain"], "-3.0");
  e2e::Audio rendered;
  ASSERT_TRUE(e2e::ReadWav(output, rendered));
  EXPECT_NEAR(e2e::IntegratedLoudness(rendered), -23.0, 0.1);
  EXPECT_LE(20.0 * std::log10(e2e::TruePeak(rendered)), -1.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, PluginMatchE2E,
                         ::testing::Values(MatchCase{"EBU IL"}, MatchCase{"RMS IL"},
                                           MatchCase{"EBU SL Max"}),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : std::string(info.param.mode))
                             name += ch == ' ' ? '_' : ch;
                           return name;
                         });

// A loud programme the limiter has to hold: matched up by 15 LU, its true peak stays at the
// ceiling.
TEST_F(PluginCoreE2E, MatchedOutputKeepsTheCeiling) {
  E2E_REQUIRE_BUNDLE();
  const std::string input = mFiles / "loud.wav";
  const std::string output = mFiles / "loud-out.wav";
  ASSERT_TRUE(e2e::WriteWav(input, e2e::SineWithNoise(2, 20.0)));
  const auto r =
      Host({"--match", "--set", "Target Level=0", "--set", "TP Ceiling=-2", input, output});
  ExpectCleanExit(r);
  auto info = ParseReport(r.out);
  ASSERT_FALSE(info["reported Match Gain"].empty());
  e2e::Audio rendered;
  ASSERT_TRUE(e2e::ReadWav(output, rendered));
  EXPECT_LE(20.0 * std::log10(e2e::TruePeak(rendered)), -2.0 + 0.1);
}

}  // namespace
