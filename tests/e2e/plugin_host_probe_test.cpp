// plugin-host against HostProbe, a small effect that logs every call it receives:
// the host's call order, context, run loop, parameter queues and edit forwarding.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/e2e/e2e_support.h"

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

struct ProbeRun {
  e2e::ProcessResult result;
  std::vector<std::string> calls;
};

ProbeRun RunProbe(const q3test::TempFolder& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"--plugin", E2E_PROBE_BUNDLE});
  const std::string log = dir / "calls.log";
  std::remove(log.c_str());
  ProbeRun run;
  run.result = e2e::RunProcess(e2e::PluginHostPath(), args, {"Q3_PROBE_LOG=" + log});
  run.calls = ReadLines(log);
  return run;
}

// The calls of one run in Ardour 7's order: initialize twice (component, then controller),
// state for the controller, set-up, buses, activation, processing, and both terminates.
TEST(PluginHostProbe, CallsThePlugInInArdoursOrder) {
  q3test::TempFolder dir;
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", e2e::Sine(2, 0.1, 441.0, -20.0)));
  const ProbeRun run = RunProbe(dir, {dir / "in.wav"});
  ExpectCleanExit(run.result);
  const std::vector<std::string> expected = {
      "initialize", "host name plugin-host", "initialize", "setComponentHandler", "getState",
      "setComponentState", "setupProcessing", "activateBus", "activateBus", "setBusArrangements",
      "setActive 1", "setProcessing 1", "getLatencySamples",
      // the timer's first tick reports the latency and the handler reads it again
      "getLatencySamples", "process", "setProcessing 0", "setActive 0", "setComponentHandler null",
      "terminate", "terminate", "destroyed"};
  EXPECT_EQ(run.calls, expected);
}

struct ContextCase {
  const char* label;
  std::vector<std::string> args;
  const char* seen;  // what the probe logged about the context
};

void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.label; }

class HostContextOffers : public ::testing::TestWithParam<ContextCase> {};

TEST_P(HostContextOffers, PlugInSeesWhatTheOptionsOffer) {
  q3test::TempFolder dir;
  std::vector<std::string> args = GetParam().args;
  args.push_back("--info");
  const ProbeRun run = RunProbe(dir, args);
  ExpectCleanExit(run.result);
  EXPECT_NE(std::find(run.calls.begin(), run.calls.end(), GetParam().seen), run.calls.end())
      << "calls:\n"
      << ::testing::PrintToString(run.calls);
}

INSTANTIATE_TEST_SUITE_P(
    PluginHostProbe, HostContextOffers,
    ::testing::Values(ContextCase{"HostName", {"--host-name", "Ardour"}, "host name Ardour"},
                      ContextCase{
                          "NoHostApplication", {"--no-host-application"}, "no host application"},
                      ContextCase{"NoRunLoop", {"--no-run-loop"}, "no run loop"}),
    [](const ::testing::TestParamInfo<ContextCase>& info) {
      return std::string(info.param.label);
    });

double PeakRatio(const e2e::Audio& output, const e2e::Audio& input, long long from) {
  double out = 0.0;
  double in = 0.0;
  for (size_t c = 0; c < input.channels.size(); ++c) {
    for (long long n = from; n < input.Frames(); ++n) {
      out = std::max(out, std::fabs(output.channels[c][n]));
      in = std::max(in, std::fabs(input.channels[c][n]));
    }
  }
  return out / in;
}

// --set arrives in the first block's queue, in real units, in both sample sizes.
TEST(PluginHostProbe, SettingReachesTheFirstBlock) {
  q3test::TempFolder dir;
  const e2e::Audio input = e2e::Sine(1, 0.2, 441.0, -20.0);
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", input));
  for (const char* size : {"--float32", ""}) {
    SCOPED_TRACE(*size ? size : "64-bit");
    std::vector<std::string> args{"--set", "Match Gain=-6", "--block", "100"};
    args.insert(args.end(), {dir / "in.wav", dir / "out.wav"});
    if (*size) args.insert(args.begin(), size);
    const ProbeRun run = RunProbe(dir, args);
    ExpectCleanExit(run.result);
    e2e::Audio output;
    ASSERT_TRUE(e2e::ReadWav(dir / "out.wav", output));
    EXPECT_NEAR(output.channels[0][10] / input.channels[0][10], std::pow(10.0, -6.0 / 20.0), 1e-6);
  }
}

// --match presses the button through the queue, fires the run loop until the edit comes,
// forwards the reported gain to the processor and renders with it, latency compensated.
TEST(PluginHostProbe, MatchForwardsTheReportedGainToTheRender) {
  q3test::TempFolder dir;
  const e2e::Audio input = e2e::Sine(2, 0.3, 441.0, -20.0);
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", input));
  const ProbeRun run =
      RunProbe(dir, {"--match", "--info", "--compensate-latency", dir / "in.wav", dir / "out.wav"});
  ExpectCleanExit(run.result);
  auto report = e2e::ParseReport(run.result.out);
  EXPECT_EQ(report["reported Match Gain"], "6.0");
  EXPECT_EQ(report["latency"], "32");
  EXPECT_EQ(report["restarts"], "0x8");
  e2e::Audio output;
  ASSERT_TRUE(e2e::ReadWav(dir / "out.wav", output));
  ASSERT_EQ(output.Frames(), input.Frames());
  EXPECT_NEAR(PeakRatio(output, input, 0), std::pow(10.0, 6.0 / 20.0), 1e-6);
  // The probe delays nothing, so compensation shifts its output 32 frames early.
  EXPECT_NEAR(output.channels[0][100], input.channels[0][132] * std::pow(10.0, 6.0 / 20.0), 1e-9);
}

TEST(PluginHostProbe, MatchWithoutAReportRendersUnchangedAndSaysSo) {
  q3test::TempFolder dir;
  const e2e::Audio input = e2e::Sine(2, 0.1, 441.0, -20.0);
  ASSERT_TRUE(e2e::WriteWav(dir / "in.wav", input));
  // Without a run loop the probe's timer never runs, so it never reports.
  const ProbeRun run = RunProbe(dir, {"--match", "--no-run-loop", dir / "in.wav", dir / "out.wav"});
  ExpectCleanExit(run.result);
  EXPECT_EQ(run.result.out.find("reported Match Gain"), std::string::npos);
  EXPECT_NE(run.result.err.find("reported no \"Match Gain\""), std::string::npos) << run.result.err;
  e2e::Audio output;
  ASSERT_TRUE(e2e::ReadWav(dir / "out.wav", output));
  EXPECT_NEAR(PeakRatio(output, input, 0), 1.0, 1e-9);
}

}  // namespace
