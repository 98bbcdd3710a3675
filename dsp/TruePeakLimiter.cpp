/*
 * Limits a stereo pair by measuring each sample's level, turning the level into a gain in the
 * stages, and applying that gain to audio that delay lines have held back. Init prepares the
 * stages, detectors and lines, Configure derives window, clamp level, smoothing and latency from
 * the settings, and then Process or ProcessBlock runs the audio. Both paths carry the same
 * smoothed levels, delay lines and meters from call to call. A change to the arithmetic of one has
 * to be made in the other too, or their outputs part.
 */
#include "dsp/TruePeakLimiter.h"

#include <algorithm>
#include <cmath>

#include "dsp/LevelConstants.h"

bool TruePeakLimiter::Init(int32_t length, int32_t inputChannels, int32_t outputChannels,
                           double sampleRate)
{
  mSampleRate = sampleRate;
  mChannels = std::min(inputChannels, outputChannels);
  bool ok = true;
  // Init stands before "&& ok", so a stage or line is still initialised after an earlier one has
  // failed.
  for (LimiterStage& stage : mStages)
    ok = stage.Init(length, inputChannels, outputChannels, sampleRate) && ok;
  for (int ch = 0; ch < 2; ++ch)
  {
    mInputDetectors[ch].Init(sampleRate);
    mOutputDetectors[ch].Init(sampleRate);
  }
  mLookahead = 6;
  for (CrossfadeDelayLine& line : mLookaheadLines)
    ok = line.Init(mLookahead, sampleRate) && ok;
  for (Ballistics& meter : mTruePeakMeters)
    meter.Reset();
  mLatency = mStages[0].mDelayLength + mLookahead;
  Reset();
  return ok;
}

void TruePeakLimiter::Configure(const LimiterSettings& settings)
{
  mWindow = LimiterWindowLength(settings.mWindowMode, settings.mHalfWindow, mChannels, nullptr);
  for (LimiterStage& stage : mStages)
    stage.Configure(settings);
  mLinkMode = settings.mLinkMode;
  mDetectSmoothing = settings.mDetectSmoothing;
  // The clamp sits 0.01 dB above the ceiling, so it leaves a peak that lands exactly on the
  // ceiling alone: a ceiling of -1 dB clamps at -0.99 dB.
  mClipLevel = DbToGain(settings.mCeilingDb + 0.01);
  // Must come last, since it reads the link mode, window and smoothing stored above and the first
  // stage's delay length.
  UpdateLatency();
}

// The base of 10 makes a rising level's remaining gap shrink to a tenth after window * smoothing /
// 100 samples: window 100 and smoothing 50 give 10^(-1/50), about 0.955, and 0.955^50 is about
// 0.1.
void TruePeakLimiter::UpdateLatency()
{
  mLookahead = (mLinkMode == kLinkSampleMagnitude || mLinkMode == kLinkTruePeak) ? 5 : 0;
  for (CrossfadeDelayLine& line : mLookaheadLines)
    line.SetTargetDelay(std::min(line.mCapacity, mLookahead));
  mLatency = mStages[0].mDelayLength + mLookahead;
  // 10^(-1 / (w * smoothing / 100)); a smoothing of 0 gives 10^-inf = 0.
  mDetectCoeff = std::pow(10.0, -1.0 / (mWindow * mDetectSmoothing / 100.0));
}

void TruePeakLimiter::Reset()
{
  for (LimiterStage& stage : mStages)
    stage.Clear();
  mDetectL = 0.0;
  mDetectR = 0.0;
  ResetMeters();
}

void TruePeakLimiter::ResetMeters()
{
  for (int ch = 0; ch < 2; ++ch)
  {
    mInputDetectors[ch].Reset();
    mOutputDetectors[ch].Reset();
    mTruePeakMeters[ch].Reset();
  }
}

void TruePeakLimiter::Process(bool msMode, bool clampOn, bool metersOn, double left, double right,
                              double /*sideLeft*/, double /*sideRight*/, double linkAmount)
{
  if (msMode)
  {
    // The halving is done here and not on the way back: 1.0 and 0.5 become mid 0.75 and side 0.25,
    // and sum and difference restore 1.0 and 0.5.
    const double mid = (left + right) / 2.0;
    const double side = (left - right) / 2.0;
    left = mid;
    right = side;
  }

  // Detect, then smooth: a falling level is taken at once, a rising one is
  // approached with mDetectCoeff (0 here: at once as well).
  double dL, dR;
  if (mLinkMode == kLinkSampleMagnitude)
  {
    dL = std::fabs(left);
    dR = std::fabs(right);
  }
  else
  {
    dL = mInputDetectors[0].Process(left);
    dR = mInputDetectors[1].Process(right);
  }
  // With a coefficient of 0.5, a previous level of 0.2 and a new one of 1.0, the result is 1.0 +
  // 0.5 * (0.2 - 1.0) = 0.6.
  mDetectL = dL < mDetectL ? dL : dL + mDetectCoeff * (mDetectL - dL);
  mDetectR = dR < mDetectR ? dR : dR + mDetectCoeff * (mDetectR - dR);

  double gainL, gainR;
  // At full link the louder channel drives one gain for both, and the second stage adds only its
  // delay lines.
  if (linkAmount == 1.0)
  {
    mStages[0].ComputeGain(std::max(mDetectL, mDetectR));
    gainL = gainR = mStages[0].mLimitGain;
  }
  else
  {
    mStages[0].ComputeGain(mDetectL);
    mStages[1].ComputeGain(mDetectR);
    const double g0 = mStages[0].mLimitGain;
    const double g1 = mStages[1].mLimitGain;
    // Gains of 0.5 and 0.8 at a link of 0.5 give 0.5 on the left and 0.25 + 0.4 = 0.65 on the
    // right.
    const double linked = std::min(g0, g1);
    gainL = linkAmount * linked + (1.0 - linkAmount) * g0;
    gainR = linkAmount * linked + (1.0 - linkAmount) * g1;
  }

  // The audio meets its gain 126 samples after its level was detected.
  double aR, bR;
  const double aL = mStages[0].mWindowLine.TickPair(mStages[1].mWindowLine, left, right, &aR);
  const double bL = mLookaheadLines[0].TickPair(mLookaheadLines[1], aL, aR, &bR);
  double oL = bL * gainL;
  double oR = bR * gainR;
  if (msMode)
  {
    const double l = oL + oR;
    const double r = oL - oR;
    oL = l;
    oR = r;
  }
  // Clamping follows the mid/side decoding because two limited signals can still add up to more
  // than the ceiling. With this argument order a NaN sample comes out as +mClipLevel.
  if (clampOn)
  {
    oL = std::max(-mClipLevel, std::min(mClipLevel, oL));
    oR = std::max(-mClipLevel, std::min(mClipLevel, oR));
  }
  double outR;
  mOutL = mStages[0].mTailLine.TickPair(mStages[1].mTailLine, oL, oR, &outR);
  mOutR = outR;

  if (metersOn)
  {
    double mL = mOutL, mR = mOutR;
    // Encoded again so that the meters show mid and side, the same signals the limiter detects on.
    if (msMode)
    {
      mL = (mOutL + mOutR) / 2.0;
      mR = (mOutL - mOutR) / 2.0;
    }
    double pL, pR;
    if (mLinkMode == kLinkSampleMagnitude)
    {
      pL = std::fabs(mL);
      pR = std::fabs(mR);
    }
    else
    {
      pL = mOutputDetectors[0].Process(mL);
      pR = mOutputDetectors[1].Process(mR);
    }
    mTruePeakMeters[0].Update(pL);
    mTruePeakMeters[1].Update(pR);
  }
}

void TruePeakLimiter::ProcessBlock(const double* inL, const double* inR, double* outL, double* outR,
                                   int32_t n)
{
  if (mLinkMode != kLinkTruePeak)
  {
    for (int32_t i = 0; i < n; ++i)
    {
      Process(false, true, true, inL[i], inR[i], 0.0, 0.0, 1.0);
      outL[i] = mOutL;
      outR[i] = mOutR;
    }
    return;
  }
  constexpr int32_t kChunk = 64;
  // Fixed stack buffers keep the audio path free of allocation; 150 samples run as chunks of 64,
  // 64 and 22.
  double detectL[kChunk], detectR[kChunk], gain[kChunk], lineL[kChunk], lineR[kChunk];
  for (int32_t start = 0; start < n; start += kChunk)
  {
    const int32_t count = std::min(kChunk, n - start);
    const double* l = inL + start;
    const double* r = inR + start;
    double* ol = outL + start;
    double* orr = outR + start;

    mInputDetectors[0].ProcessBlock(l, detectL, count);
    mInputDetectors[1].ProcessBlock(r, detectR, count);

    double dl = mDetectL, dr = mDetectR;
    const double coeff = mDetectCoeff;
    // Without smoothing (coefficient 0) and with finite levels, a rising
    // level d + 0 (previous - d) is d itself, so each smoothed level is the
    // estimate and the levels do not wait on one another. A non-finite level
    // takes the full recursion.
    bool finite = coeff == 0.0 && std::isfinite(dl) && std::isfinite(dr);
    if (finite)
    {
      // One NaN or infinity makes the whole sum non-finite, so a single test covers the chunk. It
      // matters because 0 times infinity is NaN, which the shortcut would not reproduce.
      double check = 0.0;
      for (int32_t k = 0; k < count; ++k)
        check += detectL[k] + detectR[k];
      finite = std::isfinite(check);
    }
    if (finite && count > 0)
    {
      // Save the last levels first, as the loop below overwrites detectL with the linked level.
      dl = detectL[count - 1];
      dr = detectR[count - 1];
      for (int32_t k = 0; k < count; ++k)
        detectL[k] = std::max(detectL[k], detectR[k]);
    }
    else
    {
      for (int32_t k = 0; k < count; ++k)
      {
        dl = detectL[k] < dl ? detectL[k] : detectL[k] + coeff * (dl - detectL[k]);
        dr = detectR[k] < dr ? detectR[k] : detectR[k] + coeff * (dr - detectR[k]);
        detectL[k] = std::max(dl, dr);
      }
    }
    mDetectL = dl;
    mDetectR = dr;
    mStages[0].ComputeGainBlock(detectL, gain, count);

    // The input is last read here, before the tail lines write ol and orr, which is what lets the
    // output share the input's buffers.
    mStages[0].mWindowLine.TickPairBlock(mStages[1].mWindowLine, l, r, lineL, lineR, count);
    mLookaheadLines[0].TickPairBlock(mLookaheadLines[1], lineL, lineR, lineL, lineR, count);
    const double clip = mClipLevel;
    for (int32_t k = 0; k < count; ++k)
    {
      lineL[k] = std::max(-clip, std::min(clip, lineL[k] * gain[k]));
      lineR[k] = std::max(-clip, std::min(clip, lineR[k] * gain[k]));
    }
    mStages[0].mTailLine.TickPairBlock(mStages[1].mTailLine, lineL, lineR, ol, orr, count);

    // The meters' estimates reuse the detection buffers.
    mOutputDetectors[0].ProcessBlock(ol, detectL, count);
    mOutputDetectors[1].ProcessBlock(orr, detectR, count);
    // Local copies mean one load and one store of the shared maximum per chunk. A NaN estimate
    // fails the comparison and leaves the peak as it was, as in Ballistics::Update.
    double peakL = mTruePeakMeters[0].mMax, peakR = mTruePeakMeters[1].mMax;
    for (int32_t k = 0; k < count; ++k)
    {
      if (detectL[k] > peakL)
        peakL = detectL[k];
      if (detectR[k] > peakR)
        peakR = detectR[k];
    }
    mTruePeakMeters[0].mMax = peakL;
    mTruePeakMeters[1].mMax = peakR;
  }
  // An empty block keeps the previous output pair, and index n - 1 would lie before the buffers.
  if (n > 0)
  {
    mOutL = outL[n - 1];
    mOutR = outR[n - 1];
  }
}
