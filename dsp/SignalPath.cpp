#include "dsp/SignalPath.h"

#include <algorithm>
#include <cmath>

#include "dsp/LevelConstants.h"

bool SignalPath::InitDsp()
{
  mMeterTickMs = 100.0;
  mMeasuring = false;

  const double ceiling = mCeiling;
  bool ok = mLimiter.Init(kLimiterLength, 1, 1, mSampleRate);
  mLimiter.Configure(0, 1, 4, kLimiterHalfWindow, 1, 0.0, ceiling, ceiling, 0.0, 0.0, 0.0, 1);

  ok = mRmsMeter.Init(100.0, 600.0, mSampleRate) && ok;
  mRmsMeter.SetWindowMs(600.0);
  ok = mLoudnessMeter.Init(mSampleRate) && ok;
  // At rates the speech detector does not support the dialog meter stays
  // empty; only a failed allocation is a failure.
  ok = mDialogMeter.Init(mSampleRate) && ok;

  const double tick = mSampleRate * (mMeterTickMs * 0.001);
  mMeterTickSamples = (tick >= 1.0 && tick < 2147483647.0) ? static_cast<int32_t>(tick) : 1;
  mMeterTickCounter = 0;

  const int32_t latency = mLimiter.GetLatency();
  ok = mLatencyDelayL.Init(std::max(1, latency)) && ok;
  ok = mLatencyDelayR.Init(std::max(1, latency)) && ok;
  mLatencyDelayL.SetLength(latency);
  mLatencyDelayR.SetLength(latency);

  mDspLatency = GetDspLatency();
  return ok;
}

int32_t SignalPath::GetDspLatency() const
{
  if (!mLimiterOn)
    return 0;
  return mLimiter.GetLatency();
}

void SignalPath::ApplyCeiling()
{
  const double ceiling = mCeiling;
  mLimiter.Configure(0, 1, 4, kLimiterHalfWindow, 1, 0.0, ceiling, ceiling, 0.0, 0.0, 0.0, 1);
  mLimiter.Reset();
}

void SignalPath::ResetAllMeters()
{
  mRmsMeter.Reset();
  mLoudnessMeter.ResetLoudness();
  mDialogMeter.Reset();
  mLimiter.ResetMeters();
}

void SignalPath::ProcessSamples(const double* const* inputs, double* const* outputs,
                                int32_t nFrames, int32_t nInputs, int32_t nOutputs)
{
  if (nFrames <= 0 || !outputs || nOutputs < 1 || !outputs[0])
    return;
  double* outL = outputs[0];
  double* outR = (nOutputs == 1 || !outputs[1]) ? outputs[0] : outputs[1];
  if (!inputs || nInputs < 1 || !inputs[0]) {
    // Nothing connected in: silence out rather than stale buffers.
    std::fill(outL, outL + nFrames, 0.0);
    std::fill(outR, outR + nFrames, 0.0);
    return;
  }

  const double matchGain = mMatchGain;
  const double g = matchGain <= kLoudnessFloorDb ? 0.0 : std::exp(kDbToGainFactor * matchGain);
  const double* inL = inputs[0];
  const double* inR = (nInputs == 1 || !inputs[1]) ? inputs[0] : inputs[1];
  const bool stereo = nInputs != 1 && nOutputs != 1;

  for (int32_t i = 0; i < nFrames; ++i) {
    double L = inL[i];
    double R = inR[i];
    const bool limiterOn = mLimiterOn != 0;

    if (mBypass) {
      if (limiterOn) {
        L = mLatencyDelayL.Process(L);
        R = mLatencyDelayR.Process(R);
      }
      outL[i] = L;
      outR[i] = R;
      continue;
    }

    // The lines always hold the latest dry input, so bypass switched on
    // mid-stream continues without a gap.
    if (limiterOn) {
      mLatencyDelayL.Write(L);
      mLatencyDelayR.Write(R);
    }
    if (!stereo)
      R = 0.0;

    if (mSync && mTransport.mTempo != kNoTempo) {
      if (mTransport.mRunning) {
        if (!mMeasuring) {
          mMeasuring = true;
          ResetAllMeters();
        }
      } else {
        mMeasuring = false;
      }
    } else {
      mMeasuring = true;
    }

    // A non-finite sample would stay in the filters, windows, hold rings and
    // delay lines for good; the processed path takes it as silence.
    L *= g;
    R *= g;
    if (!std::isfinite(L))
      L = 0.0;
    if (!std::isfinite(R))
      R = 0.0;

    if (limiterOn) {
      mLimiter.Process(0, 1, 1, L, R, 0.0, 0.0, 1.0);
      L = mLimiter.mOutL;
      R = mLimiter.mOutR;
    }

    const double Rm = mMono ? 0.0 : R;
    if (mMeasuring) {
      switch (static_cast<int32_t>(mMeasureMode)) {
        case kModeEbuIL:
        case kModeEbuSLMax: mLoudnessMeter.Process(L, Rm); break;
        case kModeRmsIL:
        case kModeRmsSLMax: mRmsMeter.AddPower(L * L + Rm * Rm); break;
        case kModeDialog: mDialogMeter.Process(L, Rm); break;
        default: break;
      }
    }

    outL[i] = L;
    if (stereo)
      outR[i] = R;
  }
}
