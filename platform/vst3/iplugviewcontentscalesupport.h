// The view's content scale: the host tells the view how many device pixels make one of its
// pixels. Presonus' view-scaling interface has the same ID and method, so one answer serves both.
#pragma once

#include "platform/vst3/funknown.h"

namespace Steinberg {

class IPlugViewContentScaleSupport : public FUnknown {
 public:
  using ScaleFactor = float;
  virtual tresult setContentScaleFactor(ScaleFactor factor) = 0;
  Q3_DECLARE_IID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
};

}  // namespace Steinberg
