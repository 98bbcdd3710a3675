// PreSonus extension: the gain reduction a host shows for the plug-in.
#pragma once

#include "platform/vst3/funknown.h"

namespace Presonus {

class IGainReductionInfo : public Steinberg::FUnknown {
 public:
  // 0.0 for no reduction, otherwise negative dB, shown as-is by the host.
  virtual double getGainReductionValueInDb() = 0;
  Q3_DECLARE_IID(0x8E3C292C, 0x95924F9D, 0xB2590B1E, 0x100E4198);
};

}  // namespace Presonus
