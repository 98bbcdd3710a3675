// An IBStream over a growable byte buffer: the state stream of hosts and tests.
#pragma once

#include <vector>

#include "platform/vst3/fobject.h"
#include "platform/vst3/ibstream.h"

namespace Steinberg {

// A reference-counted stream that owns its bytes and keeps one position for reading and writing.
// Code holding the object itself can inspect both directly, without stream calls.
class MemoryStream : public FObject, public IBStream, public ISizeableStream {
 public:
  MemoryStream() = default;
  // The position starts at 0, so the given bytes are ready to be read, and a first write replaces
  // them instead of appending.
  explicit MemoryStream(std::vector<uint8> bytes) : bytes_(std::move(bytes)) {}

  tresult queryInterface(const TUID iid, void** obj) override;
  Q3_REFCOUNT_METHODS

  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult seek(int64 pos, int32 mode, int64* result) override;
  tresult tell(int64* pos) override;
  tresult getStreamSize(int64& size) override;
  tresult setStreamSize(int64 size) override;

  // Refers to the live buffer; a later write or resize can move the bytes and invalidate pointers
  // taken from it.
  const std::vector<uint8>& Bytes() const { return bytes_; }
  int64 Position() const { return position_; }

 private:
  std::vector<uint8> bytes_;
  int64 position_ = 0;
};

}  // namespace Steinberg
