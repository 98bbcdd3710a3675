// Event lists. This plug-in has no event buses, so Event stays opaque.
#pragma once

#include "platform/vst3/vsttypes.h"

namespace Steinberg::Vst {

struct Event;

class IEventList : public FUnknown {
 public:
  virtual int32 getEventCount() = 0;
  virtual tresult getEvent(int32 index, Event& e) = 0;
  virtual tresult addEvent(Event& e) = 0;
  Q3_DECLARE_IID(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

}  // namespace Steinberg::Vst
