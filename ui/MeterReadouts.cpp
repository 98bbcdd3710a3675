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

IColor ReadoutColor(double difference) {
  const double c = std::clamp(difference, -1.0, 1.0);
  // A NaN distance counts as far from the target.
  const double t = std::isnan(c) ? 0.0 : 1.0 - std::fabs(c);
  return IColor(255, static_cast<int>(180.0 + 64.0 * t), static_cast<int>(180.0 + 9.0 * t),
                static_cast<int>(180.0 - 133.0 * t));
}

void FormatReadout(double level, double floorDb, char* text, int textSize) {
  if (!(level > floorDb))
    std::snprintf(text, static_cast<size_t>(textSize), "-inf ");
  else if (level == 0.0)
    std::snprintf(text, static_cast<size_t>(textSize), "0.0");
  else if (level > 0.0)
    std::snprintf(text, static_cast<size_t>(textSize), "+%.1lf", level);
  else
    std::snprintf(text, static_cast<size_t>(textSize), "%.1lf", level);
}

namespace {

// Colour first and marked dirty, so a colour change shows even when the text stays.
void SetReadout(IControl* control, const IColor& color, const char* text) {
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
  const MeasureMode* mode = FindMeasureMode(mMeasureMode);
  if (!mode) return;

  const MeterReadings readings = ReadMeterReadings();
  const double rounded = RoundToTenth(ModeLevel(*mode, readings));
  char text[32];
  FormatReadout(rounded, mode->mFloorDb, text, sizeof text);
  if (!ModeHasValue(*mode, readings)) std::snprintf(text, sizeof text, "--- ");
  SetReadout(ui->GetControl(mSourceLoudnessIdx), ReadoutColor(rounded - mTargetLevel), text);

  // The sign comes from the unrounded peak: +0.04 dBTP reads +0.0.
  const double peak =
      std::max(mLimiter.mTruePeakMeters[0].mMax.Load(), mLimiter.mTruePeakMeters[1].mMax.Load());
  const double truePeak = AmplitudeToDb(peak);
  FormatReadout(truePeak, kLoudnessFloorDb, text, sizeof text);
  SetReadout(ui->GetControl(mSourceTruePeakIdx), ReadoutColor(truePeak - mCeiling), text);
}

void Quelvarin3::UpdateModeLabels() {
  IGraphics* ui = GetUI();
  if (!ui || !mEditorBuilt || ui->NControls() < 1) return;
  ui->EnableTooltips(mTooltips > 0);
  for (int32_t index : mModeLabelIdx)
    if (IControl* label = ui->GetControl(index)) label->Hide(true);
  const MeasureMode* mode = FindMeasureMode(mMeasureMode);
  if (!mode) return;
  // The mode's own label, and the absolute-value label of its group.
  if (IControl* label = ui->GetControl(mModeLabelIdx[ModeLabelSlot(mode->mMode)]))
    label->Hide(false);
  if (IControl* label = ui->GetControl(mModeLabelIdx[GroupLabelSlot(mode->mGroup, false)]))
    label->Hide(false);
}
