// The seven feature modules: the edge cases of their definitions, and each module
// against a plain double-precision model of its definition on a speech-like signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "speech/EnvelopeFeatures.h"
#include "speech/SpectralFeatures.h"

namespace
{

// All seven modules fed as the detector feeds them, one 1024-sample frame at a time.
struct Modules
{
  SpectralSlopeFeature mSlope;
  SpectralFluxFeature mFlux;
  EnergyPeriodicityFeature mPeriodicity;
  LowEnergyTransitionFeature mLowEnergy;
  EnergyModulationFeature mModulation;
  ZeroCrossingMedianFeature mZcMedian;
  ZeroCrossingSkewFeature mZcSkew;

  // The modules are plain state structs with static functions, so Reset has to give them their
  // starting values before the first Process.
  Modules()
  {
    SpectralSlopeFeature::Reset(&mSlope);
    SpectralFluxFeature::Reset(&mFlux);
    EnergyPeriodicityFeature::Reset(&mPeriodicity);
    LowEnergyTransitionFeature::Reset(&mLowEnergy);
    EnergyModulationFeature::Reset(&mModulation);
    ZeroCrossingMedianFeature::Reset(&mZcMedian);
    ZeroCrossingSkewFeature::Reset(&mZcSkew);
  }

  // Per frame the slope takes two halves of 512 samples, the flux the whole frame, and the other
  // five four quarters of 256. The modules share no state, so their order is free, but the parts
  // of a frame must reach a module in time order: the crossing counters carry the sign from one
  // part to the next.
  void Frame(const float* x)
  {
    SpectralSlopeFeature::Process(&mSlope, x, 512);
    SpectralSlopeFeature::Process(&mSlope, x + 512, 512);
    for (int q = 0; q < 4; ++q)
      EnergyPeriodicityFeature::Process(&mPeriodicity, x + 256 * q, 256);
    for (int q = 0; q < 4; ++q)
      LowEnergyTransitionFeature::Process(&mLowEnergy, x + 256 * q, 256);
    for (int q = 0; q < 4; ++q)
      EnergyModulationFeature::Process(&mModulation, x + 256 * q, 256);
    SpectralFluxFeature::Process(&mFlux, x, 1024);
    for (int q = 0; q < 4; ++q)
      ZeroCrossingMedianFeature::Process(&mZcMedian, x + 256 * q, 256);
    for (int q = 0; q < 4; ++q)
      ZeroCrossingSkewFeature::Process(&mZcSkew, x + 256 * q, 256);
  }
};

struct FeatureValues
{
  float mSlope, mFlux, mPeriodicity, mLowEnergy, mModulation, mZcMedian, mZcSkew;
};

// The initialisers follow the member order of FeatureValues. Call this once per decision: the
// modulation module keeps correlations from one decision to the next, so an extra call would put
// it out of step with the Model.
FeatureValues ComputeAll(Modules& m)
{
  return {SpectralSlopeFeature::Compute(&m.mSlope),
          SpectralFluxFeature::Compute(&m.mFlux),
          EnergyPeriodicityFeature::Compute(&m.mPeriodicity),
          LowEnergyTransitionFeature::Compute(&m.mLowEnergy),
          EnergyModulationFeature::Compute(&m.mModulation),
          ZeroCrossingMedianFeature::Compute(&m.mZcMedian),
          ZeroCrossingSkewFeature::Compute(&m.mZcSkew)};
}

// Pins what each module reports as its state size. Together they come to 25576 bytes, which is why
// the tests put Modules on the heap.
TEST(FeatureModules, StateSizes)
{
  EXPECT_EQ(SpectralSlopeFeature::GetStateSize(), 4424);
  EXPECT_EQ(SpectralFluxFeature::GetStateSize(), 10372);
  EXPECT_EQ(EnergyPeriodicityFeature::GetStateSize(), 5124);
  EXPECT_EQ(LowEnergyTransitionFeature::GetStateSize(), 516);
  EXPECT_EQ(EnergyModulationFeature::GetStateSize(), 3588);
  EXPECT_EQ(ZeroCrossingMedianFeature::GetStateSize(), 1032);
  EXPECT_EQ(ZeroCrossingSkewFeature::GetStateSize(), 520);
}

TEST(FeatureModules, SilenceGivesZeroEverywhere)
{
  auto modules = std::make_unique<Modules>();
  const std::vector<float> silence(1024, 0.0f);
  for (int decision = 0; decision < 3; ++decision)
  {
    // The first decision comes after 32 frames, which give 128 sub-frames, and later ones after 8
    // more. Repeating it shows that history left by a silent decision does not disturb the next
    // one, and that no logarithm or ratio of zero gets through.
    for (int f = 0; f < (decision == 0 ? 32 : 8); ++f)
      modules->Frame(silence.data());
    const FeatureValues v = ComputeAll(*modules);
    EXPECT_EQ(v.mSlope, 0.0f);
    EXPECT_EQ(v.mFlux, 0.0f);
    EXPECT_EQ(v.mPeriodicity, 0.0f);
    EXPECT_EQ(v.mLowEnergy, 0.0f);
    EXPECT_EQ(v.mModulation, 0.0f);
    EXPECT_EQ(v.mZcMedian, 0.0f);
    EXPECT_EQ(v.mZcSkew, 0.0f);
  }
}

TEST(FeatureModules, SteadyThousandHertzSine)
{
  auto modules = std::make_unique<Modules>();
  std::vector<float> frame(1024);
  int64_t t = 0;
  // 33 frames, so that the first sub-frame (31 crossings: the stream starts
  // positive) has left the rings.
  for (int f = 0; f < 33; ++f)
  {
    for (float& s : frame)
    {
      // The period is 16 samples, or 1000 Hz at 16 kHz, which gives 256 / 16 * 2 = 32 crossings
      // per sub-frame. The half-sample offset keeps samples off the exact zeros of the sine, where
      // rounding would decide the sign.
      s = static_cast<float>(10000.0 * std::sin(M_PI * (static_cast<double>(t) + 0.5) / 8.0));
      ++t;
    }
    modules->Frame(frame.data());
  }
  for (float count : modules->mZcMedian.mCrossings)
    ASSERT_EQ(count, 32.0f);
  // With equal counts the median and the mean are both 32, so their ratio is 1; the spread is 0,
  // which the skew must turn into 0 instead of dividing by it. Equal energies leave no low-energy
  // transition.
  EXPECT_EQ(ZeroCrossingMedianFeature::Compute(&modules->mZcMedian), 1.0f);
  EXPECT_EQ(ZeroCrossingSkewFeature::Compute(&modules->mZcSkew), 0.0f);
  EXPECT_EQ(LowEnergyTransitionFeature::Compute(&modules->mLowEnergy), 0.0f);
}

// Transitions are counted between neighbouring slots 1 to 127, without the step from slot 127 back
// to 0. Loud in the even slots gives the falls 0-1, 2-3 up to 126-127, which is 64. Loud in the
// odd slots gives 1-2 up to 125-126, which is 63, as the fall after slot 127 has no partner.
TEST(FeatureModules, LowEnergyTransitionsDependOnRingParity)
{
  const std::vector<float> loud(256, 1000.0f);
  const std::vector<float> quiet(256, 0.0f);
  for (int loudParity : {0, 1})
  {
    LowEnergyTransitionFeature state;
    LowEnergyTransitionFeature::Reset(&state);
    for (int s = 0; s < 128; ++s)
      LowEnergyTransitionFeature::Process(&state,
                                          (s % 2 == loudParity) ? loud.data() : quiet.data(), 256);
    EXPECT_EQ(LowEnergyTransitionFeature::Compute(&state), loudParity == 0 ? 64.0f : 63.0f);
  }
}

// The state starts positive and a zero sample leaves it as it is. In "third" the -1 and the 4 both
// flip it, which makes 2, while the zero between them adds nothing. Both modules keep their own
// counter and must agree.
TEST(FeatureModules, ZeroCrossingsCountWhereTheNewSignIsFirstSeen)
{
  ZeroCrossingMedianFeature median;
  ZeroCrossingMedianFeature::Reset(&median);
  ZeroCrossingSkewFeature skew;
  ZeroCrossingSkewFeature::Reset(&skew);

  std::vector<float> first(256, 0.0f);
  first[10] = -3.0f; // positive state to negative: one crossing
  std::vector<float> second(256, 0.0f);
  second[200] = 5.0f; // back to positive after zeros, counted here
  std::vector<float> third(256, 2.0f);
  third[0] = -1.0f; // a crossing straddling the boundary to "second" would be here
  third[1] = 0.0f;
  third[2] = 4.0f;

  const std::vector<float>* frames[] = {&first, &second, &third};
  for (const std::vector<float>* f : frames)
  {
    ZeroCrossingMedianFeature::Process(&median, f->data(), 256);
    ZeroCrossingSkewFeature::Process(&skew, f->data(), 256);
  }
  const float expected[3] = {1.0f, 1.0f, 2.0f};
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(median.mCrossings[i], expected[i]) << i;
    EXPECT_EQ(skew.mCrossings[i], expected[i]) << i;
  }

  // A crossing that straddles two sub-frames counts once, in the later one.
  ZeroCrossingMedianFeature::Reset(&median);
  std::vector<float> endsNegative(256, 1.0f);
  endsNegative[255] = -1.0f;
  std::vector<float> startsPositive(256, 1.0f);
  ZeroCrossingMedianFeature::Process(&median, endsNegative.data(), 256);
  ZeroCrossingMedianFeature::Process(&median, startsPositive.data(), 256);
  // Without the sign carried over, the second sub-frame, which is positive throughout, would count
  // 0.
  EXPECT_EQ(median.mCrossings[0], 1.0f);
  EXPECT_EQ(median.mCrossings[1], 1.0f);
}

// With a mean variance of 0 there is nothing to normalise by, so Compute must return 0 before it
// touches the two correlation histories. They are filled with different values for every lag so
// that a shift from one to the other would show: mPrevCorrelation2[0] would turn from 2 into 1.
TEST(FeatureModules, ModulationOfZeroVariancesLeavesTheHistoryAlone)
{
  EnergyModulationFeature state;
  EnergyModulationFeature::Reset(&state);
  for (int k = 0; k < 128; ++k)
  {
    state.mPrevCorrelation[k] = 1.0f + k;
    state.mPrevCorrelation2[k] = 2.0f + k;
  }
  const std::vector<float> constant(256, 77.0f); // variance 0
  for (int s = 0; s < 128; ++s)
    EnergyModulationFeature::Process(&state, constant.data(), 256);
  EXPECT_EQ(EnergyModulationFeature::Compute(&state), 0.0f);
  for (int k = 0; k < 128; ++k)
  {
    ASSERT_EQ(state.mPrevCorrelation[k], 1.0f + k);
    ASSERT_EQ(state.mPrevCorrelation2[k], 2.0f + k);
  }
}

// A half frame whose magnitudes sum to less than 5120, an average of 10 per sample, still takes a
// slot in the slope ring but none in the peak ring. The constant one sums to 51200 and so records
// its peak of 100, yet has slope 0 because its spectrum is flat once the mean is gone.
TEST(FeatureModules, SlopeOfQuietAndConstantHalfFrames)
{
  SpectralSlopeFeature state;
  SpectralSlopeFeature::Reset(&state);
  state.mSlopes[0] = 5.0f; // must be overwritten with 0

  std::vector<float> quiet(512, 9.99f); // magnitude sum 5114.9, below 5120
  SpectralSlopeFeature::Process(&state, quiet.data(), 512);
  EXPECT_EQ(state.mSlopes[0], 0.0f);
  EXPECT_EQ(state.mSlopeIndex, 1);
  EXPECT_EQ(state.mPeakIndex, 0);
  for (float peak : state.mPeaks)
    EXPECT_EQ(peak, 32768.0f);

  state.mSlopes[1] = 5.0f;
  const std::vector<float> constant(512, 100.0f);
  SpectralSlopeFeature::Process(&state, constant.data(), 512);
  EXPECT_EQ(state.mSlopes[1], 0.0f); // mean removed: every bin at -120 dB
  EXPECT_EQ(state.mPeaks[0], 100.0f);
  EXPECT_EQ(state.mPeakIndex, 1);
}

// ---- Double-precision models of the definitions ----

std::vector<double> Hamming(int n)
{
  // The half-sample offset makes the window symmetric: w[i] equals w[n - 1 - i].
  std::vector<double> w(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    w[i] = 0.54 - 0.46 * std::cos(2.0 * M_PI * (i + 0.5) / n);
  return w;
}

// Power spectrum of the first `bins` bins by a direct DFT.
std::vector<double> PowerSpectrum(const std::vector<double>& x, int bins)
{
  const int n = static_cast<int>(x.size());
  std::vector<double> power(static_cast<size_t>(bins));
  for (int k = 0; k < bins; ++k)
  {
    // Taking k * t modulo n drops whole turns, which keeps the angle small and the phase accurate:
    // for n = 1024, k = 3 and t = 400, 1200 becomes 176.
    std::complex<double> sum = 0.0;
    for (int t = 0; t < n; ++t)
      sum += x[t] * std::polar(1.0, -2.0 * M_PI * ((static_cast<int64_t>(k) * t) % n) / n);
    power[k] = std::norm(sum);
  }
  return power;
}

// Keeps the complete history in growing vectors and cuts the needed window out in Compute, so that
// it does not repeat the ring handling of the modules it checks. Frame must be called in time
// order, and at least 32 times before the first Compute.
struct Model
{
  std::vector<double> mSlopes; // per half frame, in time order
  // Until sixteen loud half frames have pushed out the starting values, the largest peak stays at
  // 32768 or above, so early quiet speech is not scaled up.
  std::deque<double> mPeaks = std::deque<double>(16, 32768.0);
  std::vector<double> mFluxes;
  std::vector<double> mPrevMagnitudes = std::vector<double>(512, 0.0);
  std::vector<double> mEnergies; // per sub-frame, in time order
  std::vector<double> mVariances;
  std::vector<double> mCrossings;
  // 0 while the last non-zero sample was positive, and at the start; 1 while it was negative.
  int mSign = 0;
  // Unscaled by the smoothing weights: the raw correlations of the last decision and, below, of
  // the one before it.
  std::vector<double> mPrevCorrelation = std::vector<double>(128, 0.0);
  std::vector<double> mPrevCorrelation2 = std::vector<double>(128, 0.0);
  std::vector<double> mHamming512 = Hamming(512);
  std::vector<double> mHamming1024 = Hamming(1024);

  void HalfFrame(const float* x)
  {
    double magnitudes = 0.0;
    for (int i = 0; i < 512; ++i)
      magnitudes += std::fabs(x[i]);
    if (magnitudes < 5120.0)
    {
      // Returns before the peak history is touched, so quiet passages take up a slope entry but do
      // not push out older peaks.
      mSlopes.push_back(0.0);
      return;
    }
    double mean = 0.0;
    double peak = 1.0;
    for (int i = 0; i < 512; ++i)
    {
      mean += x[i] / 512.0;
      peak = std::max(peak, static_cast<double>(std::fabs(x[i])));
    }
    mPeaks.pop_front();
    mPeaks.push_back(peak);
    const double norm = std::max(1.0, *std::max_element(mPeaks.begin(), mPeaks.end()));
    std::vector<double> windowed(512);
    for (int i = 0; i < 512; ++i)
      windowed[i] = (x[i] - mean) * mHamming512[i] / norm;
    const std::vector<double> power = PowerSpectrum(windowed, 256);
    // Least-squares fit of the dB spectrum against the bin number.
    double sk = 0, sy = 0, skk = 0, sky = 0;
    for (int k = 0; k < 256; ++k)
    {
      // An empty bin gets -120 dB, since the logarithm of 0 is minus infinity and would spoil the
      // sums.
      const double y = power[k] > 0.0 ? 10.0 * std::log10(power[k]) : -120.0;
      sk += k;
      sy += y;
      skk += static_cast<double>(k) * k;
      sky += k * y;
    }
    // The result is in dB per bin: y = 2k + 5 gives 2. A constant offset drops out, and the
    // denominator cannot be 0, because the bin numbers 0 to 255 are fixed.
    mSlopes.push_back((256.0 * sky - sy * sk) / (256.0 * skk - sk * sk));
  }

  void Frame(const float* x)
  {
    HalfFrame(x);
    HalfFrame(x + 512);

    // Starting at 1 keeps the division below defined for a silent frame. Scaling by the frame's
    // own peak makes the flux follow the shape of the spectrum more than its loudness.
    double peak = 1.0;
    for (int i = 0; i < 1024; ++i)
      peak = std::max(peak, static_cast<double>(std::fabs(x[i])));
    std::vector<double> windowed(1024);
    for (int i = 0; i < 1024; ++i)
      windowed[i] = x[i] / peak * mHamming1024[i];
    const std::vector<double> power = PowerSpectrum(windowed, 512);
    double energy = 0.0;
    for (int k = 0; k < 512; ++k)
      energy += power[k] + mPrevMagnitudes[k] * mPrevMagnitudes[k];
    // The root mean square over the 1024 magnitudes of this frame and the previous one. Two silent
    // frames in a row would make it 0, so 1 stands in and the flux comes out as 0.
    const double f = energy > 0.0 ? std::sqrt(energy / 1024.0) : 1.0;
    double flux = 0.0;
    for (int k = 0; k < 512; ++k)
    {
      const double magnitude = std::sqrt(power[k]);
      // Only bins 7 to 499 enter the flux, about 109 to 7797 Hz at 16 kHz. The previous magnitude
      // is still replaced for all 512 bins, after its use here, because the next frame's energy
      // sums over the full range.
      if (k >= 7 && k <= 499)
        flux += std::pow((magnitude - mPrevMagnitudes[k]) / f, 2.0);
      mPrevMagnitudes[k] = magnitude;
    }
    mFluxes.push_back(flux);

    for (int q = 0; q < 4; ++q)
    {
      const float* s = x + 256 * q;
      double squares = 0.0, sum = 0.0;
      int crossings = 0;
      for (int i = 0; i < 256; ++i)
      {
        squares += static_cast<double>(s[i]) * s[i];
        sum += s[i];
        if (mSign == 0 && s[i] < 0.0f)
        {
          mSign = 1;
          ++crossings;
        }
        else if (mSign == 1 && s[i] > 0.0f)
        {
          mSign = 0;
          ++crossings;
        }
      }
      const double mean = sum / 256.0;
      double variance = 0.0;
      for (int i = 0; i < 256; ++i)
        variance += (s[i] - mean) * (s[i] - mean) / 256.0;
      // The energy keeps any constant offset of the signal, while the variance has it removed; a
      // constant sub-frame has energy but variance 0.
      mEnergies.push_back(squares / 256.0);
      mVariances.push_back(variance);
      mCrossings.push_back(crossings);
    }
  }

  // The last n entries of a per-sub-frame sequence, oldest first, zeros before the start.
  static std::vector<double> Last(const std::vector<double>& values, size_t n)
  {
    std::vector<double> out(n, 0.0);
    for (size_t i = 0; i < n; ++i)
    {
      // Signed arithmetic, because the start may lie before the sequence: with 40 values and n =
      // 64 the index runs from -24, and the first 24 entries stay 0.
      const int64_t index =
          static_cast<int64_t>(values.size()) - static_cast<int64_t>(n) + static_cast<int64_t>(i);
      if (index >= 0)
        out[i] = values[static_cast<size_t>(index)];
    }
    return out;
  }

  // Non-normalised autocorrelation at lag k of a zero-padded sequence.
  static double Autocorrelation(const std::vector<double>& v, size_t lag)
  {
    double sum = 0.0;
    // Written as t + lag < size because size - lag would wrap round for a lag beyond the end,
    // where the sum is simply 0. The sum is not divided by the number of terms, so long lags come
    // out smaller.
    for (size_t t = 0; t + lag < v.size(); ++t)
      sum += v[t] * v[t + lag];
    return sum;
  }

  // Six features are read from the stored sequences without changing them; the modulation also
  // moves its correlation history on, so a second call on the same frames would give another
  // value.
  FeatureValues Compute()
  {
    FeatureValues v{};
    {
      const std::vector<double> slopes = Last(mSlopes, 64);
      double mean = 0.0, m3 = 0.0;
      for (double s : slopes)
        mean += s / 64.0;
      for (double s : slopes)
        m3 += std::pow(s - mean, 3.0) / 64.0;
      // The logarithm of the size of the third central moment, whose sign is dropped. Equal slopes
      // make the moment 0, which has no logarithm and maps to 0.
      v.mSlope = m3 == 0.0 ? 0.0f : static_cast<float>(std::log(std::fabs(m3)));
    }
    {
      const std::vector<double> fluxes = Last(mFluxes, 32);
      double mean = 0.0;
      for (double f : fluxes)
        mean += f / 32.0;
      v.mFlux = mean > 0.0 ? static_cast<float>(std::log(mean)) : 0.0f;
    }
    {
      // Spans 64 frames, so at the first decision, after 32 frames, half of the envelope is
      // leading zeros, and these count towards the mean.
      std::vector<double> envelope = Last(mEnergies, 256);
      double mean = 0.0;
      for (double e : envelope)
        mean += e / 256.0;
      for (double& e : envelope)
        e -= mean;
      const double r0 = Autocorrelation(envelope, 0);
      double peak = 0.0;
      // A sub-frame lasts 16 ms at 16 kHz, so the search starts at 480 ms. The peak starts at 0,
      // so an envelope with only negative correlations there gives 0.
      for (size_t lag = 30; lag <= 255; ++lag)
        peak = std::max(peak, Autocorrelation(envelope, lag));
      v.mPeriodicity = r0 > 0.0 ? static_cast<float>(peak / r0) : 0.0f;
    }
    {
      // Ring storage order: the entry of sub-frame s sits at s mod 128.
      const size_t count = mEnergies.size();
      std::vector<double> ring(128);
      // With 160 sub-frames, numbers 128 to 159 fill slots 0 to 31 and 32 to 127 keep their own
      // slots. The newest, in slot 31, then sits beside the oldest, in slot 32, and that pair is
      // compared like the others. Fewer than 128 sub-frames would make count - 128 wrap round.
      for (size_t s = count - 128; s < count; ++s)
        ring[s % 128] = mEnergies[s];
      double mean = 0.0;
      for (double e : ring)
        mean += e / 128.0;
      int transitions = 0;
      // A transition is a fall from above a quarter of the mean energy to below it in one step. In
      // silence the mean is 0 and the strict comparisons fail.
      for (int i = 1; i < 128; ++i)
        if (4.0 * ring[i - 1] > mean && mean > 4.0 * ring[i])
          ++transitions;
      v.mLowEnergy = static_cast<float>(transitions);
    }
    {
      const std::vector<double> variances = Last(mVariances, 128);
      double mean = 0.0;
      for (double x : variances)
        mean += x / 128.0;
      // A zero mean skips the block as a whole, so the correlation histories stay as they were and
      // the feature keeps its initial 0.
      if (mean > 0.0)
      {
        std::vector<double> contour(128);
        for (size_t i = 0; i < 128; ++i)
          contour[i] = variances[i] / mean - 1.0;
        std::vector<double> smoothed(128);
        for (size_t k = 0; k < 128; ++k)
        {
          const double raw = 256.0 * Autocorrelation(contour, k);
          smoothed[k] = raw + 0.5 * mPrevCorrelation[k] + 0.25 * mPrevCorrelation2[k];
          // The older history must take its copy before the newer one is overwritten. Raw values
          // are stored, not smoothed ones, so a decision acts on the next two with weights 0.5 and
          // 0.25 and is then gone.
          mPrevCorrelation2[k] = mPrevCorrelation[k];
          mPrevCorrelation[k] = raw;
        }
        double peak = 0.0;
        for (size_t k = 10; k < 128; ++k)
          peak = std::max(peak, smoothed[k]);
        v.mModulation = smoothed[0] != 0.0 ? static_cast<float>(peak / smoothed[0]) : 0.0f;
      }
    }
    {
      std::vector<double> counts = Last(mCrossings, 128);
      double mean = 0.0;
      for (double c : counts)
        mean += c / 128.0;
      double m2 = 0.0, m3 = 0.0;
      for (double c : counts)
      {
        m2 += (c - mean) * (c - mean) / 128.0;
        m3 += std::pow(c - mean, 3.0) / 128.0;
      }
      std::sort(counts.begin(), counts.end());
      // The median of 128 sorted values is the average of the two middle ones. Sorting comes last
      // because it destroys the time order, which the moments above do not need.
      const double median = (counts[63] + counts[64]) * 0.5;
      v.mZcMedian = mean != 0.0 ? static_cast<float>(median / mean) : 0.0f;
      v.mZcSkew = (m3 == 0.0 || !(m2 > 0.0)) ? 0.0f : static_cast<float>(m3 / (std::sqrt(m2) * m2));
    }
    return v;
  }
};

// Syllable-like bursts: noise and a voiced tone under a 3.7 Hz envelope, with
// pauses, so that every feature takes a non-trivial value.
std::vector<float> SpeechLikeSignal(size_t count)
{
  // The seed fixes the engine, but the standard leaves the normal distribution's values to the
  // library. Module and model get the same samples, so their agreement does not rest on particular
  // ones.
  std::mt19937 generator(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<float> x(count);
  for (size_t i = 0; i < count; ++i)
  {
    const double t = static_cast<double>(i) / 16000.0;
    // The negative half of the sine is cut to 0, which leaves bursts of about 135 ms every 270 ms.
    // The phrase factor then silences 0.7 s out of every 2.9 s.
    const double syllable = std::max(0.0, std::sin(2.0 * M_PI * 3.7 * t));
    const double phrase = std::fmod(t, 2.9) < 2.2 ? 1.0 : 0.0;
    const double voiced =
        std::sin(2.0 * M_PI * (140.0 + 30.0 * std::sin(2.0 * M_PI * 0.5 * t)) * t);
    x[i] = static_cast<float>(phrase * syllable * (6000.0 * voiced + 1500.0 * noise(generator)) +
                              20.0 * noise(generator));
  }
  return x;
}

TEST(FeatureModules, AgreeWithDoublePrecisionModelsOfTheirDefinitions)
{
  // 72 frames give decisions after 32, 40 and so on up to 72, six in all. The 288 sub-frames at
  // the end exceed the longest window of 256, so that one has moved past its leading zeros too.
  const int frames = 32 + 8 * 5;
  const std::vector<float> signal = SpeechLikeSignal(static_cast<size_t>(frames) * 1024);
  auto modules = std::make_unique<Modules>();
  Model model;
  for (int f = 0; f < frames; ++f)
  {
    modules->Frame(signal.data() + static_cast<size_t>(f) * 1024);
    model.Frame(signal.data() + static_cast<size_t>(f) * 1024);
    // The lower bound is needed because the remainder of a negative multiple of 8 is 0 as well:
    // after frame 8 it would be -24 % 8.
    if (f + 1 >= 32 && (f + 1 - 32) % 8 == 0)
    {
      SCOPED_TRACE("after frame " + std::to_string(f + 1));
      const FeatureValues actual = ComputeAll(*modules);
      const FeatureValues expected = model.Compute();
      EXPECT_NEAR(actual.mSlope, expected.mSlope, 2e-3);
      EXPECT_NEAR(actual.mFlux, expected.mFlux, 2e-4);
      EXPECT_NEAR(actual.mPeriodicity, expected.mPeriodicity, 2e-4);
      // Compared exactly because it is a whole count; the others get a tolerance for rounding in
      // the modules.
      EXPECT_EQ(actual.mLowEnergy, expected.mLowEnergy);
      EXPECT_NEAR(actual.mModulation, expected.mModulation, 2e-4);
      EXPECT_NEAR(actual.mZcMedian, expected.mZcMedian, 1e-6);
      EXPECT_NEAR(actual.mZcSkew, expected.mZcSkew, 1e-5);
      // Every feature must be doing something on this signal.
      EXPECT_NE(expected.mSlope, 0.0f);
      EXPECT_NE(expected.mPeriodicity, 0.0f);
      EXPECT_NE(expected.mModulation, 0.0f);
      EXPECT_NE(expected.mZcSkew, 0.0f);
    }
  }
}

} // namespace
