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
inline constexpr BiquadDesign kKWeightingShelf = {
    1681.974450955532, 1.25872093023256, 1.0, 1.58486470113086, 0.70717523695542};
// K-weighting stage 2, the RLB high pass (BS.1770-4, analog form). Its
// mHighGain is the stage's a0 at 48 kHz, so the 48 kHz numerator is (1, -2, 1).
inline constexpr BiquadDesign kKWeightingHighPass = {
    38.13547087611304, 0.0, 0.0, 1.00499489871469, 0.50032703732504};

// One second-order section, direct form I, designed per sample rate from its
// analog values by the bilinear transform with K = tan(pi F / fs).
struct Biquad
{
  // x1, x2: last two inputs; x0: current input;
  // y1, y2: last two outputs; y0: current output.
  enum { kX1, kX2, kX0, kY1, kY2, kY0 };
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
  double mA0Norm = 1.0; // leading denominator after normalisation, always 1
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
  // denormals on silence. mA0Norm is 1.0, so the division by it is left out
  // (it would not change a bit).
  double Process(double x)
  {
    x = x + 1e-25;
    mState[kX0] = x;
    double y = mB0 * x + mB1 * mState[kX1] + mB2 * mState[kX2] - mA1 * mState[kY1] -
               mA2 * mState[kY2];
    y = y + 1e-25;
    mState[kY0] = y;
    mState[kX2] = mState[kX1];
    mState[kX1] = x;
    mState[kY2] = mState[kY1];
    mState[kY1] = y;
    return y;
  }
};
