#include "speech/ComplexFft.h"

#include "speech/SpeechTables.h"

namespace {

int Log2OfValidSize(int n)
{
  for (int s = 1; s <= kFftMaxLog2Size; ++s)
    if (n == (1 << s))
      return s;
  return -1;
}

} // namespace

// Decimation in frequency. Each stage forms its twiddles by repeated multiplication
// with the stage's step, so the only tables are the ten steps.
int ComplexFft(float* re, float* im, int n)
{
  const int log2Size = Log2OfValidSize(n);
  if (log2Size < 0)
    return -1;

  for (int stage = 0; stage <= log2Size - 2; ++stage)
  {
    const int blockSize = n >> stage;
    const int half = blockSize / 2;
    const int stepIndex = log2Size - stage - 1; // log2(blockSize) - 1
    const float stepCos = kFftTwiddleSteps.mCos[stepIndex];
    const float stepNegSin = kFftTwiddleSteps.mNegSin[stepIndex];
    float wr = 1.0f;
    float wi = 0.0f;
    for (int i = 0; i < half; ++i)
    {
      for (int m = i; m < n; m += blockSize)
      {
        const float ar = re[m];
        const float ai = im[m];
        const float br = re[m + half];
        const float bi = im[m + half];
        re[m] = ar + br;
        im[m] = ai + bi;
        const float dr = ar - br;
        const float di = ai - bi;
        re[m + half] = dr * wr - di * wi;
        im[m + half] = dr * wi + di * wr;
      }
      const float nextWr = wr * stepCos - wi * stepNegSin;
      const float nextWi = wi * stepCos + wr * stepNegSin;
      wr = nextWr;
      wi = nextWi;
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

  int j = 0;
  for (int i = 0; i < n - 1; ++i)
  {
    if (i < j)
    {
      const float tr = re[i];
      const float ti = im[i];
      re[i] = re[j];
      im[i] = im[j];
      re[j] = tr;
      im[j] = ti;
    }
    int k = n / 2;
    while (j >= k)
    {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  return 0;
}
