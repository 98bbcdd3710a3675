/*
 * Drives SignalPath with synthetic signals and checks output samples, meter readings, latency and
 * allocations. MakePath gives an initialised path with transport sync off, the tests then set its
 * public fields, and RunPath pushes whole buffers through ProcessSamples. ReferenceProcess runs
 * the same chain one sample at a time on a second path, so that the two can be compared bit for
 * bit. Its order of steps is the contract: dry delay, transport, gain, removal of non-finite
 * values, limiter, meter, output. Delay, limiter and meter state lives in the path and carries
 * over from call to call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/SignalPath.h"
#include "tests/common/counting_allocator.h"
#include "tests/common/signals.h"
#include "tests/dsp/ebu_reference.h"

namespace
{

using Buffer = std::vector<double>;

struct Stereo
{
  Buffer left, right;
};

// Runs a stereo (or mono, channels 1) signal through the path in host-sized
// blocks and returns what the path wrote.
Stereo RunPath(SignalPath& path, const Buffer& left, const Buffer& right, int channels = 2,
               int block = 512)
{
  Stereo out{Buffer(left.size(), 0.0), Buffer(left.size(), 0.0)};
  // The last block is cut to what is left: 48000 samples make 93 blocks of 512 and one of 384. Two
  // calls in a row on one path act as one continuous stream.
  for (size_t pos = 0; pos < left.size(); pos += block)
  {
    const int n = static_cast<int>(std::min<size_t>(block, left.size() - pos));
    // The size of left sets the loop, so right must be at least as long, even with one channel,
    // where the pointer is still formed.
    const double* in[2] = {left.data() + pos, right.data() + pos};
    double* o[2] = {out.left.data() + pos, out.right.data() + pos};
    path.ProcessSamples(in, o, n, channels, channels);
  }
  return out;
}

std::unique_ptr<SignalPath> MakePath(double rate = 48000.0)
{
  auto path = std::make_unique<SignalPath>();
  path->mSampleRate = rate;
  // With sync off the meters run whatever the transport says. Tests of the transport switch it on
  // afterwards.
  path->mSync = 0;
  // ASSERT_TRUE needs a void function, so a failure is recorded here and the path is returned all
  // the same.
  EXPECT_TRUE(path->InitDsp());
  return path;
}

// The path sample by sample, step for step as first written, on the same
// engines: the block-wise ProcessSamples must give exactly this.
void ReferenceProcess(SignalPath& p, const double* const* in, double* const* out, int n, int nIn,
                      int nOut)
{
  // Decibels to a linear factor: 6 dB gives exp(0.6908), about 1.995. At -144 dB and below the
  // factor is exactly zero, not merely tiny.
  const double g = p.mMatchGain <= -144.0 ? 0.0 : std::exp(0.11512925464970228 * p.mMatchGain);
  const double* inL = in[0];
  // With one channel both pointers name channel 0, for the output as well, so a second buffer is
  // neither read nor written.
  const double* inR = nIn == 1 ? in[0] : in[1];
  double* outL = out[0];
  double* outR = nOut == 1 ? out[0] : out[1];
  const bool stereo = nIn != 1 && nOut != 1;
  for (int i = 0; i < n; ++i)
  {
    double L = inL[i], R = inR[i];
    // Bypass leaves before the transport check, gain, limiter and meters, so mMeasuring and the
    // meter readings stay as they were throughout a bypassed stretch.
    if (p.mBypass)
    {
      // The limiter delays the processed signal, so the dry signal takes an equal delay here;
      // otherwise switching bypass would shift the audio in time.
      if (p.mLimiterOn)
      {
        L = p.mLatencyDelayL.Process(L);
        R = p.mLatencyDelayR.Process(R);
      }
      outL[i] = L;
      outR[i] = R;
      continue;
    }
    // The dry lines are filled during normal processing too. Without this, the first samples after
    // switching to bypass would come from an old stretch of the signal.
    if (p.mLimiterOn)
    {
      p.mLatencyDelayL.Write(L);
      p.mLatencyDelayR.Write(R);
    }
    // This must follow the writes to the dry lines: they need the real input, while the limiter
    // and meters are to see a silent right channel.
    if (!stereo)
      R = 0.0;
    // A tempo of -1.0 stands for no time information, in which case the transport state can't be
    // relied on and the last branch applies.
    if (p.mSync && p.mTransport.mTempo != -1.0)
    {
      // Only the change from not measuring to measuring clears the meters. It happens before the
      // current sample is metered, so that sample is the first one counted.
      if (p.mTransport.mRunning && !p.mMeasuring)
      {
        p.mMeasuring = true;
        p.ResetAllMeters();
      }
      else if (!p.mTransport.mRunning)
      {
        p.mMeasuring = false;
      }
    }
    else
    {
      // No reset here: measuring that begins or continues without the transport keeps what the
      // meters hold.
      p.mMeasuring = true;
    }
    L *= g;
    R *= g;
    // The test comes after the gain, so it also catches a finite input that the gain pushes to
    // infinity. It comes before the limiter and meters, where one NaN could stay in a running sum.
    if (!std::isfinite(L))
      L = 0.0;
    if (!std::isfinite(R))
      R = 0.0;
    // The limiter runs even while measuring is stopped, since the output depends on it. The meters
    // below therefore read the limited signal, not the input.
    if (p.mLimiterOn)
    {
      p.mLimiter.Process(false, true, true, L, R, 0.0, 0.0, 1.0);
      L = p.mLimiter.mOutL;
      R = p.mLimiter.mOutR;
    }
    // mMono silences the right channel for the meters alone; R itself still goes to the output.
    const double Rm = p.mMono ? 0.0 : R;
    if (p.mMeasuring)
    {
      // Modes share meters in pairs, 0 with 1 and 2 with 3. A value outside 0 to 4 feeds no meter
      // and leaves the audio unchanged.
      switch (static_cast<int>(p.mMeasureMode))
      {
        case 0:
        case 1: p.mLoudnessMeter.Process(L, Rm); break;
        case 2:
        case 3: p.mRmsMeter.AddPower(L * L + Rm * Rm); break;
        case 4: p.mDialogMeter.Process(L, Rm); break;
        default: break;
      }
    }
    outL[i] = L;
    // In mono outR is the same buffer as outL, so writing the zeroed R would wipe out the left
    // sample just stored.
    if (stereo)
      outR[i] = R;
  }
}

// Gives two equally configured paths the same input and flags, one through ProcessSamples and one
// through ReferenceProcess, then demands equal output and meter values with no tolerance.
TEST(SignalPathBlocks, BlockWisePathEqualsTheSampleBySamplePath)
{
  struct Case
  {
    int mode;
    int limiter;
    int mono;
    int channels;
    double gainDb;
  };
  // Together the rows cover all five modes, both limiter states, mono metering, one and two
  // channels, and gains above, at and below 0 dB.
  const Case cases[] = {{0, 1, 0, 2, 6.0},  {1, 1, 1, 2, 0.0}, {2, 0, 0, 2, -3.0},
                        {3, 1, 0, 1, 12.0}, {4, 1, 0, 2, 0.0}, {0, 0, 1, 1, 3.0}};
  const int n = 3 * 48000 + 77;
  // The extra second keeps every block pointer inside the buffers, as n is 77 samples more than
  // three seconds.
  const auto l = q3test::VaryingProgramme(48000.0, n / 48000.0 + 1, 41);
  const auto r = q3test::VaryingProgramme(48000.0, n / 48000.0 + 1, 42);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " limiter " << c.limiter << " mono "
                                    << c.mono << " channels " << c.channels);
    auto blockPath = MakePath(), samplePath = MakePath();
    for (SignalPath* p : {blockPath.get(), samplePath.get()})
    {
      p->mMeasureMode = c.mode;
      p->mLimiterOn = c.limiter;
      p->mMono = c.mono;
      p->mMatchGain = c.gainDb;
      p->mSync = 1;
      p->mTransport.mTempo = 120.0;
      // MakePath has already initialised with the default switches, so InitDsp runs again to make
      // the latency match the limiter setting of this case.
      ASSERT_TRUE(p->InitDsp());
    }
    Buffer aL(n), aR(n), bL(n), bR(n);
    int block = 0;
    for (int pos = 0; pos < n; pos += block)
    {
      // Sizes range from 1 to 700: position 0 gives 1, position 1 gives 220 and position 221 gives
      // 100. The product stays below the int limit for positions up to n.
      block = std::min(n - pos, 1 + (pos * 7919) % 700); // uneven host blocks
      // Stop and start the transport now and then; bypass one stretch.
      const bool running = (pos / 20000) % 3 != 1;
      // Both flags are chosen at the start of a block and hold for all of it. The transport is
      // stopped for blocks starting at 20000 to 39999, 80000 to 99999 and from 140000, so bypass
      // falls in a running stretch.
      const bool bypass = pos > 100000 && pos < 110000;
      for (SignalPath* p : {blockPath.get(), samplePath.get()})
      {
        p->mTransport.mRunning = running;
        p->mBypass = bypass;
      }
      const double* in[2] = {l.data() + pos, r.data() + pos};
      double* outA[2] = {aL.data() + pos, aR.data() + pos};
      double* outB[2] = {bL.data() + pos, bR.data() + pos};
      blockPath->ProcessSamples(in, outA, block, c.channels, c.channels);
      ReferenceProcess(*samplePath, in, outB, block, c.channels, c.channels);
    }
    // In the one-channel cases nothing writes the right buffers, so this also shows that they are
    // still zero in both paths.
    ASSERT_EQ(aL, bL);
    ASSERT_EQ(aR, bR);
    // Equal audio doesn't prove equal metering, so readings of all the meters are compared,
    // including those the current mode doesn't feed.
    EXPECT_EQ(blockPath->mLoudnessMeter.mIntegrator.mLoudness,
              samplePath->mLoudnessMeter.mIntegrator.mLoudness);
    EXPECT_EQ(blockPath->mLoudnessMeter.mShortTerm.mMaxBlockPower,
              samplePath->mLoudnessMeter.mShortTerm.mMaxBlockPower);
    EXPECT_EQ(blockPath->mRmsMeter.mMeanPower, samplePath->mRmsMeter.mMeanPower);
    EXPECT_EQ(blockPath->mRmsMeter.mMaxBlockPower, samplePath->mRmsMeter.mMaxBlockPower);
    EXPECT_EQ(blockPath->mDialogMeter.mMomentary.mMaxBlockPower,
              samplePath->mDialogMeter.mMomentary.mMaxBlockPower);
    EXPECT_EQ(blockPath->mLimiter.mTruePeakMeters[0].mMax,
              samplePath->mLimiter.mTruePeakMeters[0].mMax);
    EXPECT_EQ(blockPath->mLimiter.mTruePeakMeters[1].mMax,
              samplePath->mLimiter.mTruePeakMeters[1].mMax);
  }
}

// Hosts often pass the same buffers in and out; the limiter then writes over
// inputs the path has already read, and nothing else changes.
TEST(SignalPathBlocks, InPlaceBuffersGiveWhatSeparateBuffersGive)
{
  const int n = 2 * 48000 + 333;
  const auto l = q3test::VaryingProgramme(48000.0, 3, 51);
  const auto r = q3test::VaryingProgramme(48000.0, 3, 52);
  for (const int limiter : {1, 0})
  {
    SCOPED_TRACE(limiter);
    auto separate = MakePath(), inPlace = MakePath();
    for (SignalPath* p : {separate.get(), inPlace.get()})
    {
      p->mLimiterOn = limiter;
      p->mMatchGain = 4.0;
      ASSERT_TRUE(p->InitDsp());
    }
    Buffer outL(n), outR(n);
    // These copies start as the input and end as the output; l and r stay intact for the separate
    // path.
    Buffer bufL(l.begin(), l.begin() + n), bufR(r.begin(), r.begin() + n);
    for (int pos = 0; pos < n; pos += 700)
    {
      const int block = std::min(700, n - pos);
      const double* in[2] = {l.data() + pos, r.data() + pos};
      double* out[2] = {outL.data() + pos, outR.data() + pos};
      separate->ProcessSamples(in, out, block, 2, 2);
      // One pointer array serves as input and output, so a sample that is written before it has
      // been read would show up as a difference below.
      double* both[2] = {bufL.data() + pos, bufR.data() + pos};
      inPlace->ProcessSamples(both, both, block, 2, 2);
    }
    ASSERT_EQ(bufL, outL);
    ASSERT_EQ(bufR, outR);
    EXPECT_EQ(inPlace->mLoudnessMeter.mIntegrator.mLoudness,
              separate->mLoudnessMeter.mIntegrator.mLoudness);
    EXPECT_EQ(inPlace->mLimiter.mTruePeakMeters[0].mMax,
              separate->mLimiter.mTruePeakMeters[0].mMax);
  }
}

TEST(SignalPathSetup, InitDspAt48kHz)
{
  auto path = std::make_unique<SignalPath>();
  // These are the defaults of a newly built path, read before InitDsp. Other tests rely on them,
  // such as the -1 dB ceiling and the limiter being on.
  EXPECT_EQ(path->mMeasureMode, kModeEbuIL);
  EXPECT_EQ(path->mCeiling, -1.0);
  EXPECT_EQ(path->mSync, 1);
  EXPECT_EQ(path->mLimiterOn, 1);
  path->mSampleRate = 48000.0;
  ASSERT_TRUE(path->InitDsp());
  // A tick is a tenth of a second: 4800 samples here and 4410 at 44.1 kHz.
  EXPECT_EQ(path->mMeterTickSamples, 4800);
  EXPECT_EQ(path->mMeterTickCounter, 0);
  EXPECT_FALSE(path->mMeasuring);
  EXPECT_EQ(path->mLatencyDelayL.mCapacity, 127);
  EXPECT_EQ(path->mLatencyDelayL.mLength, 127);
  EXPECT_EQ(path->mLatencyDelayR.mLength, 127);
  EXPECT_EQ(path->mDspLatency, 127);
  path->mLimiterOn = 0;
  // GetDspLatency follows the limiter switch at once, without a new InitDsp; the stored
  // mDspLatency is read after one.
  EXPECT_EQ(path->GetDspLatency(), 0);
  ASSERT_TRUE(path->InitDsp());
  EXPECT_EQ(path->mDspLatency, 0);
  path->mSampleRate = 44100.0;
  ASSERT_TRUE(path->InitDsp());
  EXPECT_EQ(path->mMeterTickSamples, 4410);
}

TEST(SignalPathSetup, EverySampleRateFrom8To384kHzRuns)
{
  for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0,
                      96000.0, 176400.0, 192000.0, 352800.0, 384000.0})
  {
    SCOPED_TRACE(rate);
    auto path = MakePath(rate);
    // The latency is a fixed number of samples, not a fixed time, so it is the same at 8 kHz and
    // at 384 kHz.
    EXPECT_EQ(path->mDspLatency, 127);
    const int n = static_cast<int>(rate * 2);
    const auto l = q3test::WhiteNoise(3.0, n, 1), r = q3test::Sine(1000.0, 0.0, rate, n);
    // One path runs through all modes without a reset, so the readings checked after the loop were
    // left by earlier modes.
    for (int mode = kModeEbuIL; mode <= kModeDialog; ++mode)
    {
      path->mMeasureMode = mode;
      const auto out = RunPath(*path, l, r);
      for (int i = 0; i < n; ++i)
      {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
        // The default ceiling of -1 dB is about 0.89125 in linear terms; the bound lies roughly
        // 0.01 dB above it.
        ASSERT_LE(std::fabs(out.left[i]), 0.8922776195878269);
      }
    }
    EXPECT_GT(path->mLoudnessMeter.mIntegrator.mBlockCount, 0);
    EXPECT_GT(path->mRmsMeter.mMeanPower, 0.0);
  }
}

TEST(SignalPathSetup, UnusableSampleRateFailsWithoutACrash)
{
  for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()})
  {
    SCOPED_TRACE(rate);
    // Built by hand because MakePath expects InitDsp to succeed.
    auto path = std::make_unique<SignalPath>();
    path->mSampleRate = rate;
    path->mSync = 0;
    EXPECT_FALSE(path->InitDsp());
    const auto noise = q3test::WhiteNoise(0.0, 4096, 1);
    for (int mode = kModeEbuIL; mode <= kModeDialog; ++mode)
    {
      path->mMeasureMode = mode;
      // A host may keep processing after a failed setup, so the path must still return finite
      // samples in each mode.
      const auto out = RunPath(*path, noise, noise);
      for (double x : out.left)
        ASSERT_TRUE(std::isfinite(x));
    }
  }
}

TEST(SignalPathModes, EachModeFeedsOnlyItsMeter)
{
  const auto tone = q3test::Sine(1000.0, -20.0, 48000.0, 48000);
  // The last round uses a mode number past the end of the range, for which all three comparisons
  // below expect an unfed meter.
  for (int mode = kModeEbuIL; mode <= kModeDialog + 1; ++mode)
  {
    SCOPED_TRACE(mode);
    auto path = MakePath();
    path->mMeasureMode = mode;
    RunPath(*path, tone, tone);
    const bool loudness = mode == kModeEbuIL || mode == kModeEbuSLMax;
    const bool rms = mode == kModeRmsIL || mode == kModeRmsSLMax;
    EXPECT_EQ(path->mLoudnessMeter.mMomentary.mHasBlock != 0, loudness);
    EXPECT_EQ(path->mRmsMeter.mSampleCount > 0, rms);
    EXPECT_EQ(path->mDialogMeter.mMomentary.mHasBlock != 0, mode == kModeDialog);
    // Whatever the mode, the limiter measures its output.
    EXPECT_GT(path->mLimiter.mTruePeakMeters[0].mMax, 0.0);
    // One call clears the three programme meters and the limiter's peak meters. Loudness goes back
    // to the marker kNoLoudness, not to zero, because 0 is a valid loudness.
    path->ResetAllMeters();
    EXPECT_EQ(path->mDialogMeter.mMomentary.mHasBlock, 0);
    EXPECT_EQ(path->mRmsMeter.mMeanPower, 0.0);
    EXPECT_EQ(path->mLoudnessMeter.mIntegrator.mLoudness, kNoLoudness);
    EXPECT_EQ(path->mLimiter.mTruePeakMeters[0].mMax, 0.0);
  }
}

TEST(SignalPathBypass, LimiterOffPassesTheInputUntouched)
{
  auto path = MakePath();
  path->mLimiterOn = 0;
  path->mBypass = 1;
  // A gain that would be audible if bypass applied it.
  path->mMatchGain = 6.0;
  const auto l = q3test::WhiteNoise(6.0, 5000, 2), r = q3test::WhiteNoise(0.0, 5000, 3);
  const auto out = RunPath(*path, l, r);
  EXPECT_EQ(out.left, l);
  EXPECT_EQ(out.right, r);
  EXPECT_EQ(path->mRmsMeter.mSampleCount, 0);
  // Neither meter position has moved, so bypassed samples are not metered at all.
  EXPECT_EQ(path->mLoudnessMeter.mMomentary.mPos, 0);
}

TEST(SignalPathBypass, LimiterOnDelaysTheDryInputBy127)
{
  auto path = MakePath();
  path->mBypass = 1;
  const auto l = q3test::WhiteNoise(6.0, 3000, 4), r = q3test::WhiteNoise(0.0, 3000, 5);
  const auto out = RunPath(*path, l, r);
  for (size_t i = 0; i < l.size(); ++i)
  {
    // The delay line starts with 127 zeros, so output 127 is input 0 and output 128 is input 1.
    ASSERT_EQ(out.left[i], i < 127 ? 0.0 : l[i - 127]) << i;
    ASSERT_EQ(out.right[i], i < 127 ? 0.0 : r[i - 127]) << i;
  }
}

TEST(SignalPathBypass, SwitchingMidStreamContinuesWithoutAGap)
{
  for (int limiterOn : {0, 1})
  {
    SCOPED_TRACE(limiterOn);
    auto path = MakePath();
    path->mLimiterOn = limiterOn;
    // At 0 dB the ceiling is far above the two tones, so the limiter acts as a plain delay.
    path->mCeiling = 0.0;
    ASSERT_TRUE(path->InitDsp());
    const int n = 48000;
    const auto l = q3test::Sine(440.0, -20.0, 48000.0, n),
               r = q3test::Sine(660.0, -20.0, 48000.0, n);
    Stereo first =
        RunPath(*path, Buffer(l.begin(), l.begin() + n / 2), Buffer(r.begin(), r.begin() + n / 2));
    // The switch falls between two calls on the same path, so the delay lines keep the end of the
    // first half.
    path->mBypass = 1;
    Stereo second =
        RunPath(*path, Buffer(l.begin() + n / 2, l.end()), Buffer(r.begin() + n / 2, r.end()));
    const int latency = limiterOn ? 127 : 0;
    // Both halves carry the input delayed by the same latency, with the
    // limiter's lines settled and the signal far below the ceiling.
    for (int i = n / 2 - 1000; i < n; ++i)
    {
      const double out = i < n / 2 ? first.left[i] : second.left[i - n / 2];
      // At i = 24000, the first bypassed sample, the expected input is l[23873]. It was stored in
      // the dry line while the path was still processing, so a line left unfilled fails here.
      ASSERT_NEAR(out, l[i - latency], 1e-12) << i;
    }
  }
}

TEST(SignalPathGain, ZeroMatchGainWithLimiterOffIsTransparent)
{
  auto path = MakePath();
  path->mLimiterOn = 0;
  const auto l = q3test::WhiteNoise(6.0, 5000, 6), r = q3test::WhiteNoise(-3.0, 5000, 7);
  const auto out = RunPath(*path, l, r);
  // A gain of 0 dB is exp(0), exactly 1, so the samples must match bit for bit.
  EXPECT_EQ(out.left, l);
  EXPECT_EQ(out.right, r);
  path->mMatchGain = -6.0;
  const auto quieter = RunPath(*path, l, r);
  // -6 dB is a factor of about 0.501. The gain is computed with exp and compared with pow, hence
  // the tiny tolerance.
  EXPECT_NEAR(quieter.left[10], l[10] * std::pow(10.0, -6.0 / 20.0), 1e-15);
  // The lower end of the gain range means silence: the result must be exactly 0.0.
  path->mMatchGain = -144.0;
  EXPECT_EQ(RunPath(*path, l, r).left[10], 0.0);
}

TEST(SignalPathChannels, MonoConfigurationMetersASilentRight)
{
  auto mono = MakePath(), stereo = MakePath();
  mono->mLimiterOn = 0;
  stereo->mLimiterOn = 0;
  const auto l = q3test::Sine(1000.0, -20.0, 48000.0, 48000);
  const auto zeros = q3test::Silence(48000);
  // The second buffer only fills the parameter, as one channel is processed. Copying l into the
  // right channel of the meter would raise the loudness above that of the stereo path with a
  // silent right.
  auto outMono = RunPath(*mono, l, l, 1);
  RunPath(*stereo, l, zeros);
  EXPECT_EQ(mono->mLoudnessMeter.mIntegrator.mLoudness,
            stereo->mLoudnessMeter.mIntegrator.mLoudness);
  EXPECT_EQ(outMono.left, l);
}

TEST(SignalPathChannels, MonoMeteringIgnoresTheRightButKeepsItsOutput)
{
  auto monoOn = MakePath(), leftOnly = MakePath();
  monoOn->mMono = 1;
  for (auto* p : {monoOn.get(), leftOnly.get()})
  {
    p->mLimiterOn = 0;
    p->mMeasureMode = kModeRmsIL;
  }
  const auto l = q3test::WhiteNoise(-10.0, 20000, 8), r = q3test::WhiteNoise(-4.0, 20000, 9);
  const auto out = RunPath(*monoOn, l, r);
  RunPath(*leftOnly, l, q3test::Silence(20000));
  EXPECT_EQ(monoOn->mRmsMeter.mMeanPower, leftOnly->mRmsMeter.mMeanPower);
  // The right channel is left out of the reading but must reach the output unchanged.
  EXPECT_EQ(out.right, r);
}

TEST(SignalPathSync, StoppedTransportFreezesAndStartClearsTheMeters)
{
  auto path = MakePath();
  path->mSync = 1;
  path->mTransport.mTempo = 120.0;
  path->mTransport.mRunning = false;
  const auto tone = q3test::Sine(1000.0, -20.0, 48000.0, 24000);
  RunPath(*path, tone, tone);
  EXPECT_FALSE(path->mMeasuring);
  // Not one sample has reached the meter while the transport stood still.
  EXPECT_EQ(path->mLoudnessMeter.mMomentary.mPos, 0);

  path->mTransport.mRunning = true;
  RunPath(*path, tone, tone);
  EXPECT_TRUE(path->mMeasuring);
  const int32_t blocks = path->mLoudnessMeter.mIntegrator.mBlockCount;
  // 24000 samples at one block per 4800.
  EXPECT_EQ(blocks, 5);

  path->mTransport.mRunning = false;
  // This run is needed for the next start to count as new: mMeasuring drops to false only when
  // samples are processed with the transport stopped.
  RunPath(*path, tone, tone);
  EXPECT_EQ(path->mLoudnessMeter.mIntegrator.mBlockCount, blocks); // frozen

  // A new start resets every meter at its first sample: 3 blocks in 3 ticks.
  path->mTransport.mRunning = true;
  RunPath(*path, Buffer(tone.begin(), tone.begin() + 3 * 4800),
          Buffer(tone.begin(), tone.begin() + 3 * 4800));
  // Without the reset the count would go on from 5 to 8.
  EXPECT_EQ(path->mLoudnessMeter.mIntegrator.mBlockCount, 3);
}

TEST(SignalPathSync, WithoutTimeInformationItKeepsMeasuring)
{
  auto path = MakePath();
  path->mSync = 1;
  // The transport also reports stopped, which must not matter when there is no tempo.
  path->mTransport.mTempo = -1.0;
  path->mTransport.mRunning = false;
  const auto tone = q3test::Sine(1000.0, -20.0, 48000.0, 9600);
  RunPath(*path, tone, tone);
  EXPECT_TRUE(path->mMeasuring);
  EXPECT_EQ(path->mLoudnessMeter.mIntegrator.mBlockCount, 2);
}

// One NaN, one +inf and one -inf input sample: the processed path takes
// them as silence, so output and meters equal those of the input with zeros
// there; bypass still passes them dry.
TEST(SignalPathRobustness, NonFiniteSamplesDoNotPoisonAnyEngine)
{
  const int n = 3 * 48000;
  const auto clean = q3test::WhiteNoise(0.0, n, 10);
  Buffer dirty = clean, zeroed = clean;
  // None of these falls on the edge of a 512-sample block; 72001, for example, is sample 321 of
  // its block.
  const int spots[3] = {48000, 60000, 72001};
  const double bad[3] = {std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};
  for (int k = 0; k < 3; ++k)
  {
    dirty[spots[k]] = bad[k];
    zeroed[spots[k]] = 0.0;
  }
  for (int mode : {kModeEbuIL, kModeRmsIL})
  {
    for (int limiterOn : {1, 0})
    {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " limiter " << limiterOn);
      auto a = MakePath(), b = MakePath();
      for (auto* p : {a.get(), b.get()})
      {
        p->mMeasureMode = mode;
        p->mLimiterOn = limiterOn;
        p->mMatchGain = 3.0;
      }
      // Both paths have the same settings and differ only in the three input samples, so a
      // difference at any later sample means that a bad value has stayed in some state.
      const auto outA = RunPath(*a, dirty, dirty);
      const auto outB = RunPath(*b, zeroed, zeroed);
      for (int i = 0; i < n; ++i)
      {
        ASSERT_TRUE(std::isfinite(outA.left[i]) && std::isfinite(outA.right[i])) << i;
        ASSERT_EQ(outA.left[i], outB.left[i]) << i;
        ASSERT_EQ(outA.right[i], outB.right[i]) << i;
      }
      EXPECT_EQ(a->mLoudnessMeter.mIntegrator.mLoudness, b->mLoudnessMeter.mIntegrator.mLoudness);
      EXPECT_EQ(a->mLoudnessMeter.mShortTerm.mMaxBlockPower,
                b->mLoudnessMeter.mShortTerm.mMaxBlockPower);
      EXPECT_EQ(a->mRmsMeter.mMeanPower, b->mRmsMeter.mMeanPower);
      EXPECT_EQ(a->mRmsMeter.mMaxBlockPower, b->mRmsMeter.mMaxBlockPower);
      EXPECT_EQ(a->mLimiter.mTruePeakMeters[0].mMax, b->mLimiter.mTruePeakMeters[0].mMax);
    }
  }
  auto bypassed = MakePath();
  bypassed->mLimiterOn = 0;
  bypassed->mBypass = 1;
  const auto out = RunPath(*bypassed, dirty, dirty);
  // NaN compares unequal to itself, so it needs isnan, while infinity can be compared directly.
  EXPECT_TRUE(std::isnan(out.left[spots[0]]));
  EXPECT_EQ(out.left[spots[1]], bad[1]);
}

TEST(SignalPathConformance, EbuIlOfA1kHzToneAtMinus23)
{
  auto path = MakePath();
  // The tone lies 22 dB below the default ceiling, so the limiter is in the chain without reducing
  // anything. With the tone in both channels the expected loudness equals its level.
  path->mLimiterOn = 1;
  const auto tone = q3test::Sine(1000.0, -23.0, 48000.0, 20 * 48000);
  RunPath(*path, tone, tone);
  EXPECT_NEAR(path->mLoudnessMeter.mIntegrator.mLoudness, -23.0, 0.1);
}

// The limiter's output measured by libebur128's 4x true peak, driven well
// into limiting, once its delay lines have settled (1 s of silence first:
// right after InitDsp the lines ramp up and only the sample clamp holds).
struct PeakOverCeiling
{
  double mLibebur128; // dB above the ceiling, libebur128's 4x true peak
  double mOwnMeter;   // dB above the ceiling, the limiter's own meter
};

PeakOverCeiling LimitedTruePeak(double rate, double ceiling, const Buffer& l, const Buffer& r)
{
  auto path = MakePath(rate);
  path->mCeiling = ceiling;
  EXPECT_TRUE(path->InitDsp());
  // The output of this run is dropped, and its silence adds nothing to the peak meters.
  RunPath(*path, q3test::Silence(static_cast<int64_t>(rate)),
          q3test::Silence(static_cast<int64_t>(rate)));
  // The gain is raised only after the silence and takes effect without another InitDsp, which
  // would bring back the unsettled lines.
  path->mMatchGain = 12.0;
  const auto out = RunPath(*path, l, r);
  const auto ref = q3test::MeasureWithLibebur128(out.left, out.right, static_cast<unsigned>(rate));
  const double own = std::max<double>(path->mLimiter.mTruePeakMeters[0].mMax,
                                      path->mLimiter.mTruePeakMeters[1].mMax);
  // Positive means above the ceiling: a peak of 0.9 is -0.915 dB, so with a ceiling of -1 dB the
  // result is 0.085.
  return {20.0 * std::log10(ref.mTruePeak) - ceiling, 20.0 * std::log10(own) - ceiling};
}

TEST(SignalPathConformance, LimitedProgrammeTruePeakStaysAtTheCeiling)
{
  struct Case
  {
    double rate;
    double ceiling;
    uint32_t seed;
  };
  for (const Case c : {Case{48000.0, -1.0, 1}, Case{48000.0, -6.0, 2}, Case{44100.0, -1.0, 3},
                       Case{48000.0, -0.1, 4}})
  {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, ceiling " << c.ceiling);
    const auto l = q3test::ToneProgramme(c.rate, 20.0, 5000.0, c.seed);
    // A different seed gives the right channel its own signal, so the peaks of the two channels
    // don't simply coincide.
    const auto r = q3test::ToneProgramme(c.rate, 20.0, 5000.0, c.seed + 100);
    const PeakOverCeiling over = LimitedTruePeak(c.rate, c.ceiling, l, r);
    EXPECT_LE(over.mLibebur128, 0.01);
    EXPECT_LE(over.mOwnMeter, 0.01);
  }
}

// Content near the Nyquist frequency: the detector's 4x Annex 2 estimate
// reads such peaks lower than libebur128's interpolator does, so the output
// may read a little above the ceiling there; it stays within a few tenths.
TEST(SignalPathConformance, BroadbandProgrammeTruePeakStaysNearTheCeiling)
{
  const auto l = q3test::VaryingProgramme(48000.0, 20.0, 31);
  const auto r = q3test::VaryingProgramme(48000.0, 20.0, 32);
  const PeakOverCeiling over = LimitedTruePeak(48000.0, -1.0, l, r);
  // With the ceiling at 0.891, half a decibel lets the external reading go up to about 0.944. The
  // limiter's own meter gets a tenth of that margin.
  EXPECT_LE(over.mLibebur128, 0.5);
  EXPECT_LE(over.mOwnMeter, 0.05);
}

TEST(SignalPathRealTime, NothingIsAllocatedAfterInitDsp)
{
  if (!q3test::AllocationCountingAvailable())
    GTEST_SKIP() << "sanitizer builds keep their own allocator";
  auto path = MakePath();
  // 96 * 1024 is 192 blocks of 512, so the loop below can pass 512 each time without running past
  // the end.
  const auto l = q3test::WhiteNoise(0.0, 96 * 1024, 12), r = q3test::WhiteNoise(0.0, 96 * 1024, 13);
  Stereo out{Buffer(l.size()), Buffer(l.size())};
  path->mSync = 1;
  path->mTransport.mTempo = 120.0;
  // Counting starts here, after the path, the signals and the output buffers have been allocated.
  q3test::AllocationScope scope;
  for (int mode = kModeEbuIL; mode <= kModeDialog; ++mode)
  {
    path->mMeasureMode = mode;
    // The transport runs in even modes and stops in odd ones, so the start with its meter reset is
    // exercised inside ProcessSamples as well.
    path->mTransport.mRunning = (mode % 2) == 0;
    for (size_t pos = 0; pos < l.size(); pos += 512)
    {
      const double* in[2] = {l.data() + pos, r.data() + pos};
      double* o[2] = {out.left.data() + pos, out.right.data() + pos};
      path->ProcessSamples(in, o, 512, 2, 2);
    }
    path->ResetAllMeters();
    // Takes effect in the next round: the mode after kModeRmsIL runs bypassed, and the one after
    // that is processed again.
    path->mBypass = mode == kModeRmsIL;
  }
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
