// The test host's command line, parsed into one record.
#pragma once

#include <string>
#include <vector>

namespace plugin_host {

enum class Transport { kPlaying, kStopped, kNone };

struct ParameterSetting {
  std::string name;   // the parameter's title as the plug-in gives it
  std::string value;  // real units ("-18", "-1.5") or a display text ("on")
};

struct HostOptions {
  std::string pluginPath;  // bundle folder or .so; empty: the bundle beside the build's bin folder
  std::string hostName = "plugin-host";
  bool offerHostApplication = true;
  bool offerRunLoop = true;
  int blockSize = 512;
  bool float32 = false;
  std::vector<ParameterSetting> settings;
  Transport transport = Transport::kPlaying;
  std::string stateIn;
  std::string stateOut;
  bool match = false;
  bool info = false;
  bool compensateLatency = false;
  // Channels per bus proposed to setBusArrangements, inputs then outputs; empty: the file's channel count.
  std::vector<int> proposedInputs;
  std::vector<int> proposedOutputs;
  bool hasProposal = false;
  // How long the plug-in's own timer thread gets to report, when the host offers no run loop.
  int settleMilliseconds = 200;
  std::string inputPath;
  std::string outputPath;
  bool help = false;
};

// Fills `options` from argv; on a malformed command line returns false with `error` set.
bool ParseCommandLine(int argc, const char* const* argv, HostOptions& options, std::string& error);

// "1:2", "1+1:1", "2:2": channel counts per bus, inputs before the colon.
bool ParseArrangementSpec(const std::string& spec, std::vector<int>& inputs, std::vector<int>& outputs);

const char* UsageText();

}  // namespace plugin_host
