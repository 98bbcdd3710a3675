#include "platform/iplug/IPlugAPIBase.h"

namespace iplug {

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue, bool runOnParamChange) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  InformHostOfParamChange(paramIdx, normalizedValue);
  if (runOnParamChange) OnParamChange(paramIdx, kUI, -1);
}

void IPlugAPIBase::SetHost(const char* hostName, int version) {
  mHost = IdentifyHost(hostName);
  mHostVersion = version;
  HostSpecificInit();
  OnHostIdentified();
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue,
                                            bool runOnParamChange) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  SetParameterValue(paramIdx, normalizedValue, runOnParamChange);
  param->SetNormalized(normalizedValue);
  OnParamChangeUI(paramIdx, kUI);
}

}  // namespace iplug
