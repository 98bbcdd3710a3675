#pragma once

// Test signal generators shared by the test suites and benchmarks: sines at a level, noise,
// impulses, silence, a chord and longer programmes. Levels are in dBFS of the sine's peak (a
// full-scale sine is 0 dBFS); the *WithPeak forms take the peak as a linear amplitude.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace q3test
{

double DbToAmplitude(double db);

// Whole frames in `seconds` at the rate, rounded down.
int64_t Frames(double seconds, double sampleRate);

// n samples of a sine of the given peak level, starting at `phase` (radians).
std::vector<double> Sine(double freqHz, double levelDb, double sampleRate, int64_t n,
                         double phase = 0.0);
std::vector<double> SineWithPeak(double freqHz, double peak, double sampleRate, int64_t n,
                                 double phase = 0.0);

// White noise, uniform in [-peak, peak], reproducible from its seed.
std::vector<double> WhiteNoise(double peakDb, int64_t n, uint32_t seed);
std::vector<double> NoiseWithPeak(double peak, int64_t n, uint32_t seed);

// A single sample of `value` at `position`, zeros elsewhere.
std::vector<double> Impulse(int64_t n, int64_t position = 0, double value = 1.0);

std::vector<double> Silence(int64_t n);

// A sustained C major chord (C4, E4, G4, C5) with four harmonics each, about `peak` at most.
std::vector<double> SustainedChord(double sampleRate, int64_t n, double peak);

// A varying programme: tones and noise bursts at changing levels, with silences, a few seconds
// per section, reproducible from its seed.
std::vector<double> VaryingProgramme(double sampleRate, double seconds, uint32_t seed);

// Sections of two mixed tones below maxFreqHz at random levels (peaks up to about +6 dBFS),
// 0.4 to 1.2 s each: programme whose energy sits where music's does, reproducible from its seed.
std::vector<double> ToneProgramme(double sampleRate, double seconds, double maxFreqHz,
                                  uint32_t seed);

// The samples as float, for the engines that take float input.
std::vector<float> ToFloat(const std::vector<double>& samples);

template <class T>
std::vector<T> Concat(const std::vector<std::vector<T>>& parts)
{
  std::vector<T> out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

template <class T>
std::vector<T> Concat(std::initializer_list<std::vector<T>> parts)
{
  return Concat(std::vector<std::vector<T>>(parts));
}

} // namespace q3test
