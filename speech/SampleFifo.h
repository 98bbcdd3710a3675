#pragma once
#include <cstdint>

// Ring FIFO of raw 32-bit words, followed in the same memory by its mCapacity words.
// It cannot tell full from empty and does not check the fill level: its user sizes
// it so that it never fills.
struct SampleFifo
{
  uint32_t* mData;
  uint32_t mCapacity;
  int32_t mWriteIndex;
  int32_t mReadIndex;

  static int32_t GetStateSize(int32_t capacity);
  static int Init(SampleFifo* fifo, int32_t size, int32_t capacity);
  static void Write(SampleFifo* fifo, const void* source, int32_t count);
  static int32_t GetReadable(const SampleFifo* fifo);
  static void Read(SampleFifo* fifo, void* destination, int32_t count);
};
