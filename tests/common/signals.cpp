/*
 * Builds test signals as vectors of doubles, one value per sample. The decibel forms convert their
 * level with DbToAmplitude and hand over to the linear forms, which do the synthesis. The two
 * programme generators string random sections together until the wanted length is reached, then
 * cut the surplus. Random numbers come from a generator local to each call, so calls share no
 * state and the seed alone picks the sequence.
 */
#include "tests/common/signals.h"

#include <cmath>
#include <random>

namespace q3test
{

// 20 dB is a factor of 10 in amplitude: -20 gives 0.1, and -6 about 0.501.
double DbToAmplitude(double db) { return std::pow(10.0, db / 20.0); }

int64_t Frames(double seconds, double sampleRate)
{
  return static_cast<int64_t>(seconds * sampleRate);
}

std::vector<double> Sine(double freqHz, double levelDb, double sampleRate, int64_t n, double phase)
{
  return SineWithPeak(freqHz, DbToAmplitude(levelDb), sampleRate, n, phase);
}

std::vector<double> SineWithPeak(double freqHz, double peak, double sampleRate, int64_t n,
                                 double phase)
{
  std::vector<double> out(static_cast<size_t>(n));
  const double w = 2.0 * M_PI * freqHz / sampleRate;
  // The phase is computed afresh from the index, not summed up, so rounding errors do not pile up
  // over long signals.
  for (int64_t i = 0; i < n; ++i)
    out[static_cast<size_t>(i)] = peak * std::sin(w * static_cast<double>(i) + phase);
  return out;
}

std::vector<double> WhiteNoise(double peakDb, int64_t n, uint32_t seed)
{
  return NoiseWithPeak(DbToAmplitude(peakDb), n, seed);
}

std::vector<double> NoiseWithPeak(double peak, int64_t n, uint32_t seed)
{
  std::vector<double> out(static_cast<size_t>(n));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (double& x : out)
    x = peak * dist(rng);
  return out;
}

std::vector<double> Impulse(int64_t n, int64_t position, double value)
{
  std::vector<double> out(static_cast<size_t>(n), 0.0);
  // A position outside the signal leaves all zeros instead of writing past the vector.
  if (position >= 0 && position < n)
    out[static_cast<size_t>(position)] = value;
  return out;
}

std::vector<double> Silence(int64_t n) { return std::vector<double>(static_cast<size_t>(n), 0.0); }

std::vector<double> SustainedChord(double sampleRate, int64_t n, double peak)
{
  const double notes[] = {261.63, 329.63, 392.00, 523.25};
  std::vector<double> out(static_cast<size_t>(n));
  for (size_t i = 0; i < out.size(); ++i)
  {
    const double t = static_cast<double>(i) / sampleRate;
    double sum = 0.0;
    for (double note : notes)
      for (int harmonic = 1; harmonic <= 4; ++harmonic)
        sum += std::sin(2.0 * M_PI * note * harmonic * t) / (harmonic * harmonic);
    // Each note adds at most 1 + 1/4 + 1/9 + 1/16, about 1.42, so four notes stay below 5.7 and
    // the result below 0.95 * peak.
    out[i] = peak * sum / 6.0;
  }
  return out;
}

std::vector<double> VaryingProgramme(double sampleRate, double seconds, uint32_t seed)
{
  std::vector<double> out;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> level(-45.0, -6.0);
  std::uniform_real_distribution<double> freq(60.0, 9000.0);
  std::uniform_real_distribution<double> length(0.3, 2.5);
  while (static_cast<double>(out.size()) < seconds * sampleRate)
  {
    const int64_t n = static_cast<int64_t>(length(rng) * sampleRate);
    switch (rng() % 4)
    {
      case 0:
      {
        auto s = Sine(freq(rng), level(rng), sampleRate, n);
        out.insert(out.end(), s.begin(), s.end());
        break;
      }
      case 1:
      {
        // The burst's seed is drawn from rng: bursts differ from each other, yet all follow from
        // the one seed.
        auto s = WhiteNoise(level(rng), n, rng());
        out.insert(out.end(), s.begin(), s.end());
        break;
      }
      case 2:
      {
        auto a = Sine(freq(rng), level(rng), sampleRate, n);
        auto b = WhiteNoise(level(rng) - 10.0, n, rng());
        for (int64_t i = 0; i < n; ++i)
          a[static_cast<size_t>(i)] += b[static_cast<size_t>(i)];
        out.insert(out.end(), a.begin(), a.end());
        break;
      }
      // Silences are a quarter as long as the other sections, about 0.08 to 0.6 s.
      default: out.insert(out.end(), static_cast<size_t>(n / 4), 0.0); break;
    }
  }
  out.resize(static_cast<size_t>(seconds * sampleRate));
  return out;
}

std::vector<double> ToneProgramme(double sampleRate, double seconds, double maxFreqHz,
                                  uint32_t seed)
{
  std::vector<double> out;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> level(-30.0, 0.0);
  std::uniform_real_distribution<double> freq(50.0, maxFreqHz);
  const auto total = static_cast<size_t>(seconds * sampleRate);
  while (out.size() < total)
  {
    const auto n = static_cast<int64_t>((0.4 + 0.8 * (rng() % 1000) / 1000.0) * sampleRate);
    auto a = Sine(freq(rng), level(rng), sampleRate, n);
    const auto b = Sine(freq(rng) / 4.0, level(rng), sampleRate, n);
    // 10 ms raised-cosine fades: sections join without clicks.
    const int64_t fade = static_cast<int64_t>(0.01 * sampleRate);
    // At 48 kHz fade is 480: the gain is 0 at sample 0, 0.5 at 240 and 1 from 480 on, mirrored at
    // the end. Sections last at least 0.4 s, so the two fades never overlap.
    for (int64_t i = 0; i < n; ++i)
    {
      double env = 1.0;
      if (i < fade)
        env = 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i) / static_cast<double>(fade));
      else if (n - 1 - i < fade)
        env =
            0.5 - 0.5 * std::cos(M_PI * static_cast<double>(n - 1 - i) / static_cast<double>(fade));
      a[static_cast<size_t>(i)] = (a[static_cast<size_t>(i)] + b[static_cast<size_t>(i)]) * env;
    }
    out.insert(out.end(), a.begin(), a.end());
  }
  // The cut can fall inside the last section, which then ends without its fade.
  out.resize(total);
  return out;
}

std::vector<float> ToFloat(const std::vector<double>& samples)
{
  return std::vector<float>(samples.begin(), samples.end());
}

} // namespace q3test
