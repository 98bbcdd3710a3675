// The plug-in object's editor members: the layout, which builds the editor's controls once per
// graphics object in a fixed order (places, bitmaps, text styles, bindings, tags, tooltips) and
// keeps the indices of the controls the plug-in drives itself; the source readouts and mode
// labels, refreshed on the main thread from the meters' result fields; and the About box.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dsp/LevelConstants.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IPlugProcessor.h"
#include "platform/iplug/IPluginBase.h"
#include "plugin/HostTable.h"
#include "plugin/Quelvarin3.h"
#include "ui/AboutBox.h"
#include "ui/IBInfoMenuKM.h"
#include "ui/IBPresetMenuKM.h"
#include "ui/IBUpdateControlKM.h"
#include "ui/IControlsKM.h"
#include "ui/IVParameterControlKM.h"
#include "ui/MeterReadouts.h"
#include "update/UpdateCheck.h"

using namespace iplug::igraphics;

namespace {

// This string is both the key under which the layout loads verdanab.ttf and the font name that
// each MakeStyle result carries. The two must stay equal, or the texts would ask for a font that
// was never loaded.
constexpr const char* kBoldFont = "Verdana Bold";

IText MakeStyle(float size, const IColor& color, EAlign align) {
  return IText(size, color, kBoldFont, align, EVAlign::Middle);
}

// The style the layout gives both source readouts.
IText ReadoutTextStyle() { return MakeStyle(40.f, IColor(255, 255, 168, 48), EAlign::Far); }

// Colour first and marked dirty, so a colour change shows even when the text stays.
void SetReadout(IControl* control, const IColor& color, const char* text) {
  // A null control and one that is not a text control both end as a null cast, so callers may pass
  // the result of GetControl unchecked.
  auto* readout = dynamic_cast<ITextControl*>(control);
  if (!readout) return;
  // Changes the colour on a copy of the control's current style, so size, font and alignment stay
  // as the layout set them.
  IText style = readout->GetText();
  style.mFGColor = color;
  readout->SetText(style);
  readout->SetDirty(true);
  readout->SetStr(text);
}

}  // namespace

// Attach order matters twice: it decides what is drawn over what, and it fixes the indices kept in
// members for later updates. A control inserted in the middle shifts the later indices, which is
// why they are taken from attach and not written as constants.
void Quelvarin3::LayoutEditorControls(IGraphics* ui) {
  if (!ui) return;
  if (!ui->DrawContextValid()) {
    // No drawing context: no editor from now on, and every editor step stays idle.
    mHasUI = false;
    return;
  }
  // Called again after every resize: the controls are there already.
  if (ui->NControls() > 0) return;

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

  // A new control goes to the end of the list, so its index is the count minus one: with 7
  // controls before the call, NControls() then gives 8 and the result is 7. A null tooltip leaves
  // the control without one.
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
  ui->AttachCornerResizer(
      new IBCornerResizerControlKM(
          ui->LoadBitmap("button_resize.png", 2), -1, -1, kActionGuiScaleFromEditor,
          kActionResetGuiScale,
          IRECT(0.f, 0.f, static_cast<float>(ui->Width()), static_cast<float>(ui->Height())), 0.f,
          0.f),
      EUIResizerMode::Scale, true);
  // The limits come from the parameter's own range, so dragging the corner cannot reach a scale
  // that "GUI Scale" could not hold.
  ui->SetScaleConstraints(static_cast<float>(guiScale->GetMin()),
                          static_cast<float>(guiScale->GetMax()));

  // Attached ahead of the labels, switches and readouts, because later controls are drawn over
  // earlier ones and this bitmap would cover them.
  attach(new IBBitmapControlKM(0, 0, ui->LoadBitmap("background.png", 1)), kNoTag, nullptr);
  // Beside the editor, where a host keeps its window larger: the panel's lower colour.
  ui->SetWindowFillColor(IColor(255, 23, 24, 27));
  // All label bitmaps are placed at the origin, one above the other, and the slot number ties each
  // to its stored index. Which of them show is decided by UpdateModeLabels alone.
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
  // Carries a tag, unlike the switches before it, so code outside the layout can look it up
  // without a stored index.
  attach(new IBPushControlKM(546.f, 54.f, ui->LoadBitmap("reset.png", 2), kResetMeter),
         kCtrlTagResetButton, "Reset measurement");

  // Both source readouts are plain texts with no parameter behind them, so UpdateMeterReadouts has
  // to write them through the stored indices. They start with the same placeholder it uses for a
  // mode without a value.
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

  attach(new IBPresetMenuKM(this, IRECT(248.f, 7.f, 474.f, 33.f), IRECT(248.f, 7.f, 426.f, 33.f),
                            IRECT(252.f, 7.f, 408.f, 33.f), presetNameStyle,
                            ui->LoadBitmap("button_previous.png", 2), 426.f, 7.f,
                            ui->LoadBitmap("button_next.png", 2), 450.f, 7.f, kActionLoadPreset,
                            kActionSavePreset, kActionSaveDefaultPreset, kActionRescanPresets, -1,
                            -1, &mPresetLists, mDataPath, "kzs", 20, true, false),
         kCtrlTagPresetMenu, "Preset menu");

  char changelogUrl[1024];
  std::snprintf(changelogUrl, sizeof changelogUrl, "%s/products/%s#Changelog", kWebSiteBaseUrl,
                "quelvarin");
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

  // Set only once all indices are stored, and before the call below: UpdateModeLabels returns
  // early while the flag is false, which would leave the whole stack of labels visible.
  mEditorBuilt = true;
  UpdateModeLabels();
}

void Quelvarin3::UpdateMeterReadouts() {
  IGraphics* ui = GetUI();
  // The control count catches a new graphics object whose layout has not run yet while the flag is
  // still set from an earlier editor; the stored indices would not fit it.
  if (!ui || !mEditorBuilt || ui->NControls() < 1) return;
  const MeasureMode* mode = FindMeasureMode(mMeasureMode);
  if (!mode) return;

  // Read once, so the level and the test for a value below judge the same set of readings.
  const MeterReadings readings = ReadMeterReadings();
  // Rounded before the comparison, so colour and figure agree: -22.96 against a target of -23.0
  // shows as -23.0 and is coloured for a difference of 0, not 0.04.
  const double rounded = RoundToTenth(ModeLevel(*mode, readings));
  char text[32];
  FormatReadout(rounded, mode->mFloorDb, text, sizeof text);
  // Replaces the formatted number when the mode has nothing measured yet; the colour still follows
  // the rounded level.
  if (!ModeHasValue(*mode, readings)) std::snprintf(text, sizeof text, "--- ");
  SetReadout(ui->GetControl(mSourceLoudnessIdx), ReadoutColor(rounded - mTargetLevel), text);

  // The sign comes from the unrounded peak: +0.04 dBTP reads +0.0.
  const double peak =
      std::max(mLimiter.mTruePeakMeters[0].mMax.Load(), mLimiter.mTruePeakMeters[1].mMax.Load());
  // The louder channel counts: linear peaks of 0.5 and 0.8 give about -1.9 dB, which with a
  // ceiling of -1.0 passes a difference of about -0.9 to ReadoutColor.
  const double truePeak = AmplitudeToDb(peak);
  FormatReadout(truePeak, kLoudnessFloorDb, text, sizeof text);
  SetReadout(ui->GetControl(mSourceTruePeakIdx), ReadoutColor(truePeak - mCeiling), text);
}

void Quelvarin3::UpdateModeLabels() {
  IGraphics* ui = GetUI();
  if (!ui || !mEditorBuilt || ui->NControls() < 1) return;
  // Applied ahead of the mode lookup, so the tooltip setting takes effect even when the mode is
  // unknown. The layout's closing call brings it to each newly built editor.
  ui->EnableTooltips(mTooltips > 0);
  // Hiding every label first means the previous mode need not be remembered; an unknown mode then
  // leaves them all hidden.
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

void IMPlugPaths::BuildAboutText() {
  // The mix-in reaches the plug-in object, which is both the plug-in base and the processor.
  const auto* plugin = dynamic_cast<const iplug::IPluginBase*>(mPlug);
  // Casting a null mPlug gives null as well, so the single test below also covers a mix-in not yet
  // tied to its plug-in object.
  const auto* processor = dynamic_cast<const iplug::IPlugProcessor*>(mPlug);
  iplug::igraphics::IGraphics* ui = mPlug ? mPlug->GetUI() : nullptr;
  if (!plugin || !processor || !ui) return;

  // Stays in scope until the text has been formatted, so the pointer taken from Get() remains
  // valid that long.
  WDL_String version;
  plugin->GetPluginVersionStr(version);
  AboutValues values;
  values.maker = plugin->GetMfrName();
  values.pluginName = plugin->GetPluginName();
  values.version = version.Get();
  values.buildDate = AboutBuildDate();
  values.buildTime = AboutBuildTime();
  values.apiName = "VST3";
  values.archName = "x64";
  values.hostName = HostDisplayName(plugin->GetHost());
  // Connected counts are what the host has wired up, the maxima what the configuration allows: on
  // a mono track, "1-1 2-2" gives 1 connected of 2.
  values.inputsConnected = processor->NInChansConnected();
  values.outputsConnected = processor->NOutChansConnected();
  values.maxInputs = processor->MaxNChannels(iplug::kInput);
  values.maxOutputs = processor->MaxNChannels(iplug::kOutput);
  values.latency = processor->GetLatency();
  // This is the framework's rate, not the mSampleRate the engines were built for, which can differ
  // or be NaN after a failed InitDsp.
  values.sampleRate = processor->GetSampleRate();
  values.blockSize = processor->GetBlockSize();
  const std::string text = FormatAboutText(values);
  ui->ShowMessageBox(text.c_str(), kAboutCaption, iplug::kMB_OK, nullptr);
}
