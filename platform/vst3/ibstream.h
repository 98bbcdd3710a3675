// Byte streams the host passes for state.
#pragma once

#include "platform/vst3/funknown.h"

namespace Steinberg {

class IBStream : public FUnknown {
 public:
  // These numbers cross the binary interface. The VST2 reader passes kIBSeekCur to step over bytes
  // relative to where it stands.
  enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

  // numBytesRead / numBytesWritten / result may be null.
  virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult tell(int64* pos) = 0;
  Q3_DECLARE_IID(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

// An interface of its own, not part of IBStream: code holding a stream has to ask for it through
// queryInterface and cope with a refusal.
class ISizeableStream : public FUnknown {
 public:
  virtual tresult getStreamSize(int64& size) = 0;
  virtual tresult setStreamSize(int64 size) = 0;
  Q3_DECLARE_IID(0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);
};

}  // namespace Steinberg
