// One run of the test host: load the bundle, set the plug-in up in the order Ardour 7
// does, stream the input through it, and take it down again.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/plugin-host/audio_file.h"
#include "tools/plugin-host/command_line.h"
#include "tools/plugin-host/host_objects.h"
#include "tools/plugin-host/plugin_module.h"

namespace plugin_host {

class HostSession {
 public:
  explicit HostSession(const HostOptions& options);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Runs everything; returns the process exit status (0 on success). Errors go to stderr.
  int Run();

 private:
  struct Parameter {
    Steinberg::Vst::ParamID id;
    std::string title;
    std::string units;
    Steinberg::int32 stepCount;
    double defaultNormalized;
    Steinberg::Vst::UnitID unitId;
    Steinberg::int32 flags;
  };
  struct Bus {
    std::string name;
    int channels;
    Steinberg::int32 busType;
    Steinberg::uint32 flags;
  };
  // What the host puts into the queue of the next block.
  struct QueuedChange {
    Steinberg::Vst::ParamID id;
    Steinberg::Vst::ParamValue value;
  };

  bool Fail(const std::string& message);
  bool LoadModule();
  bool ReadFactory();
  bool QueryCompatibility();
  bool CreatePlugin();
  bool SynchroniseStates();
  bool ReadParameters();
  bool ResolveSettings();
  bool ReadBuses(const char* when);
  bool SetUpProcessing();
  bool NegotiateBuses();
  bool Activate();
  bool ProcessPass(const AudioData& input, AudioData* output, std::vector<QueuedChange> firstBlock);
  bool ProcessFlush(const std::vector<QueuedChange>& changes);
  bool RunMatch();
  void Settle();
  void IdleBetweenBlocks(double milliseconds);
  bool WriteState();
  void PrintFinalInfo();
  void TearDown();

  const Parameter* FindParameter(const std::string& title) const;
  std::string ParamText(Steinberg::Vst::ParamID id, double normalized);
  void PrintLine(const std::string& key, const std::string& value);

  HostOptions options_;
  PluginModule module_;
  RunLoop runLoop_;
  std::unique_ptr<HostContext> context_;
  ComponentHandler handler_;
  ParameterChanges changes_;

  Steinberg::IPtr<Steinberg::IPluginFactory> factory_;
  Steinberg::IPtr<Steinberg::IPluginFactory3> factory3_;
  Steinberg::TUID processorCid_{};
  Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
  Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_;
  Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
  Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection_;
  Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection_;
  bool separateController_ = false;
  bool componentInitialized_ = false;
  bool controllerInitialized_ = false;
  bool active_ = false;
  bool processing_ = false;
  bool connected_ = false;

  AudioData input_;
  bool haveInput_ = false;
  double sampleRate_ = 48000.0;
  std::vector<Parameter> parameters_;
  std::vector<QueuedChange> settings_;
  std::vector<Bus> inputBuses_;
  std::vector<Bus> outputBuses_;
  long long transportPosition_ = 0;
  long long continuousPosition_ = 0;
};

}  // namespace plugin_host
