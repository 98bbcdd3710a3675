#pragma once
// Sound fixtures for the speech detector and the Dialog meter: synthetic speech made
// with espeak-ng and resampled with sox into the test's temporary folder at run time,
// and non-speech generated here.
#include <string>
#include <vector>

namespace speechtest {

// The sentences of the speech fixture, each as mono float samples (full scale +-1.0)
// at the given rate. Made once per rate and process; empty with *error set when the
// tools fail.
const std::vector<std::vector<float>>& SpeechSentences(int rate, std::string* error);

// All sentences back to back.
std::vector<float> Concatenate(const std::vector<std::vector<float>>& parts);

std::vector<float> Silence(int rate, double seconds);
// A steady sine at the given peak amplitude.
std::vector<float> Tone(int rate, double seconds, double frequency, double amplitude);
// Uniform white noise with the given peak amplitude.
std::vector<float> WhiteNoise(int rate, double seconds, double amplitude, unsigned seed);
// A sustained C major chord (C4, E4, G4, C5) with a few harmonics each.
std::vector<float> SustainedChord(int rate, double seconds, double amplitude);

// Runs the detector over the signal in 100 ms calls; returns the decisions of every
// call from the first decision on.
std::vector<int> DetectorDecisions(int rate, const std::vector<float>& signal);
// Share of 1-decisions in a list of decisions (0 when empty).
double SpeechShare(const std::vector<int>& decisions);

} // namespace speechtest
