/*
 * Moves 32-bit words through a ring whose storage directly follows its record. Write advances only
 * the write index and Read only the read index, and GetReadable derives the fill level from the
 * two. Init must run first, on a block of at least GetStateSize bytes for the same capacity.
 */
#include "speech/SampleFifo.h"

#include <cstring>

int32_t SampleFifo::GetStateSize(int32_t capacity)
{
  return static_cast<int32_t>(sizeof(SampleFifo) +
                              static_cast<uint32_t>(capacity) * sizeof(uint32_t));
}

int SampleFifo::Init(SampleFifo* fifo, int32_t /*size*/, int32_t capacity)
{
  fifo->mCapacity = static_cast<uint32_t>(capacity);
  // This pointer leads into the record's own block, so a bytewise copy of the record elsewhere
  // would still use the old ring.
  fifo->mData = reinterpret_cast<uint32_t*>(fifo + 1);
  std::memset(fifo->mData, 0, fifo->mCapacity * sizeof(uint32_t));
  fifo->mWriteIndex = 0;
  fifo->mReadIndex = 0;
  return 0;
}

// Copies in at most two runs (up to the end of the ring, then from its start); the
// index wraps to 0 when it reaches the capacity, exactly as a word-by-word copy.
void SampleFifo::Write(SampleFifo* fifo, const void* source, int32_t count)
{
  // With a capacity of 0 each run would be 0 words long and the loop would never end.
  if (count <= 0 || fifo->mCapacity == 0)
    return;
  const unsigned char* from = static_cast<const unsigned char*>(source);
  uint32_t remaining = static_cast<uint32_t>(count);
  while (remaining > 0)
  {
    const uint32_t index = static_cast<uint32_t>(fifo->mWriteIndex);
    const uint32_t room = fifo->mCapacity - index;
    const uint32_t run = remaining < room ? remaining : room;
    std::memcpy(fifo->mData + index, from, run * sizeof(uint32_t));
    from += run * sizeof(uint32_t);
    remaining -= run;
    const uint32_t advanced = index + run;
    fifo->mWriteIndex = static_cast<int32_t>(advanced == fifo->mCapacity ? 0 : advanced);
  }
}

int32_t SampleFifo::GetReadable(const SampleFifo* fifo)
{
  // Once the writer has wrapped, the difference is negative: capacity 8, write 2, read 6 gives -4,
  // hence 4 words.
  int32_t stored = fifo->mWriteIndex - fifo->mReadIndex;
  if (stored < 0)
    stored += static_cast<int32_t>(fifo->mCapacity);
  return stored;
}

// The count must not exceed GetReadable, since nothing here stops the read index from passing the
// write index.
void SampleFifo::Read(SampleFifo* fifo, void* destination, int32_t count)
{
  if (count <= 0 || fifo->mCapacity == 0)
    return;
  unsigned char* to = static_cast<unsigned char*>(destination);
  uint32_t remaining = static_cast<uint32_t>(count);
  while (remaining > 0)
  {
    const uint32_t index = static_cast<uint32_t>(fifo->mReadIndex);
    const uint32_t room = fifo->mCapacity - index;
    const uint32_t run = remaining < room ? remaining : room;
    std::memcpy(to, fifo->mData + index, run * sizeof(uint32_t));
    to += run * sizeof(uint32_t);
    remaining -= run;
    const uint32_t advanced = index + run;
    fifo->mReadIndex = static_cast<int32_t>(advanced == fifo->mCapacity ? 0 : advanced);
  }
}
