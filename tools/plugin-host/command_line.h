// The test host's command line, parsed into one record.
#pragma once

#include <string>
#include <vector>

#include "tools/plugin-host/audio_file.h"
#include "tools/plugin-host/ui_script.h"

namespace plugin_host {

enum class Transport { kPlaying, kStopped, kNone };

struct ParameterSetting {
  std::string mName;   // the parameter's title as the plug-in gives it
  std::string mValue;  // real units ("-18", "-1.5") or a display text ("on")
};

struct HostOptions {
  std::string mPluginPath;  // bundle folder or .so; empty: the bundle beside the build's bin folder
  std::string mHostName = "plugin-host";
  bool mOfferHostApplication = true;
  bool mOfferRunLoop = true;
  int mBlockSize = 512;
  bool mFloat32 = false;
  std::vector<ParameterSetting> mSettings;
  Transport mTransport = Transport::kPlaying;
  std::string mStateIn;
  std::string mStateOut;
  bool mMatch = false;
  bool mInfo = false;
  bool mCompensateLatency = false;
  // Channels per bus proposed to setBusArrangements, inputs then outputs; empty: the file's channel
  // count.
  std::vector<int> mProposedInputs;
  std::vector<int> mProposedOutputs;
  bool mHasProposal = false;
  // How long the plug-in's own timer thread gets to report, when the host offers no run loop.
  int mSettleMilliseconds = 200;
  // The output's sample format; without --output-format the input's own, where a WAV holds it.
  bool mHasOutputFormat = false;
  SampleFormat mOutputFormat = SampleFormat::kFloat64;
  // The progress line on stderr; main turns it on when stderr is a terminal.
  bool mShowProgress = false;
  EditorOptions mEditor;
  std::string mInputPath;
  std::string mOutputPath;
  bool mHelp = false;
};

// Fills `options` from argv; on a malformed command line returns false with `error` set.
bool ParseCommandLine(int argc, const char* const* argv, HostOptions& options, std::string& error);

// "1:2", "1+1:1", "2:2": channel counts per bus, inputs before the colon.
bool ParseArrangementSpec(const std::string& spec, std::vector<int>& inputs,
                          std::vector<int>& outputs);

const char* UsageText();

}  // namespace plugin_host
