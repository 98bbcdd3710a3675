#pragma once
// The measurement modes, one row each: the engine the audio path feeds, the result field the
// readout and the gain match read and how it becomes a level, the floor below which it reads
// "-inf " (also the match's gate), and the label bitmaps the editor shows with the texts drawn
// into them. A new mode is one row here (and its texts in the "Measurement Mode" parameter).

#include <cstdint>
#include <iterator>

#include "dsp/LevelConstants.h"

// Measurement modes as the "Measurement Mode" parameter numbers them.
enum EMeasureMode : int32_t
{
  kModeEbuIL = 0,
  kModeEbuSLMax = 1,
  kModeRmsIL = 2,
  kModeRmsSLMax = 3,
  kModeDialog = 4,
};

// The meters' result fields the modes read, taken at one moment.
struct MeterReadings
{
  double integratedLoudness = 0.0; // GatedIntegrator::mLoudness, LUFS
  bool integratedValid = false;    // its ring is full or it holds a gated block
  double shortTermMaxPower = 0.0;  // LoudnessWindow::mMaxBlockPower of the 3 s window
  bool shortTermValid = false;     // LoudnessWindow::mHasBlock
  double rmsMeanPower = 0.0;       // RmsMeter::mMeanPower
  double rmsMaxBlockPower = 0.0;   // RmsMeter::mMaxBlockPower
  double speechPower = 0.0;        // SpeechGate::mSpeechPower
  bool speechValid = false;        // its ring is full or it holds a speech block
};

// The engine a mode feeds.
enum class EModeMeter
{
  kLoudness,
  kRms,
  kDialog
};

// How a mode's result field becomes its level.
enum class ELevelRule
{
  kLufs,        // the field is a level in LUFS already
  kPowerToLufs, // a K-weighted mean square: PowerToLufs
  kPowerToDb,   // an unweighted mean square: PowerToDb
};

// The unit labels that the modes of one scale share: the absolute one, which is shown, and the
// relative one, which the editor loads but never shows.
struct ModeGroup
{
  const char* mAbsoluteLabel; // bitmap name without ".png"
  const char* mRelativeLabel;
  const char* mAbsoluteUnit; // the unit drawn into the label
  const char* mRelativeUnit;
};

inline constexpr ModeGroup kModeGroups[] = {
    {"text_EBU_FS0", "text_EBU_FS1", "LUFS", "LU"},
    {"text_RMS_FS0", "text_RMS_FS1", "dBFS", "dB"},
    {"text_DIAL_FS0", "text_DIAL_FS1", "LUFS", "LU"},
};
inline constexpr int32_t kNumModeGroups = static_cast<int32_t>(std::size(kModeGroups));

struct MeasureMode
{
  EMeasureMode mMode;
  const char* mName; // the parameter's display text
  EModeMeter mMeter;
  double MeterReadings::*mField;
  bool MeterReadings::*mValid; // set once the field holds a measurement; null: always
  ELevelRule mRule;
  double mFloorDb;        // "-inf " at or below, and the gain match's gate
  const char* mLabel;     // bitmap name without ".png"
  const char* mLabelText; // what the label says
  int32_t mGroup;         // row of kModeGroups
};

// In EMeasureMode order.
inline constexpr MeasureMode kMeasureModes[] = {
    {kModeEbuIL, "EBU IL", EModeMeter::kLoudness, &MeterReadings::integratedLoudness,
     &MeterReadings::integratedValid, ELevelRule::kLufs, kAbsoluteGateLufs, "text_EBU_IL",
     "INTEGRATED \xC2\xB7 EBU R128", 0},
    {kModeEbuSLMax, "EBU SL Max", EModeMeter::kLoudness, &MeterReadings::shortTermMaxPower,
     &MeterReadings::shortTermValid, ELevelRule::kPowerToLufs, kLoudnessFloorDb, "text_EBU_SL",
     "SHORT-TERM MAX \xC2\xB7 EBU R128", 0},
    {kModeRmsIL, "RMS IL", EModeMeter::kRms, &MeterReadings::rmsMeanPower, nullptr,
     ELevelRule::kPowerToDb, kLoudnessFloorDb, "text_RMS_IL", "INTEGRATED \xC2\xB7 RMS", 1},
    {kModeRmsSLMax, "RMS SL Max", EModeMeter::kRms, &MeterReadings::rmsMaxBlockPower, nullptr,
     ELevelRule::kPowerToDb, kLoudnessFloorDb, "text_RMS_SL", "SHORT-TERM MAX \xC2\xB7 RMS", 1},
    {kModeDialog, "Dialog", EModeMeter::kDialog, &MeterReadings::speechPower,
     &MeterReadings::speechValid, ELevelRule::kPowerToLufs, kAbsoluteGateLufs, "text_DIAL_IL",
     "DIALOG \xC2\xB7 SPEECH GATED", 2},
};
inline constexpr int32_t kNumMeasureModes = static_cast<int32_t>(std::size(kMeasureModes));

constexpr bool MeasureModesInOrder()
{
  for (int32_t i = 0; i < kNumMeasureModes; ++i)
    if (kMeasureModes[i].mMode != i || kMeasureModes[i].mGroup < 0 ||
        kMeasureModes[i].mGroup >= kNumModeGroups)
      return false;
  return true;
}
static_assert(MeasureModesInOrder(), "rows in EMeasureMode order, each naming a group");

// The row of a mode; null for a number that names none.
inline const MeasureMode* FindMeasureMode(int32_t mode)
{
  return mode >= 0 && mode < kNumMeasureModes ? &kMeasureModes[mode] : nullptr;
}

// The mode's level from the readings, not rounded.
inline double ModeLevel(const MeasureMode& mode, const MeterReadings& readings)
{
  const double value = readings.*mode.mField;
  switch (mode.mRule)
  {
    case ELevelRule::kLufs: return value;
    case ELevelRule::kPowerToLufs: return PowerToLufs(value);
    case ELevelRule::kPowerToDb: return PowerToDb(value);
  }
  return kLoudnessFloorDb;
}

// False while the mode has no measurement yet (the readout shows "--- ", the match does nothing).
inline bool ModeHasValue(const MeasureMode& mode, const MeterReadings& readings)
{
  return !mode.mValid || readings.*mode.mValid;
}

// The editor's mode labels, in the order the layout attaches them: each mode's own label, then
// each group's absolute and relative label.
inline constexpr int32_t kNumModeLabels = kNumMeasureModes + 2 * kNumModeGroups;
constexpr int32_t ModeLabelSlot(int32_t mode) { return mode; }
constexpr int32_t GroupLabelSlot(int32_t group, bool relative)
{
  return kNumMeasureModes + 2 * group + (relative ? 1 : 0);
}
// The bitmap name of a label slot, without ".png".
constexpr const char* ModeLabelName(int32_t slot)
{
  if (slot < kNumMeasureModes)
    return kMeasureModes[slot].mLabel;
  const ModeGroup& group = kModeGroups[(slot - kNumMeasureModes) / 2];
  return (slot - kNumMeasureModes) % 2 == 0 ? group.mAbsoluteLabel : group.mRelativeLabel;
}
