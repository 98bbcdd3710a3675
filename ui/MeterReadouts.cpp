// The source readouts and the mode labels, refreshed on the main thread from the meters'
// result fields.

#include "ui/MeterReadouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dsp/LevelConstants.h"
#include "platform/igraphics/IGraphics.h"
#include "plugin/Quelvarin3.h"
#include "ui/IControlsKM.h"

using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::ITextControl;

// Blends by closeness t, which is 1 on the target and 0 from a distance of 1 on, the same above
// and below. A difference of 0.5 gives t = 0.5 and the colour (212, 184, 113).
IColor ReadoutColor(double difference) {
  const double c = std::clamp(difference, -1.0, 1.0);
  // A NaN distance counts as far from the target.
  const double t = std::isnan(c) ? 0.0 : 1.0 - std::fabs(c);
  return IColor(255, static_cast<int>(180.0 + 64.0 * t), static_cast<int>(180.0 + 9.0 * t),
                static_cast<int>(180.0 - 133.0 * t));
}

void FormatReadout(double level, double floorDb, char* text, int textSize) {
  // Written as a negated "greater than" because a NaN fails every comparison: "level <= floorDb"
  // would let it through to the number formats.
  if (!(level > floorDb))
    std::snprintf(text, static_cast<size_t>(textSize), "-inf ");
  else if (level == 0.0)
    std::snprintf(text, static_cast<size_t>(textSize), "0.0");
  else if (level > 0.0)
    std::snprintf(text, static_cast<size_t>(textSize), "+%.1lf", level);
  else
    std::snprintf(text, static_cast<size_t>(textSize), "%.1lf", level);
}

// The factor is 20 / ln 10, so a power of 0.25 has the root 0.5 and gives about -6.02 dB. The
// threshold is the amplitude at about -144 dB; it also keeps zero away from the logarithm.
double PowerToDb(double power) {
  const double amplitude = std::fabs(std::sqrt(std::fabs(power)));
  return amplitude > 6.309e-8 ? 8.685889638065037 * std::log(amplitude) : kLoudnessFloorDb;
}

namespace {

// Colour first and marked dirty, so a colour change shows even when the text stays.
void SetReadout(IControl* control, const IColor& color, const char* text) {
  // The cast gives null for a missing control as well as for one that is not a text control, so
  // callers can pass on GetControl's result unchecked.
  auto* readout = dynamic_cast<ITextControl*>(control);
  if (!readout) return;
  iplug::igraphics::IText style = readout->GetText();
  style.mFGColor = color;
  readout->SetText(style);
  readout->SetDirty(true);
  readout->SetStr(text);
}

}  // namespace

void Quelvarin3::UpdateMeterReadouts() {
  IGraphics* ui = GetUI();
  if (!ui || !mEditorBuilt || ui->NControls() < 1) return;
  // Read once, so the range test and the switch work on the same mode.
  const int mode = mMeasureMode;
  if (mode < kModeEbuIL || mode > kModeDialog) return;

  double level = kLoudnessFloorDb;
  double floorDb = kLoudnessFloorDb;
  bool noValue = false;
  const GatedIntegrator& integrator = mLoudnessMeter.mIntegrator;
  switch (mode) {
    case kModeEbuIL:
      level = integrator.mLoudness;
      floorDb = kAbsoluteGateLufs;
      // An empty count means "no value" only while mFull is unset. The level is still computed,
      // but its text is replaced by dashes below.
      noValue = integrator.mBlockCount < 1 && !integrator.mFull;
      break;
    case kModeEbuSLMax:
      level = PowerToLufs(mLoudnessMeter.mShortTerm.mMaxBlockPower);
      noValue = mLoudnessMeter.mShortTerm.mHasBlock == 0;
      break;
    // The RMS modes keep the defaults set above the switch, so silence lands on the floor and
    // reads "-inf " rather than dashes.
    case kModeRmsIL: level = PowerToDb(mRmsMeter.mMeanPower); break;
    case kModeRmsSLMax: level = PowerToDb(mRmsMeter.mMaxBlockPower); break;
    case kModeDialog: {
      const SpeechGate& gate = mDialogMeter.mSpeechGate;
      level = PowerToLufs(gate.mSpeechPower);
      floorDb = kAbsoluteGateLufs;
      noValue = gate.mSpeechBlockCount < 1 && !gate.mFull;
      break;
    }
  }
  // Halves go up, also below zero: -23.45 reads -23.4.
  const double rounded = std::floor(level * 10.0 + 0.5) / 10.0;
  char text[32];
  FormatReadout(rounded, floorDb, text, sizeof text);
  if (noValue) std::snprintf(text, sizeof text, "--- ");
  // The colour uses the rounded level, so it agrees with the number on display.
  SetReadout(ui->GetControl(mSourceLoudnessIdx), ReadoutColor(rounded - mTargetLevel), text);

  // The sign comes from the unrounded peak: +0.04 dBTP reads +0.0.
  const double peak =
      std::max(mLimiter.mTruePeakMeters[0].mMax.Load(), mLimiter.mTruePeakMeters[1].mMax.Load());
  // The peak is already an amplitude. PowerToDb would take its root first and halve the result: a
  // peak of 0.5 would read -3.0 instead of -6.0.
  const double amplitude = std::fabs(peak);
  const double truePeak =
      amplitude > 6.309e-8 ? 8.685889638065037 * std::log(amplitude) : kLoudnessFloorDb;
  FormatReadout(truePeak, kLoudnessFloorDb, text, sizeof text);
  SetReadout(ui->GetControl(mSourceTruePeakIdx), ReadoutColor(truePeak - mCeiling), text);
}

void Quelvarin3::UpdateModeLabels() {
  IGraphics* ui = GetUI();
  if (!ui || !mEditorBuilt || ui->NControls() < 1) return;
  ui->EnableTooltips(mTooltips > 0);
  // Hiding every label first means no label of the previous mode remains, and a mode outside the
  // range leaves them all hidden.
  for (int32_t index : mModeLabelIdx)
    if (IControl* label = ui->GetControl(index)) label->Hide(true);
  const int mode = mMeasureMode;
  if (mode < kModeEbuIL || mode > kModeDialog) return;
  // The mode's own label, and the absolute-value label of its group (EBU, RMS, Dialog).
  static constexpr int kGroupLabel[5] = {5, 5, 7, 7, 9};
  // The mode number indexes both the labels and kGroupLabel, so a new mode needs an entry in each.
  // Mode 3, for example, shows labels 3 and 7.
  if (IControl* label = ui->GetControl(mModeLabelIdx[mode])) label->Hide(false);
  if (IControl* label = ui->GetControl(mModeLabelIdx[kGroupLabel[mode]])) label->Hide(false);
}
