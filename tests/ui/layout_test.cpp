// The editor's layout: the control list with classes, bounds, bindings, tags and tooltips, the
// corner handle outside it, the stored indices, the layout after resizes and reopening, the
// failure without a drawing context, and snapshots at three scales.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <typeinfo>

#include "resources/generator/BitmapTable.h"
#include "tests/ui/editor_fixture.h"
#include "ui/IBInfoMenuKM.h"
#include "ui/IBPresetMenuKM.h"
#include "ui/IBUpdateControlKM.h"
#include "ui/IControlsKM.h"
#include "ui/IVParameterControlKM.h"
#include "update/UpdateCheck.h"

namespace {

using namespace iplug::igraphics;
using uitest::EditorTest;

// One value for each control class that a row of the expected layout can name. IsKind ties every
// value to its class, so a new control class needs an entry here and a case there.
enum class Kind {
  Hidden,
  Bitmap,
  PopupMenu,
  Param,
  Switch,
  Push,
  Text,
  PresetMenu,
  InfoMenu,
  Update
};

// The pointer form of dynamic_cast gives null for another class, so a wrong control shows up as
// false and not as an exception. A class derived from the named one would pass as well.
bool IsKind(const IControl* c, Kind kind) {
  switch (kind) {
    case Kind::Hidden: return dynamic_cast<const IVParameterControlHiddenKM*>(c) != nullptr;
    case Kind::Bitmap: return dynamic_cast<const IBBitmapControlKM*>(c) != nullptr;
    case Kind::PopupMenu: return dynamic_cast<const IBPopupMenuKM*>(c) != nullptr;
    case Kind::Param: return dynamic_cast<const IVParameterControlKM*>(c) != nullptr;
    case Kind::Switch: return dynamic_cast<const IBSwitchControlKM*>(c) != nullptr;
    case Kind::Push: return dynamic_cast<const IBPushControlKM*>(c) != nullptr;
    case Kind::Text: return dynamic_cast<const IVTextControlKM*>(c) != nullptr;
    case Kind::PresetMenu: return dynamic_cast<const IBPresetMenuKM*>(c) != nullptr;
    case Kind::InfoMenu: return dynamic_cast<const IBInfoMenuKM*>(c) != nullptr;
    case Kind::Update: return dynamic_cast<const IBUpdateControlKM*>(c) != nullptr;
  }
  // Reached only with a value outside the enumerators, since each case returns.
  return false;
}

// Bounds of one frame of the named bitmap at its place in the editor.
IRECT BitmapBounds(const char* name) {
  // The first entry with this name wins. Position and size come from the same table the bitmaps
  // are described in, so the expected bounds follow a change made there.
  for (const q3res::BitmapSpec& spec : q3res::kBitmaps)
    if (std::strcmp(spec.mName, name) == 0)
      return IRECT::MakeXYWH(static_cast<float>(spec.mX), static_cast<float>(spec.mY),
                             static_cast<float>(spec.mWidth), static_cast<float>(spec.mHeight));
  // ASSERT_* cannot be used in a function that returns a value, so the failure is recorded and the
  // search ends in an empty rectangle, which the caller then compares like any other.
  ADD_FAILURE() << "no bitmap " << name;
  return IRECT();
}

// What one control must report. In param and tag, -1 means that the control has none; a null
// tooltip means that the text is not compared, while "" demands an empty one.
struct Row {
  Kind kind;
  IRECT bounds;
  int param;
  int tag;
  const char* tooltip;
};

// The position of a row is the index the control must have in the editor's list: 4 rows, then 11
// labels, then 16 more, 31 in all. The tests below address controls by these numbers, so a row
// added in the middle shifts every number after it.
std::vector<Row> ExpectedRows() {
  const IRECT none;
  std::vector<Row> rows = {
      {Kind::Hidden, none, kGuiScale, -1, ""},
      {Kind::Hidden, none, kTooltips, -1, ""},
      {Kind::Hidden, none, kUpdateCheck, -1, ""},
      {Kind::Bitmap, BitmapBounds("background"), -1, -1, ""},
  };
  // These take the indices 4 to 14 in this order, which is also the order of mModeLabelIdx:
  // "text_RMS_IL" is the third name, so it is control 6.
  for (const char* label :
       {"text_EBU_IL", "text_EBU_SL", "text_RMS_IL", "text_RMS_SL", "text_DIAL_IL", "text_EBU_FS0",
        "text_EBU_FS1", "text_RMS_FS0", "text_RMS_FS1", "text_DIAL_FS0", "text_DIAL_FS1"})
    rows.push_back({Kind::Bitmap, BitmapBounds(label), -1, -1, ""});
  // These begin at index 15. The ones used by number later are 15 (mode menu), 16 (match gain), 21
  // (limiter), 24 and 25 (readouts), 26 (target level), 28 (preset strip), 29 (plug-in menu) and
  // 30 (update indicator).
  const std::vector<Row> rest = {
      {Kind::PopupMenu, BitmapBounds("targetmode"), kMeasureMode, -1,
       "Measurement mode: EBU/IL/EBU SL/RMS IL/RMS SL/Dialog"},
      {Kind::Param, IRECT(116, 69, 159, 90), kMatchGain, -1, "Add. gain to reach target value"},
      {Kind::Switch, BitmapBounds("sync"), kSync, -1, "Toggle DAW sync."},
      {Kind::Switch, BitmapBounds("mono"), kMono, -1, "Toggle mono signal mode"},
      {Kind::Switch, BitmapBounds("matchmode"), kMatchMode, -1,
       "Toggle match mode, relative/absolute"},
      {Kind::Push, BitmapBounds("matchtarget"), kGainMatch, -1,
       "Match source value with target value, click to match"},
      {Kind::Switch, BitmapBounds("limit"), kLimiter, -1, "Toggle TruePeak limiter"},
      {Kind::Switch, BitmapBounds("bypass"), kBypass, -1, "Toggle bypass"},
      {Kind::Push, BitmapBounds("reset"), kResetMeter, kCtrlTagResetButton, "Reset measurement"},
      {Kind::Text, IRECT(47, 193, 174, 254), -1, -1, "Source loudness value"},
      {Kind::Text, IRECT(47, 352, 174, 413), -1, -1, "Source TruePeak value"},
      {Kind::Param, IRECT(437, 193, 564, 254), kTargetLevel, -1,
       "Target loudness value, click to change"},
      {Kind::Param, IRECT(437, 352, 564, 413), kCeiling, -1,
       "Target Truepack value, click to change"},
      {Kind::PresetMenu, IRECT(248, 7, 474, 33), -1, kCtrlTagPresetMenu, nullptr},
      {Kind::InfoMenu, BitmapBounds("pluginmenu"), -1, kCtrlTagPluginMenu,
       "Plugin info and options"},
      {Kind::Update, BitmapBounds("iconupdateavailable"), -1, -1, "Click to check for updates"},
  };
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// Compares the whole list with ExpectedRows and then the indices the plug-in has stored. The tests
// call it again after resizing and reopening, because the plug-in reaches its labels and readouts
// through those indices and a changed order would make it write to the wrong control.
void ExpectLayout(IGraphics& ui, const Quelvarin3& plug) {
  const std::vector<Row> rows = ExpectedRows();
  // Fatal, because the loop uses the control's index for rows as well and would read past the end
  // if the editor had more controls than expected. It leaves only this function; the calling test
  // goes on.
  ASSERT_EQ(ui.NControls(), static_cast<int>(rows.size()));
  for (int i = 0; i < ui.NControls(); ++i) {
    const IControl* c = ui.GetControl(i);
    const Row& row = rows[static_cast<size_t>(i)];
    // The message prints the class actually found, as typeid looks through the base reference to
    // the object itself.
    EXPECT_TRUE(IsKind(c, row.kind)) << i << " " << typeid(*c).name();
    EXPECT_EQ(c->GetRECT(), row.bounds) << i;
    EXPECT_EQ(c->GetParamIdx(), row.param) << i;
    EXPECT_EQ(c->GetTag(), row.tag) << i;
    EXPECT_STREQ(c->GetGroup(), "") << i;
    // The preset strip names the current preset in its tooltip once drawn.
    if (row.tooltip) {
      EXPECT_STREQ(c->GetTooltip(), row.tooltip) << i;
    }
  }
  // The eleven labels follow the four controls before them, so entry 0 is control 4 and entry 10
  // is control 14.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(plug.mModeLabelIdx[i], 4 + i);
  EXPECT_EQ(plug.mSourceLoudnessIdx, 24);
  EXPECT_EQ(plug.mSourceTruePeakIdx, 25);
  EXPECT_EQ(plug.mUpdateIndicatorIdx, 30);
}

TEST_F(EditorTest, LayoutBuildsTheControlsInOrder) {
  // False only until the first successful opening: closing the editor leaves it true, as the
  // reopening test checks.
  EXPECT_FALSE(mPlug->mEditorBuilt);
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  EXPECT_TRUE(mPlug->mEditorBuilt);
  EXPECT_TRUE(mPlug->mUIOpen);
  ExpectLayout(*ui, *mPlug);
  EXPECT_TRUE(ui->MouseOverEnabled());
  EXPECT_FALSE(ui->MultiTouchEnabled());
  // Both come from accessors of their own. They are not among the 31 controls that ExpectLayout
  // has just counted.
  ASSERT_NE(ui->GetPopupMenuControl(), nullptr);
  ASSERT_NE(ui->GetTextEntryControl(), nullptr);

  // Every bitmap the layout names is there, with its frame count.
  for (int i = 3; i < ui->NControls(); ++i) {
    // The cast gives null for text and parameter controls, which have no bitmap to check. The loop
    // starts at 3 because controls 0 to 2 are the hidden ones.
    if (const auto* base = dynamic_cast<const IBitmapBase*>(ui->GetControl(i))) {
      EXPECT_TRUE(base->GetBitmap().IsValid()) << i;
    }
  }

  // The readouts start with no value, in the readout style.
  for (int idx : {24, 25}) {
    // An unchecked cast, which relies on rows 24 and 25 being text controls; ExpectLayout has
    // compared their class above.
    const auto* readout = static_cast<const IVTextControlKM*>(ui->GetControl(idx));
    // The blank at the end is part of the text, and the comparison includes it.
    EXPECT_STREQ(readout->GetStr(), "--- ");
    EXPECT_STREQ(readout->GetText().mFont, "Verdana Bold");
    EXPECT_EQ(readout->GetText().mSize, 40.f);
    // IColor takes alpha first, then red, green and blue, so this is an opaque orange.
    EXPECT_EQ(readout->GetText().mFGColor, IColor(255, 255, 168, 48));
    EXPECT_EQ(readout->GetText().mAlign, EAlign::Far);
    EXPECT_EQ(readout->GetText().mVAlign, EVAlign::Middle);
    EXPECT_EQ(readout->GetBGColor(), COLOR_TRANSPARENT);
  }
  EXPECT_EQ(ui->GetControl(16)->GetText().mFGColor, IColor(255, 180, 180, 180));
  EXPECT_EQ(ui->GetControl(16)->GetText().mSize, 14.f);
  EXPECT_EQ(ui->GetControl(26)->GetText().mFGColor, IColor(255, 244, 189, 47));
  EXPECT_EQ(ui->GetControl(28)->GetText().mFGColor, IColor(255, 159, 160, 161));
  EXPECT_EQ(ui->GetControl(28)->GetText().mAlign, EAlign::Center);

  const auto* preset = static_cast<const IBPresetMenuKM*>(ui->GetControl(28));
  // The control's own bounds run on to x = 474. The part that opens the menu ends at 426, and the
  // name is inset in it by 4 on the left and 18 on the right.
  EXPECT_EQ(preset->mMenuRect, IRECT(248, 7, 426, 33));
  EXPECT_EQ(preset->mNameRect, IRECT(252, 7, 408, 33));
  EXPECT_EQ(preset->mPrevRect, BitmapBounds("button_previous"));
  EXPECT_EQ(preset->mNextRect, BitmapBounds("button_next"));
  EXPECT_EQ(preset->mLoadTag, kActionLoadPreset);
  EXPECT_EQ(preset->mSaveTag, kActionSavePreset);
  EXPECT_EQ(preset->mSaveDefaultTag, kActionSaveDefaultPreset);
  EXPECT_EQ(preset->mOpenTag, kActionRescanPresets);
  EXPECT_EQ(preset->mResetTag, -1);
  EXPECT_EQ(preset->mAppliedTag, -1);
  EXPECT_STREQ(preset->mExtension.Get(), "kzs");
  EXPECT_STREQ(preset->mFolder.Get(), mPlug->mDataPath.Get());
  EXPECT_EQ(preset->mMaxNameLength, 20);
  EXPECT_TRUE(preset->mShowArrows);
  EXPECT_FALSE(preset->mUserPresetFiles);

  const auto* info = static_cast<const IBInfoMenuKM*>(ui->GetControl(29));
  EXPECT_EQ(info->mAboutTag, kActionAbout);
  EXPECT_EQ(info->mUpdateTag, kActionCheckForUpdate);
  EXPECT_EQ(info->mTooltipsParam, kTooltips);
  EXPECT_EQ(info->mAutoUpdateParam, kUpdateCheck);
  EXPECT_EQ(info->mParamSubmenuParam, -1);
  EXPECT_EQ(info->mResetGuiSizeTag, -1);
  EXPECT_EQ(info->mResetGuiScaleTag, kActionResetGuiScale);
  EXPECT_EQ(info->mMinGuiScaleTag, kActionMinGuiScale);
  EXPECT_TRUE(info->mSubmenuParams.empty() && info->mExtraTags.empty() &&
              info->mExtraTexts.empty());
  // Fatal, as the next line reads element 0.
  ASSERT_EQ(info->mMenuParams.size(), 1u);
  EXPECT_STREQ(info->mMenuParams[0]->GetName(), "Fixed GUI Scale");
  EXPECT_EQ(info->mMenuParamTagBase, 27);
  EXPECT_EQ(info->mChangelogUrl, std::string(kWebSiteBaseUrl) + "/products/quelvarin#Changelog");
  EXPECT_EQ(info->mDataFolder, mPlug->mDataPath.Get());
  EXPECT_EQ(static_cast<const IBUpdateControlKM*>(ui->GetControl(30))->mMessageTag,
            kActionCheckForUpdate);
}

TEST_F(EditorTest, CornerHandleStaysOutsideTheListAndScalesWithinTheParameter) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  auto* handle = dynamic_cast<IBCornerResizerControlKM*>(ui->GetCornerResizer());
  ASSERT_NE(handle, nullptr);
  // GetControlIdx answers -1 for a control that is not in the list. That is why the handle has no
  // row in ExpectedRows, and why the plug-in's stored indices do not depend on it.
  EXPECT_EQ(ui->GetControlIdx(handle), -1);
  EXPECT_EQ(handle->GetRECT(), BitmapBounds("button_resize"));
  EXPECT_EQ(handle->mSizeTag, -1);
  EXPECT_EQ(handle->mSizeResetTag, -1);
  EXPECT_EQ(handle->mScaleTag, kActionGuiScaleFromEditor);
  EXPECT_EQ(handle->mScaleResetTag, kActionResetGuiScale);
  EXPECT_EQ(handle->mTagMode, 2);
  EXPECT_EQ(ui->GetResizerMode(), EUIResizerMode::Scale);
  EXPECT_TRUE(ui->GetLayoutOnResize());
  // The same range limits the drags below: whatever the mouse asks for, the scale ends between
  // these two values.
  EXPECT_FLOAT_EQ(ui->GetMinScale(), 0.5f);
  EXPECT_FLOAT_EQ(ui->GetMaxScale(), 3.f);

  // Dragging the handle far out and far in: the scale stops at 3.0 and at 0.5, and each
  // change reaches "GUI Scale" through the scale tag, without a resize request.
  ui->OnMouseDown(615, 491, uitest::Left());
  // The handle spans 606 to 624 by 482 to 500, so the press was at its centre. The first pair is
  // the new position, five times as far out, and the second the distance moved, 5 - 1 = 4 times;
  // unlimited, this would ask for a scale of about 5.
  ui->OnMouseDrag(615 * 5, 491 * 5, 615 * 4, 491 * 4, uitest::Left());
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 3.f);
  EXPECT_DOUBLE_EQ(mPlug->Value(kGuiScale), 3.0);
  // Still the same drag, as the button has not been released. The position is about a tenth of the
  // editor's width, far below the lower limit.
  ui->OnMouseDrag(60, 50, -2000, -2000, uitest::Left());
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 0.5f);
  EXPECT_DOUBLE_EQ(mPlug->Value(kGuiScale), 0.5);
  // The plug-in keeps the scale in a member beside the parameter, and both have to follow the
  // handle.
  EXPECT_DOUBLE_EQ(mPlug->mGuiScale, 0.5);
  ui->OnMouseUp(60, 50, uitest::Left());
  EXPECT_FALSE(mPlug->mGuiResizePending);
  // Window sizes are in pixels: 624 * 0.5 = 312 and 500 * 0.5 = 250.
  EXPECT_EQ(ui->WindowWidth(), 312);
  EXPECT_EQ(ui->WindowHeight(), 250);
  // Relaid after every step, without duplicates: the same list and indices.
  ExpectLayout(*ui, *mPlug);
}

TEST_F(EditorTest, ResizesKeepTheControlsAndTheirIndices) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  // Goes up twice, then below 1 and back to it, so both directions are covered and the last round
  // repeats the size the editor opened with.
  for (float scale : {1.5f, 2.f, 0.75f, 1.f}) {
    // Width and height stay in unscaled units and only the scale changes. Control bounds are in
    // the same units, so ExpectLayout can compare one set of rows at every scale.
    ui->Resize(624, 500, scale);
    ExpectLayout(*ui, *mPlug);
    // The float widens to double without a difference because all four scales are exact in binary.
    // A scale such as 1.1f would not compare equal to 1.1 here.
    EXPECT_DOUBLE_EQ(mPlug->Value(kGuiScale), scale);
    // An 18 by 18 square in the bottom right corner of the 624 by 500 layout, again in unscaled
    // units.
    EXPECT_EQ(ui->GetCornerResizer()->GetRECT(), IRECT(606, 482, 624, 500));
  }
}

TEST_F(EditorTest, OpeningAtAScaleLeavesGuiScaleAsItIs) {
  // The handle reports the editor's scale when attached; a float of the same value is no change.
  mPlug->EditorChange(kGuiScale, 1.1);
  ASSERT_NE(Open(), nullptr);
  EXPECT_FLOAT_EQ(mPlug->UI()->GetDrawScale(), 1.1f);
  // EXPECT_EQ compares exactly. The float 1.1f is about 1.10000002 as a double, so if the handle's
  // report were written back to the parameter, this line and the next would fail.
  EXPECT_EQ(mPlug->mGuiScale, 1.1);
  EXPECT_EQ(mPlug->Value(kGuiScale), 1.1);
}

TEST_F(EditorTest, FixedScaleResizesAtTheNextTickAfterAnOpenMenuCloses) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  // Item 4 of "Fixed GUI Scale" is 150 %.
  mPlug->mMenuParams.Get(0)->Set(4);
  Click(50, 79);  // opens the measurement-mode menu
  // Fatal, because without an open menu the tick below would resize at once and the test would not
  // show the waiting.
  ASSERT_FALSE(ui->GetPopupMenuControl()->GetCollapsed());
  mPlug->OnParamChange(kActionFixedGuiScale, iplug::kUI, -1);
  // The parameter changes immediately; only the window waits for the idle tick.
  EXPECT_DOUBLE_EQ(mPlug->Value(kGuiScale), 1.5);
  // A tick while the menu is open must leave the request pending and the window at its old width.
  // The request is carried out by the first tick after the menu is dismissed.
  mPlug->OnIdle();
  EXPECT_TRUE(mPlug->mGuiResizePending);
  EXPECT_EQ(ui->WindowWidth(), 624);
  ui->GetPopupMenuControl()->Dismiss();
  mPlug->OnIdle();
  EXPECT_FALSE(mPlug->mGuiResizePending);
  // 624 * 1.5 = 936, and 500 * 1.5 = 750 for the height.
  EXPECT_EQ(ui->WindowWidth(), 936);
  EXPECT_EQ(ui->WindowHeight(), 750);
  ExpectLayout(*ui, *mPlug);

  // Reset and minimum scale resize the same way.
  mPlug->OnParamChange(kActionMinGuiScale, iplug::kUI, -1);
  mPlug->OnIdle();
  // The smallest scale is 0.5, which gives 312 again.
  EXPECT_EQ(ui->WindowWidth(), 312);
  mPlug->OnParamChange(kActionResetGuiScale, iplug::kUI, -1);
  mPlug->OnIdle();
  EXPECT_EQ(ui->WindowWidth(), 624);
  EXPECT_DOUBLE_EQ(mPlug->Value(kGuiScale), 1.0);
}

TEST_F(EditorTest, ReopeningBuildsAFreshEditorWithTheSameIndicesAndTheModesLabels) {
  ASSERT_NE(Open(), nullptr);
  // Changed while the editor is open and checked after reopening, so the new controls must take
  // their state from the parameters and not from the controls that were destroyed.
  mPlug->EditorChange(kMeasureMode, 2);
  mPlug->EditorChange(kGuiScale, 2.0);
  mPlug->CloseWindow();
  EXPECT_FALSE(mPlug->mUIOpen);
  // The graphics object is gone although mEditorBuilt stays true, so that flag does not tell
  // whether an editor is open. Code that touches controls has to look at GetUI().
  EXPECT_EQ(mPlug->GetUI(), nullptr);
  EXPECT_TRUE(mPlug->mEditorBuilt);
  // Editor steps with the editor closed change nothing and fail nowhere.
  mPlug->mMeterTick = true;
  mPlug->OnIdle();
  mPlug->UpdateMeterReadouts();
  mPlug->UpdateModeLabels();

  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 2.f);
  EXPECT_EQ(ui->WindowWidth(), 1248);
  ExpectLayout(*ui, *mPlug);
  // Mode 2 shows two of the eleven labels, "text_RMS_IL" at 6 and "text_RMS_FS0" at 11, and hides
  // the other nine.
  for (int i = 4; i <= 14; ++i) EXPECT_EQ(ui->GetControl(i)->IsHidden(), i != 6 && i != 11) << i;
  // The controls show the parameters' values at once.
  EXPECT_DOUBLE_EQ(ui->GetControl(15)->GetValue(), 0.5);
}

TEST_F(EditorTest, ASecondOpeningWhileOpenChangesNothingAndTheInstanceGoesWithItsEditor) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  // The second call returns null and leaves the first editor in place, with the same graphics
  // object.
  EXPECT_EQ(mPlug->OpenWindow(nullptr), nullptr);
  EXPECT_EQ(mPlug->UI(), ui);
  ExpectLayout(*ui, *mPlug);
  // Hidden and shown again by the host, then destroyed with the editor open (TearDown).
  mPlug->CloseWindow();
  ASSERT_NE(Open(), nullptr);
  mPlug->mMeterTick = true;
  mPlug->OnIdle();
  EXPECT_TRUE(mPlug->UI()->DrawDirty());
}

TEST_F(EditorTest, WithoutADrawingContextNothingIsBuiltAndEveryEditorStepIsIdle) {
  // The X11 back end cannot reach a display: no window, no drawing context.
  void* window = nullptr;
  {
    // The block ends the life of noServer right after the opening, so the changed variable covers
    // nothing but this one call.
    q3test::ScopedEnv noServer("DISPLAY", ":4093");
    // The parent is not null because a null one opens the editor offscreen, as the other tests do,
    // and would not need the X server.
    window = mPlug->OpenWindow(reinterpret_cast<void*>(uintptr_t{0x400001}));
  }

  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(mPlug->GetUI(), nullptr);
  EXPECT_FALSE(mPlug->HasUI());
  EXPECT_FALSE(mPlug->mEditorBuilt);
  // -1 marks an index that was never assigned; a built editor stores 24 and 30 here.
  EXPECT_EQ(mPlug->mSourceLoudnessIdx, -1);
  EXPECT_EQ(mPlug->mUpdateIndicatorIdx, -1);
  for (int idx : mPlug->mModeLabelIdx) EXPECT_EQ(idx, -1);

  // Meter ticks, mode changes, a reset, a Shift-less reset test, the scale tag, About and the
  // resize do nothing on screen; the audio side goes on.
  mPlug->mMeterTick = true;
  mPlug->EditorChange(kMeasureMode, 3);
  // The mode still reaches the measuring side, although there are no labels to switch.
  EXPECT_EQ(mPlug->mMeasureMode, 3);
  mPlug->EditorChange(kResetMeter, 1);
  mPlug->EditorChange(kResetMeter, 0);
  // Set after the reset above, so that the value checked at the end can only be lost in the steps
  // that follow.
  mPlug->EditorChange(kMatchGain, 4.0);
  mPlug->OnParamChange(kActionGuiScaleFromEditor, iplug::kUI, -1);
  mPlug->OnParamChange(kActionAbout, iplug::kUI, -1);
  // Without an editor the request is dropped and not kept for later. With one open, the same tag
  // sets this flag, as the plug-in menu's tests show.
  EXPECT_FALSE(mPlug->mAboutRequested);
  mPlug->OnParamChange(kActionFixedGuiScale, iplug::kUI, -1);
  // This flag and the next are set by hand to force the paths in OnIdle that would otherwise use
  // the graphics object.
  mPlug->mEditorRefreshPending = true;
  mPlug->mResetButtonTestPending = true;
  mPlug->OnIdle();
  EXPECT_FALSE(mPlug->mEditorRefreshPending);
  // With no graphics object to ask for the Shift key, the reset must count as a plain one; treated
  // as Shift+click it would have returned the gain to 0.
  EXPECT_DOUBLE_EQ(mPlug->Value(kMatchGain), 4.0);
  EXPECT_FALSE(mPlug->mMeterTick);
  mPlug->CloseWindow();
  EXPECT_FALSE(mPlug->mUIOpen);
}

TEST_F(EditorTest, SnapshotsAtThreeScales) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  // The pictures go to the build folder to be looked at. They are not compared with stored ones;
  // the pixel checks below are what can fail.
  const std::filesystem::path folder = std::filesystem::path(Q3_BINARY_DIR) / "ui-snapshots";
  std::filesystem::create_directories(folder);
  for (float scale : {0.5f, 1.f, 2.f}) {
    ui->Resize(624, 500, scale);
    // DrawDirty redraws what is marked dirty, so everything is marked to get a complete picture.
    ui->SetAllControlsDirty();
    ASSERT_TRUE(ui->DrawDirty());
    // The percentage names the file: 0.5 gives editor_50.png, and all three products are exact, so
    // the cast cuts nothing off.
    const int percent = static_cast<int>(scale * 100.f);
    const std::string file = (folder / ("editor_" + std::to_string(percent) + ".png")).string();
    ASSERT_TRUE(ui->WritePNG(file.c_str()));
    EXPECT_EQ(ui->WindowWidth(), static_cast<int>(624 * scale));
    // The panel is drawn (not the black of an empty back buffer) from corner to corner.
    EXPECT_NE(ui->GetPixel(5, 5) & 0xFFFFFFu, 0u);
    // The mask drops the alpha byte, which could be nonzero even on black. The point lies 30
    // pixels in from the bottom right corner.
    EXPECT_NE(ui->GetPixel(ui->WindowWidth() - 30, ui->WindowHeight() - 30) & 0xFFFFFFu, 0u);
  }

  // Resized to 200 %, the panel below the top bar looks as in an editor opened at 200 %: the
  // 2x pictures are taken, not the 1x ones enlarged.
  auto panelPixels = [](const IGraphicsLinux& g) {
    std::vector<uint32_t> pixels;
    // At 200 % the window has 1248 by 1000 pixels. Row 100 is y = 50 in the layout, below the
    // preset strip that ends at 33, and the limits 1200 and 900 leave out the corner handle, which
    // starts at pixel 1212, 964.
    for (int y = 100; y < 900; ++y)
      for (int x = 0; x < 1200; ++x) pixels.push_back(g.GetPixel(x, y));
    return pixels;
  };
  // The loop's last scale must be 2, or the two pictures would not have the same size.
  ASSERT_EQ(ui->GetDrawScale(), 2.f);
  // The pixels are copied before the window closes, because closing destroys the graphics object.
  // From there until Open() returns, ui must not be used.
  const std::vector<uint32_t> resized = panelPixels(*ui);
  mPlug->CloseWindow();
  mPlug->EditorChange(kGuiScale, 2.0);
  ui = Open();
  ASSERT_NE(ui, nullptr);
  ASSERT_TRUE(ui->DrawDirty());
  EXPECT_TRUE(panelPixels(*ui) == resized);

  // Readouts with values, another mode, the limiter off, and the mode menu open.
  ui->Resize(624, 500, 1.f);
  // Through the controls, as the mouse would set them.
  auto setFromEditor = [&](int idx, double value) {
    // The control takes a normalized value, so the plain one is converted by its own parameter:
    // mode 2 of the five becomes 2 / 4 = 0.5.
    IControl* control = ui->GetControl(idx);
    control->SetValueFromUserInput(control->GetParam()->ToNormalized(value));
  };
  // The mode is set before the meter is filled in below, since it decides which meter the loudness
  // readout shows.
  setFromEditor(15, kModeRmsIL);
  setFromEditor(21, 0);
  setFromEditor(16, -12.5);
  // The longest text a readout shows.
  mPlug->mRmsMeter.mMeanPower = std::pow(10.0, -143.9 / 10.0);
  mPlug->mLimiter.mTruePeakMeters[0].mMax = 1.2;
  // Called directly, as no audio runs here that would bring a meter tick. The values written into
  // the meters above take the place of a measurement.
  mPlug->UpdateMeterReadouts();
  ui->OnMouseOver(232, 20, IMouseMod());
  ui->DrawDirty();
  ASSERT_TRUE(ui->WritePNG((folder / "editor_values_100.png").string().c_str()));
  // Pressed only after the picture with the values is saved, so that one shows the editor without
  // the menu over it.
  ui->OnMouseDown(50, 79, uitest::Left());
  ui->OnMouseUp(50, 79, uitest::Left());
  ui->DrawDirty();
  ASSERT_TRUE(ui->WritePNG((folder / "editor_menu_100.png").string().c_str()));
}

}  // namespace
