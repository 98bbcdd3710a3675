#include "dsp/TruePeakDetector.h"

#include <algorithm>

#include "dsp/TruePeakTables.h"

namespace
{

constexpr int32_t kTaps = TruePeakDetector::kTapCount;

// Unaligned vector load (by reference: a 32-byte vector returned by value
// from a baseline function would change the ABI).
template <class V>
[[gnu::always_inline]] inline void Load(V& v, const double* p)
{
  __builtin_memcpy(&v, p, sizeof(V));
}

// Estimates for G * lanes consecutive samples from line[k], x[k]: G
// registers of consecutive samples, every tap applied to all of them before
// the next, so G * F sums progress side by side.
template <class V, class Bits, int F, int G>
[[gnu::always_inline]] inline void EstimateGroups(const V (&c)[F][kTaps / F], const Bits& mask,
                                                  const double* line, const double* x,
                                                  double* estimates, int32_t k, double gain)
{
  constexpr int lanes = sizeof(V) / sizeof(double);
  constexpr int taps = kTaps / F;
  V y[G][F];
  V s[G];
#pragma GCC unroll 4
  for (int g = 0; g < G; ++g)
    Load(s[g], line + k + g * lanes);
#pragma GCC unroll 4
  for (int g = 0; g < G; ++g)
#pragma GCC unroll 4
    for (int j = 0; j < F; ++j)
      y[g][j] = c[j][0] * s[g];
#pragma GCC unroll 24
  for (int m = 1; m < taps; ++m)
  {
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g)
      Load(s[g], line + k + g * lanes - m);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g)
#pragma GCC unroll 4
      for (int j = 0; j < F; ++j)
        y[g][j] += c[j][m] * s[g];
  }
#pragma GCC unroll 4
  for (int g = 0; g < G; ++g)
  {
    V e = V{};
#pragma GCC unroll 4
    for (int j = 0; j < F; ++j)
    {
      const V a = reinterpret_cast<V>(reinterpret_cast<Bits>(y[g][j]) & mask);
      e = a > e ? a : e;
    }
    V in;
    Load(in, x + k + g * lanes);
    const V magnitude = reinterpret_cast<V>(reinterpret_cast<Bits>(in) & mask);
    // The sample itself takes the same gain as the phase outputs.
    const V estimate = (e > magnitude ? e : magnitude) * gain;
    __builtin_memcpy(estimates + k + g * lanes, &estimate, sizeof(V));
  }
}

// Estimates for `count` new samples x[0 ...] whose scaled values sit at
// line[0 ...], with the T - 1 older ones before line[0]. Lanes are
// consecutive samples; each lane does the plain sequential sum of its phase.
// Written once for any register width: V is a vector of `lanes` doubles,
// Bits its integer twin.
template <class V, class Bits, int F>
[[gnu::always_inline]] inline void EstimateRun(const double* coeffs, const double* line,
                                               const double* x, double* estimates, int32_t count,
                                               double gain)
{
  constexpr int lanes = sizeof(V) / sizeof(double);
  constexpr int taps = kTaps / F;
  constexpr int tile = 2;
  Bits mask;
  for (int i = 0; i < lanes; ++i)
    mask[i] = 0x7fffffffffffffffLL;

  // Every tap broadcast once per run, read from memory by the multiplies.
  V c[F][taps];
  for (int j = 0; j < F; ++j)
    for (int m = 0; m < taps; ++m)
      for (int i = 0; i < lanes; ++i)
        c[j][m][i] = coeffs[j * taps + m];

  int32_t k = 0;
  for (; k + tile * lanes <= count; k += tile * lanes)
    EstimateGroups<V, Bits, F, tile>(c, mask, line, x, estimates, k, gain);
  for (; k + lanes <= count; k += lanes)
    EstimateGroups<V, Bits, F, 1>(c, mask, line, x, estimates, k, gain);
  for (; k < count; ++k)
  {
    double e = 0.0;
    for (int j = 0; j < F; ++j)
    {
      double y = coeffs[j * taps] * line[k];
      for (int m = 1; m < taps; ++m)
        y += coeffs[j * taps + m] * line[k - m];
      const double a = std::fabs(y);
      e = a > e ? a : e;
    }
    const double magnitude = std::fabs(x[k]);
    estimates[k] = (e > magnitude ? e : magnitude) * gain;
  }
}

typedef double Pair __attribute__((vector_size(16)));
typedef long long PairBits __attribute__((vector_size(16)));
typedef double Quad __attribute__((vector_size(32)));
typedef long long QuadBits __attribute__((vector_size(32)));

template <int F>
void EstimateBaseline(const double* coeffs, const double* line, const double* x, double* estimates,
                      int32_t count, double gain)
{
  EstimateRun<Pair, PairBits, F>(coeffs, line, x, estimates, count, gain);
}

// Runs only where WideKernelAvailable() said yes. AVX2 with FMA switched off
// (and -ffp-contract=off besides): no multiply and add can be fused, so the
// sums round as above.
template <int F>
[[gnu::target("avx2,no-fma")]] void EstimateWide(const double* coeffs, const double* line,
                                                 const double* x, double* estimates, int32_t count,
                                                 double gain)
{
  EstimateRun<Quad, QuadBits, F>(coeffs, line, x, estimates, count, gain);
}

} // namespace

bool TruePeakDetector::WideKernelAvailable()
{
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

void TruePeakDetector::Init(double sampleRate)
{
  mTapCount = kTapCount;
  const double r = std::trunc(sampleRate);
  if (r <= 48000.0)
  {
    mFactor = 4;
    mTable = kTruePeakCoeffs4x;
  }
  else if (r <= 96000.0)
  {
    mFactor = 2;
    mTable = kTruePeakCoeffs2x;
  }
  else
  {
    mFactor = 1;
    mTable = kTruePeakCoeffs2x; // not read at 1x
  }
  if (mFactor > 1)
  {
    double sum = 0.0;
    for (int k = 0; k < kTapCount; ++k)
      sum += mTable[k];
    mTapSum = sum;
    mGain = 1.0 / sum;
  }
  else
  {
    mTapSum = 1.0;
    mGain = 1.0;
  }
  mTapsPerPhase = kTapCount / mFactor;
  for (int j = 0; j < mFactor; ++j)
    for (int m = 0; m < mTapsPerPhase; ++m)
      mPhaseCoeffs[j * mTapsPerPhase + m] = mTable[kTapCount - 1 - j - m * mFactor];
  mFactorScale = mFactor;
  mWide = WideKernelAvailable();
  Reset();
}

void TruePeakDetector::Reset()
{
  std::fill(mLine, mLine + kLineLength, 0.0);
  mFill = mTapsPerPhase - 1;
  mEstimate = 0.0;
}

void TruePeakDetector::ProcessBlock(const double* x, double* estimates, int32_t n)
{
  if (n <= 0)
    return;
  if (mFactor != 4 && mFactor != 2)
  {
    for (int32_t k = 0; k < n; ++k)
      estimates[k] = std::fabs(x[k]);
    mEstimate = estimates[n - 1];
    return;
  }
  const int32_t history = mTapsPerPhase - 1;
  for (int32_t start = 0; start < n;)
  {
    if (mFill == kLineLength)
    {
      std::copy(mLine + kLineLength - history, mLine + kLineLength, mLine);
      mFill = history;
    }
    const int32_t count = std::min(n - start, kLineLength - mFill);
    double* line = mLine + mFill;
    for (int32_t k = 0; k < count; ++k)
      line[k] = x[start + k] * mFactorScale;
    double* out = estimates + start;
    const double* in = x + start;
    if (mFactor == 4)
    {
      if (mWide)
        EstimateWide<4>(mPhaseCoeffs, line, in, out, count, mGain);
      else
        EstimateBaseline<4>(mPhaseCoeffs, line, in, out, count, mGain);
    }
    else
    {
      if (mWide)
        EstimateWide<2>(mPhaseCoeffs, line, in, out, count, mGain);
      else
        EstimateBaseline<2>(mPhaseCoeffs, line, in, out, count, mGain);
    }
    mFill += count;
    start += count;
  }
  mEstimate = estimates[n - 1];
}
