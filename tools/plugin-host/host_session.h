// One run of the test host: load the bundle, set the plug-in up in the order Ardour 7
// does, stream the input through it, and take it down again.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/plugin-host/audio_file.h"
#include "tools/plugin-host/command_line.h"
#include "tools/plugin-host/editor_host.h"
#include "tools/plugin-host/host_objects.h"
#include "tools/plugin-host/plugin_module.h"

namespace plugin_host {

class HostSession {
 public:
  explicit HostSession(const HostOptions& options);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Runs everything on the files the options name; returns the process exit status (0 on
  // success, 2 when an input file cannot be read, 1 for anything else). Errors go to stderr.
  int Run();
  // The same run with the audio taken from `input` and given to `output` (either may be null).
  int Run(BlockInput* input, BlockOutput* output);

  // The exit status of a run whose input (audio or state) could not be read.
  static constexpr int kInputFailure = 2;

 private:
  struct Parameter {
    Steinberg::Vst::ParamID mId;
    std::string mTitle;
    std::string mUnits;
    Steinberg::int32 mStepCount;
    double mDefaultNormalized;
    Steinberg::Vst::UnitID mUnitId;
    Steinberg::int32 mFlags;
  };
  struct Bus {
    std::string mName;
    int mChannels;
    Steinberg::int32 mBusType;
    Steinberg::uint32 mFlags;
  };
  // What the host puts into the queue of the next block.
  struct QueuedChange {
    Steinberg::Vst::ParamID mId;
    Steinberg::Vst::ParamValue mValue;
  };

  bool Fail(const std::string& message);
  // A failure of an input file: the run ends with kInputFailure.
  bool FailInput(const std::string& message);
  bool LoadModule();
  bool ReadFactory();
  bool QueryCompatibility();
  bool CreatePlugin();
  bool SynchroniseStates();
  bool ReadParameters();
  bool ResolveSettings();
  // A parameter by name and a value in real units or as a display text, as --set takes them.
  bool ResolveSetting(const ParameterSetting& setting, const Parameter*& parameter,
                      double& normalized);
  // The editor script's host-queue and host-controller steps.
  bool ChangeFromScript(const UiStep& step);
  bool ReadBuses(const char* when);
  bool SetUpProcessing();
  bool NegotiateBuses();
  // The input's channels all reach the plug-in and come back: none is dropped or left silent.
  bool InputFitsBuses();
  bool Activate();
  // One pass over the input from its current position; `pass` names it on the progress line.
  bool ProcessPass(BlockInput& input, BlockOutput* output, std::vector<QueuedChange> firstBlock,
                   const char* pass);
  bool ProcessFlush(const std::vector<QueuedChange>& changes);
  bool RunMatch();
  void Settle();
  void IdleBetweenBlocks(double milliseconds);
  bool WriteState();
  void PrintFinalInfo();
  void TearDown();

  const Parameter* FindParameter(const std::string& title) const;
  std::string ParamText(Steinberg::Vst::ParamID id, double normalized);
  // The parameter's title, or "#ID" for one the host does not know.
  std::string ParamName(Steinberg::Vst::ParamID id) const;
  void PrintLine(const std::string& key, const std::string& value);

  HostOptions mOptions;
  PluginModule mModule;
  RunLoop mRunLoop;
  std::unique_ptr<HostContext> mContext;
  ComponentHandler mHandler;
  ParameterChanges mChanges;

  Steinberg::IPtr<Steinberg::IPluginFactory> mFactory;
  Steinberg::IPtr<Steinberg::IPluginFactory3> mFactory3;
  Steinberg::TUID mProcessorCid{};
  Steinberg::IPtr<Steinberg::Vst::IComponent> mComponent;
  Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> mProcessor;
  Steinberg::IPtr<Steinberg::Vst::IEditController> mController;
  Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> mComponentConnection;
  Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> mControllerConnection;
  bool mSeparateController = false;
  bool mComponentInitialized = false;
  bool mControllerInitialized = false;
  bool mActive = false;
  bool mProcessing = false;
  bool mConnected = false;

  BlockInput* mInput = nullptr;
  FileIdentity mInputIdentity;  // of the input file; no output may be it
  int mFailureStatus = 1;
  double mSampleRate = 48000.0;
  std::vector<Parameter> mParameters;
  std::vector<QueuedChange> mQueuedSettings;
  // The script's host-queue changes for the next block, while a pass plays.
  std::vector<QueuedChange> mScriptChanges;
  bool mInPass = false;
  std::vector<Bus> mInputBuses;
  std::vector<Bus> mOutputBuses;
  long long mTransportPosition = 0;
  long long mContinuousPosition = 0;
  std::unique_ptr<EditorHost> mEditor;
};

}  // namespace plugin_host
