#include "speech/ComplexFft.h"

#include <cstdint>
#include <emmintrin.h>

#include "speech/SpeechTables.h"

namespace {

int Log2OfValidSize(int n)
{
  for (int s = 1; s <= kFftMaxLog2Size; ++s)
    if (n == (1 << s))
      return s;
  return -1;
}

constexpr int kMaxSize = 1 << kFftMaxLog2Size;

// The twiddles of every stage, formed once by repeated multiplication with the stage's
// step (the values the transform has always used), and the bit reversal of the
// largest size. Twiddle i of a block of size b is at index b / 2 - 2 + i.
struct FftTables
{
  float mCos[kMaxSize];
  float mSin[kMaxSize];
  uint16_t mReversed[kMaxSize];

  FftTables()
  {
    for (int log2Block = 2; log2Block <= kFftMaxLog2Size; ++log2Block)
    {
      const int half = (1 << log2Block) / 2;
      const float stepCos = kFftTwiddleSteps.mCos[log2Block - 1];
      const float stepNegSin = kFftTwiddleSteps.mNegSin[log2Block - 1];
      float wr = 1.0f;
      float wi = 0.0f;
      for (int i = 0; i < half; ++i)
      {
        mCos[half - 2 + i] = wr;
        mSin[half - 2 + i] = wi;
        const float nextWr = wr * stepCos - wi * stepNegSin;
        const float nextWi = wi * stepCos + wr * stepNegSin;
        wr = nextWr;
        wi = nextWi;
      }
    }
    for (int i = 0; i < kMaxSize; ++i)
    {
      int reversed = 0;
      for (int bit = 0; bit < kFftMaxLog2Size; ++bit)
        if (i & (1 << bit))
          reversed |= 1 << (kFftMaxLog2Size - 1 - bit);
      mReversed[i] = static_cast<uint16_t>(reversed);
    }
  }
};

const FftTables& Tables()
{
  static const FftTables tables;
  return tables;
}

} // namespace

// Decimation in frequency. Butterflies of one stage are independent, so they run block
// by block, four twiddles at a time; each one computes exactly what it always has.
int ComplexFft(float* re, float* im, int n)
{
  const int log2Size = Log2OfValidSize(n);
  if (log2Size < 0)
    return -1;
  const FftTables& tables = Tables();

  for (int stage = 0; stage <= log2Size - 2; ++stage)
  {
    const int blockSize = n >> stage;
    const int half = blockSize / 2;
    const float* twiddleCos = tables.mCos + half - 2;
    const float* twiddleSin = tables.mSin + half - 2;
    for (int base = 0; base < n; base += blockSize)
    {
      float* r0 = re + base;
      float* i0 = im + base;
      float* r1 = r0 + half;
      float* i1 = i0 + half;
      int i = 0;
      for (; i + 4 <= half; i += 4)
      {
        const __m128 ar = _mm_loadu_ps(r0 + i);
        const __m128 ai = _mm_loadu_ps(i0 + i);
        const __m128 br = _mm_loadu_ps(r1 + i);
        const __m128 bi = _mm_loadu_ps(i1 + i);
        const __m128 wr = _mm_loadu_ps(twiddleCos + i);
        const __m128 wi = _mm_loadu_ps(twiddleSin + i);
        _mm_storeu_ps(r0 + i, _mm_add_ps(ar, br));
        _mm_storeu_ps(i0 + i, _mm_add_ps(ai, bi));
        const __m128 dr = _mm_sub_ps(ar, br);
        const __m128 di = _mm_sub_ps(ai, bi);
        _mm_storeu_ps(r1 + i, _mm_sub_ps(_mm_mul_ps(dr, wr), _mm_mul_ps(di, wi)));
        _mm_storeu_ps(i1 + i, _mm_add_ps(_mm_mul_ps(dr, wi), _mm_mul_ps(di, wr)));
      }
      for (; i < half; ++i)
      {
        const float ar = r0[i];
        const float ai = i0[i];
        const float br = r1[i];
        const float bi = i1[i];
        const float wr = twiddleCos[i];
        const float wi = twiddleSin[i];
        r0[i] = ar + br;
        i0[i] = ai + bi;
        const float dr = ar - br;
        const float di = ai - bi;
        r1[i] = dr * wr - di * wi;
        i1[i] = dr * wi + di * wr;
      }
    }
  }

  for (int m = 0; m < n; m += 2)
  {
    const float ar = re[m];
    const float ai = im[m];
    re[m] = ar + re[m + 1];
    im[m] = ai + im[m + 1];
    re[m + 1] = ar - re[m + 1];
    im[m + 1] = ai - im[m + 1];
  }

  const int shift = kFftMaxLog2Size - log2Size;
  for (int i = 0; i < n; ++i)
  {
    const int j = tables.mReversed[i] >> shift;
    if (i < j)
    {
      const float tr = re[i];
      const float ti = im[i];
      re[i] = re[j];
      im[i] = im[j];
      re[j] = tr;
      im[j] = ti;
    }
  }
  return 0;
}
