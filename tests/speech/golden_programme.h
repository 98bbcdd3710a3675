#pragma once
// A fixed generated programme for the bit-exactness checks of the detector and the
// Dialog meter: syllable-like voiced bursts with noisy onsets, pauses, white noise, a
// steady tone and a chord, made with an integer generator so that it is the same on
// every machine. Its recorded hashes pin down every frame, feature and decision.
#include <cstdint>
#include <cstring>
#include <vector>

namespace speechtest
{

// 64-bit FNV-1a over raw bytes, so that a single changed bit changes the hash.
struct BitHash
{
  uint64_t mValue = 1469598103934665603ull;

  void Add(const void* data, size_t bytes)
  {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i)
    {
      mValue ^= p[i];
      mValue *= 1099511628211ull;
    }
  }
  void AddFloat(float x) { Add(&x, sizeof x); }
  void AddDouble(double x) { Add(&x, sizeof x); }
  void AddInt(int64_t x) { Add(&x, sizeof x); }
};

// Left and right channels of the programme at the rate (full scale +-1.0).
struct GoldenProgramme
{
  std::vector<float> mLeft;
  std::vector<float> mRight;
};

GoldenProgramme MakeGoldenProgramme(int rate, double seconds);

} // namespace speechtest
