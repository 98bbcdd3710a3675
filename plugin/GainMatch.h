#pragma once
// The gain that moves the measured level of the current measurement mode to the target.

#include <cstdint>

// The meters' result fields the gain match reads, taken at one moment.
struct MatchReadings {
  double integratedLoudness = 0.0;  // GatedIntegrator::mLoudness, LUFS
  bool integratedValid = false;     // its ring is full or it holds a gated block
  double shortTermMaxPower = 0.0;   // LoudnessWindow::mMaxBlockPower of the 3 s window
  bool shortTermValid = false;      // LoudnessWindow::mHasBlock
  double rmsMeanPower = 0.0;        // RmsMeter::mMeanPower
  double rmsMaxBlockPower = 0.0;    // RmsMeter::mMaxBlockPower
  double speechPower = 0.0;         // SpeechGate::mSpeechPower
  bool speechValid = false;         // its ring is full or it holds a speech block
};

// Level rounded to 0.1 as the readouts show it: floor(x * 10 + 0.5) / 10.
double RoundToTenth(double level);

// The measured level of the mode, rounded to 0.1, when the mode has a valid measurement above
// its gate (-70 LUFS for the gated modes, -144 dB for the others); false otherwise, also for an
// unknown mode or a NaN level.
bool MatchLevel(int32_t measureMode, const MatchReadings& readings, double* level);

// The new "Match Gain" (LU, not limited to the parameter's range): target - (level - g), with g
// the current match gain in relative mode (matchMode 0, the measurement already contains it)
// and 0 in absolute mode. False when MatchLevel finds nothing to match.
bool ComputeMatchGain(int32_t measureMode, const MatchReadings& readings, double targetLevel,
                      double currentMatchGain, int32_t matchMode, double* newGain);
