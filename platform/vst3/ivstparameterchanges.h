// Sample-accurate parameter changes passed with each block.
#pragma once

#include "platform/vst3/vsttypes.h"

namespace Steinberg::Vst {

// The changes of one parameter within a block. sampleOffset counts from the start of that block,
// not from the start of the song.
class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID getParameterId() = 0;
  virtual int32 getPointCount() = 0;
  virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
  // index is an output: it receives the position of the new point.
  virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
  Q3_DECLARE_IID(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

class IParameterChanges : public FUnknown {
 public:
  virtual int32 getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(int32 index) = 0;
  // Returns the queue to add points to, with its position in index.
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
  Q3_DECLARE_IID(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

}  // namespace Steinberg::Vst
