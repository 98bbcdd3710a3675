#pragma once
// The plug-in API shared by format wrappers: parameter edits to and from the host, host
// identification and the idle hook.

#include "platform/iplug/IPluginBase.h"

namespace iplug {

class IPlugAPIBase : public IPluginBase {
 public:
  explicit IPlugAPIBase(const Config& config) : IPluginBase(config) {}

  // Called every 20 ms on the main thread for the whole life of the instance.
  virtual void OnIdle() {}

  // Sets a parameter from a normalised value, tells the host, and runs OnParamChange(kUI)
  // only when runOnParamChange is true.
  void SetParameterValue(int paramIdx, double normalizedValue, bool runOnParamChange);
  void SendParameterValueFromUI(int paramIdx, double normalizedValue,
                                bool runOnParamChange) override;

  // Reports a normalised value to the host as a performed edit; the format wrapper overrides it.
  virtual void InformHostOfParamChange(int /*paramIdx*/, double /*normalizedValue*/) {}
  virtual void BeginInformHostOfParamChange(int /*paramIdx*/) {}
  virtual void EndInformHostOfParamChange(int /*paramIdx*/) {}

  // Identifies the host from its application name; the version is packed like the vendor version.
  void SetHost(const char* hostName, int version);
  // The plug-in's host number for an application name; the framework knows no hosts (0).
  virtual int IdentifyHost(const char* /*hostName*/) const { return 0; }
  virtual void HostSpecificInit() {}
  virtual void OnHostIdentified() {}
};

}  // namespace iplug
