#pragma once

#include <cstdint>
#include <memory>

// Ring delay of whole samples. A line of length n returns its input n samples
// late; length 0 passes the input through.
struct DelayLine
{
  std::unique_ptr<double[]> mBuffer;
  int32_t mCapacity = 0;
  int32_t mLength = 0;
  int32_t mIndex = 0; // next read and write; always below mCapacity

  // Allocates n zeroed values and sets the length to n. The only call that
  // allocates. False (and an empty pass-through line) when n < 1 or the
  // allocation fails.
  bool Init(int32_t n);

  // Live delay, limited to 0 ... mCapacity. Buffer and index stay.
  void SetLength(int32_t n);

  double Process(double x)
  {
    if (mLength == 0)
      return x;
    const double y = mBuffer[mIndex];
    mBuffer[mIndex] = x;
    Advance();
    return y;
  }

  // The write half of Process: keeps the line filled without reading it.
  void Write(double x)
  {
    if (mLength == 0)
      return;
    mBuffer[mIndex] = x;
    Advance();
  }

private:
  void Advance()
  {
    // After a shrink mIndex may sit at or above mLength; this wraps it.
    if (++mIndex >= mLength)
      mIndex = 0;
  }
};
