#pragma once

// Test signal generators shared by the test suites: sines at a level, noise,
// impulses, silence. Levels are in dBFS of the sine's peak (a full-scale sine
// is 0 dBFS).

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace q3test {

inline double DbToAmplitude(double db) { return std::pow(10.0, db / 20.0); }

// n samples of a sine of the given peak level, starting at phase 0.
inline std::vector<double> Sine(double freqHz, double levelDb, double sampleRate, int64_t n,
                                double phase = 0.0)
{
  std::vector<double> out(static_cast<size_t>(n));
  const double amplitude = DbToAmplitude(levelDb);
  const double w = 2.0 * M_PI * freqHz / sampleRate;
  for (int64_t i = 0; i < n; ++i)
    out[static_cast<size_t>(i)] = amplitude * std::sin(w * static_cast<double>(i) + phase);
  return out;
}

// White noise, uniform in [-peak, peak], reproducible from its seed.
inline std::vector<double> WhiteNoise(double peakDb, int64_t n, uint32_t seed)
{
  std::vector<double> out(static_cast<size_t>(n));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  const double amplitude = DbToAmplitude(peakDb);
  for (double& x : out)
    x = amplitude * dist(rng);
  return out;
}

// A single sample of `value` at `position`, zeros elsewhere.
inline std::vector<double> Impulse(int64_t n, int64_t position = 0, double value = 1.0)
{
  std::vector<double> out(static_cast<size_t>(n), 0.0);
  if (position >= 0 && position < n)
    out[static_cast<size_t>(position)] = value;
  return out;
}

inline std::vector<double> Silence(int64_t n) { return std::vector<double>(static_cast<size_t>(n), 0.0); }

inline std::vector<double> Concat(std::initializer_list<std::vector<double>> parts)
{
  std::vector<double> out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A varying programme: tones and noise bursts at changing levels, with
// silences, a few seconds per section, reproducible from its seed.
inline std::vector<double> VaryingProgramme(double sampleRate, double seconds, uint32_t seed)
{
  std::vector<double> out;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> level(-45.0, -6.0);
  std::uniform_real_distribution<double> freq(60.0, 9000.0);
  std::uniform_real_distribution<double> length(0.3, 2.5);
  while (static_cast<double>(out.size()) < seconds * sampleRate) {
    const int64_t n = static_cast<int64_t>(length(rng) * sampleRate);
    switch (rng() % 4) {
      case 0: { auto s = Sine(freq(rng), level(rng), sampleRate, n); out.insert(out.end(), s.begin(), s.end()); break; }
      case 1: { auto s = WhiteNoise(level(rng), n, rng()); out.insert(out.end(), s.begin(), s.end()); break; }
      case 2: {
        auto a = Sine(freq(rng), level(rng), sampleRate, n);
        auto b = WhiteNoise(level(rng) - 10.0, n, rng());
        for (int64_t i = 0; i < n; ++i)
          a[static_cast<size_t>(i)] += b[static_cast<size_t>(i)];
        out.insert(out.end(), a.begin(), a.end());
        break;
      }
      default: out.insert(out.end(), static_cast<size_t>(n / 4), 0.0); break;
    }
  }
  out.resize(static_cast<size_t>(seconds * sampleRate));
  return out;
}

// Sections of two mixed tones below maxFreqHz at random levels (peaks up to
// about +6 dBFS), 0.4 to 1.2 s each: programme whose energy sits where music's
// does, reproducible from its seed.
inline std::vector<double> ToneProgramme(double sampleRate, double seconds, double maxFreqHz,
                                         uint32_t seed)
{
  std::vector<double> out;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> level(-30.0, 0.0);
  std::uniform_real_distribution<double> freq(50.0, maxFreqHz);
  const auto total = static_cast<size_t>(seconds * sampleRate);
  while (out.size() < total) {
    const auto n = static_cast<int64_t>((0.4 + 0.8 * (rng() % 1000) / 1000.0) * sampleRate);
    auto a = Sine(freq(rng), level(rng), sampleRate, n);
    const auto b = Sine(freq(rng) / 4.0, level(rng), sampleRate, n);
    // 10 ms raised-cosine fades: sections join without clicks.
    const int64_t fade = static_cast<int64_t>(0.01 * sampleRate);
    for (int64_t i = 0; i < n; ++i) {
      double env = 1.0;
      if (i < fade)
        env = 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i) / static_cast<double>(fade));
      else if (n - 1 - i < fade)
        env = 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(n - 1 - i) / static_cast<double>(fade));
      a[static_cast<size_t>(i)] = (a[static_cast<size_t>(i)] + b[static_cast<size_t>(i)]) * env;
    }
    out.insert(out.end(), a.begin(), a.end());
  }
  out.resize(total);
  return out;
}

} // namespace q3test
