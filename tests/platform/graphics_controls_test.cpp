// The graphics layer offscreen: mouse dispatch, the framework's controls, dirty redraw,
// text whatever its bytes, bitmaps at 1x and 2x, size and scale, and a drawing context that
// cannot be created.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/scoped_env.h"
#include "tests/platform/graphics_test_support.h"

namespace graphics_test {
namespace {

// Gives each test its own delegate and an open offscreen editor of 200 x 100 units at scale 1.
class GraphicsTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use graphics
  // without checking it again.
  void SetUp() override {
    graphics = std::make_unique<TestGraphics>(delegate, 200, 100);
    ASSERT_NE(graphics->OpenWindow(nullptr), nullptr);
    ASSERT_TRUE(graphics->DrawContextValid());
  }
  // Takes a control fresh from new and hands it to the graphics object; the tests do not delete
  // it. The pointer comes back with its own type so that a test can read the probe's fields.
  template <class T>
  T* Attach(T* control, int tag = kNoTag) {
    graphics->AttachControl(control, tag);
    return control;
  }

  // Declared before graphics, so it is destroyed after it: the graphics object is built on a
  // reference to this delegate.
  TestDelegate delegate;
  std::unique_ptr<TestGraphics> graphics;
  const IMouseMod left{true};
};

TEST_F(GraphicsTest, MouseGoesToTheTopmostControlThatTakesIt) {
  // Attach order is stacking order, the last one on top. At x = 75 all three controls overlap, and
  // the top one is passed over because it ignores the mouse.
  auto* below = Attach(new ProbeControl(IRECT(0, 0, 100, 100), 0x112233));
  auto* above = Attach(new ProbeControl(IRECT(50, 0, 150, 100), 0x445566));
  auto* ignoring = Attach(new ProbeControl(IRECT(0, 0, 200, 100), 0x778899));
  ignoring->SetIgnoreMouse(true);

  graphics->OnMouseDown(75, 50, left);
  graphics->OnMouseUp(75, 50, left);
  EXPECT_EQ(above->calls, (std::vector<std::string>{"down", "up"}));
  EXPECT_TRUE(below->calls.empty());

  // A hidden control is skipped in the search, so the wheel falls through to the one beneath it.
  above->Hide(true);
  graphics->OnMouseWheel(75, 50, IMouseMod(), 1.f);
  EXPECT_EQ(below->calls, (std::vector<std::string>{"wheel"}));
  above->Hide(false);
  // Disabling has two effects: the control is drawn at the GRAYED_ALPHA weight and the mouse
  // passes it by. Its call count therefore stays at the two from the first click.
  above->SetDisabled(true);
  EXPECT_FLOAT_EQ(above->GetBlend().mWeight, GRAYED_ALPHA);
  graphics->OnMouseDown(75, 50, left);
  EXPECT_EQ(below->calls.back(), "down");
  EXPECT_EQ(above->calls.size(), 2u);
  above->SetDisabled(false);
  EXPECT_FLOAT_EQ(above->GetBlend().mWeight, 1.f);
}

TEST_F(GraphicsTest, PressedControlKeepsDragAndReleaseOutsideItsBounds) {
  auto* pressed = Attach(new ProbeControl(IRECT(0, 0, 50, 50), 0x112233));
  auto* other = Attach(new ProbeControl(IRECT(100, 0, 200, 100), 0x445566));
  // Set and unset flags alternate, so a modifier lost or swapped on the way to the control shows
  // up in the comparison below.
  const IMouseMod mod(true, false, true, false, true);
  graphics->OnMouseDown(10, 10, mod);
  // x = 150 lies inside the other control, yet the drag belongs to the one that took the press,
  // and it gets the pointer's real position, not one limited to its bounds.
  graphics->OnMouseDrag(150, 20, 140, 10, mod);
  graphics->OnMouseUp(150, 20, mod);
  EXPECT_EQ(pressed->calls, (std::vector<std::string>{"down", "drag", "up"}));
  EXPECT_FLOAT_EQ(pressed->lastX, 150.f);
  EXPECT_TRUE(pressed->mods[0] == mod);
  EXPECT_TRUE(other->calls.empty());
  // The release gives up the capture, so that the next press is free to find another control.
  EXPECT_EQ(graphics->GetCapturedControl(), nullptr);
}

TEST_F(GraphicsTest, MouseOverOnEveryMoveOnlyWhenEnabled) {
  auto* a = Attach(new ProbeControl(IRECT(0, 0, 50, 50), 0x112233));
  auto* b = Attach(new ProbeControl(IRECT(100, 0, 150, 50), 0x445566));
  // Mouse-over is off until enabled: the move reaches no control, and the index keeps -1, which
  // stands for none.
  graphics->OnMouseOver(10, 10, IMouseMod());
  EXPECT_TRUE(a->calls.empty());
  EXPECT_EQ(graphics->GetMouseOverIdx(), -1);

  graphics->EnableMouseOver(true);
  graphics->OnMouseOver(10, 10, IMouseMod());
  // A second move within the same control gives another "over" and no "out". Only crossing to
  // another control or leaving the editor gives "out".
  graphics->OnMouseOver(12, 10, IMouseMod());
  EXPECT_EQ(graphics->GetMouseOverIdx(), 0);
  graphics->OnMouseOver(110, 10, IMouseMod());
  EXPECT_EQ(graphics->GetMouseOverIdx(), 1);
  graphics->OnMouseOut();
  EXPECT_EQ(a->calls, (std::vector<std::string>{"over", "over", "out"}));
  EXPECT_EQ(b->calls, (std::vector<std::string>{"over", "out"}));
  EXPECT_EQ(graphics->GetMouseOverIdx(), -1);
}

TEST_F(GraphicsTest, DoubleClickIsASingleClickWhereTheControlAsksForIt) {
  auto* plain = Attach(new ProbeControl(IRECT(0, 0, 50, 50), 0x112233));
  auto* single = Attach(new ProbeControl(IRECT(100, 0, 150, 50), 0x445566));
  single->SetMouseDblAsSingleClick(true);
  graphics->OnMouseDblClick(10, 10, left);
  graphics->OnMouseDblClick(110, 10, left);
  EXPECT_EQ(plain->calls, (std::vector<std::string>{"dbl"}));
  // The control sees a plain press and no "dbl" beside it, so code for a single click needs no
  // second path.
  EXPECT_EQ(single->calls, (std::vector<std::string>{"down"}));
}

// Switch states: each click advances one state, the last wraps to the first; a double click
// is one click; the plug-in hears each new value.
TEST_F(GraphicsTest, SwitchStepsThroughItsFrames) {
  ResourceFolder folder("switch");
  folder.WriteFrames("one.png", 10, 10, {0xFF0000});
  folder.WriteFrames("two.png", 10, 20, {0xFF0000, 0x00FF00});
  folder.WriteFrames("three.png", 10, 30, {0xFF0000, 0x00FF00, 0x0000FF});
  struct Case {
    const char* file;
    int frames;
    std::vector<double> values;  // after each of four clicks
  };
  // With N states a click adds 1 / (N - 1): three frames give 0.5, then 1.0, then back to 0.0. A
  // single frame has no such step and toggles between 0 and 1 like two frames.
  const Case cases[] = {
      {"one.png", 1, {1.0, 0.0, 1.0, 0.0}},
      {"two.png", 2, {1.0, 0.0, 1.0, 0.0}},
      {"three.png", 3, {0.5, 1.0, 0.0, 0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The earlier control covers the same place and is bound to the same parameter, so it has to
    // go before the next case. The log and the parameter start again from zero too.
    graphics->RemoveAllControls();
    delegate.sent.clear();
    delegate.GetParam(TestDelegate::kMode)->Set(0);
    const IBitmap bitmap = graphics->LoadBitmap(c.file, c.frames);
    auto* control = Attach(new IBSwitchControl(20.f, 30.f, bitmap, TestDelegate::kMode));
    // The size comes from one frame and not the whole picture: 30 high with 3 frames gives 10.
    EXPECT_EQ(control->GetRECT(), IRECT(20, 30, 30, 40));
    for (size_t i = 0; i < c.values.size(); ++i) {
      // The third click arrives as a double click and must still count as one step, so exactly one
      // more value is sent.
      if (i == 2)
        graphics->OnMouseDblClick(25, 35, left);
      else
        graphics->OnMouseDown(25, 35, left);
      graphics->OnMouseUp(25, 35, left);
      ASSERT_EQ(delegate.sent.size(), i + 1);
      EXPECT_EQ(delegate.sent[i].first, TestDelegate::kMode);
      EXPECT_DOUBLE_EQ(delegate.sent[i].second, c.values[i]);
    }
  }
}

// Bitmap frames by value: frame 1 + int(0.5 + value x (N - 1)), drawn centred.
TEST_F(GraphicsTest, BitmapFrameFollowsTheValue) {
  ResourceFolder folder("frames");
  folder.WriteFrames("three.png", 10, 30, {0xFF0000, 0x00FF00, 0x0000FF});
  auto* control =
      Attach(new IBSwitchControl(IRECT(40, 40, 60, 60), graphics->LoadBitmap("three.png", 3)));
  // The cases sit on both sides of each switch-over. With N = 3, 0.24 gives int(0.98) = 0, the
  // first frame, and 0.25 gives int(1.0) = 1, the second; 0.74 gives int(1.98) = 1 and 0.75 gives
  // int(2.0) = 2.
  const struct {
    double value;
    uint32_t rgb;
  } cases[] = {{0.0, 0xFF0000},  {0.24, 0xFF0000}, {0.25, 0x00FF00},
               {0.74, 0x00FF00}, {0.75, 0x0000FF}, {1.0, 0x0000FF}};
  for (const auto& c : cases) {
    control->SetValue(c.value);
    // SetDirty(false) asks for a redraw without running the control's action; without it DrawDirty
    // would find nothing to draw.
    control->SetDirty(false);
    ASSERT_TRUE(graphics->DrawDirty());
    EXPECT_EQ(Rgb(graphics->GetPixel(50, 50)), c.rgb) << c.value;
    // A 10 unit frame centred in 40 to 60 covers 45 to 55, so 42 is inside the bounds but outside
    // the picture.
    EXPECT_EQ(Rgb(graphics->GetPixel(42, 42)), 0u)
        << "centred: the frame is smaller than the bounds";
  }
}

TEST_F(GraphicsTest, KnobDragsWithGearingClampsAndReversesAtOnce) {
  // 40 units high, gearing 2: 80 units of drag for the whole range, 800 with Shift.
  auto* knob =
      Attach(new TestKnob(IRECT(0, 0, 40, 40), TestDelegate::kGain, EDirection::Vertical, 2.0));
  graphics->OnMouseDown(20, 20, left);
  EXPECT_TRUE(graphics->MouseCursorIsHidden());
  EXPECT_TRUE(graphics->MouseCursorIsLocked());
  // The knob starts at its default, 0.5, and moving up is negative. -8 / 80 adds 0.1, and with
  // Shift -8 / 800 adds 0.01. -100 would add 1.25 and stops at 1.0; the next 8 already brings 0.9,
  // because the overshoot is not remembered. 200 then stops at 0.0, and -4 gives 0.05.
  const struct {
    float dY;
    bool shift;
    double expected;
  } steps[] = {{-8, false, 0.6}, {-8, true, 0.61},  {-100, false, 1.0},
               {8, false, 0.9},  {200, false, 0.0}, {-4, false, 0.05}};
  for (const auto& s : steps) {
    // The pointer position stays the same throughout, so the value can only follow from the dY
    // passed in.
    graphics->OnMouseDrag(20, 20, 0, s.dY, IMouseMod(true, false, s.shift));
    EXPECT_NEAR(knob->GetValue(), s.expected, 1e-9) << s.dY;
    EXPECT_NEAR(delegate.sent.back().second, s.expected, 1e-9);
  }
  graphics->OnMouseUp(20, 20, left);
  EXPECT_FALSE(graphics->MouseCursorIsHidden());

  const size_t sentBefore = delegate.sent.size();
  // One wheel unit is 0.01, and 0.001 with Shift: 0.05 + 2 x 0.01 = 0.07, then 0.07 + 10 x 0.001 =
  // 0.08. Each turn sends one value.
  graphics->OnMouseWheel(20, 20, IMouseMod(), 2.f);
  EXPECT_NEAR(knob->GetValue(), 0.07, 1e-9);
  graphics->OnMouseWheel(20, 20, IMouseMod(false, false, true), 10.f);
  EXPECT_NEAR(knob->GetValue(), 0.08, 1e-9);
  EXPECT_EQ(delegate.sent.size(), sentBefore + 2);

  // A double click returns to the default (0 dB: the middle); a right click opens nothing,
  // the prompt being off for plain controls.
  graphics->OnMouseDblClick(20, 20, left);
  EXPECT_DOUBLE_EQ(delegate.sent.back().second, 0.5);
  graphics->OnMouseDown(20, 20, IMouseMod(false, true));
  graphics->OnMouseUp(20, 20, IMouseMod(false, true));
  // The menu and the text entry may not have been created at all, so null is accepted as well as
  // closed.
  EXPECT_TRUE(graphics->GetPopupMenuControl() == nullptr ||
              graphics->GetPopupMenuControl()->GetCollapsed());
  EXPECT_TRUE(graphics->GetTextEntryControl() == nullptr ||
              !graphics->GetTextEntryControl()->IsEditing());
}

TEST_F(GraphicsTest, ValuesReachThePlugInOnlyWithTheAction) {
  // Both controls are bound to the same parameter, so the peer shows whether an edit of one
  // reaches the other.
  auto* a = Attach(new FillControl(IRECT(0, 0, 10, 10), 0x111111, TestDelegate::kGain));
  auto* peer = Attach(new FillControl(IRECT(20, 0, 30, 10), 0x222222, TestDelegate::kGain));
  int actions = 0;
  a->SetActionFunction([&](IControl*) { ++actions; });

  // SetValue with SetDirty(false) changes only what is shown: no value is sent and the action
  // function is not called.
  a->SetValue(0.25);
  a->SetDirty(false);
  EXPECT_TRUE(delegate.sent.empty());
  EXPECT_EQ(actions, 0);

  a->SetValue(1.7);
  // SetDirty(true) is what sends the value, runs the action function once and brings the peer to
  // the same value.
  a->SetDirty(true);
  ASSERT_EQ(delegate.sent.size(), 1u);
  EXPECT_DOUBLE_EQ(delegate.sent[0].second, 1.0);  // clamped before it is sent
  EXPECT_EQ(delegate.changes, std::vector<int>{TestDelegate::kGain});
  EXPECT_DOUBLE_EQ(peer->GetValue(), 1.0);
  EXPECT_EQ(actions, 1);

  a->SetValueFromUserInput(1.0);  // the value it has: nothing sent
  EXPECT_EQ(delegate.sent.size(), 1u);
  // The path for values coming from the plug-in stores the value and sends nothing, otherwise it
  // would be echoed back.
  a->SetValueFromDelegate(0.5);
  EXPECT_EQ(delegate.sent.size(), 1u);
  EXPECT_DOUBLE_EQ(a->GetValue(), 0.5);
}

TEST_F(GraphicsTest, OnlyDirtyControlsAreRedrawn) {
  // This local pointer hides the fixture's mouse modifier of the same name for the rest of the
  // test.
  auto* left = Attach(new FillControl(IRECT(0, 0, 50, 50), 0xFF0000));
  auto* right = Attach(new FillControl(IRECT(100, 0, 150, 50), 0x00FF00));
  // Newly attached controls start dirty, so the first pass draws both. DrawDirty returns false
  // when nothing was waiting, as the second call shows.
  ASSERT_TRUE(graphics->DrawDirty());
  EXPECT_EQ(left->mDraws, 1);
  EXPECT_EQ(right->mDraws, 1);
  EXPECT_EQ(Rgb(graphics->GetPixel(10, 10)), 0xFF0000u);
  EXPECT_FALSE(graphics->DrawDirty());

  right->mRgb = 0x0000FF;
  right->SetDirty(false);
  ASSERT_TRUE(graphics->DrawDirty());
  EXPECT_EQ(left->mDraws, 1);
  EXPECT_EQ(right->mDraws, 2);
  EXPECT_EQ(Rgb(graphics->GetPixel(120, 10)), 0x0000FFu);

  // Hiding must itself cause a redraw of the area, or the old picture would stay; the neighbour's
  // pixels remain as they were.
  right->Hide(true);
  ASSERT_TRUE(graphics->DrawDirty());
  EXPECT_EQ(Rgb(graphics->GetPixel(120, 10)), 0u);
  EXPECT_EQ(Rgb(graphics->GetPixel(10, 10)), 0xFF0000u);

  // The frame timer draws the same way.
  left->mRgb = 0xFFFFFF;
  left->SetDirty(false);
  const int frames = graphics->NFramesDrawn();
  graphics->OnFrameTimer();
  EXPECT_EQ(graphics->NFramesDrawn(), frames + 1);
  EXPECT_EQ(Rgb(graphics->GetPixel(10, 10)), 0xFFFFFFu);
}

TEST_F(GraphicsTest, TextIsDrawnAlignedAndSetStrDoesNotRedraw) {
  ASSERT_TRUE(graphics->LoadFont("Roboto-Regular", kRobotoPath));
  // The style refers to the font by the name given to LoadFont, so the font is loaded first.
  const IText style(30.f, COLOR_WHITE, "Roboto-Regular", EAlign::Far, EVAlign::Middle);
  auto* text = Attach(new ITextControl(IRECT(0, 0, 200, 100), "-23.0", style));
  EXPECT_TRUE(text->GetIgnoreMouse());
  ASSERT_TRUE(graphics->DrawDirty());
  // Counts bright pixels, not columns, over the full height from column from up to but not
  // including to. The lowest colour byte is enough because the text is white.
  auto litColumns = [&](int from, int to) {
    int lit = 0;
    for (int x = from; x < to; ++x)
      for (int y = 0; y < 100; ++y) lit += (Rgb(graphics->GetPixel(x, y)) & 0xFF) > 128;
    return lit;
  };
  // Far alignment puts the short text against the right edge, so the left half has to stay dark.
  EXPECT_EQ(litColumns(0, 100), 0);
  EXPECT_GT(litColumns(100, 200), 100);

  // SetStr only stores the text. Code that wants it on screen must mark the control dirty itself.
  text->SetStr("+1.0");
  EXPECT_FALSE(graphics->DrawDirty());
  EXPECT_STREQ(text->GetStr(), "+1.0");
}

// Text that is not valid UTF-8 is drawn with U+FFFD for its bad bytes, and what is drawn after
// it in the same frame still shows (cairo draws nothing more in a context given such text).
TEST_F(GraphicsTest, TextThatIsNotUtf8IsDrawnWithReplacementsAndLaterDrawingShows) {
  ASSERT_TRUE(graphics->LoadFont("Bold", kBoldPath));
  const IText style(20.f, COLOR_WHITE, "Bold", EAlign::Near, EVAlign::Middle);
  auto* text = Attach(new ITextControl(IRECT(0, 0, 200, 50), "", style));
  Attach(new FillControl(IRECT(0, 50, 200, 100), 0x3060C0));
  // Draws the whole editor with the given text and returns its pixels row by row. All controls are
  // marked dirty because SetStr alone would leave DrawDirty nothing to do.
  auto frame = [&](const std::string& str) {
    text->SetStr(str.c_str());
    graphics->SetAllControlsDirty();
    graphics->DrawDirty();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) pixels.push_back(Rgb(graphics->GetPixel(x, y)));
    return pixels;
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    const char* what;
    std::string text;
    std::string drawnAs;
  };
  // Replacement goes byte by byte where no character can be formed: the lone 0xFF and the lead
  // byte 0xC3 with nothing after it give one U+FFFD each, while the three bytes of the surrogate
  // give three.
  const Case cases[] = {
      {"a stray byte", "Bad \xFF name", "Bad " + r + " name"},
      {"a character cut short", "Caf\xC3", "Caf" + r},
      {"a surrogate", "x\xED\xA0\x80y", "x" + r + r + r + "y"},
  };
  // The picture without text is the baseline. It shows that the bad text put something on screen,
  // which comparing the two drawn versions alone would not.
  const std::vector<uint32_t> empty = frame("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> drawn = frame(c.text);
    // The fill was attached after the text and so is drawn after it; its colour here proves that
    // the drawing context still worked.
    EXPECT_EQ(graphics->GetPixel(100, 75) & 0xFFFFFF, 0x3060C0u);
    EXPECT_NE(drawn, empty);
    EXPECT_EQ(drawn, frame(c.drawnAs));
    // MeasureText writes its result into the rectangle, so both calls start from equal ones of
    // their own.
    IRECT bad(0, 0, 200, 50), valid(0, 0, 200, 50);
    EXPECT_EQ(graphics->MeasureText(style, c.text.c_str(), bad),
              graphics->MeasureText(style, c.drawnAs.c_str(), valid));
    EXPECT_GT(bad.W(), 0.f);
  }
}

// Pictures at a total scale above 1.5 come from the 2x file when there is one.
TEST(GraphicsBitmaps, ResourceScaleFollowsDrawAndScreenScale) {
  ResourceFolder folder("scales");
  folder.WriteFrames("pic.png", 20, 40, {0xFF0000, 0x00FF00});
  // The 2x picture uses half-bright colours, so a pixel's colour tells which file it came from.
  folder.WriteFrames("pic@2x.png", 40, 80, {0x800000, 0x008000});
  folder.WriteFrames("only1x.png", 20, 40, {0xFF0000, 0x00FF00});
  // What counts is the product of the two scales. 1.5 x 1 is not above 1.5 and keeps the 1x file,
  // 1.6 x 1 changes over, and 1 x 2 does so through the screen alone. The last case needs 2x, has
  // no such file and falls back to 1x.
  const struct {
    float drawScale;
    float screenScale;
    const char* file;
    uint32_t frame2;
  } cases[] = {{1.f, 1.f, "pic.png", 0x00FF00},   {1.5f, 1.f, "pic.png", 0x00FF00},
               {1.6f, 1.f, "pic.png", 0x008000},  {2.f, 1.f, "pic.png", 0x008000},
               {1.f, 2.f, "pic.png", 0x008000},   {0.5f, 1.f, "pic.png", 0x00FF00},
               {2.f, 1.f, "only1x.png", 0x00FF00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.drawScale) + " x " +
                 std::to_string(c.screenScale));
    TestDelegate delegate;
    TestGraphics graphics(delegate, 100, 100, c.drawScale);
    graphics.SetScreenScale(c.screenScale);
    ASSERT_NE(graphics.OpenWindow(nullptr), nullptr);
    const IBitmap bitmap = graphics.LoadBitmap(c.file, 2);
    ASSERT_TRUE(bitmap.IsValid());
    // Sizes are given in editor units whichever file was loaded: the 40 x 80 picture still reports
    // 20 x 40, with two frames of 20 x 20.
    EXPECT_EQ(bitmap.W(), 20);
    EXPECT_EQ(bitmap.H(), 40);
    EXPECT_EQ(bitmap.FrameWidth(), 20);
    EXPECT_EQ(bitmap.FrameHeight(), 20);
    auto* control = new IBSwitchControl(10.f, 10.f, bitmap);
    graphics.AttachControl(control);
    // 1.0 selects the last frame, the second of two.
    control->SetValue(1.0);
    ASSERT_TRUE(graphics.DrawDirty());
    const float total = c.drawScale * c.screenScale;
    // The control covers 10 to 30 in editor units, so its middle is 20. GetPixel takes device
    // pixels, hence the factor: at a total of 1.6 the pixel read is 32.
    EXPECT_EQ(Rgb(graphics.GetPixel(static_cast<int>(20 * total), static_cast<int>(20 * total))),
              c.frame2);
    // The last column inside the window is opaque, and a position beyond its edge reads as 0.
    // Together they show that the surface has the scaled width.
    EXPECT_EQ(graphics.GetPixel(static_cast<int>(100 * total) - 1, 0) >> 24, 0xFFu);
    EXPECT_EQ(graphics.GetPixel(static_cast<int>(100 * total) + 1, 0), 0u);
  }
}

TEST(GraphicsBitmaps, MissingFileGivesAnEmptyBitmapAndRescaleReloads) {
  ResourceFolder folder("rescale");
  folder.WriteFrames("pic.png", 20, 20, {0xFF0000});
  folder.WriteFrames("pic@2x.png", 40, 40, {0x0000FF});
  TestDelegate delegate;
  TestGraphics graphics(delegate, 100, 100);
  ASSERT_NE(graphics.OpenWindow(nullptr), nullptr);
  const IBitmap missing = graphics.LoadBitmap("nothing.png", 2);
  EXPECT_FALSE(missing.IsValid());
  // A rectangle built from an empty bitmap has no size, so a control placed with it takes up no
  // room.
  EXPECT_TRUE(IRECT(5, 5, missing).W() == 0.f && IRECT(5, 5, missing).H() == 0.f);

  auto* control = new IBSwitchControl(0.f, 0.f, graphics.LoadBitmap("pic.png"));
  graphics.AttachControl(control);
  // The failed load above is not counted as a file loaded.
  EXPECT_EQ(graphics.NBitmapFilesLoaded(), 1);
  graphics.LoadBitmap("pic");  // the cache serves the same file again
  EXPECT_EQ(graphics.NBitmapFilesLoaded(), 1);
  // Scale 2 is above the 1.5 limit, so the picture held by the attached control is replaced from
  // the 2x file, the second one loaded. Device pixel 20 is editor position 10, inside the picture.
  graphics.Resize(100, 100, 2.f);
  ASSERT_TRUE(graphics.DrawDirty());
  EXPECT_EQ(graphics.NBitmapFilesLoaded(), 2);
  EXPECT_EQ(Rgb(graphics.GetPixel(20, 20)), 0x0000FFu);
}

TEST_F(GraphicsTest, ResizeClampsRescalesAndAsksThePlatform) {
  // Counts the calls of OnRescale, one of which is expected for each real change of size or scale.
  struct Rescaled : FillControl {
    using FillControl::FillControl;
    void OnRescale() override { ++rescales; }
    int rescales = 0;
  };
  auto* control = Attach(new Rescaled(IRECT(0, 0, 10, 10), 0xFFFFFF));
  // The limits are given here with the larger one first and still work as the range 0.5 to 3.
  graphics->SetScaleConstraints(3.f, 0.5f);
  int layouts = 0;
  // Set after SetUp has opened the window, so the count holds only the layouts caused by resizing.
  delegate.mLayoutFunc = [&](IGraphics*) { ++layouts; };
  graphics->AttachCornerResizer(new ICornerResizerControl(graphics->GetBounds(), 16.f),
                                EUIResizerMode::Scale, true);
  // The resizer sits in the bottom right corner: 200 - 16 = 184 and 100 - 16 = 84.
  EXPECT_EQ(graphics->GetCornerResizer()->GetRECT(), IRECT(184, 84, 200, 100));

  // The scale goes 1, 2, 3, 0.5, 1, so each case is a real change even after clamping and one
  // rescale is expected each time.
  const struct {
    float asked;
    float expected;
  } cases[] = {{2.f, 2.f}, {5.f, 3.f}, {0.1f, 0.5f}, {1.f, 1.f}};
  int expectedRescales = 0;
  for (const auto& c : cases) {
    graphics->Resize(200, 100, c.asked);
    ++expectedRescales;
    EXPECT_FLOAT_EQ(graphics->GetDrawScale(), c.expected);
    EXPECT_EQ(graphics->WindowWidth(), static_cast<int>(200 * c.expected));
    ASSERT_FALSE(delegate.resizeRequests.empty());
    // The platform is asked for the size after clamping: a request for scale 5 asks for 600 x 300,
    // not 1000 x 500.
    EXPECT_EQ(delegate.resizeRequests.back(),
              std::make_pair(graphics->WindowWidth(), graphics->WindowHeight()));
    // Control rectangles are in editor units, so the scale does not move the resizer.
    EXPECT_EQ(graphics->GetCornerResizer()->GetRECT(), IRECT(184, 84, 200, 100));
    ASSERT_TRUE(graphics->DrawDirty());
    // A drawn pixel in the far corner shows that the surface has followed the window to its new
    // size.
    EXPECT_NE(graphics->GetPixel(graphics->WindowWidth() - 1, graphics->WindowHeight() - 1), 0u);
  }
  EXPECT_EQ(control->rescales, expectedRescales);
  EXPECT_EQ(layouts, expectedRescales);
  graphics->Resize(200, 100, 1.f);  // unchanged: nothing happens
  EXPECT_EQ(control->rescales, expectedRescales);
}

TEST_F(GraphicsTest, CornerResizerScalesWithTheDragWithinTheLimits) {
  graphics->SetScaleConstraints(0.5f, 3.f);
  graphics->AttachCornerResizer(new ICornerResizerControl(graphics->GetBounds(), 10.f),
                                EUIResizerMode::Scale);
  // The resize cursor is chosen as the pointer moves over the corner, which is reported only with
  // mouse-over enabled.
  graphics->EnableMouseOver(true);
  graphics->OnMouseOver(195, 95, IMouseMod());
  EXPECT_EQ(graphics->GetMouseCursor(), ECursor::SIZENWSE);
  graphics->OnMouseDown(195, 95, left);
  EXPECT_TRUE(graphics->GetResizingInProcess());
  // Editor coordinates of the pointer at 1.5 times its device position.
  graphics->OnMouseDrag(195 * 1.5f, 95 * 1.5f, 0, 0, left);
  EXPECT_NEAR(graphics->GetDrawScale(), 1.5f, 1e-4);
  // A pointer far outside, or almost at the origin as in the next drag, stops at the limits 3 and
  // 0.5.
  graphics->OnMouseDrag(1000.f, 1000.f, 0, 0, left);
  EXPECT_FLOAT_EQ(graphics->GetDrawScale(), 3.f);
  graphics->OnMouseDrag(1.f, 1.f, 0, 0, left);
  EXPECT_FLOAT_EQ(graphics->GetDrawScale(), 0.5f);
  graphics->OnMouseUp(1.f, 1.f, left);
  EXPECT_FALSE(graphics->GetResizingInProcess());
  // The position is in editor units, so (195, 95) still hits the corner at scale 0.5. The double
  // click goes back to scale 1.
  graphics->OnMouseDblClick(195, 95, left);
  EXPECT_FLOAT_EQ(graphics->GetDrawScale(), 1.f);
}

// Without a drawing context the delegate yields no graphics object and the layout sees the
// flag down: a surface Cairo cannot make, or an X display that is not there.
TEST(GraphicsDrawContext, FailureLeavesTheFlagDownAndGetUINull) {
  // Cairo image surfaces cannot be wider than 32767 pixels, so 40000 fails with no parent window.
  // The second case has a normal size and fails on its parent, a made-up non-null value that must
  // not be used as a real window.
  const struct {
    const char* what;
    int width;
    void* parent;
  } cases[] = {{"surface too large", 40000, nullptr},
               {"no X display", 200, reinterpret_cast<void*>(uintptr_t{1})}};
  {
    q3test::ScopedEnv noServer("DISPLAY", ":9871");  // no server listens there
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      TestDelegate delegate;
      bool flagSeenByLayout = true;
      int layouts = 0;
      delegate.mMakeGraphicsFunc = [&] { return new TestGraphics(delegate, c.width, 100); };
      // The layout still runs once after the failure, so layout code has to look at
      // DrawContextValid before it relies on drawing.
      delegate.mLayoutFunc = [&](IGraphics* g) {
        ++layouts;
        flagSeenByLayout = g->DrawContextValid();
      };
      EXPECT_EQ(delegate.OpenWindow(c.parent), nullptr);
      EXPECT_EQ(layouts, 1);
      EXPECT_FALSE(flagSeenByLayout);
      EXPECT_EQ(delegate.GetUI(), nullptr);
      // Closing after a failed opening has to work, since a caller may do so without knowing the
      // result.
      delegate.CloseWindow();
    }
  }

  // The same delegate type with an ordinary size and no parent does open, which shows that the
  // failures above come from the two cases themselves.
  TestDelegate delegate;
  delegate.mMakeGraphicsFunc = [&] { return new TestGraphics(delegate, 200, 100); };
  ASSERT_NE(delegate.OpenWindow(nullptr), nullptr);
  EXPECT_NE(delegate.GetUI(), nullptr);
  delegate.CloseWindow();
  // GetUI goes back to null on closing, so a pointer taken from it earlier must not be kept past
  // CloseWindow.
  EXPECT_EQ(delegate.GetUI(), nullptr);
}

}  // namespace
}  // namespace graphics_test

namespace graphics_test {
namespace {

// Outside a bundle (this test links the code directly) there is no Resources folder to find;
// a folder set by hand wins and loses its trailing slashes.
TEST(BundleResources, FoundFromTheModuleOrSetByHand) {
  // An empty path means that no folder is set by hand, and the search from the module applies
  // again.
  SetBundleResourcesPath("");
  EXPECT_EQ(BundleResourcesPath(), "");
  SetBundleResourcesPath("/opt/x/Name.vst3/Contents/Resources//");
  EXPECT_EQ(BundleResourcesPath(), "/opt/x/Name.vst3/Contents/Resources");
  // The setting lasts beyond this test, so it is put back for tests that run later in the same
  // process.
  SetBundleResourcesPath("");
  EXPECT_EQ(BundleResourcesPath(), "");
}

}  // namespace
}  // namespace graphics_test
