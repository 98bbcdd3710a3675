// Messages and attribute lists between component and controller, and the
// connection point hosts use to join them.
#pragma once

#include "platform/vst3/vsttypes.h"

namespace Steinberg::Vst {

// A typed store of values under text keys. The getters report success through the tresult and
// deliver the value through a reference, so check the result before using the value.
class IAttributeList : public FUnknown {
 public:
  using AttrID = const char*;
  virtual tresult setInt(AttrID id, int64 value) = 0;
  virtual tresult getInt(AttrID id, int64& value) = 0;
  virtual tresult setFloat(AttrID id, double value) = 0;
  virtual tresult getFloat(AttrID id, double& value) = 0;
  virtual tresult setString(AttrID id, const TChar* string) = 0;
  // sizeInBytes counts bytes, not characters.
  virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
  virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
  // Hands back a pointer and a length, where getString fills a buffer supplied by the caller.
  virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
  Q3_DECLARE_IID(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
};

class IMessage : public FUnknown {
 public:
  virtual FIDString getMessageID() = 0;
  virtual void setMessageID(FIDString id) = 0;
  // The list remains the message's own; the caller gets no extra reference to release.
  virtual IAttributeList* getAttributes() = 0;
  Q3_DECLARE_IID(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
};

// Each side is given the other in connect and receives the peer's messages through notify.
// disconnect names the same peer again.
class IConnectionPoint : public FUnknown {
 public:
  virtual tresult connect(IConnectionPoint* other) = 0;
  virtual tresult disconnect(IConnectionPoint* other) = 0;
  virtual tresult notify(IMessage* message) = 0;
  Q3_DECLARE_IID(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
};

}  // namespace Steinberg::Vst
