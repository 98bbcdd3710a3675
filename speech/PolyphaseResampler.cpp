#include "speech/PolyphaseResampler.h"

#include <emmintrin.h>
#include <cstring>

#include "speech/SpeechTables.h"

namespace
{

struct Conversion
{
  int32_t mRateIn;
  uint32_t mUp;
  int32_t mDown;
  int32_t mTapCount;
  const float* mFilter;
};

// The three supported conversions to 16000 Hz.
const Conversion kConversions[] = {
    {32000, 1, 2, kResampleTaps32k, kResampleFilter32k},
    {44100, 160, 441, kResampleTaps44k, kResampleFilter44k},
    {48000, 1, 3, kResampleTaps48k, kResampleFilter48k},
};

constexpr int32_t kOutputRate = 16000;

// Outputs whose filter sums run side by side (see Process).
constexpr int kGroupSize = 8;
constexpr int32_t kRingSizeAll = 256;
constexpr bool GroupFitsRing(int32_t up, int32_t down, int32_t taps)
{
  const int32_t inputsPerOutput = (down + up - 1) / up;
  const int32_t ringSpan = (taps + up - 1) / up;
  return kGroupSize * inputsPerOutput + ringSpan <= kRingSizeAll;
}
static_assert(GroupFitsRing(1, 2, kResampleTaps32k));
static_assert(GroupFitsRing(160, 441, kResampleTaps44k));
static_assert(GroupFitsRing(1, 3, kResampleTaps48k));

const Conversion* FindConversion(int32_t rateIn, int32_t rateOut)
{
  if (rateOut != kOutputRate)
    return nullptr;
  for (const Conversion& conversion : kConversions)
    if (conversion.mRateIn == rateIn)
      return &conversion;
  return nullptr;
}

uint32_t InputNeeded(const Conversion& conversion, int32_t outBlock)
{
  const uint64_t product =
      static_cast<uint64_t>(outBlock) * static_cast<uint64_t>(conversion.mDown);
  uint32_t need = static_cast<uint32_t>(product / conversion.mUp);
  if (conversion.mDown % conversion.mUp != 0)
    need += 1;
  return need;
}

uint32_t RingSize(const Conversion& conversion)
{
  const uint32_t minimum =
      (static_cast<uint32_t>(conversion.mTapCount) + conversion.mUp - 1) / conversion.mUp;
  uint32_t size = 1;
  while (size < minimum)
    size <<= 1;
  return size;
}

// The filter sums of a full group whose inputs all lie in the caller's block, each in
// its own register and in coefficient order. sample[j] points at output j's newest
// input; coefficient[j] at its first coefficient (stride `up`).
void SumGroupFromInput(const float* const* coefficient, const float* const* sample, int32_t up,
                       int32_t terms, float* sums)
{
  float s0 = sums[0], s1 = sums[1], s2 = sums[2], s3 = sums[3];
  float s4 = sums[4], s5 = sums[5], s6 = sums[6], s7 = sums[7];
  const float *c0 = coefficient[0], *c1 = coefficient[1], *c2 = coefficient[2],
              *c3 = coefficient[3];
  const float *c4 = coefficient[4], *c5 = coefficient[5], *c6 = coefficient[6],
              *c7 = coefficient[7];
  const float *x0 = sample[0], *x1 = sample[1], *x2 = sample[2], *x3 = sample[3];
  const float *x4 = sample[4], *x5 = sample[5], *x6 = sample[6], *x7 = sample[7];
  for (int32_t t = 0; t < terms; ++t)
  {
    const int32_t k = t * up;
    s0 += c0[k] * x0[-t];
    s1 += c1[k] * x1[-t];
    s2 += c2[k] * x2[-t];
    s3 += c3[k] * x3[-t];
    s4 += c4[k] * x4[-t];
    s5 += c5[k] * x5[-t];
    s6 += c6[k] * x6[-t];
    s7 += c7[k] * x7[-t];
  }
  sums[0] = s0, sums[1] = s1, sums[2] = s2, sums[3] = s3;
  sums[4] = s4, sums[5] = s5, sums[6] = s6, sums[7] = s7;
}

// The same when all eight outputs start at one coefficient (integer ratios).
void SumGroupSharedCoefficients(const float* coefficient, const float* const* sample, int32_t terms,
                                float* sums)
{
  float s0 = sums[0], s1 = sums[1], s2 = sums[2], s3 = sums[3];
  float s4 = sums[4], s5 = sums[5], s6 = sums[6], s7 = sums[7];
  const float *x0 = sample[0], *x1 = sample[1], *x2 = sample[2], *x3 = sample[3];
  const float *x4 = sample[4], *x5 = sample[5], *x6 = sample[6], *x7 = sample[7];
  for (int32_t t = 0; t < terms; ++t)
  {
    const float c = coefficient[t];
    s0 += c * x0[-t];
    s1 += c * x1[-t];
    s2 += c * x2[-t];
    s3 += c * x3[-t];
    s4 += c * x4[-t];
    s5 += c * x5[-t];
    s6 += c * x6[-t];
    s7 += c * x7[-t];
  }
  sums[0] = s0, sums[1] = s1, sums[2] = s2, sums[3] = s3;
  sums[4] = s4, sums[5] = s5, sums[6] = s6, sums[7] = s7;
}

// Integer ratios (L = 1) once running: every output has phase 1 and is the sum of
// h[1 + k] x[n - k] over k < N - 1 with n = m M - 1. Splitting the inputs by k mod M
// into M streams, S_r[m] = x[m M - 1 - r], makes term k = q M + r of output m read
// S_r[m - q], so consecutive outputs read consecutive stream entries and four of them
// fill one SSE register. Each output still adds its own terms one by one in
// coefficient order, exactly as the general path does.
constexpr int32_t kStreamHistory = 64; // (N - 1) / M for both integer ratios
constexpr int32_t kChunkOutputs = 256; // outputs per pass over the streams
constexpr int32_t kMaxIntegerDown = 3;
constexpr int32_t kStreamLength = kStreamHistory + kChunkOutputs;

bool CanUseStreams(int32_t down, int32_t tapCount, uint32_t ringSize)
{
  const int32_t terms = tapCount - 1;
  return down >= 1 && down <= kMaxIntegerDown && terms % down == 0 &&
         terms / down <= kStreamHistory &&
         static_cast<uint32_t>(kStreamHistory * down + down) <= ringSize;
}

// The sums of the 4 x Registers outputs from output j on, one per lane: output j + i
// reads its stream entries back from stream[r] + kStreamHistory + j + i.
template <int32_t Down, int Registers>
inline void SumGroupFromStreams(const float* filter, const float (*stream)[kStreamLength],
                                int32_t history, int32_t j, float* output)
{
  __m128 a[Registers];
#pragma GCC unroll 16
  for (int g = 0; g < Registers; ++g)
    a[g] = _mm_setzero_ps();
  const float* coefficient = filter + 1;
  for (int32_t q = 0; q < history; ++q)
  {
    // The streams sit at a fixed stride, so the unrolled r loop needs no pointer loads.
#pragma GCC unroll 4
    for (int32_t r = 0; r < Down; ++r)
    {
      const __m128 c = _mm_set1_ps(*coefficient++);
      const float* x = stream[r] + kStreamHistory + j - q;
#pragma GCC unroll 16
      for (int g = 0; g < Registers; ++g)
        a[g] = _mm_add_ps(a[g], _mm_mul_ps(c, _mm_loadu_ps(x + 4 * g)));
    }
  }
#pragma GCC unroll 16
  for (int g = 0; g < Registers; ++g)
    _mm_storeu_ps(output + j + 4 * g, a[g]);
}

// output[j] for j < count. Forty-eight outputs (twelve registers of sums) at a time keep
// enough independent additions in flight to hide the adder's latency and share each
// coefficient broadcast widely; sixteen, then one at a time, finish the chunk.
template <int32_t Down>
void SumFromStreams(const float* filter, const float (*stream)[kStreamLength], int32_t history,
                    int32_t count, float* output)
{
  int32_t j = 0;
  for (; j + 48 <= count; j += 48)
    SumGroupFromStreams<Down, 12>(filter, stream, history, j, output);
  for (; j + 16 <= count; j += 16)
    SumGroupFromStreams<Down, 4>(filter, stream, history, j, output);
  for (; j < count; ++j)
  {
    float sum = 0.0f;
    for (int32_t q = 0; q < history; ++q)
      for (int32_t r = 0; r < Down; ++r)
        sum += filter[1 + q * Down + r] * stream[r][kStreamHistory + j - q];
    output[j] = sum;
  }
}

// A whole call of an integer ratio: count == mInputNeeded == mOutBlock * M inputs,
// nothing held, phase 1. The history before the call comes from the ring, which is
// brought up to date afterwards for the next call (and for the general path).
void ProcessIntegerRatio(PolyphaseResampler* state, int32_t count, const float* input,
                         float* output)
{
  const int32_t down = state->mDownFactor;
  const int32_t history = (state->mTapCount - 1) / down;
  const float* ring = state->mRing;
  const uint32_t mask = state->mRingMask;
  const uint32_t newest = state->mWriteIndex; // input -1 of this call
  const int32_t outBlock = static_cast<int32_t>(state->mOutBlock);

  alignas(16) float streams[kMaxIntegerDown][kStreamLength];

  for (int32_t first = 0; first < outBlock; first += kChunkOutputs)
  {
    const int32_t chunk = outBlock - first < kChunkOutputs ? outBlock - first : kChunkOutputs;
    for (int32_t r = 0; r < down; ++r)
    {
      // Entry j is input (first + j) M - 1 - r of this call: from the ring before the
      // call's first input, from the block from output 1 on.
      float* s = streams[r] + kStreamHistory;
      int32_t j = -history;
      for (; j < chunk && first + j < 1; ++j)
        s[j] = ring[(newest + static_cast<uint32_t>((first + j) * down - r)) & mask];
      const float* from = input + (first + j) * down - 1 - r;
      for (; j < chunk; ++j, from += down)
        s[j] = *from;
    }
    if (down == 2)
      SumFromStreams<2>(state->mFilter, streams, history, chunk, output + first);
    else if (down == 3)
      SumFromStreams<3>(state->mFilter, streams, history, chunk, output + first);
    else
      SumFromStreams<1>(state->mFilter, streams, history, chunk, output + first);
  }

  const int32_t kept = count < static_cast<int32_t>(state->mRingSize)
                           ? count
                           : static_cast<int32_t>(state->mRingSize);
  float* writable = state->mRing;
  for (int32_t at = count - kept; at < count; ++at)
    writable[(newest + 1u + static_cast<uint32_t>(at)) & mask] = input[at];
  state->mWriteIndex = (newest + static_cast<uint32_t>(count)) & mask;
  state->mHolding = 0;
}

} // namespace

int32_t PolyphaseResampler::GetStateSize(int32_t rateIn, int32_t rateOut, int32_t outBlock,
                                         int32_t* inputNeeded)
{
  const Conversion* conversion = FindConversion(rateIn, rateOut);
  if (!conversion || outBlock < 0)
    return 0;
  if (inputNeeded)
    *inputNeeded = static_cast<int32_t>(InputNeeded(*conversion, outBlock));
  return static_cast<int32_t>(sizeof(PolyphaseResampler) + RingSize(*conversion) * sizeof(float));
}

int PolyphaseResampler::Init(PolyphaseResampler* state, int32_t /*size*/, int32_t outBlock,
                             int32_t rateIn, int32_t rateOut)
{
  const Conversion* conversion = FindConversion(rateIn, rateOut);
  if (!conversion || outBlock < 0)
    return -1;
  state->mUpFactor = conversion->mUp;
  state->mDownFactor = conversion->mDown;
  state->mOutBlock = static_cast<uint32_t>(outBlock);
  state->mInputNeeded = InputNeeded(*conversion, outBlock);
  state->mTapCount = conversion->mTapCount;
  state->mRingSize = RingSize(*conversion);
  state->mRingMask = state->mRingSize - 1;
  state->mPhase = 0;
  state->mWriteIndex = 0;
  state->mHolding = 0;
  state->mFilter = conversion->mFilter;
  state->mRing = reinterpret_cast<float*>(state + 1);
  state->mHeldSample = 0.0f;
  state->mStarted = 0;
  std::memset(state->mRing, 0, state->mRingSize * sizeof(float));
  return 0;
}

int32_t PolyphaseResampler::GetInputNeeded(const PolyphaseResampler* state)
{
  return static_cast<int32_t>(state->mInputNeeded) - state->mHolding;
}

// Output m is sum over k of h[p + k L] * x[n - k], with m M = n L + p and 1 <= p <= L
// (p = n = 0 for the very first output): the ring holds x[n] at mWriteIndex and the
// older inputs behind it.
//
// Outputs are formed in groups: the ring positions and phases of a group's outputs
// are taken first (the inputs they need are written as each would have found them),
// then the group's sums run side by side. Each sum still adds its own terms in
// coefficient order, so the result is that of one output at a time; running several
// independent sums only keeps the adder busy. A group's writes never reach the oldest
// entry an earlier output of the group reads (GroupFitsRing, asserted above for every
// conversion).
int PolyphaseResampler::Process(PolyphaseResampler* state, int32_t count, const float* input,
                                float* output)
{
  if (state->mUpFactor == 1 && state->mStarted && !state->mHolding && state->mPhase == 1 &&
      count == static_cast<int32_t>(state->mInputNeeded) && input &&
      CanUseStreams(state->mDownFactor, state->mTapCount, state->mRingSize))
  {
    ProcessIntegerRatio(state, count, input, output);
    return 0;
  }

  const float* filter = state->mFilter;
  float* ring = state->mRing;
  const uint32_t mask = state->mRingMask;
  const int32_t up = static_cast<int32_t>(state->mUpFactor);
  const int32_t down = state->mDownFactor;
  const int32_t tapCount = state->mTapCount;
  int32_t phase = state->mPhase;
  uint32_t writeIndex = state->mWriteIndex;
  int32_t next = 0;

  // A caller that passes fewer samples than asked for gets zeros in their place
  // rather than a read past its buffer.
  auto takeInput = [&]()
  {
    const float sample = next < count ? input[next] : 0.0f;
    ++next;
    return sample;
  };

  if (!state->mStarted)
  {
    writeIndex = 0;
    ring[0] = takeInput();
    state->mStarted = 1;
  }

  const uint32_t outBlock = state->mOutBlock;
  for (uint32_t groupStart = 0; groupStart < outBlock; groupStart += kGroupSize)
  {
    const uint32_t groupEnd =
        groupStart + kGroupSize < outBlock ? groupStart + kGroupSize : outBlock;
    const int groupLength = static_cast<int>(groupEnd - groupStart);

    int32_t groupPhase[kGroupSize];
    uint32_t groupIndex[kGroupSize];
    int32_t groupTerms[kGroupSize];
    int32_t groupNext[kGroupSize]; // inputs of this call taken before the output's sum
    int32_t commonTerms = tapCount;
    bool fromInput = groupLength == kGroupSize;
    bool sharedPhase = fromInput;
    for (int j = 0; j < groupLength; ++j)
    {
      groupPhase[j] = phase;
      groupIndex[j] = writeIndex;
      groupTerms[j] = (tapCount - phase + up - 1) / up;
      groupNext[j] = next;
      if (groupTerms[j] < commonTerms)
        commonTerms = groupTerms[j];
      // Output j's inputs are input[next - terms .. next - 1] when all of them come
      // from this call's block (not from the ring's history or the held sample).
      if (next < groupTerms[j] || next > count)
        fromInput = false;
      if (phase != groupPhase[0])
        sharedPhase = false;

      phase += down;
      if (phase > up)
      {
        writeIndex = (writeIndex + 1) & mask;
        ring[writeIndex] = state->mHolding ? state->mHeldSample : takeInput();
        state->mHolding = 0;
        phase -= up;
        while (phase > up)
        {
          writeIndex = (writeIndex + 1) & mask;
          ring[writeIndex] = takeInput();
          phase -= up;
        }
      }
    }

    float sums[kGroupSize] = {};
    if (fromInput)
    {
      const float* samples[kGroupSize];
      const float* coefficients[kGroupSize];
      for (int j = 0; j < kGroupSize; ++j)
      {
        samples[j] = input + groupNext[j] - 1;
        coefficients[j] = filter + groupPhase[j];
      }
      if (sharedPhase && up == 1)
        SumGroupSharedCoefficients(coefficients[0], samples, commonTerms, sums);
      else
        SumGroupFromInput(coefficients, samples, up, commonTerms, sums);
      for (int j = 0; j < kGroupSize; ++j)
      {
        float sum = sums[j];
        for (int32_t t = commonTerms; t < groupTerms[j]; ++t)
          sum += filter[groupPhase[j] + t * up] * samples[j][-t];
        output[groupStart + j] = sum;
      }
      continue;
    }

    if (groupLength == kGroupSize)
    {
      for (int32_t t = 0; t < commonTerms; ++t)
        for (int j = 0; j < kGroupSize; ++j)
          sums[j] += filter[groupPhase[j] + t * up] *
                     ring[(groupIndex[j] - static_cast<uint32_t>(t)) & mask];
    }
    else
    {
      commonTerms = 0;
    }
    for (int j = 0; j < groupLength; ++j)
    {
      float sum = sums[j];
      for (int32_t t = commonTerms; t < groupTerms[j]; ++t)
        sum += filter[groupPhase[j] + t * up] *
               ring[(groupIndex[j] - static_cast<uint32_t>(t)) & mask];
      output[groupStart + j] = sum;
    }
  }

  if (next < count)
  {
    state->mHeldSample = input[next];
    state->mHolding = 1;
  }
  else
  {
    state->mHolding = 0;
  }
  state->mPhase = phase;
  state->mWriteIndex = writeIndex;
  return 0;
}
