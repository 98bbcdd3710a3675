// The editor's control classes under the mouse, through the graphics object's event dispatch:
// values sent, frames drawn, modifiers kept through a press, double clicks, wheel steps,
// Ctrl-click, Shift drags, the ends of the range, typed values and right clicks.

#include <cmath>

#include "tests/ui/editor_fixture.h"
#include "ui/IBInfoMenuKM.h"
#include "ui/IBPresetMenuKM.h"
#include "ui/IBUpdateControlKM.h"
#include "ui/IControlsKM.h"
#include "ui/IVParameterControlKM.h"

namespace {

using namespace iplug::igraphics;
using uitest::CtrlLeft;
using uitest::EditorTest;
using uitest::Left;
using uitest::Right;
using uitest::ShiftLeft;

// Records the bitmap frames and text colours a control draws, drawing nothing.
class RecordingGraphics : public IGraphicsLinux {
 public:
  explicit RecordingGraphics(iplug::IGEditorDelegate& dlg) : IGraphicsLinux(dlg, 624, 500) {}
  void DrawBitmap(const IBitmap& /*bitmap*/, const IRECT& /*bounds*/, int frame,
                  const IBlend* /*pBlend*/) override {
    mFrames.push_back(frame);
  }
  void DrawText(const IText& text, const char* str, const IRECT& /*bounds*/,
                const IBlend* /*pBlend*/) override {
    mTexts.push_back(str);
    mTextColors.push_back(text.mFGColor);
  }
  std::vector<int> mFrames;
  std::vector<std::string> mTexts;
  std::vector<IColor> mTextColors;
};

std::vector<int> FramesOf(IControl& control, iplug::IGEditorDelegate& dlg) {
  RecordingGraphics g(dlg);
  control.Draw(g);
  return g.mFrames;
}

float MidX(const IControl& c) { return c.GetRECT().MW(); }
float MidY(const IControl& c) { return c.GetRECT().MH(); }

bool PromptOpen(IGraphics& ui) {
  return !ui.GetPopupMenuControl()->GetCollapsed() || ui.GetTextEntryControl()->IsEditing();
}

enum class Gesture {
  Click,
  RightClick,
  DoubleClick,
  Wheel,
  WheelShift,
  WheelCtrl,
  DragUp,
  ShiftDragUp
};

void Perform(IGraphics& ui, const IControl& c, Gesture gesture, float amount = 0.f) {
  const float x = MidX(c), y = MidY(c);
  switch (gesture) {
    case Gesture::Click:
      ui.OnMouseDown(x, y, Left());
      ui.OnMouseUp(x, y, Left());
      break;
    case Gesture::RightClick:
      ui.OnMouseDown(x, y, Right());
      ui.OnMouseUp(x, y, Right());
      break;
    case Gesture::DoubleClick:
      ui.OnMouseDblClick(x, y, Left());
      ui.OnMouseUp(x, y, Left());
      break;
    case Gesture::Wheel: ui.OnMouseWheel(x, y, IMouseMod(), amount); break;
    case Gesture::WheelShift: ui.OnMouseWheel(x, y, IMouseMod(false, false, true), amount); break;
    case Gesture::WheelCtrl:
      ui.OnMouseWheel(x, y, IMouseMod(false, false, false, true), amount);
      break;
    case Gesture::DragUp:
    case Gesture::ShiftDragUp: {
      const IMouseMod mod = gesture == Gesture::DragUp ? Left() : ShiftLeft();
      ui.OnMouseDown(x, y, mod);
      // In steps, as the pointer reports them.
      for (int i = 0; i < 4; ++i) ui.OnMouseDrag(x, y, 0.f, -amount / 4.f, mod);
      ui.OnMouseUp(x, y, mod);
      break;
    }
  }
}

// One gesture on one control of the layout, from a start value, and what the plug-in sees.
struct GestureCase {
  const char* what;
  int control;
  double start;  // real value of the control's parameter before
  Gesture gesture;
  float amount;
  double expected;   // real value after
  int sends;         // OnParamChange calls from the editor
  bool opensPrompt;  // a menu or a text entry is open afterwards
};

TEST_F(EditorTest, GesturesOnTheLayoutsControls) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  const GestureCase cases[] = {
      // Switches step through their states; a double click counts as one click.
      {"sync click", 17, 1, Gesture::Click, 0, 0, 1, false},
      {"sync click back", 17, 0, Gesture::Click, 0, 1, 1, false},
      {"mono double click", 18, 0, Gesture::DoubleClick, 0, 1, 1, false},
      {"limiter click", 21, 1, Gesture::Click, 0, 0, 1, false},
      {"bypass right click", 22, 0, Gesture::RightClick, 0, 1, 1, false},
      {"switch wheel", 19, 0, Gesture::Wheel, 1, 0, 0, false},
      // Push buttons: 1 on the press, 0 on the release; nothing from a double click or wheel.
      {"match click", 20, 0, Gesture::Click, 0, 0, 2, false},
      {"match double click", 20, 0, Gesture::DoubleClick, 0, 0, 0, false},
      {"match wheel", 20, 0, Gesture::Wheel, 2, 0, 0, false},
      {"match drag", 20, 0, Gesture::DragUp, 40, 0, 2, false},
      // The measurement-mode menu: every button opens it, the wheel is off.
      {"mode click", 15, 0, Gesture::Click, 0, 0, 0, true},
      {"mode right click", 15, 0, Gesture::RightClick, 0, 0, 0, true},
      {"mode double click", 15, 0, Gesture::DoubleClick, 0, 0, 0, true},
      {"mode wheel", 15, 2, Gesture::Wheel, -1, 2, 0, false},
      // The value controls: 61 px up is a quarter of the range at gearing 4, a tenth with Shift.
      {"target drag", 26, -23, Gesture::DragUp, 61, -5, 4, false},
      {"target shift drag", 26, -23, Gesture::ShiftDragUp, 61, -21.2, 4, false},
      {"target drag past the top", 26, -10, Gesture::DragUp, 1000, 0, 4, false},
      {"ceiling drag down past the end", 27, -20, Gesture::DragUp, -1000, -24, 4, false},
      {"target wheel", 26, -23, Gesture::Wheel, 1, -22.28, 1, false},
      {"target wheel shift", 26, -23, Gesture::WheelShift, 1, -22.928, 1, false},
      {"target wheel ctrl", 26, -23, Gesture::WheelCtrl, -1, -30.2, 1, false},
      {"ceiling wheel", 27, -1, Gesture::Wheel, 1, -0.76, 1, false},
      {"match gain wheel", 16, 0, Gesture::Wheel, 1, 1.2, 1, false},
      {"target wheel at the top", 26, 0, Gesture::Wheel, 3, 0, 1, false},
      {"target right click", 26, -23, Gesture::RightClick, 0, -23, 0, false},
      {"target double click", 26, -23, Gesture::DoubleClick, 0, -23, 0, true},
      // Static pictures and readouts take nothing.
      {"readout click", 24, 0, Gesture::Click, 0, 0, 0, false},
  };
  for (const GestureCase& c : cases) {
    SCOPED_TRACE(c.what);
    IControl* control = ui->GetControl(c.control);
    const int param = control->GetParamIdx();
    if (param >= 0) mPlug->SetParamFromDelegate(param, c.start);
    mPlug->mSent.clear();
    Perform(*ui, *control, c.gesture, c.amount);
    if (param >= 0) {
      EXPECT_NEAR(mPlug->Value(param), c.expected, 1e-9);
    }
    EXPECT_EQ(static_cast<int>(mPlug->mSent.size()), c.sends);
    EXPECT_EQ(PromptOpen(*ui), c.opensPrompt);
    ui->GetPopupMenuControl()->Dismiss();
    ui->GetTextEntryControl()->DismissEdit();
    EXPECT_FALSE(ui->MouseCursorIsHidden());
  }
}

TEST_F(EditorTest, DraggingBackFromAnEndActsAtOnceAndCtrlClickRestoresTheDefault) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  IControl* target = ui->GetControl(26);
  const float x = MidX(*target), y = MidY(*target);
  mPlug->SetParamFromDelegate(kTargetLevel, -10.0);
  ui->OnMouseDown(x, y, Left());
  EXPECT_TRUE(ui->MouseCursorIsHidden());
  ui->OnMouseDrag(x, y, 0, -500, Left());
  EXPECT_DOUBLE_EQ(mPlug->Value(kTargetLevel), 0.0);
  // 6.1 px back is -1.8 dB from the top, not from where the pointer went.
  ui->OnMouseDrag(x, y, 0, 6.1f, Left());
  EXPECT_NEAR(mPlug->Value(kTargetLevel), -1.8, 1e-5);
  ui->OnMouseUp(x, y, Left());
  EXPECT_FALSE(ui->MouseCursorIsHidden());

  ui->OnMouseDown(x, y, CtrlLeft());
  EXPECT_DOUBLE_EQ(mPlug->Value(kTargetLevel), -23.0);
  EXPECT_DOUBLE_EQ(mPlug->mTargetLevel, -23.0);
  mPlug->mSent.clear();
  ui->OnMouseDrag(x, y, 0, -30, CtrlLeft());
  ui->OnMouseUp(x, y, CtrlLeft());
  EXPECT_DOUBLE_EQ(mPlug->Value(kTargetLevel), -23.0);
  EXPECT_TRUE(mPlug->mSent.empty());
}

TEST_F(EditorTest, TypedValuesGoThroughTheParameterAndAnEqualValueSendsNothing) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  IControl* target = ui->GetControl(26);
  auto type = [&](const char* text) {
    ui->OnMouseDblClick(MidX(*target), MidY(*target), Left());
    ui->OnMouseUp(MidX(*target), MidY(*target), Left());
    ITextEntryControl* entry = ui->GetTextEntryControl();
    EXPECT_TRUE(entry->IsEditing());
    EXPECT_EQ(entry->GetRECT(), target->GetRECT());
    for (const char* p = text; *p; ++p) ui->OnKeyDown(0, 0, IKeyPress(std::string(1, *p).c_str()));
    ui->OnKeyDown(0, 0, IKeyPress("", kVK_RETURN));
    EXPECT_FALSE(entry->IsEditing());
  };
  mPlug->mSent.clear();
  type("-14");
  EXPECT_DOUBLE_EQ(mPlug->Value(kTargetLevel), -14.0);
  EXPECT_DOUBLE_EQ(mPlug->mTargetLevel, -14.0);
  ASSERT_EQ(mPlug->mSent.size(), 1u);
  EXPECT_EQ(mPlug->mSent[0].index, kTargetLevel);
  mPlug->mSent.clear();
  type("-14.0");
  EXPECT_TRUE(mPlug->mSent.empty());
  // Out of range: clamped by the parameter.
  type("-200");
  EXPECT_DOUBLE_EQ(mPlug->Value(kTargetLevel), -72.0);
}

// A text in which no number starts leaves the value as it was; a number in any spelling the
// typed-number rule reads (U+2212 for the minus sign, k for the thousands point) is taken.
TEST_F(EditorTest, TypedTextWithoutANumberLeavesTheValue) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  struct Case {
    const char* text;
    double target;   // "Target Level", from -23
    double ceiling;  // "TP Ceiling", from its default
  };
  const double ceiling = mPlug->Value(kCeiling);
  const Case cases[] = {
      {"abc", -23.0, ceiling},    {"-", -23.0, ceiling},   {".", -23.0, ceiling},
      {"e5", -23.0, ceiling},     {",5", -23.0, ceiling},  {"-l4", -23.0, ceiling},
      {"\u00e9", -23.0, ceiling}, {"", -23.0, ceiling},    {"inf", -23.0, ceiling},
      {"\u221214", -14.0, -14.0}, {"-14", -14.0, -14.0},   {"2k5", 0.0, 0.0},
      {"1.5k", 0.0, 0.0},         {"-0.5k", -72.0, -24.0},
  };
  for (int index : {26, 27}) {
    IControl* control = ui->GetControl(index);
    const int param = index == 26 ? kTargetLevel : kCeiling;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " into " + mPlug->GetParam(param)->GetName());
      const double before = index == 26 ? -23.0 : ceiling;
      mPlug->EditorChange(param, before);
      control->SetValueFromDelegate(mPlug->GetParam(param)->GetNormalized());
      mPlug->mSent.clear();
      ui->OnMouseDblClick(MidX(*control), MidY(*control), Left());
      ui->OnMouseUp(MidX(*control), MidY(*control), Left());
      ASSERT_TRUE(ui->GetTextEntryControl()->IsEditing());
      // Each key as the window delivers it: one character, UTF-8.
      for (const char* p = c.text; *p;) {
        size_t length = 1;
        while ((static_cast<unsigned char>(p[length]) & 0xC0) == 0x80) ++length;
        ui->OnKeyDown(0, 0, IKeyPress(std::string(p, length).c_str()));
        p += length;
      }
      if (!*c.text) ui->OnKeyDown(0, 0, IKeyPress("", kVK_BACK));
      ui->OnKeyDown(0, 0, IKeyPress("", kVK_RETURN));
      EXPECT_FALSE(ui->GetTextEntryControl()->IsEditing());
      const double expected = index == 26 ? c.target : c.ceiling;
      EXPECT_DOUBLE_EQ(mPlug->Value(param), expected);
      EXPECT_DOUBLE_EQ(mPlug->GetParam(param)->FromNormalized(control->GetValue()), expected);
      EXPECT_EQ(mPlug->mSent.size(), expected == before ? 0u : 1u);
    }
  }
}

TEST_F(EditorTest, TheMeasurementModeMenuChoosesAModeAndTheLabelsFollow) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  IControl* mode = ui->GetControl(15);
  Perform(*ui, *mode, Gesture::Click);
  IPopupMenuControl* menu = ui->GetPopupMenuControl();
  ASSERT_TRUE(menu->GetExpanded());
  const IRECT item = menu->GetItemBounds(0, 2);
  ASSERT_FALSE(item.Empty());
  ui->OnMouseDown(item.MW(), item.MH(), Left());
  ui->OnMouseUp(item.MW(), item.MH(), Left());
  EXPECT_TRUE(menu->GetCollapsed());
  EXPECT_EQ(mPlug->Value(kMeasureMode), 2);
  EXPECT_EQ(mPlug->mMeasureMode, 2);
  EXPECT_FALSE(ui->GetControl(6)->IsHidden());   // text_RMS_IL
  EXPECT_FALSE(ui->GetControl(11)->IsHidden());  // text_RMS_FS0
  EXPECT_TRUE(ui->GetControl(4)->IsHidden());
  EXPECT_EQ(FramesOf(*mode, *mPlug), std::vector<int>{3});
}

TEST_F(EditorTest, PushButtonsKeepThePresssModifiersUntilTheRelease) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  auto* reset = static_cast<IBPushControlKM*>(ui->GetControl(23));
  std::vector<IMouseMod> seen;
  mPlug->mOnSend = [&](int index) {
    if (index == kResetMeter) seen.push_back(reset->mMouseMod);
  };
  mPlug->EditorChange(kMatchGain, 5.0);
  ui->OnMouseDown(MidX(*reset), MidY(*reset), ShiftLeft());
  EXPECT_EQ(FramesOf(*reset, *mPlug), std::vector<int>{2});
  ui->OnMouseUp(MidX(*reset), MidY(*reset), ShiftLeft());
  EXPECT_EQ(FramesOf(*reset, *mPlug), std::vector<int>{1});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0] == ShiftLeft());
  EXPECT_TRUE(seen[1] == IMouseMod());
  // Shift+click on Reset also returns "Match Gain" to 0; a plain click only resets.
  EXPECT_DOUBLE_EQ(mPlug->Value(kMatchGain), 0.0);
  EXPECT_DOUBLE_EQ(mPlug->mMatchGain, 0.0);
  mPlug->EditorChange(kMatchGain, 5.0);
  Perform(*ui, *reset, Gesture::Click);
  EXPECT_DOUBLE_EQ(mPlug->Value(kMatchGain), 5.0);
  EXPECT_EQ(mPlug->Value(kResetMeter), 0.0);

  // The host's reset on the audio thread leaves the button test to the idle tick.
  reset->mMouseMod = ShiftLeft();
  mPlug->GetParam(kResetMeter)->Set(1.0);
  mPlug->OnParamChange(kResetMeter, iplug::kHost, 0);
  EXPECT_DOUBLE_EQ(mPlug->Value(kMatchGain), 5.0);
  EXPECT_TRUE(mPlug->mResetButtonTestPending);
  mPlug->OnIdle();
  EXPECT_DOUBLE_EQ(mPlug->Value(kMatchGain), 0.0);
  reset->mMouseMod = IMouseMod();

  // A switch keeps the modifiers through its press as well.
  auto* sync = static_cast<IBSwitchControlKM*>(ui->GetControl(17));
  ui->OnMouseDown(MidX(*sync), MidY(*sync), CtrlLeft());
  EXPECT_TRUE(sync->mMouseMod == CtrlLeft());
  ui->OnMouseUp(MidX(*sync), MidY(*sync), CtrlLeft());
  EXPECT_TRUE(sync->mMouseMod == IMouseMod());
}

TEST_F(EditorTest, FramesAndHoverOfTheBitmapControls) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  struct FrameCase {
    const char* what;
    int control;
    int param;
    double value;
    int frame;
  };
  const FrameCase cases[] = {
      {"sync off", 17, kSync, 0, 1},           {"sync on", 17, kSync, 1, 2},
      {"limiter on", 21, kLimiter, 1, 2},      {"mode EBU IL", 15, kMeasureMode, 0, 1},
      {"mode Dialog", 15, kMeasureMode, 4, 5}, {"match mode absolute", 19, kMatchMode, 1, 2},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.what);
    mPlug->SetParamFromDelegate(c.param, c.value);
    EXPECT_EQ(FramesOf(*ui->GetControl(c.control), *mPlug), std::vector<int>{c.frame});
  }
  // Hovering: the switch keeps its own flag and no framework flag; the frame stays by value.
  auto* sync = static_cast<IBSwitchControlKM*>(ui->GetControl(17));
  ui->OnMouseOver(MidX(*sync), MidY(*sync), IMouseMod());
  EXPECT_TRUE(sync->mMouseOver);
  EXPECT_FALSE(sync->GetMouseIsOver());
  EXPECT_EQ(FramesOf(*sync, *mPlug), std::vector<int>{2});
  auto* info = static_cast<IBInfoMenuKM*>(ui->GetControl(29));
  EXPECT_EQ(FramesOf(*info, *mPlug), std::vector<int>{1});
  ui->OnMouseOver(MidX(*info), MidY(*info), IMouseMod());
  EXPECT_FALSE(sync->mMouseOver);
  EXPECT_TRUE(info->mHover);
  EXPECT_EQ(FramesOf(*info, *mPlug), std::vector<int>{2});
  auto* preset = static_cast<IBPresetMenuKM*>(ui->GetControl(28));
  ui->OnMouseOver(preset->mNextRect.MW(), preset->mNextRect.MH(), IMouseMod());
  EXPECT_EQ(FramesOf(*preset, *mPlug), (std::vector<int>{1, 2}));
  ui->OnMouseOver(preset->mPrevRect.MW(), preset->mPrevRect.MH(), IMouseMod());
  EXPECT_EQ(FramesOf(*preset, *mPlug), (std::vector<int>{2, 1}));
  ui->OnMouseOut();
  EXPECT_EQ(FramesOf(*preset, *mPlug), (std::vector<int>{1, 1}));

  // The update indicator: frame and tooltip by value, a click asks for a check.
  auto* update = static_cast<IBUpdateControlKM*>(ui->GetControl(30));
  EXPECT_EQ(FramesOf(*update, *mPlug), std::vector<int>{1});
  EXPECT_STREQ(update->GetTooltip(), "Click to check for updates");
  update->SetValue(1.0);
  EXPECT_EQ(FramesOf(*update, *mPlug), std::vector<int>{2});
  EXPECT_STREQ(update->GetTooltip(), "Update available");
  mPlug->mSent.clear();
  Perform(*ui, *update, Gesture::Click);
  ASSERT_EQ(mPlug->mSent.size(), 1u);
  EXPECT_EQ(mPlug->mSent[0].index, kActionCheckForUpdate);
  EXPECT_TRUE(mPlug->mUpdateCheckRequested);
  mPlug->mUpdateCheckRequested = false;

  // The corner handle: frame 2 under the mouse and while dragging.
  ICornerResizerControl* handle = ui->GetCornerResizer();
  EXPECT_EQ(FramesOf(*handle, *mPlug), std::vector<int>{1});
  ui->OnMouseOver(615, 491, IMouseMod());
  EXPECT_EQ(FramesOf(*handle, *mPlug), std::vector<int>{2});
}

TEST_F(EditorTest, DisabledValueControlsShowHalfAlphaAndIgnoreTheMouse) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  IControl* target = ui->GetControl(26);
  RecordingGraphics g(*mPlug);
  target->Draw(g);
  ASSERT_EQ(g.mTexts.size(), 1u);
  // No unit label.
  EXPECT_EQ(g.mTexts[0], "-23.0");
  EXPECT_EQ(g.mTextColors[0].A, 255);
  target->SetDisabled(true);
  EXPECT_FLOAT_EQ(target->GetBlend().mWeight, 0.25f);
  target->Draw(g);
  EXPECT_EQ(g.mTextColors[1].A, 127);
  mPlug->mSent.clear();
  Perform(*ui, *target, Gesture::DragUp, 61);
  Perform(*ui, *target, Gesture::Wheel, 1);
  EXPECT_TRUE(mPlug->mSent.empty());
  EXPECT_DOUBLE_EQ(mPlug->Value(kTargetLevel), -23.0);
}

TEST_F(EditorTest, CornerHandleTagsAndStaticPictures) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  // A double click in scale-only mode sends the reset tag once and resizes nothing itself.
  mPlug->EditorChange(kGuiScale, 2.0);
  mPlug->mGuiResizePending = false;
  mPlug->mSent.clear();
  ui->OnMouseDblClick(615, 491, Left());
  ui->OnMouseUp(615, 491, Left());
  ASSERT_EQ(mPlug->mSent.size(), 1u);
  EXPECT_EQ(mPlug->mSent[0].index, kActionResetGuiScale);
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 1.f);  // still the scale it opened with
  EXPECT_TRUE(mPlug->mGuiResizePending);
  EXPECT_DOUBLE_EQ(mPlug->Value(kGuiScale), 1.0);

  // Attaching a handle sends its scale tag once; with no tags it sends nothing at all.
  struct HandleCase {
    int sizeTag, sizeResetTag, scaleTag, scaleResetTag;
    int tagMode;
    std::vector<int> onAttach;
    std::vector<int> onDoubleClick;
    std::vector<int> onCtrlDoubleClick;
  };
  const HandleCase handles[] = {
      {-1, -1, 24, 25, 2, {24}, {25}, {25}},
      {-1, -1, -1, -1, -1, {}, {}, {}},
      // Attached in scale mode, the size-only handle has no tag for the change.
      {30, 31, -1, -1, 1, {}, {31}, {31}},
      {30, 31, 24, 25, 0, {24}, {31}, {25}},
      {30, -1, 24, 25, -1, {}, {}, {}},
  };
  const IBitmap bitmap = ui->LoadBitmap("button_resize.png", 2);
  for (const HandleCase& h : handles) {
    auto sentIndices = [&] {
      std::vector<int> indices;
      for (const uitest::SentChange& s : mPlug->mSent) indices.push_back(s.index);
      mPlug->mSent.clear();
      return indices;
    };
    mPlug->mSent.clear();
    auto* handle = new IBCornerResizerControlKM(bitmap, h.sizeTag, h.sizeResetTag, h.scaleTag,
                                                h.scaleResetTag, IRECT(0, 0, 624, 500), 0, 0);
    EXPECT_EQ(handle->mTagMode, h.tagMode);
    ui->AttachCornerResizer(handle, EUIResizerMode::Scale, false);
    EXPECT_EQ(sentIndices(), h.onAttach);
    ui->OnMouseDblClick(615, 491, Left());
    ui->OnMouseUp(615, 491, Left());
    EXPECT_EQ(sentIndices(), h.onDoubleClick);
    ui->OnMouseDblClick(615, 491, CtrlLeft());
    ui->OnMouseUp(615, 491, CtrlLeft());
    EXPECT_EQ(sentIndices(), h.onCtrlDoubleClick);
  }

  // Static pictures: nothing from any gesture.
  IControl* background = ui->GetControl(3);
  mPlug->mSent.clear();
  for (Gesture gesture : {Gesture::Click, Gesture::RightClick, Gesture::DoubleClick, Gesture::Wheel,
                          Gesture::DragUp}) {
    background->OnMouseDown(10, 480, Left());
    background->OnMouseDblClick(10, 480, Left());
    background->OnMouseWheel(10, 480, IMouseMod(), 1);
    background->OnMouseDrag(10, 480, 0, -20, Left());
    Perform(*ui, *background, gesture, 1);
  }
  EXPECT_TRUE(mPlug->mSent.empty());
  EXPECT_FALSE(PromptOpen(*ui));
  EXPECT_EQ(background->GetValue(), 0.0);
}

TEST_F(EditorTest, ReadoutsRedrawOnlyWhenTheirTextChanges) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  auto* readout = static_cast<IVTextControlKM*>(ui->GetControl(24));
  ui->DrawDirty();
  EXPECT_FALSE(readout->IsDirty());
  readout->SetStr("--- ");
  EXPECT_FALSE(readout->IsDirty());
  EXPECT_FALSE(ui->DrawDirty());
  readout->SetStr("-23.0");
  EXPECT_TRUE(readout->IsDirty());
  EXPECT_STREQ(readout->GetStr(), "-23.0");
  EXPECT_TRUE(ui->DrawDirty());
  EXPECT_FALSE(readout->IsDirty());
}

}  // namespace

namespace {

TEST_F(EditorTest, PopupMenuBitmapWithWheelStepsHiddenAndHoverFrames) {
  IGraphicsLinux* ui = Open();
  ASSERT_NE(ui, nullptr);
  // Wheel stepping on: one value per notch against the wheel's direction, kept in range.
  auto* wheel = new IBPopupMenuKM(300, 300, kMeasureMode, ui->LoadBitmap("targetmode.png", 5), true,
                                  nullptr, false, false);
  ui->AttachControl(wheel);
  const struct {
    double start;
    float d;
    double expected;
  } steps[] = {{2, 1.f, 1}, {2, -1.f, 3}, {0, 1.f, 0}, {4, -1.f, 4}, {3, 2.9f, 1}, {1, 0.5f, 1}};
  for (const auto& s : steps) {
    mPlug->SetParamFromDelegate(kMeasureMode, s.start);
    ui->OnMouseWheel(330, 310, IMouseMod(), s.d);
    EXPECT_EQ(mPlug->Value(kMeasureMode), s.expected) << s.start << " " << s.d;
    EXPECT_EQ(mPlug->mMeasureMode, static_cast<int>(s.expected));
  }
  // Hidden: nothing drawn; hover frames: frame 2 under the mouse, else 1, whatever the value.
  auto* hidden = new IBPopupMenuKM(0, 300, kMeasureMode, ui->LoadBitmap("targetmode.png", 5), false,
                                   nullptr, true, false);
  auto* hover = new IBPopupMenuKM(0, 400, kMeasureMode, ui->LoadBitmap("targetmode.png", 5), false,
                                  nullptr, false, true);
  ui->AttachControl(hidden);
  ui->AttachControl(hover);
  EXPECT_TRUE(FramesOf(*hidden, *mPlug).empty());
  EXPECT_EQ(FramesOf(*hover, *mPlug), std::vector<int>{1});
  ui->OnMouseOver(20, 410, IMouseMod());
  EXPECT_TRUE(hover->mMouseOver);
  EXPECT_EQ(FramesOf(*hover, *mPlug), std::vector<int>{2});
  ui->OnMouseOut();
  EXPECT_FALSE(hover->mMouseOver);
}

}  // namespace
