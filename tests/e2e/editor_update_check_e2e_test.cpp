// The online version check through the tests' build of the bundle (the program asking
// 127.0.0.1:Q3_TEST_UPDATE_PORT), its editor opened by plugin-host --editor on a private Xvfb
// against the local version service on that port. The service holds a reply until the host's
// script lets it go: the script waits for the service's "waiting" file and creates its
// "release" file, so no step depends on how fast anything runs. The manual check's message box
// is read and answered from outside by x11-tool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tests/common/xvfb_server.h"
#include "tests/e2e/editor_support.h"
#include "tests/e2e/message_box_support.h"
#include "tests/update/local_servers.h"

namespace {

using e2e::EditorDump;
using e2e::ParseDumps;
using e2e::ParseReport;

constexpr int kServicePort = Q3_TEST_UPDATE_PORT;
constexpr const char* kRequest = "/versioncheck?productname=Quelvarin3";

// Points and control indices of the editor.
constexpr const char* kLimiter = "300,395";   // limiter switch at (282, 381)
constexpr const char* kIndicator = "214,20";  // update indicator at (208, 7, 220, 33)
constexpr int kLimiterSwitch = 21;
constexpr int kSourceTruePeak = 25;
constexpr int kUpdateIndicator = 30;

// A run ends within this (the test's hang guard), far beyond a local run's few seconds, and
// below the check's own 30 s transfer bound: a check that held up the host or its teardown
// until the bound ends it runs into the guard.
constexpr int kHangGuardSeconds = 25;

// Who idles the plug-in: the host's run loop (as Ardour offers it) or, where the host offers
// none, the plug-in's own timer thread.
enum class Idle { kHostRunLoop, kOwnTimer };

const char* IdleName(Idle idle) {
  return idle == Idle::kHostRunLoop ? "host run loop" : "plug-in's own timer";
}

// The run ended by itself within the hang guard, with status 0.
void ExpectCleanEnd(const e2e::ProcessResult& r) {
  ASSERT_FALSE(r.timedOut) << "plugin-host did not end within the " << kHangGuardSeconds
                           << " s hang guard\n"
                           << r.err;
  ASSERT_NO_FATAL_FAILURE(e2e::ExpectCleanExit(r));
}

// The editor's control `index` in `d`; a test failure and a blank control when it has none.
const e2e::EditorControl& ControlOf(const EditorDump& d, int index) {
  static const e2e::EditorControl kNone;
  const e2e::EditorControl* c = d.Control(index);
  EXPECT_NE(c, nullptr) << "no control " << index;
  return c ? *c : kNone;
}

// A readout's number; "--- " (nothing measured yet) reads as minus infinity.
double Readout(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? -std::numeric_limits<double>::infinity() : value;
}

// A 1 kHz sine rising from -40 to -6 dBFS: the true-peak readout grows while it plays.
e2e::Audio RisingSine(double seconds) {
  e2e::Audio audio = e2e::Sine(2, seconds, 1000.0, 0.0);
  const double frames = static_cast<double>(audio.Frames());
  for (auto& channel : audio.channels)
    for (size_t i = 0; i < channel.size(); ++i)
      channel[i] *= std::pow(10.0, (-40.0 + 34.0 * static_cast<double>(i) / frames) / 20.0);
  return audio;
}

class EditorUpdateCheckE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mXvfb.Running()) << "Xvfb did not start";
    ASSERT_TRUE(std::filesystem::is_regular_file(std::string(E2E_LOCAL_SERVICE_BUNDLE) +
                                                 "/Contents/x86_64-linux/Quelvarin3Local.so"))
        << "the tests' bundle is not built: " << E2E_LOCAL_SERVICE_BUNDLE;
    ASSERT_TRUE(mPortLock.Held()) << "port " << kServicePort
                                  << " stayed taken by another build tree's run of these tests";
    // A proxy of the environment must not see the local requests.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
  }

  // The service on the bundle's fixed port, answering every request as `route` does.
  void StartService(const std::string& route) {
    ASSERT_TRUE(mService.StartOnPort(mFolder.Path(), kServicePort, route))
        << "the local version service cannot listen on 127.0.0.1:" << kServicePort
        << ", the address the tests' bundle asks (CMake setting Q3_TEST_UPDATE_PORT): "
        << mService.StartError();
  }
  static std::string Reply(const std::string& body) {
    return "/reply/" + updatetest::HexEncode(body);
  }
  // A reply of 3.0.28 held until the script touches ReleaseFile(); the service touches
  // WaitingFile() when the request starts waiting.
  static std::string HeldReply() { return "/held/gate/" + updatetest::HexEncode("3.0.28"); }
  std::string WaitingFile() const { return mFolder / "gate.waiting"; }
  std::string ReleaseFile() const { return mFolder / "gate.release"; }

  // "Online Update Check" off in the user's default preset.
  void WriteDefaultPresetWithTheCheckOff() {
    std::filesystem::create_directories(mData / "Quelvarin3/VST3");
    std::ofstream(DefaultPreset())
        << "<?xml version=\"1.0\" ?>\n<PresetXMLTree version=\"1\">\n"
        << "  <PluginVendor>Kelmorvast</PluginVendor>\n  <PluginName>Quelvarin3</PluginName>\n"
        << "  <PluginVersion>v3.0.27</PluginVersion>\n  <Preset name=\"Init\">\n    <Parameter>\n"
        << "      <Param name=\"Online Update Check\" val=\"0.000000\" />\n"
        << "    </Parameter>\n  </Preset>\n</PresetXMLTree>\n";
  }
  std::string DefaultPreset() const { return mData / "Quelvarin3/VST3/default.kzs"; }

  // plugin-host --editor with the tests' bundle, its report included.
  static std::vector<std::string> HostArgs(const std::string& script,
                                           const std::vector<std::string>& args, Idle idle) {
    std::vector<std::string> all{"--plugin", E2E_LOCAL_SERVICE_BUNDLE, "--info", "--editor", "--ui",
                                 script};
    if (idle == Idle::kOwnTimer) all.push_back("--no-run-loop");
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  e2e::ProcessResult Run(const std::string& script, const std::vector<std::string>& args = {},
                         Idle idle = Idle::kHostRunLoop) {
    return e2e::RunProcess(e2e::PluginHostPath(), HostArgs(script, args, idle), {},
                           kHangGuardSeconds);
  }

  q3test::XvfbServer mXvfb;
  updatetest::PortLock mPortLock{kServicePort, 300};
  q3test::TempFolder mData{"update-e2e-data"};
  q3test::ScopedEnv mDataHome{"XDG_DATA_HOME", mData.Path()};
  q3test::TempFolder mFolder{"update-e2e"};
  updatetest::VersionServer mService;
};

// The tests' bundle asks the local service; the shipped one keeps the build's web site. The
// factory's URL is the module's own web site address.
TEST_F(EditorUpdateCheckE2E, OnlyTheTestsBundleAsksTheLocalService) {
  struct Case {
    std::string bundle;
    std::string url;
  };
  const Case cases[] = {
      {E2E_LOCAL_SERVICE_BUNDLE, "http://127.0.0.1:" + std::to_string(kServicePort)},
      {e2e::BundlePath(), Q3_WEBSITE_BASE_URL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle);
    const auto r = e2e::RunProcess(e2e::PluginHostPath(), {"--plugin", c.bundle, "--info"}, {},
                                   kHangGuardSeconds);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(r));
    EXPECT_EQ(ParseReport(r.out)["factory url"], c.url);
  }
}

// Once per process: the editor opened again shows the result without asking again. The host
// cannot switch the check off: "Online Update Check" is not the host's to change.
TEST_F(EditorUpdateCheckE2E, AutomaticCheckAsksOnceAndLightsTheIndicator) {
  ASSERT_NO_FATAL_FAILURE(StartService(Reply("3.0.28")));
  struct Case {
    Idle idle;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {Idle::kHostRunLoop, {}},
      {Idle::kOwnTimer, {}},
      {Idle::kHostRunLoop, {"--set", "Online Update Check=Off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(IdleName(c.idle)) + (c.args.empty() ? "" : ", host sets it off"));
    const std::string script =
        "await-value " + std::to_string(kUpdateIndicator) + "=1; dump; close; open; wait 500; dump";
    const auto r = Run(script, c.args, c.idle);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(r));
    const auto dumps = ParseDumps(r.out);
    ASSERT_EQ(dumps.size(), 2u) << r.out;
    EXPECT_EQ(ControlOf(dumps[0], kUpdateIndicator).value, 1.0);
    EXPECT_EQ(ControlOf(dumps[0], kUpdateIndicator).tooltip, "Update available");
    EXPECT_EQ(ControlOf(dumps[1], kUpdateIndicator).value, 1.0) << "the reopened editor";
    EXPECT_EQ(mService.TakeRequests(), std::vector<std::string>{kRequest});
  }
}

// Off in the user's default preset, or in the project's state the host restores: no request
// while the editor is open, closed and opened again.
TEST_F(EditorUpdateCheckE2E, NoRequestWithTheCheckOff) {
  ASSERT_NO_FATAL_FAILURE(StartService(Reply("3.0.28")));
  WriteDefaultPresetWithTheCheckOff();
  // The project's state, saved by an instance that started from that preset.
  const std::string state = mFolder / "check-off.state";
  const auto saved = e2e::RunProcess(e2e::PluginHostPath(),
                                     {"--plugin", E2E_LOCAL_SERVICE_BUNDLE, "--state-out", state},
                                     {}, kHangGuardSeconds);
  ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(saved));

  struct Case {
    const char* name;
    bool defaultPreset;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"default preset", true, {}},
      {"project state", false, {"--state-in", state}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.defaultPreset) std::filesystem::remove(DefaultPreset());
    const auto r = Run("wait 1500; dump; close; open; wait 1500; dump", c.args);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(r));
    EXPECT_EQ(ParseReport(r.out)["param Online Update Check"], "Off");
    const auto dumps = ParseDumps(r.out);
    ASSERT_EQ(dumps.size(), 2u) << r.out;
    for (const EditorDump& d : dumps) EXPECT_EQ(ControlOf(d, kUpdateIndicator).value, 0.0);
    EXPECT_TRUE(mService.TakeRequests().empty());
  }
}

// A click on the indicator asks the service (the automatic check being off) and shows what it
// found in a message box; the host's script goes on once the box is answered, and the indicator
// follows the result.
TEST_F(EditorUpdateCheckE2E, ClickOnTheIndicatorShowsTheManualChecksMessage) {
  ASSERT_TRUE(std::filesystem::is_regular_file(e2e::X11ToolPath())) << e2e::X11ToolPath();
  WriteDefaultPresetWithTheCheckOff();
  struct Case {
    std::string reply;  // empty: nothing listens on the port
    const char* message;
    double indicator;
  };
  const Case cases[] = {
      {"3.0.28", "Plugin update is available", 1.0},
      {"3.0.27", "Plugin is up to date", 0.0},
      {"", "Service not available", 0.0},
  };
  const std::string answered = mFolder / "answered";
  for (Idle idle : {Idle::kHostRunLoop, Idle::kOwnTimer}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(IdleName(idle)) + ", " + c.message);
      updatetest::VersionServer service;
      if (!c.reply.empty()) {
        ASSERT_TRUE(service.StartOnPort(mFolder.Path(), kServicePort, Reply(c.reply)))
            << service.StartError();
      }
      std::filesystem::remove(answered);
      e2e::BackgroundProcess host(
          e2e::PluginHostPath(),
          HostArgs(std::string("click ") + kIndicator + "; await-file " + answered + "; dump", {},
                   idle));
      ASSERT_TRUE(host.Started());
      const e2e::ListedWindow box = e2e::WaitForMessageBox(host);
      ASSERT_FALSE(box.id.empty());
      EXPECT_EQ(box.name, "Check for update");
      const auto text = e2e::X11Tool({"text", box.id});
      ASSERT_EQ(text.exitCode, 0) << text.err;
      EXPECT_EQ(text.out, c.message);
      const auto key = e2e::X11Tool({"key", box.id, "Return"});
      ASSERT_EQ(key.exitCode, 0) << key.err;
      ASSERT_TRUE(e2e::WaitUntilMessageBoxGone(box.id)) << "the box stayed open";
      std::ofstream{answered};

      const e2e::ProcessResult r = host.Wait(kHangGuardSeconds);
      ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(r));
      const auto dumps = ParseDumps(r.out);
      ASSERT_EQ(dumps.size(), 1u) << r.out;
      EXPECT_EQ(ControlOf(dumps[0], kUpdateIndicator).value, c.indicator);
      if (!c.reply.empty()) {
        EXPECT_EQ(service.TakeRequests(), std::vector<std::string>{kRequest});
      }
    }
  }
}

// While the service holds its reply the editor answers input, its readouts follow the audio and
// the whole file is rendered; the reply, let go after the audio has ended, lights the indicator.
TEST_F(EditorUpdateCheckE2E, EditorAndAudioGoOnWhileTheServiceHoldsTheReply) {
  ASSERT_NO_FATAL_FAILURE(StartService(HeldReply()));
  const int seconds = 3;
  const e2e::Audio input = RisingSine(seconds);
  const std::string inputPath = mFolder / "rising.wav";
  ASSERT_TRUE(e2e::WriteWav(inputPath, input));
  for (Idle idle : {Idle::kHostRunLoop, Idle::kOwnTimer}) {
    SCOPED_TRACE(IdleName(idle));
    std::filesystem::remove(WaitingFile());
    std::filesystem::remove(ReleaseFile());
    const std::string outputPath = mFolder / "out.wav";
    // The third dump comes after the audio: the wait outlasts it.
    const std::string script = "await-file " + WaitingFile() + "; dump; click " + kLimiter +
                               "; wait 100; dump; wait " + std::to_string(seconds * 1000 + 500) +
                               "; dump; touch " + ReleaseFile() + "; await-value " +
                               std::to_string(kUpdateIndicator) + "=1; dump";
    const auto r = Run(script, {inputPath, outputPath}, idle);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(r));
    const auto dumps = ParseDumps(r.out);
    ASSERT_EQ(dumps.size(), 4u) << r.out;

    // Held: the click went through and the true peak rose with the audio.
    EXPECT_EQ(ControlOf(dumps[0], kLimiterSwitch).value, 1.0);
    EXPECT_EQ(ControlOf(dumps[1], kLimiterSwitch).value, 0.0) << "the click on the limiter";
    EXPECT_EQ(ParseReport(r.out)["param Limiter off/on"], "off");
    const std::string before = ControlOf(dumps[0], kSourceTruePeak).text;
    const std::string after = ControlOf(dumps[2], kSourceTruePeak).text;
    EXPECT_GT(Readout(after), Readout(before)) << before << " then " << after;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(ControlOf(dumps[i], kUpdateIndicator).value, 0.0) << "dump " << i << ", held";
    EXPECT_EQ(ControlOf(dumps[3], kUpdateIndicator).value, 1.0) << "released";

    e2e::Audio output;
    ASSERT_TRUE(e2e::ReadWav(outputPath, output));
    EXPECT_EQ(output.Frames(), input.Frames());
    EXPECT_EQ(mService.TakeRequests(), std::vector<std::string>{kRequest});
  }
}

// The host tears the plug-in down and unloads the module while the check still waits for a
// reply that never comes: by the script's quit with the editor open, or when the audio has
// ended. The module stops the check; the host ends cleanly within the hang guard.
TEST_F(EditorUpdateCheckE2E, ModuleUnloadsWhileTheCheckWaits) {
  ASSERT_NO_FATAL_FAILURE(StartService(HeldReply()));
  const std::string inputPath = mFolder / "sine.wav";
  ASSERT_TRUE(e2e::WriteWav(inputPath, e2e::Sine(2, 1.5, 1000.0, -20.0)));
  struct Case {
    const char* name;
    std::string ending;  // after the request has reached the service
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"quit with the editor open", "; dump; quit", {}},
      {"end of the audio", "; dump", {inputPath, mFolder / "out.wav"}},
  };
  for (Idle idle : {Idle::kHostRunLoop, Idle::kOwnTimer}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(IdleName(idle)) + ", " + c.name);
      std::filesystem::remove(WaitingFile());
      const auto r = Run("await-file " + WaitingFile() + c.ending, c.files, idle);
      ASSERT_NO_FATAL_FAILURE(ExpectCleanEnd(r));
      const auto dumps = ParseDumps(r.out);
      ASSERT_EQ(dumps.size(), 1u) << r.out;
      EXPECT_EQ(ControlOf(dumps[0], kUpdateIndicator).value, 0.0);
      EXPECT_EQ(mService.TakeRequests(), std::vector<std::string>{kRequest});
      EXPECT_FALSE(std::filesystem::exists(ReleaseFile()));
    }
  }
}

}  // namespace
