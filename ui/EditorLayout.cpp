// The editor's controls: built once per graphics object, in a fixed order, with their places,
// bitmaps, text styles, bindings, tags and tooltips. The plug-in keeps the indices of the
// controls it drives itself.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/igraphics/IGraphics.h"
#include "plugin/Quelvarin3.h"
#include "ui/IBInfoMenuKM.h"
#include "ui/IBPresetMenuKM.h"
#include "ui/IBUpdateControlKM.h"
#include "ui/IControlsKM.h"
#include "ui/IVParameterControlKM.h"
#include "ui/MeterReadouts.h"
#include "update/UpdateCheck.h"

using namespace iplug::igraphics;

namespace {

// Serves both as the name the font file is loaded under and as the font name in the text styles.
// The two must stay equal, or the styles refer to a font that was never loaded.
constexpr const char* kBoldFont = "Verdana Bold";

IText MakeStyle(float size, const IColor& color, EAlign align) {
  return IText(size, color, kBoldFont, align, EVAlign::Middle);
}

}  // namespace

// Opaque orange, aligned right. It has external linkage, unlike MakeStyle, so code outside this
// file can ask for the same style.
IText ReadoutTextStyle() { return MakeStyle(40.f, IColor(255, 255, 168, 48), EAlign::Far); }

// Runs in one pass: checks, fonts and special controls, styles, then the controls from back to
// front, since later controls are drawn over earlier ones. Moving an attach call changes both the
// stacking and the indices of the controls that follow.
void Quelvarin3::LayoutEditorControls(IGraphics* ui) {
  if (!ui) return;
  if (!ui->DrawContextValid()) {
    // No drawing context: no editor from now on, and every editor step stays idle.
    mHasUI = false;
    return;
  }
  // Called again after every resize: the controls are there already.
  if (ui->NControls() > 0) return;

  // Fonts are loaded before any control is attached, because the styles refer to them by name
  // only.
  ui->LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  ui->LoadFont(kBoldFont, "verdanab.ttf");
  ui->AttachTextEntryControl();
  ui->AttachPopupMenuControl(DEFAULT_LABEL_TEXT, IRECT());
  ui->EnableMultiTouch(false);
  ui->EnableMouseOver(true);

  const IText matchGainStyle = MakeStyle(14.f, IColor(255, 180, 180, 180), EAlign::Far);
  mReadoutText = ReadoutTextStyle();
  const IText targetStyle = MakeStyle(40.f, IColor(255, 244, 189, 47), EAlign::Far);
  const IText presetNameStyle = MakeStyle(14.f, IColor(255, 159, 160, 161), EAlign::Center);

  // The graphics object takes ownership of the control, so nothing here deletes it. A new control
  // is appended to the list, which makes NControls() - 1 its index: with 7 controls before the
  // call, the new one has index 7. That index is returned for callers that need to reach the
  // control later.
  auto attach = [ui](IControl* control, int tag, const char* tooltip) {
    ui->AttachControl(control, tag, "");
    if (tooltip) ui->GetControl(ui->NControls() - 1)->SetTooltip(tooltip);
    return ui->NControls() - 1;
  };

  attach(new IVParameterControlHiddenKM(kGuiScale), kNoTag, nullptr);
  attach(new IVParameterControlHiddenKM(kTooltips), kNoTag, nullptr);
  attach(new IVParameterControlHiddenKM(kUpdateCheck), kNoTag, nullptr);

  // Scale mode only: every change of the draw scale reaches the plug-in as a tag.
  const iplug::IParam* guiScale = GetParam(kGuiScale);
  // The resizer gets the full editor area as its bounds and two action tags, one for a scale
  // change made in the editor and one for a reset.
  ui->AttachCornerResizer(
      new IBCornerResizerControlKM(
          ui->LoadBitmap("button_resize.png", 2), -1, -1, kActionGuiScaleFromEditor,
          kActionResetGuiScale,
          IRECT(0.f, 0.f, static_cast<float>(ui->Width()), static_cast<float>(ui->Height())), 0.f,
          0.f),
      EUIResizerMode::Scale, true);
  // The drag limits come from the range of the scale parameter, so the corner cannot be dragged to
  // a scale the parameter is unable to hold.
  ui->SetScaleConstraints(static_cast<float>(guiScale->GetMin()),
                          static_cast<float>(guiScale->GetMax()));

  // Attached before the other bitmaps, so it is painted beneath them. Attached later, it would
  // cover whatever came before it.
  attach(new IBBitmapControlKM(0, 0, ui->LoadBitmap("background.png", 1)), kNoTag, nullptr);
  // All label bitmaps share the origin (0, 0), so their place on screen has to come from the image
  // itself. The index is stored per slot, so a single label can be addressed afterwards. Each slot
  // needs a bitmap file named after ModeLabelName(slot).
  for (int32_t slot = 0; slot < kNumModeLabels; ++slot) {
    const std::string bitmap = std::string(ModeLabelName(slot)) + ".png";
    mModeLabelIdx[slot] =
        attach(new IBBitmapControlKM(0, 0, ui->LoadBitmap(bitmap.c_str(), 1)), kNoTag, nullptr);
  }

  attach(new IBPopupMenuKM(11, 69, kMeasureMode, ui->LoadBitmap("targetmode.png", 5), false,
                           nullptr, false, false),
         kNoTag, "Measurement mode: EBU/IL/EBU SL/RMS IL/RMS SL/Dialog");
  attach(new IVParameterControlKM(IRECT(116.f, 69.f, 159.f, 90.f), kMatchGain, matchGainStyle,
                                  EDirection::Vertical, false, 4.0, false),
         kNoTag, "Add. gain to reach target value");
  attach(new IBSwitchControlKM(470.f, 54.f, ui->LoadBitmap("sync.png", 2), kSync), kNoTag,
         "Toggle DAW sync.");
  attach(new IBSwitchControlKM(394.f, 54.f, ui->LoadBitmap("mono.png", 2), kMono), kNoTag,
         "Toggle mono signal mode");
  attach(new IBSwitchControlKM(199.f, 69.f, ui->LoadBitmap("matchmode.png", 2), kMatchMode), kNoTag,
         "Toggle match mode, relative/absolute");
  attach(new IBPushControlKM(264.f, 253.f, ui->LoadBitmap("matchtarget.png", 2), kGainMatch),
         kNoTag, "Match source value with target value, click to match");
  attach(new IBSwitchControlKM(282.f, 381.f, ui->LoadBitmap("limit.png", 2), kLimiter), kNoTag,
         "Toggle TruePeak limiter");
  attach(new IBSwitchControlKM(282.f, 161.f, ui->LoadBitmap("bypass.png", 2), kBypass), kNoTag,
         "Toggle bypass");
  // Carries a tag as well as a tooltip, so other code can look the button up without knowing its
  // index.
  attach(new IBPushControlKM(546.f, 54.f, ui->LoadBitmap("reset.png", 2), kResetMeter),
         kCtrlTagResetButton, "Reset measurement");

  // This readout and the next start with a dashed placeholder and are not bound to a parameter.
  // Their indices are kept because the plug-in has to write the measured values into them itself.
  mSourceLoudnessIdx = attach(new IVTextControlKM(IRECT(47.f, 193.f, 174.f, 254.f), "--- ",
                                                  mReadoutText, COLOR_TRANSPARENT, false),
                              kNoTag, "Source loudness value");
  mSourceTruePeakIdx = attach(new IVTextControlKM(IRECT(47.f, 352.f, 174.f, 413.f), "--- ",
                                                  mReadoutText, COLOR_TRANSPARENT, false),
                              kNoTag, "Source TruePeak value");
  attach(new IVParameterControlKM(IRECT(437.f, 193.f, 564.f, 254.f), kTargetLevel, targetStyle,
                                  EDirection::Vertical, false, 4.0, false),
         kNoTag, "Target loudness value, click to change");
  attach(new IVParameterControlKM(IRECT(437.f, 352.f, 564.f, 413.f), kCeiling, targetStyle,
                                  EDirection::Vertical, false, 4.0, false),
         kNoTag, "Target Truepack value, click to change");

  // The three rectangles nest: the whole control spans x 248 to 474, the first inner one ends at
  // 426 and the second at 408. The bitmaps start at 426 and 450, which leaves 24 units for each up
  // to the right edge. Change these numbers together.
  attach(new IBPresetMenuKM(this, IRECT(248.f, 7.f, 474.f, 33.f), IRECT(248.f, 7.f, 426.f, 33.f),
                            IRECT(252.f, 7.f, 408.f, 33.f), presetNameStyle,
                            ui->LoadBitmap("button_previous.png", 2), 426.f, 7.f,
                            ui->LoadBitmap("button_next.png", 2), 450.f, 7.f, kActionLoadPreset,
                            kActionSavePreset, kActionSaveDefaultPreset, kActionRescanPresets, -1,
                            -1, &mPresetLists, mDataPath, "kzs", 20, true, false),
         kCtrlTagPresetMenu, "Preset menu");

  // A local buffer is enough, because IBInfoMenuKM copies the address into a string of its own.
  // snprintf cuts an address that is too long at 1023 characters.
  char changelogUrl[1024];
  std::snprintf(changelogUrl, sizeof changelogUrl, "%s/products/%s#Changelog", kWebSiteBaseUrl,
                "quelvarin");
  // The two -1 values after kUpdateCheck leave out the single parameter submenu and the "Reset GUI
  // size" item, and the empty vectors leave out the further submenus and the extra items. Entries
  // of mMenuParams become submenus that report mMenuParamTagBase plus their list position.
  attach(new IBInfoMenuKM(this, 221.f, 8.f, ui->LoadBitmap("pluginmenu.png", 2), kActionAbout,
                          kActionCheckForUpdate, mDataPath.Get(), changelogUrl, kTooltips,
                          kUpdateCheck, -1, -1, kActionResetGuiScale, kActionMinGuiScale,
                          std::vector<int>(), std::vector<int>(), std::vector<std::string>(),
                          mMenuParams, mMenuParamTagBase),
         kCtrlTagPluginMenu, "Plugin info and options");

  mUpdateIndicatorIdx =
      attach(new IBUpdateControlKM(208.f, 7.f, ui->LoadBitmap("iconupdateavailable.png", 2),
                                   kActionCheckForUpdate),
             kNoTag, nullptr);

  // Set once all control indices above are stored, so code that tests this flag does not meet
  // indices that are still unset. The label update follows for the same reason, as the label slots
  // are filled by then.
  mEditorBuilt = true;
  UpdateModeLabels();
}
