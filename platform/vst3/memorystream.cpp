/*
 * Implements a seekable byte stream in memory, with the contents in bytes_ and one cursor,
 * position_, shared by reading and writing. Both copy at the cursor and then advance it. seek may
 * leave the cursor beyond the end, where a read delivers nothing and a write first enlarges the
 * buffer. Negative targets and sizes are refused, which keeps the cursor from going below zero.
 */
#include "platform/vst3/memorystream.h"

#include <algorithm>
#include <cstring>

#include "platform/vst3/guarded.h"

namespace Steinberg {

tresult MemoryStream::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (QueryAsMain<IBStream>(this, iid, obj)) return kResultOk;
  if (QueryAs<ISizeableStream>(this, iid, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead) *numBytesRead = 0;
  if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
  // With 10 bytes and the cursor at 8, a request for 4 gets 2. With the cursor at 15 the
  // difference is -5; the clamp to 0 keeps the cursor from moving backwards.
  const int64 available = std::max<int64>(0, static_cast<int64>(bytes_.size()) - position_);
  const int32 count = static_cast<int32>(std::min<int64>(numBytes, available));
  if (count > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(count));
  position_ += count;
  if (numBytesRead) *numBytesRead = count;
  // A short or empty read still succeeds, so callers detect the end by numBytesRead.
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytesWritten) *numBytesWritten = 0;
  if (numBytes < 0 || (!buffer && numBytes > 0)) return kInvalidArgument;
  // With 10 bytes and the cursor at 8, writing 4 gives end 12: two bytes are overwritten and two
  // appended.
  const size_t end = static_cast<size_t>(position_) + static_cast<size_t>(numBytes);
  // Growing may fail for want of memory (or a position seeked far out); nothing is written then.
  if (end > bytes_.size()) {
    const tresult grown = Guarded([&] {
      bytes_.resize(end);
      return kResultOk;
    });
    if (grown != kResultOk) return grown;
  }
  if (numBytes > 0) std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(numBytes));
  position_ += numBytes;
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  int64 base = 0;
  switch (mode) {
    case kIBSeekSet: base = 0; break;
    case kIBSeekCur: base = position_; break;
    case kIBSeekEnd: base = static_cast<int64>(bytes_.size()); break;
    default: return kInvalidArgument;
  }
  const int64 target = base + pos;
  // The cursor is assigned only after this test, so a refused seek leaves it where it was. There
  // is no upper limit.
  if (target < 0) return kInvalidArgument;
  position_ = target;
  if (result) *result = position_;
  return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = position_;
  return kResultOk;
}

tresult MemoryStream::getStreamSize(int64& size) {
  size = static_cast<int64>(bytes_.size());
  return kResultOk;
}

tresult MemoryStream::setStreamSize(int64 size) {
  if (size < 0) return kInvalidArgument;
  return Guarded([&] {
    bytes_.resize(static_cast<size_t>(size));
    // Runs after the resize, so a failed allocation leaves the cursor alone. Shrinking pulls it
    // back to the new end; growing does not move it.
    position_ = std::min(position_, size);
    return kResultOk;
  });
}

}  // namespace Steinberg
