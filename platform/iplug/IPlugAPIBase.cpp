/*
 * Carries parameter edits from the editor to the host and host changes back to the editor.
 * Outgoing edits run at once, bracketed by a gesture state per parameter that has no lock and so
 * belongs to the main thread. Incoming changes only raise an atomic flag; a later dispatch turns
 * the flags into editor updates.
 */
#include "platform/iplug/IPlugAPIBase.h"

namespace iplug {

IPlugAPIBase::IPlugAPIBase(const Config& config)
    : IPluginBase(config),
      mGestures(std::make_unique<EGesture[]>(static_cast<size_t>(NParams()))),
      mChangedByHost(std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(NParams()))) {
  for (int i = 0; i < NParams(); ++i) {
    mGestures[static_cast<size_t>(i)] = EGesture::kNone;
    mChangedByHost[static_cast<size_t>(i)].store(false, std::memory_order_relaxed);
  }
}

IPlugAPIBase::EGesture* IPlugAPIBase::GestureOf(int paramIdx) const {
  return paramIdx >= 0 && paramIdx < NParams() ? &mGestures[static_cast<size_t>(paramIdx)]
                                               : nullptr;
}

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue, bool runOnParamChange) {
  IParam* param = GetParam(paramIdx);
  EGesture* gesture = GestureOf(paramIdx);
  if (!param || !gesture) return;
  param->SetNormalized(normalizedValue);
  // The host hears every edit inside a gesture: an armed one begins here, a lone edit is one.
  const bool lone = *gesture == EGesture::kNone;
  // The end that matches this begin comes from EndInformHostOfParamChangeFromUI. A lone edit
  // instead sends begin, value and end within this call.
  if (*gesture == EGesture::kArmed) {
    *gesture = EGesture::kOpen;
    BeginInformHostOfParamChange(paramIdx);
  }
  if (lone) BeginInformHostOfParamChange(paramIdx);
  InformHostOfParamChange(paramIdx, normalizedValue);
  if (lone) EndInformHostOfParamChange(paramIdx);
  if (runOnParamChange) OnParamChange(paramIdx, kUI, -1);
}

void IPlugAPIBase::ArmInformHostOfParamChangeFromUI(int paramIdx) {
  if (EGesture* gesture = GestureOf(paramIdx); gesture && *gesture == EGesture::kNone)
    *gesture = EGesture::kArmed;
}

void IPlugAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx) {
  EGesture* gesture = GestureOf(paramIdx);
  // Begins do not nest: a repeated one is dropped, and a single end closes the gesture.
  if (!gesture || *gesture == EGesture::kOpen) return;
  *gesture = EGesture::kOpen;
  BeginInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx) {
  EGesture* gesture = GestureOf(paramIdx);
  if (!gesture) return;
  // An armed gesture without an edit never reached the host, so it ends without a call.
  const bool open = *gesture == EGesture::kOpen;
  *gesture = EGesture::kNone;
  if (open) EndInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::SendParameterValueFromAPI(int paramIdx) {
  // The new value must be stored before this call: the release pairs with the exchange in
  // DispatchParamChangesFromAPI, which makes it visible there.
  if (paramIdx >= 0 && paramIdx < NParams())
    mChangedByHost[static_cast<size_t>(paramIdx)].store(true, std::memory_order_release);
}

void IPlugAPIBase::SendAllParameterValuesFromAPI() {
  for (int i = 0; i < NParams(); ++i) SendParameterValueFromAPI(i);
}

void IPlugAPIBase::DispatchParamChangesFromAPI() {
  for (int i = 0; i < NParams(); ++i) {
    std::atomic<bool>& changed = mChangedByHost[static_cast<size_t>(i)];
    if (!changed.load(std::memory_order_relaxed)) continue;
    // The flag stays set, so the change is picked up at a tick after the gesture.
    if (mGestures[static_cast<size_t>(i)] != EGesture::kNone) continue;
    // Cleared before the value is read: a change that lands meanwhile is shown at the next tick.
    if (!changed.exchange(false, std::memory_order_acq_rel)) continue;
    SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
    OnParamChangeUI(i, kHost);
  }
}

void IPlugAPIBase::SetHost(const char* hostName, int version) {
  mHost = IdentifyHost(hostName);
  mHostVersion = version;
  // The hooks run after both fields are set, so overrides can read them.
  HostSpecificInit();
  OnHostIdentified();
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue,
                                            bool runOnParamChange) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  SetParameterValue(paramIdx, normalizedValue, runOnParamChange);
  // The host calls and OnParamChange have run by now; setting the value again lets the edit win
  // over anything they stored.
  param->SetNormalized(normalizedValue);
  OnParamChangeUI(paramIdx, kUI);
}

}  // namespace iplug
