#pragma once
#include <cstdint>

// Fixed-ratio polyphase FIR resampler from 32000, 44100 or 48000 Hz to 16000 Hz.
// Every Process call takes exactly GetInputNeeded input samples and produces
// mOutBlock outputs; block boundaries are seamless. The record is followed in the
// same memory by its sample ring of mRingSize floats.
struct PolyphaseResampler
{
  uint32_t mUpFactor;    // L
  int32_t mDownFactor;   // M
  uint32_t mOutBlock;    // outputs per Process call
  uint32_t mInputNeeded; // inputs one Process call may consume
  int32_t mTapCount;     // N
  uint32_t mRingSize;    // power of two, at least ceil(N / L)
  uint32_t mRingMask;
  int32_t mPhase;       // first coefficient of the next output
  uint32_t mWriteIndex; // ring position of the newest input
  int32_t mHolding;     // 1 while one input of the previous call is held over
  const float* mFilter;
  float* mRing;
  float mHeldSample;
  int32_t mStarted; // 0 until the first Process call

  // Bytes of record plus ring; writes the input need for outBlock outputs.
  // Returns 0 and leaves *inputNeeded alone for an unsupported rate pair.
  static int32_t GetStateSize(int32_t rateIn, int32_t rateOut, int32_t outBlock,
                              int32_t* inputNeeded);
  // Returns 0, or -1 for an unsupported rate pair (nothing is written then).
  static int Init(PolyphaseResampler* state, int32_t size, int32_t outBlock, int32_t rateIn,
                  int32_t rateOut);
  static int32_t GetInputNeeded(const PolyphaseResampler* state);
  // count must equal GetInputNeeded; writes mOutBlock samples to output.
  static int Process(PolyphaseResampler* state, int32_t count, const float* input, float* output);
};
static_assert(sizeof(PolyphaseResampler) == 64);
