#pragma once
// The plug-in API shared by format wrappers: parameter edits to and from the host, host
// identification and the idle hook.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/iplug/IPluginBase.h"

namespace iplug {

class IPlugAPIBase : public IPluginBase {
 public:
  explicit IPlugAPIBase(const Config& config);

  // Called every 20 ms on the main thread for the whole life of the instance.
  virtual void OnIdle() {}

  // Sets a parameter from a normalised value, tells the host (inside the editor's gesture on the
  // parameter, else as a gesture of its own), and runs OnParamChange(kUI) only when
  // runOnParamChange is true.
  void SetParameterValue(int paramIdx, double normalizedValue, bool runOnParamChange);
  void SendParameterValueFromUI(int paramIdx, double normalizedValue,
                                bool runOnParamChange) override;

  // Gestures of the editor (main thread): see IEditorDelegate.
  void ArmInformHostOfParamChangeFromUI(int paramIdx) override;
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;

  // The host changed the parameter (its audio-thread queues, its controller calls, a state it
  // restored). Any thread, no lock, no allocation: one flag per parameter, so the latest value
  // wins. The editor's controls follow at the next idle tick (DispatchParamChangesFromAPI).
  void SendParameterValueFromAPI(int paramIdx);
  void SendAllParameterValuesFromAPI();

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

 protected:
  // Main thread, at each idle tick: every parameter the host changed since the last tick shows
  // its current value on the editor's controls (nothing sent back to the host) and
  // OnParamChangeUI(kHost) runs. A parameter under a gesture of the editor waits until the
  // gesture ends, so the user's edit is not overwritten by what the host sent before it.
  void DispatchParamChangesFromAPI();

 private:
  enum class EGesture : uint8_t { kNone, kArmed, kOpen };

  EGesture* GestureOf(int paramIdx) const;

  std::unique_ptr<EGesture[]> mGestures;
  std::unique_ptr<std::atomic<bool>[]> mChangedByHost;
};

}  // namespace iplug
