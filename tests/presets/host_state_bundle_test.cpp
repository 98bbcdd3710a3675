// The host state and the default preset through the real interface: the built bundle loaded by
// plugin-host, which calls IComponent::getState and setState. Skipped until both are built.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/presets/test_files.h"

namespace presets_test {
namespace {

const std::string kHost = std::string(Q3_BINARY_DIR) + "/bin/plugin-host";
const std::string kBundle = Q3_BUNDLE_DIR;

bool Built() {
  struct stat info {};
  return stat(kHost.c_str(), &info) == 0 &&
         stat((kBundle + "/Contents/x86_64-linux/Quelvarin3.so").c_str(), &info) == 0;
}

struct HostRun {
  // Stays -1 when the pipe cannot be created, and is also -1 when the host is ended by a signal.
  int exitCode = -1;
  std::string out;
  // A key that is printed twice keeps its last value.
  std::map<std::string, std::string> report;  // "key: value" lines
};

// plugin-host --plugin <bundle> args..., with the user's data folder under dataHome.
HostRun RunHost(const std::string& dataHome, std::vector<std::string> args) {
  args.insert(args.begin(), {kHost, "--plugin", kBundle});
  int pipeFds[2];
  HostRun run;
  if (pipe(pipeFds) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(kHost.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
    run.out.append(buffer, static_cast<size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  size_t start = 0;
  while (start < run.out.size()) {
    size_t end = run.out.find('\n', start);
    if (end == std::string::npos) end = run.out.size();
    const std::string line = run.out.substr(start, end - start);
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) run.report[line.substr(0, colon)] = line.substr(colon + 2);
    start = end + 1;
  }
  return run;
}

#define REQUIRE_BUILT() \
  if (!Built()) FAIL() << "plugin-host or the bundle is not built"

// The non-default settings a state carries in these tests, as --set arguments and as shown.
const std::vector<std::pair<std::string, std::string>> kSettings = {
    {"GUI Scale", "1.50"},
    {"Toggle Tooltips", "Off"},
    {"Measurement Mode", "RMS SL Max"},
    {"Sync Off/On", "off"},
    {"Mono Off/On", "on"},
    {"MatchMode relative/absolute", "absolute"},
    {"Target Level", "-14.0"},
    {"TP Ceiling", "-2.5"},
    {"Match Gain", "3.5"},
    {"Limiter off/on", "off"},
    {"Bypass off/on", "on"},
    {"Online Update Check", "Off"},
};

// Each setting becomes two arguments, such as "--set" and "Target Level=-14.0".
std::vector<std::string> SetArguments() {
  std::vector<std::string> args;
  for (const auto& [name, shown] : kSettings) {
    args.push_back("--set");
    args.push_back(name + "=" + shown);
  }
  return args;
}

// Saves the state of an instance with the settings to path; true when the host succeeded.
bool SaveSettingsState(const q3test::TempFolder& data, const std::string& path) {
  std::vector<std::string> args = SetArguments();
  args.push_back("--state-out");
  args.push_back(path);
  return RunHost(data.Path(), args).exitCode == 0;
}

// Values are compared as the text the host shows, so the number of decimals matters. With applied
// false, every setting must differ from its listed value.
void ExpectSettings(const HostRun& run, bool applied) {
  for (const auto& [name, shown] : kSettings) {
    auto it = run.report.find("param " + name);
    ASSERT_NE(it, run.report.end()) << name << "\n" << run.out;
    if (applied)
      EXPECT_EQ(it->second, shown) << name;
    else
      EXPECT_NE(it->second, shown) << name;
  }
}

TEST(BundleHostState, GetStateThenSetStateOnAFreshInstance) {
  REQUIRE_BUILT();
  q3test::TempFolder data;
  std::vector<std::string> args = SetArguments();
  for (const std::string& extra :
       {std::string("--set"), std::string("Bypass=on"), std::string("--state-out"), data / "a.bin"})
    args.push_back(extra);
  HostRun saved = RunHost(data.Path(), args);
  ASSERT_EQ(saved.exitCode, 0) << saved.out;
  const std::string state = ReadFile(data / "a.bin");
  EXPECT_EQ(state.compare(0, 4, "RIFF"), 0);
  ASSERT_GE(state.size(), 4u);
  EXPECT_EQ(state.substr(state.size() - 4), std::string("\1\0\0\0", 4));

  HostRun restored =
      RunHost(data.Path(), {"--state-in", data / "a.bin", "--state-out", data / "b.bin", "--info"});
  ASSERT_EQ(restored.exitCode, 0) << restored.out;
  ExpectSettings(restored, true);
  EXPECT_EQ(restored.report["param Bypass"], "on");
  EXPECT_EQ(ReadFile(data / "b.bin"), state);

  // Cut before its bypass word: this host's stream reports success without the bytes, so the
  // parameters apply and the bypass word reads 0.
  ASSERT_TRUE(WriteFile(data / "cut.bin", state.substr(0, state.size() - 4)));
  HostRun cut = RunHost(data.Path(), {"--state-in", data / "cut.bin", "--info"});
  ASSERT_EQ(cut.exitCode, 0) << cut.out;
  ExpectSettings(cut, true);
  EXPECT_EQ(cut.report["param Bypass"], "off");

  // No block at the start: refused, nothing applied.
  ASSERT_TRUE(WriteFile(data / "junk.bin", "junk that is no state at all"));
  HostRun junk = RunHost(data.Path(), {"--state-in", data / "junk.bin", "--info"});
  EXPECT_NE(junk.exitCode, 0);
  EXPECT_NE(junk.out.find("setState refused"), std::string::npos) << junk.out;
}

// High byte first, as the VST2 bank fields need it: 30027 is 0x754B and becomes 00 00 75 4B.
void AppendBE(std::string& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
}
// Low byte first, as used inside the chunk: 4 becomes 04 00 00 00.
void AppendLE(std::string& bytes, uint32_t value) {
  for (int shift = 0; shift <= 24; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
}

// The document of a state file that getState wrote.
std::string DocumentOf(const std::string& state) {
  uint32_t length = 0;
  std::memcpy(&length, state.data() + 28, 4);
  return state.substr(32, length);
}

// A state whose one "Param" element is misspelt, behind the others it carries: the host is told
// it failed, where it used to be told it worked while only the values before it applied.
TEST(BundleHostState, DamagedStateIsRefused) {
  REQUIRE_BUILT();
  q3test::TempFolder data;
  ASSERT_TRUE(SaveSettingsState(data, data / "a.bin"));
  std::string document = DocumentOf(ReadFile(data / "a.bin"));
  ASSERT_TRUE(WriteFile(data / "rebuilt.bin", HostStateHolding(document)));
  HostRun rebuilt = RunHost(data.Path(), {"--state-in", data / "rebuilt.bin", "--info"});
  ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.out;
  ExpectSettings(rebuilt, true);

  const size_t bypass = document.find("<Param name=\"Bypass off/on\"");
  ASSERT_NE(bypass, std::string::npos);
  document.replace(bypass, 6, "<Pram");
  ASSERT_TRUE(WriteFile(data / "misspelt.bin", HostStateHolding(document)));
  HostRun misspelt = RunHost(data.Path(), {"--state-in", data / "misspelt.bin", "--info"});
  EXPECT_NE(misspelt.exitCode, 0) << misspelt.out;
  EXPECT_NE(misspelt.out.find("setState refused"), std::string::npos) << misspelt.out;
}

TEST(BundleHostState, Vst2BankAppliesItsChunkWithoutTheBypass) {
  REQUIRE_BUILT();
  q3test::TempFolder data;
  ASSERT_TRUE(SaveSettingsState(data, data / "a.bin"));
  std::string state = ReadFile(data / "a.bin");
  const std::string block = state.substr(0, state.size() - 4);

  for (bool withCode : {true, false}) {
    SCOPED_TRACE(withCode);
    std::string chunk;
    if (withCode) {
      AppendLE(chunk, 0x70666674);
      AppendLE(chunk, 1);
    }
    AppendLE(chunk, 4);
    chunk += "Old!";
    chunk.push_back('\0');
    chunk += block;

    std::string bank = "VstW";
    AppendBE(bank, 8);
    AppendBE(bank, 1);
    AppendBE(bank, 1);  // bypassed in the VST2 edition: not restored
    bank += "CcnK";
    AppendBE(bank, 0);
    bank += "FBCh";
    AppendBE(bank, 1);
    bank += "KM71";
    AppendBE(bank, 30027);
    AppendBE(bank, 1);
    AppendBE(bank, 0);
    bank += std::string(124, '\0');
    AppendBE(bank, static_cast<uint32_t>(chunk.size()));
    bank += chunk;
    ASSERT_TRUE(WriteFile(data / "vst2.fxb", bank));

    // The parameters are applied, the host-side objects and the bypass are not: the state the
    // instance then gives is the block it was given, with the bypass word 0.
    HostRun run =
        RunHost(data.Path(), {"--state-in", data / "vst2.fxb", "--state-out", data / "after.bin"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(ReadFile(data / "after.bin"), block + std::string(4, '\0'));
  }
}

// A state and a default preset that carry the momentary buttons pressed: the host sees them
// released and the saved gain kept, not the buttons held down.
TEST(BundleHostState, StoredPressesLoadReleased) {
  REQUIRE_BUILT();
  q3test::TempFolder data;
  ASSERT_EQ(
      RunHost(data.Path(), {"--set", "Match Gain=5.0", "--state-out", data / "a.bin"}).exitCode, 0);
  std::string document = DocumentOf(ReadFile(data / "a.bin"));
  for (const char* button : {"Reset Meter", "Gain Match"}) {
    const std::string released = std::string("name=\"") + button + "\" val=\"0.000000\"";
    const size_t at = document.find(released);
    ASSERT_NE(at, std::string::npos) << button;
    document.replace(at, released.size(), std::string("name=\"") + button + "\" val=\"1.000000\"");
  }
  ASSERT_TRUE(WriteFile(data / "pressed.bin", HostStateHolding(document)));
  HostRun fromState = RunHost(data.Path(), {"--state-in", data / "pressed.bin", "--info"});
  ASSERT_EQ(fromState.exitCode, 0) << fromState.out;

  ASSERT_TRUE(WriteFile(data / "Quelvarin3/VST3/default.kzs", document));
  HostRun fromDefault = RunHost(data.Path(), {"--info"});
  ASSERT_EQ(fromDefault.exitCode, 0) << fromDefault.out;
  for (HostRun* run : {&fromState, &fromDefault}) {
    EXPECT_EQ(run->report["param Match Gain"], "5.0") << run->out;
    EXPECT_EQ(run->report["param Gain Match"], "0") << run->out;
    EXPECT_EQ(run->report["param Reset Meter"], "0") << run->out;
  }
}

// A missing path gives 0, which cannot match the modes expected below.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(BundleDefaultPreset, AppliedAtConstructionAndFoldersCreated) {
  REQUIRE_BUILT();
  q3test::TempFolder data;
  HostRun first = RunHost(data.Path(), {"--info"});
  ASSERT_EQ(first.exitCode, 0) << first.out;
  EXPECT_EQ(ModeOf(data / "Quelvarin3"), 0755u);
  EXPECT_EQ(ModeOf(data / "Quelvarin3/VST3"), 0755u);
  EXPECT_EQ(first.report["param Target Level"], "-23.0");

  std::string preset =
      ReadFile(std::string(Q3_SOURCE_DIR) + "/tests/fuzz/corpus/fuzz_preset_file/preset.kzs");
  ASSERT_FALSE(preset.empty());
  ASSERT_TRUE(WriteFile(data / "Quelvarin3/VST3/default.kzs", preset));
  HostRun second = RunHost(data.Path(), {"--info"});
  ASSERT_EQ(second.exitCode, 0) << second.out;
  // That file's values: measurement mode 3, target -14, ceiling -2, match gain 5.5.
  EXPECT_EQ(second.report["param Measurement Mode"], "RMS SL Max");
  EXPECT_EQ(second.report["param Target Level"], "-14.0");
  EXPECT_EQ(second.report["param TP Ceiling"], "-2.0");
  EXPECT_EQ(second.report["param Match Gain"], "5.5");
}

}  // namespace
}  // namespace presets_test
