#pragma once

#include <cmath>

// Analog design values of one K-weighting section.
struct BiquadDesign
{
  double mFreq;      // design frequency F, Hz
  double mBandCoeff; // numerator coefficient of K/Q
  double mDcGain;    // numerator coefficient of K^2 (response at 0 Hz)
  double mHighGain;  // numerator constant (response at Nyquist)
  double mQ;
};

// K-weighting stage 1, the high shelf (BS.1770-4 pre-filter, analog form).
inline constexpr BiquadDesign kKWeightingShelf = {1681.974450955532, 1.25872093023256, 1.0,
                                                  1.58486470113086, 0.70717523695542};
// K-weighting stage 2, the RLB high pass (BS.1770-4, analog form). Its
// mHighGain is the stage's a0 at 48 kHz, so the 48 kHz numerator is (1, -2, 1).
inline constexpr BiquadDesign kKWeightingHighPass = {38.13547087611304, 0.0, 0.0, 1.00499489871469,
                                                     0.50032703732504};

// One second-order section, direct form I, designed per sample rate from its
// analog values by the bilinear transform with K = tan(pi F / fs).
struct Biquad
{
  // x1, x2: last two inputs; x0: current input;
  // y1, y2: last two outputs; y0: current output.
  enum
  {
    kX1,
    kX2,
    kX0,
    kY1,
    kY2,
    kY0
  };
  double mState[6] = {};
  double mSampleRate = 0.0;
  double mFreq = 0.0;
  double mBandCoeff = 0.0;
  double mDcGain = 0.0;
  double mHighGain = 0.0;
  double mQ = 1.0;
  double mK = 0.0;
  double mK2 = 0.0;
  double mA0 = 1.0;
  double mA0Norm = 1.0; // leading denominator after normalisation: 1.0, so Process skips it
  double mA1 = 0.0, mA2 = 0.0;
  double mB0 = 1.0, mB1 = 0.0, mB2 = 0.0;

  void Init(const BiquadDesign& design, double sampleRate)
  {
    mFreq = design.mFreq;
    mBandCoeff = design.mBandCoeff;
    mDcGain = design.mDcGain;
    mHighGain = design.mHighGain;
    mQ = design.mQ;
    Design(sampleRate);
    Reset();
  }

  void Design(double sampleRate)
  {
    mSampleRate = sampleRate;
    const double piF = 3.141592653589793 * mFreq;
    mK = std::tan(piF / sampleRate);
    mK2 = mK * mK;
    const double kOverQ = mK / mQ;
    mA0 = mK2 + kOverQ + 1.0;
    mA0Norm = 1.0;
    mA1 = 2.0 * (mK2 - 1.0) / mA0;
    mA2 = (mK2 - kOverQ + 1.0) / mA0;
    mB0 = (mDcGain * mK2 + mBandCoeff * kOverQ + mHighGain) / mA0;
    mB1 = 2.0 * (mDcGain * mK2 - mHighGain) / mA0;
    mB2 = (mDcGain * mK2 - mBandCoeff * kOverQ + mHighGain) / mA0;
  }

  void Reset()
  {
    for (double& s : mState)
      s = 0.0;
  }

  // The 1e-25 added to input and output keeps the recursion out of
  // denormals on silence. The output is not divided by mA0Norm: a division
  // by 1.0 would not change a bit.
  // Reference for StereoBiquad: tests LoudnessMeterState.BlockProcessingEqualsSampleBySample.
  double Process(double x)
  {
    x = x + 1e-25;
    mState[kX0] = x;
    double y =
        mB0 * x + mB1 * mState[kX1] + mB2 * mState[kX2] - mA1 * mState[kY1] - mA2 * mState[kY2];
    y = y + 1e-25;
    mState[kY0] = y;
    mState[kX2] = mState[kX1];
    mState[kX1] = x;
    mState[kY2] = mState[kY1];
    mState[kY1] = y;
    return y;
  }
};

// One section for both channels of a stretch, lane 0 left and lane 1 right,
// with the state in registers. Each lane is Biquad::Process term for term, so
// it gives that channel's bits; Store leaves the state a call one by one would.
struct StereoBiquad
{
  typedef double Pair __attribute__((vector_size(16)));

  Pair mB0, mB1, mB2, mA1, mA2;
  Pair mX1, mX2, mY1, mY2;

  explicit StereoBiquad(const Biquad (&section)[2])
  {
    const Biquad& l = section[0];
    const Biquad& r = section[1];
    mB0 = Pair{l.mB0, r.mB0};
    mB1 = Pair{l.mB1, r.mB1};
    mB2 = Pair{l.mB2, r.mB2};
    mA1 = Pair{l.mA1, r.mA1};
    mA2 = Pair{l.mA2, r.mA2};
    mX1 = Pair{l.mState[Biquad::kX1], r.mState[Biquad::kX1]};
    mX2 = Pair{l.mState[Biquad::kX2], r.mState[Biquad::kX2]};
    mY1 = Pair{l.mState[Biquad::kY1], r.mState[Biquad::kY1]};
    mY2 = Pair{l.mState[Biquad::kY2], r.mState[Biquad::kY2]};
  }

  void Store(Biquad (&section)[2]) const
  {
    for (int c = 0; c < 2; ++c)
    {
      double* state = section[c].mState;
      state[Biquad::kX0] = mX1[c];
      state[Biquad::kX1] = mX1[c];
      state[Biquad::kX2] = mX2[c];
      state[Biquad::kY0] = mY1[c];
      state[Biquad::kY1] = mY1[c];
      state[Biquad::kY2] = mY2[c];
    }
  }

  Pair Process(Pair x)
  {
    x = x + 1e-25;
    Pair y = mB0 * x + mB1 * mX1;
    y = y + mB2 * mX2;
    y = y - mA1 * mY1;
    y = y - mA2 * mY2;
    y = y + 1e-25;
    mX2 = mX1;
    mX1 = x;
    mY2 = mY1;
    mY1 = y;
    return y;
  }
};
