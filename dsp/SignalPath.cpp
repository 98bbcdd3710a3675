#include "dsp/SignalPath.h"

#include <algorithm>
#include <cmath>

#include "dsp/LevelConstants.h"

bool SignalPath::InitDsp()
{
  mMeterTickMs = 100.0;
  mMeasuring = false;

  const double ceiling = mCeiling;
  bool ok = mLimiter.Init(kLimiterLength, kLimiterChannels, kLimiterChannels, mSampleRate);
  mLimiter.Configure(LimiterSetup(ceiling));

  ok = mRmsMeter.Init(100.0, 600.0, mSampleRate) && ok;
  mRmsMeter.SetWindowMs(600.0);
  ok = mLoudnessMeter.Init(mSampleRate) && ok;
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
  mLimiter.Configure(LimiterSetup(mCeiling));
  mLimiter.Reset();
}

LimiterSettings SignalPath::LimiterSetup(double ceilingDb)
{
  return {.mReleaseMode = kReleaseByTime,
          .mSmoothingMode = kSmoothMovingAverage,
          .mWindowMode = kWindowTwiceHalfWindow,
          .mHalfWindow = kLimiterHalfWindow,
          .mLinkMode = kLinkTruePeak,
          .mInputGainDb = 0.0,
          .mThresholdDb = ceilingDb,
          .mCeilingDb = ceilingDb,
          .mDetectSmoothing = 0.0,
          .mReleaseMs = 0.0,
          .mReleaseShape = 0.0,
          .mChannels = kLimiterChannels};
}

void SignalPath::ResetAllMeters()
{
  mRmsMeter.Reset();
  mLoudnessMeter.ResetLoudness();
  mDialogMeter.Reset();
  mLimiter.ResetMeters();
}

MeterReadings SignalPath::ReadMeterReadings() const
{
  MeterReadings readings;
  const GatedIntegrator& integrator = mLoudnessMeter.mIntegrator;
  readings.integratedLoudness = integrator.mLoudness;
  readings.integratedValid = integrator.mFull != 0 || integrator.mBlockCount > 0;
  readings.shortTermMaxPower = mLoudnessMeter.mShortTerm.mMaxBlockPower;
  readings.shortTermValid = mLoudnessMeter.mShortTerm.mHasBlock != 0;
  readings.rmsMeanPower = mRmsMeter.mMeanPower;
  readings.rmsMaxBlockPower = mRmsMeter.mMaxBlockPower;
  const SpeechGate& gate = mDialogMeter.mSpeechGate;
  readings.speechPower = gate.mSpeechPower;
  readings.speechValid = gate.mFull != 0 || gate.mSpeechBlockCount > 0;
  return readings;
}

void SignalPath::ProcessSamples(const double* const* inputs, double* const* outputs,
                                int32_t nFrames, int32_t nInputs, int32_t nOutputs)
{
  if (nFrames <= 0 || !outputs || nOutputs < 1 || !outputs[0])
    return;
  double* outL = outputs[0];
  double* outR = (nOutputs == 1 || !outputs[1]) ? outputs[0] : outputs[1];
  if (!inputs || nInputs < 1 || !inputs[0])
  {
    // Nothing connected in: silence out rather than stale buffers.
    std::fill(outL, outL + nFrames, 0.0);
    std::fill(outR, outR + nFrames, 0.0);
    return;
  }

  const double matchGain = mMatchGain;
  const double g = DbToGain(matchGain);
  const double* inL = inputs[0];
  const double* inR = (nInputs == 1 || !inputs[1]) ? inputs[0] : inputs[1];
  const bool stereo = nInputs != 1 && nOutputs != 1;

  // The mirrors are read once per block: a change from another thread takes
  // effect at the next block, as if it had come just after this one.
  const bool limiterOn = mLimiterOn != 0;
  const bool mono = mMono != 0;
  const MeasureMode* measureMode = FindMeasureMode(mMeasureMode);

  if (mBypass)
  {
    for (int32_t i = 0; i < nFrames; ++i)
    {
      double L = inL[i];
      double R = inR[i];
      if (limiterOn)
      {
        L = mLatencyDelayL.Process(L);
        R = mLatencyDelayR.Process(R);
      }
      outL[i] = L;
      outR[i] = R;
    }
    return;
  }

  // Transport sync, at the first sample of the block: a start clears every
  // meter, a stop freezes them. Without time information keep measuring.
  if (mSync && mTransport.mTempo != kNoTempo)
  {
    if (mTransport.mRunning)
    {
      if (!mMeasuring)
      {
        mMeasuring = true;
        ResetAllMeters();
      }
    }
    else
    {
      mMeasuring = false;
    }
  }
  else
  {
    mMeasuring = true;
  }

  // Each engine runs over a stretch of samples in turn; none depends on
  // another's later samples, so every engine sees what it would sample by
  // sample.
  constexpr int32_t kChunk = 256;
  double left[kChunk], right[kChunk];
  static constexpr double silence[kChunk] = {}; // the meters' right with "Mono" on
  for (int32_t start = 0; start < nFrames; start += kChunk)
  {
    const int32_t count = std::min(kChunk, nFrames - start);
    for (int32_t k = 0; k < count; ++k)
    {
      const double dryL = inL[start + k];
      const double dryR = inR[start + k];
      // The lines always hold the latest dry input, so bypass switched on
      // mid-stream continues without a gap.
      if (limiterOn)
      {
        mLatencyDelayL.Write(dryL);
        mLatencyDelayR.Write(dryR);
      }
      // A non-finite sample would stay in the filters, windows, hold rings
      // and delay lines for good; the processed path takes it as silence.
      double L = dryL * g;
      double R = stereo ? dryR * g : 0.0;
      left[k] = std::isfinite(L) ? L : 0.0;
      right[k] = std::isfinite(R) ? R : 0.0;
    }

    // In stereo the limiter writes straight into the outputs: this stretch's
    // inputs have all been read, even when the host gave the same buffers.
    double* processedL = left;
    double* processedR = right;
    if (limiterOn && stereo)
    {
      processedL = outL + start;
      processedR = outR + start;
    }
    if (limiterOn)
      mLimiter.ProcessBlock(left, right, processedL, processedR, count);

    if (mMeasuring && measureMode)
    {
      const double* measuredL = processedL;
      const double* measuredR = processedR;
      const EModeMeter meter = measureMode->mMeter;
      switch (meter)
      {
        case EModeMeter::kLoudness:
          mLoudnessMeter.ProcessBlock(measuredL, mono ? silence : measuredR, count);
          break;
        case EModeMeter::kRms:
          for (int32_t k = 0; k < count; ++k)
          {
            const double rm = mono ? 0.0 : measuredR[k];
            mRmsMeter.AddPower(measuredL[k] * measuredL[k] + rm * rm);
          }
          break;
        case EModeMeter::kDialog:
          mDialogMeter.ProcessBlock(measuredL, mono ? silence : measuredR, count);
          break;
      }
    }

    if (processedL != outL + start)
    {
      std::copy(left, left + count, outL + start);
      if (stereo)
        std::copy(right, right + count, outR + start);
    }
  }
}
