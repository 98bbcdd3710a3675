#pragma once
// Sound fixtures for the speech detector and the Dialog meter: synthetic speech made
// with espeak-ng and resampled with sox into the test's temporary folder at run time.
// Non-speech comes from the shared generators (common/signals.h).
#include <string>
#include <vector>

namespace speechtest
{

// The sentences of the speech fixture, each as mono float samples (full scale +-1.0)
// at the given rate. Made once per rate and process; empty with *error set when the
// tools fail.
const std::vector<std::vector<float>>& SpeechSentences(int rate, std::string* error);

// Runs the detector over the signal in 100 ms calls; returns the decisions of every
// call from the first decision on.
std::vector<int> DetectorDecisions(int rate, const std::vector<float>& signal);
// Share of 1-decisions in a list of decisions (0 when empty).
double SpeechShare(const std::vector<int>& decisions);

} // namespace speechtest
