#include "speech/ComplexFft.h"

#include <emmintrin.h>
#include <cstdint>

#include "speech/SpeechTables.h"

namespace
{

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
  // The pairs i < j of the bit reversal of every size, size after size: the pairs of
  // size 2^s are entries mSwapStart[s] .. mSwapStart[s + 1] - 1.
  uint16_t mSwapFirst[kMaxSize];
  uint16_t mSwapSecond[kMaxSize];
  int32_t mSwapStart[kFftMaxLog2Size + 2];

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
    int32_t pairs = 0;
    mSwapStart[0] = 0;
    for (int log2Size = 1; log2Size <= kFftMaxLog2Size; ++log2Size)
    {
      mSwapStart[log2Size] = pairs;
      const int shift = kFftMaxLog2Size - log2Size;
      for (int i = 0; i < (1 << log2Size); ++i)
      {
        const int j = mReversed[i] >> shift;
        if (i < j)
        {
          mSwapFirst[pairs] = static_cast<uint16_t>(i);
          mSwapSecond[pairs] = static_cast<uint16_t>(j);
          ++pairs;
        }
      }
    }
    mSwapStart[kFftMaxLog2Size + 1] = pairs;
  }
};

const FftTables& Tables()
{
  static const FftTables tables;
  return tables;
}

// One decimation-in-frequency butterfly on four lanes: a + b, and (a - b) w.
inline void Butterfly(__m128& ar, __m128& ai, __m128& br, __m128& bi, __m128 wr, __m128 wi)
{
  const __m128 dr = _mm_sub_ps(ar, br);
  const __m128 di = _mm_sub_ps(ai, bi);
  ar = _mm_add_ps(ar, br);
  ai = _mm_add_ps(ai, bi);
  br = _mm_sub_ps(_mm_mul_ps(dr, wr), _mm_mul_ps(di, wi));
  bi = _mm_add_ps(_mm_mul_ps(dr, wi), _mm_mul_ps(di, wr));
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

  // Stages with blocks of 8 and more, four butterflies per register; with n >= 8 the
  // last two stages (blocks of 4, then pairs) follow, two blocks at a time in registers.
  const int lastVectorStage = n >= 8 ? log2Size - 3 : log2Size - 2;
  int stage = 0;
  // Two stages at a time while the second one's half blocks hold four or more: each
  // quarter block meets its partners in registers, with the butterflies of both stages
  // exactly as one stage after the other computes them.
  for (; stage + 1 <= lastVectorStage && (n >> stage) / 4 >= 4; stage += 2)
  {
    const int blockSize = n >> stage;
    const int half = blockSize / 2;
    const int quarter = blockSize / 4;
    const float* outerCos = tables.mCos + half - 2;
    const float* outerSin = tables.mSin + half - 2;
    const float* innerCos = tables.mCos + quarter - 2;
    const float* innerSin = tables.mSin + quarter - 2;
    for (int base = 0; base < n; base += blockSize)
    {
      float* rA = re + base;
      float* iA = im + base;
      float* rB = rA + quarter;
      float* iB = iA + quarter;
      float* rC = rA + half;
      float* iC = iA + half;
      float* rD = rC + quarter;
      float* iD = iC + quarter;
      for (int i = 0; i < quarter; i += 4)
      {
        __m128 ar = _mm_loadu_ps(rA + i), ai = _mm_loadu_ps(iA + i);
        __m128 br = _mm_loadu_ps(rB + i), bi = _mm_loadu_ps(iB + i);
        __m128 cr = _mm_loadu_ps(rC + i), ci = _mm_loadu_ps(iC + i);
        __m128 dr = _mm_loadu_ps(rD + i), di = _mm_loadu_ps(iD + i);
        Butterfly(ar, ai, cr, ci, _mm_loadu_ps(outerCos + i), _mm_loadu_ps(outerSin + i));
        Butterfly(br, bi, dr, di, _mm_loadu_ps(outerCos + quarter + i),
                  _mm_loadu_ps(outerSin + quarter + i));
        const __m128 wr = _mm_loadu_ps(innerCos + i);
        const __m128 wi = _mm_loadu_ps(innerSin + i);
        Butterfly(ar, ai, br, bi, wr, wi);
        Butterfly(cr, ci, dr, di, wr, wi);
        _mm_storeu_ps(rA + i, ar), _mm_storeu_ps(iA + i, ai);
        _mm_storeu_ps(rB + i, br), _mm_storeu_ps(iB + i, bi);
        _mm_storeu_ps(rC + i, cr), _mm_storeu_ps(iC + i, ci);
        _mm_storeu_ps(rD + i, dr), _mm_storeu_ps(iD + i, di);
      }
    }
  }
  for (; stage <= lastVectorStage; ++stage)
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

  if (n >= 8)
  {
    // Lanes hold (A0, A1, B0, B1) against (A2, A3, B2, B3) of two blocks A and B of 4.
    const __m128 wr = _mm_setr_ps(tables.mCos[0], tables.mCos[1], tables.mCos[0], tables.mCos[1]);
    const __m128 wi = _mm_setr_ps(tables.mSin[0], tables.mSin[1], tables.mSin[0], tables.mSin[1]);
    for (int base = 0; base < n; base += 8)
    {
      const __m128 blockReA = _mm_loadu_ps(re + base);
      const __m128 blockReB = _mm_loadu_ps(re + base + 4);
      const __m128 blockImA = _mm_loadu_ps(im + base);
      const __m128 blockImB = _mm_loadu_ps(im + base + 4);
      const __m128 ar = _mm_movelh_ps(blockReA, blockReB);
      const __m128 br = _mm_movehl_ps(blockReB, blockReA);
      const __m128 ai = _mm_movelh_ps(blockImA, blockImB);
      const __m128 bi = _mm_movehl_ps(blockImB, blockImA);
      const __m128 topRe = _mm_add_ps(ar, br);
      const __m128 topIm = _mm_add_ps(ai, bi);
      const __m128 dr = _mm_sub_ps(ar, br);
      const __m128 di = _mm_sub_ps(ai, bi);
      const __m128 bottomRe = _mm_sub_ps(_mm_mul_ps(dr, wr), _mm_mul_ps(di, wi));
      const __m128 bottomIm = _mm_add_ps(_mm_mul_ps(dr, wi), _mm_mul_ps(di, wr));

      // Pairs: even lanes (A0, B0, A2, B2) with odd lanes (A1, B1, A3, B3).
      const __m128 evenRe = _mm_shuffle_ps(topRe, bottomRe, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 oddRe = _mm_shuffle_ps(topRe, bottomRe, _MM_SHUFFLE(3, 1, 3, 1));
      const __m128 evenIm = _mm_shuffle_ps(topIm, bottomIm, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 oddIm = _mm_shuffle_ps(topIm, bottomIm, _MM_SHUFFLE(3, 1, 3, 1));
      const __m128 sumRe = _mm_add_ps(evenRe, oddRe);
      const __m128 diffRe = _mm_sub_ps(evenRe, oddRe);
      const __m128 sumIm = _mm_add_ps(evenIm, oddIm);
      const __m128 diffIm = _mm_sub_ps(evenIm, oddIm);
      const __m128 lowRe = _mm_unpacklo_ps(sumRe, diffRe);  // A0 A1 B0 B1
      const __m128 highRe = _mm_unpackhi_ps(sumRe, diffRe); // A2 A3 B2 B3
      const __m128 lowIm = _mm_unpacklo_ps(sumIm, diffIm);
      const __m128 highIm = _mm_unpackhi_ps(sumIm, diffIm);
      _mm_storeu_ps(re + base, _mm_movelh_ps(lowRe, highRe));
      _mm_storeu_ps(re + base + 4, _mm_movehl_ps(highRe, lowRe));
      _mm_storeu_ps(im + base, _mm_movelh_ps(lowIm, highIm));
      _mm_storeu_ps(im + base + 4, _mm_movehl_ps(highIm, lowIm));
    }
  }
  else
  {
    for (int m = 0; m < n; m += 2)
    {
      const float ar = re[m];
      const float ai = im[m];
      re[m] = ar + re[m + 1];
      im[m] = ai + im[m + 1];
      re[m + 1] = ar - re[m + 1];
      im[m + 1] = ai - im[m + 1];
    }
  }

  const int32_t pairEnd = tables.mSwapStart[log2Size + 1];
  for (int32_t p = tables.mSwapStart[log2Size]; p < pairEnd; ++p)
  {
    const int i = tables.mSwapFirst[p];
    const int j = tables.mSwapSecond[p];
    const float tr = re[i];
    const float ti = im[i];
    re[i] = re[j];
    im[i] = im[j];
    re[j] = tr;
    im[j] = ti;
  }
  return 0;
}
