/*
 * Runs ComputeMatchGain over a table of modes, readings and targets, and checks its rounding
 * helper RoundToTenth alone. A row's readings come from levels turned into mean squares, or from a
 * loudness set directly. The function picks a level by mode, rounds it to a tenth and refuses it
 * at or below the mode's floor. Otherwise it writes target minus level, added to the current gain
 * in relative mode. Its return value and the written gain are judged separately, so a refused
 * match must leave the caller's variable alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/SignalPath.h"
#include "plugin/GainMatch.h"

namespace {

// Mean square whose RMS level is db (20 log10 of the RMS amplitude).
double PowerForRmsDb(double db) { return std::pow(10.0, db / 10.0); }
// K-weighted mean square whose BS.1770 level is lufs.
double PowerForLufs(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }

// Sets the loudness together with its validity flag, because the level by itself is not enough for
// a match.
MeterReadings Integrated(double lufs) {
  MeterReadings r;
  r.integratedLoudness = lufs;
  r.integratedValid = true;
  return r;
}

// matchMode 0 adds the correction to currentGain and 1 replaces it. With level -20.04 (rounded to
// -20.0), target -23 and current gain 2, that gives 2 - 3 = -1 or plain -3. expectedGain counts
// only where acts is true.
struct MatchCase {
  const char* what;
  int mode;
  MeterReadings readings;
  double target;
  double currentGain;
  int matchMode;
  bool acts;
  double expectedGain;
};

TEST(GainMatch, TableOfCases) {
  MeterReadings shortTerm;
  shortTerm.shortTermMaxPower = PowerForLufs(-18.0);
  shortTerm.shortTermValid = true;
  MeterReadings rmsQuiet;
  rmsQuiet.rmsMeanPower = PowerForRmsDb(-143.96);
  MeterReadings rmsJustAudible;
  rmsJustAudible.rmsMeanPower = PowerForRmsDb(-143.94);
  MeterReadings rmsMax;
  rmsMax.rmsMaxBlockPower = PowerForRmsDb(-12.0);
  MeterReadings speech;
  speech.speechPower = PowerForLufs(-30.0);
  speech.speechValid = true;
  // Same power as the speech readings but without the flag, so the refusal can only come from the
  // flag.
  MeterReadings noSpeech;
  noSpeech.speechPower = PowerForLufs(-30.0);
  MeterReadings noShortTerm;
  noShortTerm.shortTermMaxPower = PowerForLufs(-18.0);
  MeterReadings noGatedBlock;
  noGatedBlock.integratedLoudness = -141.0;
  MeterReadings nanLoudness = Integrated(std::numeric_limits<double>::quiet_NaN());

  const MatchCase cases[] = {
      {"EBU IL relative", kModeEbuIL, Integrated(-20.04), -23.0, 2.0, 0, true, -1.0},
      {"EBU IL absolute", kModeEbuIL, Integrated(-20.04), -23.0, 2.0, 1, true, -3.0},
      {"EBU IL at the gate", kModeEbuIL, Integrated(-70.04), -23.0, 0.0, 0, false, 0.0},
      {"EBU IL just above the gate", kModeEbuIL, Integrated(-69.95), -23.0, 0.0, 1, true, 46.9},
      {"EBU IL without gated block", kModeEbuIL, noGatedBlock, -23.0, 0.0, 0, false, 0.0},
      {"EBU IL NaN", kModeEbuIL, nanLoudness, -23.0, 0.0, 0, false, 0.0},
      {"EBU SL Max", kModeEbuSLMax, shortTerm, -23.0, 0.0, 0, true, -5.0},
      {"EBU SL Max without block", kModeEbuSLMax, noShortTerm, -23.0, 0.0, 0, false, 0.0},
      {"RMS IL -143.96 rounds to the floor", kModeRmsIL, rmsQuiet, -20.0, 0.0, 1, false, 0.0},
      {"RMS IL -143.94 acts", kModeRmsIL, rmsJustAudible, -20.0, 0.0, 1, true, 123.9},
      {"RMS IL silence", kModeRmsIL, MeterReadings{}, -20.0, 0.0, 1, false, 0.0},
      {"RMS SL Max", kModeRmsSLMax, rmsMax, -20.0, 1.0, 0, true, -7.0},
      {"Dialog", kModeDialog, speech, -27.0, 0.0, 0, true, 3.0},
      {"Dialog without speech block", kModeDialog, noSpeech, -27.0, 0.0, 0, false, 0.0},
      {"EBU IL +75 LU is left to the parameter's clamp", kModeEbuIL, Integrated(-68.0), 7.0, 0.0, 1,
       true, 75.0},
      {"unknown mode", 7, Integrated(-20.0), -23.0, 0.0, 0, false, 0.0},
  };
  for (const MatchCase& c : cases) {
    // A value no row expects: finding it again after a refusal proves that nothing was written.
    double gain = 12345.0;
    bool acts = ComputeMatchGain(c.mode, c.readings, c.target, c.currentGain, c.matchMode, &gain);
    EXPECT_EQ(acts, c.acts) << c.what;
    if (c.acts)
      EXPECT_NEAR(gain, c.expectedGain, 1e-9) << c.what;
    else
      EXPECT_EQ(gain, 12345.0) << c.what;
  }
}

// Halves go up, towards plus infinity: 3.25 gives floor(32.5 + 0.5) / 10 = 3.3, and -20.06 gives
// floor(-200.1) / 10 = -20.1.
TEST(GainMatch, RoundsToTenthHalfUp) {
  EXPECT_DOUBLE_EQ(RoundToTenth(-20.04), -20.0);
  EXPECT_DOUBLE_EQ(RoundToTenth(-20.05), -20.0);  // floor(-200.5 + 0.5) / 10
  EXPECT_DOUBLE_EQ(RoundToTenth(-20.06), -20.1);
  EXPECT_DOUBLE_EQ(RoundToTenth(3.25), 3.3);
}

}  // namespace
