// The plug-in menu and the update indicator of the editor's top bar, and the About box they
// lead to.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/about_text.h"
#include "tests/ui/menus_fixture.h"
#include "ui/AboutBox.h"
#include "update/UpdateCheck.h"

namespace menutest {
namespace {

using iplug::igraphics::IPopupMenu;

// Texts of the items, "-" for separators, "*" in front of checked ones, "> " for sub-menus.
std::vector<std::string> Items(const IPopupMenu& menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < menu.NItems(); ++i) {
    const IPopupMenu::Item* item = menu.GetItem(i);
    // The text is built from the inside out: first the text or "-", then the checkmark, then the
    // sub-menu sign. A checked item with a sub-menu would read "> *text".
    std::string text = item->GetIsSeparator() ? "-" : item->GetText();
    if (item->GetChecked()) text = "*" + text;
    if (item->GetSubmenu()) text = "> " + text;
    texts.push_back(text);
  }
  return texts;
}

// Each test gets a plug-in with its editor already open. The menu is worked by real clicks through
// the graphics object, and the effects are read from the lists EditorPlug and EditorTest record:
// tags, host edits, message boxes and opened addresses.
class PluginMenuTest : public EditorTest {
 protected:
  void SetUp() override {
    // The base goes first: it sets the resource folder and the dialog handlers that the plug-in
    // and its editor, created below, rely on.
    EditorTest::SetUp();
    // No request may leave the test: the automatic check counts as done.
    gAutoUpdateCheckDone = true;
    gUpdateAvailable = false;
    plug = MakePlug();
    plug->OpenEditor();
  }
  void TearDown() override {
    // The plug-in has to go before the base's TearDown, which removes the handlers and the
    // resource folder. Left to the member's destructor, it would outlive both.
    plug.reset();
    gUpdateAvailable = false;
    EditorTest::TearDown();
  }
  void OpenMenu() {
    const IRECT& r = plug->InfoMenu().GetRECT();
    // MW() and MH() are the middle of the rectangle, so the click lands in the centre of the
    // button.
    plug->Click(r.MW(), r.MH());
    ASSERT_TRUE(plug->MenuOpen());
  }
  // Opens the menu afresh for every choice, as choosing an item closes it. Panel 0 is the menu
  // itself; items of the scale sub-menu go through ChooseSubItem instead.
  void Choose(int item) {
    OpenMenu();
    plug->ChooseItem(0, item);
  }
  std::vector<int> HostEditedParams() const {
    std::vector<int> params;
    for (const auto& edit : plug->hostEdits) params.push_back(edit.first);
    return params;
  }

  EditorPlugPtr plug;
  // These are positions in the menu with the title and the separators counted, in the order the
  // first test lists: 0 is the title, 1 a separator, 2 "About ...". An item added to the menu
  // moves all the constants after it.
  static constexpr int kAboutItem = 2;
  static constexpr int kManualItem = 4;
  static constexpr int kChangelogItem = 5;
  static constexpr int kUpdateItem = 6;
  static constexpr int kAutoUpdateItem = 7;
  static constexpr int kDataFolderItem = 9;
  static constexpr int kTooltipsItem = 11;
  static constexpr int kResetScaleItem = 13;
  static constexpr int kMinScaleItem = 14;
  static constexpr int kFixedScaleItem = 16;
};

TEST_F(PluginMenuTest, ItemsCarryTheCheckmarksOfTheCurrentValues) {
  struct Case {
    double tooltips, autoUpdate;
    int fixedScale;
    const char* tooltipsItem;
    const char* autoUpdateItem;
    const char* checkedScale;
  };
  // The scale items go up in steps of 25 from 50 %, so item 2 is 50 + 2 * 25 = 100 % and item 10
  // is 300 %. The two cases have opposite toggles, so each checkmark is seen both set and cleared.
  const Case cases[] = {{1, 1, 2, "*Tooltips", "*Check for updates automatically", "*100%"},
                        {0, 0, 10, "Tooltips", "Check for updates automatically", "*300%"}};
  for (const Case& c : cases) {
    plug->EditorChange(kTooltips, c.tooltips);
    plug->EditorChange(kUpdateCheck, c.autoUpdate);
    // Sets the menu's own parameter without telling the plug-in, so no resize is requested and
    // "GUI Scale" keeps its value.
    plug->mMenuParams.Get(0)->Set(c.fixedScale);
    OpenMenu();
    EXPECT_EQ(Items(plug->InfoMenu().GetMenu()),
              (std::vector<std::string>{">> Plugin menu <<", "-", "About ...", "-",
                                        "Open manual ...", "Changelog ...", "Check for update ...",
                                        c.autoUpdateItem, "-", "Open data folder ...", "-",
                                        c.tooltipsItem, "-", "Reset GUI scale", "Set min GUI scale",
                                        "-", "> Fixed GUI Scale"}));
    const IPopupMenu* scales = plug->InfoMenu().GetMenu().GetItem(kFixedScaleItem)->GetSubmenu();
    std::vector<std::string> expected;
    for (const char* text :
         {"50%", "75%", "100%", "125%", "150%", "175%", "200%", "225%", "250%", "275%", "300%"})
      expected.push_back(std::string(text) == std::string(c.checkedScale).substr(1) ? c.checkedScale
                                                                                    : text);
    EXPECT_EQ(Items(*scales), expected);
    // Closed again so that the next round's click opens the menu instead of meeting one already
    // open.
    plug->DismissMenu();
  }
}

TEST_F(PluginMenuTest, TogglesSetTheirParameterAndInformTheHost) {
  struct Case {
    int item;
    int param;
  };
  for (const Case& c : {Case{kTooltipsItem, kTooltips}, Case{kAutoUpdateItem, kUpdateCheck}}) {
    SCOPED_TRACE(plug->GetParam(c.param)->GetName());
    // Fatal, because the loop expects the first choice to switch off and the second to switch on
    // again.
    ASSERT_EQ(plug->Value(c.param), 1.0);
    for (double expected : {0.0, 1.0}) {
      // Emptied for every choice, so the count of one edit refers to this click alone.
      plug->hostEdits.clear();
      plug->hostCalls.clear();
      Choose(c.item);
      EXPECT_EQ(plug->Value(c.param), expected);
      ASSERT_EQ(plug->hostEdits.size(), 1u);
      // The host receives normalized values. For these switches 0 and 1 are the same in both
      // forms, so the plain value can be compared.
      EXPECT_EQ(plug->hostEdits[0], std::make_pair(c.param, expected));
      // One gesture, so a host's touch automation records it.
      const std::vector<std::pair<char, int>> gesture = {
          {'b', c.param}, {'p', c.param}, {'e', c.param}};
      EXPECT_EQ(plug->hostCalls, gesture);
    }
  }
  // The plug-in's handler ran: the editor's tooltips follow the parameter.
  Choose(kTooltipsItem);
  // The loop above left the parameter at 1, so this further choice turns it to 0.
  EXPECT_EQ(plug->mTooltips, 0);
  EXPECT_FALSE(plug->Graphics().TooltipsEnabled());
}

// The plug-in's own changes (SetParamFromDelegate) reach the host as gestures of their own, also
// inside the user's press on another parameter.
TEST_F(PluginMenuTest, ThePlugInsOwnEditsAreGesturesOfTheirOwn) {
  // No mouse button is down here, so the gesture stands alone in the list. The second half repeats
  // it inside a press.
  plug->SetParamFromDelegate(kMatchGain, 4.0);
  const std::vector<std::pair<char, int>> own = {
      {'b', kMatchGain}, {'p', kMatchGain}, {'e', kMatchGain}};
  EXPECT_EQ(plug->hostCalls, own);

  // Shift+click on Reset: the press on "Reset Meter" returns "Match Gain" to 0 as well.
  plug->hostCalls.clear();
  const IRECT& reset = plug->Graphics().GetControlWithTag(kCtrlTagResetButton)->GetRECT();
  // The true sets the left button; Shift is added separately.
  IMouseMod shift(true);
  shift.S = true;
  plug->Graphics().OnMouseDown(reset.MW(), reset.MH(), shift);
  plug->Graphics().OnMouseUp(reset.MW(), reset.MH(), shift);
  // The press opens the button's gesture and sends its value, and the complete gesture of "Match
  // Gain" follows before the release sends the button's second value and ends it. The two gestures
  // nest but never share a 'b' or an 'e', since they belong to different parameters.
  const std::vector<std::pair<char, int>> press = {
      {'b', kResetMeter}, {'p', kResetMeter}, {'b', kMatchGain}, {'p', kMatchGain},
      {'e', kMatchGain},  {'p', kResetMeter}, {'e', kResetMeter}};
  EXPECT_EQ(plug->hostCalls, press);
  EXPECT_EQ(plug->Value(kMatchGain), 0.0);
}

TEST_F(PluginMenuTest, FixedGuiScaleSendsItsTagWithTheItemAndNotTheParameterToTheHost) {
  OpenMenu();
  plug->DismissMenu();  // a first opening without a choice
  EXPECT_EQ(plug->tags, std::vector<int>{});
  // Choosing the item that is already ticked must send its tag again, so that the request is
  // repeated even though the value stays the same.
  for (int item : {4, 4}) {  // the second time the item carries the checkmark
    plug->tags.clear();
    plug->hostEdits.clear();
    // No idle tick runs in this test, so the flag would still be set from the first round and the
    // check below would prove nothing in the second.
    plug->mGuiResizePending = false;
    OpenMenu();
    plug->ChooseSubItem(kFixedScaleItem, item);
    EXPECT_EQ(plug->tags, std::vector<int>{kActionFixedGuiScale});
    EXPECT_EQ(plug->mMenuParams.Get(0)->Int(), item);
    // Item 4 is 150 %, that is 1.5.
    EXPECT_EQ(plug->mGuiScale, 1.5);
    EXPECT_TRUE(plug->mGuiResizePending);
    // The host hears of "GUI Scale" only once it changes; never of the menu-only parameter.
    for (int param : HostEditedParams()) EXPECT_EQ(param, kGuiScale);
  }
}

// Whichever way "GUI Scale" was set, "Fixed GUI Scale" ticks its item (the nearest one for a
// scale between two items), so the menu shows the size the editor has.
TEST_F(PluginMenuTest, FixedGuiScaleTicksTheScaleHoweverItWasSet) {
  // The setting step is stored as a function and not run while the table is built. The loop runs
  // it right before opening the menu, and each case starts from the scale the one before it left.
  struct Case {
    const char* how;
    std::function<void()> set;
    const char* ticked;
  };
  const Case cases[] = {
      {"Set min GUI scale", [&] { Choose(kMinScaleItem); }, "50%"},
      {"Reset GUI scale", [&] { Choose(kResetScaleItem); }, "100%"},
      {"the editor's control", [&] { plug->EditorChange(kGuiScale, 2.5); }, "250%"},
      {"a state the host restores",
       [&] {
         // A restoring host sets the parameter first and then reports it with kPresetRecall, not
         // kUI, so the tick must not depend on the change coming from the editor.
         plug->GetParam(kGuiScale)->Set(2.0);
         plug->OnParamChange(kGuiScale, iplug::kPresetRecall, -1);
       },
       "200%"},
      {"the corner resizer", [&] { plug->Graphics().Resize(624, 500, 0.83f, false); }, "75%"},
  };
  // The resizer's 0.83 lies between two items: it is 0.08 away from 75 % and 0.17 away from 100 %,
  // so 75 % is ticked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    c.set();
    OpenMenu();
    const IPopupMenu* scales = plug->InfoMenu().GetMenu().GetItem(kFixedScaleItem)->GetSubmenu();
    // All ticked texts are collected, so no tick and two ticks fail as well as a wrong one.
    std::vector<std::string> ticked;
    for (const std::string& text : Items(*scales))
      if (text[0] == '*') ticked.push_back(text.substr(1));
    EXPECT_EQ(ticked, std::vector<std::string>{c.ticked});
    plug->DismissMenu();
  }
}

TEST_F(PluginMenuTest, ManualChangelogAndDataFolderOpenWithTheSystem) {
  struct Case {
    int item;
    std::string opened;
  };
  const std::string manual =
      std::string(Q3_BUNDLE_DIR) + "/Contents/Resources/Quelvarin3 manual.pdf";
  const Case cases[] = {{kManualItem, manual},
                        {kChangelogItem, EditorPlug::ChangelogUrl()},
                        {kDataFolderItem, plug->mDataPath.Get()}};
  for (const Case& c : cases) {
    // Emptied first, so the comparison also proves that a choice opens one thing and not several.
    opened.clear();
    Choose(c.item);
    EXPECT_EQ(opened, std::vector<std::string>{c.opened});
  }
  // The handler only records the path, so the manual's presence in the bundle is checked
  // separately.
  EXPECT_TRUE(std::filesystem::is_regular_file(manual));
  EXPECT_TRUE(plug->tags.empty());
}

TEST_F(PluginMenuTest, ActionItemsSendTheirTagsAndTheTitleOrADismissalNothing) {
  struct Case {
    int item;
    std::vector<int> tags;
  };
  // Item 0 is the title, which can be clicked like an item but must send nothing.
  const Case cases[] = {{0, {}},
                        {kAboutItem, {kActionAbout}},
                        {kUpdateItem, {kActionCheckForUpdate}},
                        {kResetScaleItem, {kActionResetGuiScale}},
                        {kMinScaleItem, {kActionMinGuiScale}}};
  const std::vector<double> before = plug->Values();
  for (const Case& c : cases) {
    plug->tags.clear();
    Choose(c.item);
    EXPECT_EQ(plug->tags, c.tags) << "item " << c.item;
  }
  // The tags only raise these flags. The box and the check would follow in OnIdle, which this test
  // does not call, so both are still set.
  EXPECT_TRUE(plug->mAboutRequested);
  EXPECT_TRUE(plug->mUpdateCheckRequested);
  // Holds because the minimum is the last case; the reset before it had set the scale to its
  // default.
  EXPECT_EQ(plug->mGuiScale, plug->GetParam(kGuiScale)->GetMin());

  plug->tags.clear();
  const std::vector<double> now = plug->Values();
  // The second half opens the menu and dismisses it: no tag may be sent, no parameter may change,
  // and the control's own value stays 0.
  OpenMenu();
  plug->DismissMenu();
  EXPECT_TRUE(plug->tags.empty());
  EXPECT_EQ(plug->Values(), now);
  EXPECT_EQ(plug->InfoMenu().GetValue(), 0.0);
}

TEST_F(PluginMenuTest, HoverShowsTheHighlightedFrame) {
  IBInfoMenuKM& menu = plug->InfoMenu();
  const IRECT& r = menu.GetRECT();
  // GetPixel reads what was last drawn, so a draw is needed before each reading.
  plug->Graphics().DrawDirty();
  const uint32_t normal =
      plug->Graphics().GetPixel(static_cast<int>(r.MW()), static_cast<int>(r.MH()));
  plug->Graphics().OnMouseOver(r.MW(), r.MH(), IMouseMod());
  EXPECT_TRUE(menu.GetHover());
  plug->Graphics().DrawDirty();
  EXPECT_NE(plug->Graphics().GetPixel(static_cast<int>(r.MW()), static_cast<int>(r.MH())), normal);
  plug->Graphics().OnMouseOut();
  EXPECT_FALSE(menu.GetHover());
}

// Pixels of the control's bounds, as drawn now.
std::vector<uint32_t> PixelsOf(EditorPlug& plug, const IRECT& r) {
  // Everything is marked dirty so that the pixels show the present state, even if the control did
  // not ask to be redrawn.
  plug.Graphics().SetAllControlsDirty();
  plug.Graphics().DrawDirty();
  std::vector<uint32_t> pixels;
  // Right and bottom edges are left out, and units are taken as pixels, which fits an editor at
  // 100 %.
  for (int y = static_cast<int>(r.T); y < static_cast<int>(r.B); ++y)
    for (int x = static_cast<int>(r.L); x < static_cast<int>(r.R); ++x)
      pixels.push_back(plug.Graphics().GetPixel(x, y));
  return pixels;
}

TEST_F(PluginMenuTest, IndicatorFollowsTheProcessWideResultWithFrameAndTooltip) {
  IBUpdateControlKM& indicator = plug->Indicator();
  const IRECT r = indicator.GetRECT();
  EXPECT_EQ(indicator.GetValue(), 0.0);
  EXPECT_STREQ(indicator.GetTooltip(), "Click to check for updates");
  // The picture without an update, which the hover and the last step must match pixel for pixel.
  const std::vector<uint32_t> none = PixelsOf(*plug, r);

  // Hovering changes nothing visible.
  plug->Graphics().OnMouseOver(r.MW(), r.MH(), IMouseMod());
  EXPECT_EQ(PixelsOf(*plug, r), none);

  struct Step {
    bool available;
    double value;
    const char* tooltip;
  };
  for (const Step& s :
       {Step{true, 1.0, "Update available"}, Step{false, 0.0, "Click to check for updates"}}) {
    gUpdateAvailable = s.available;
    // The result is shared by all instances in the process, and each editor picks it up in its own
    // idle tick. Setting the variable alone does not change the control.
    plug->OnIdle();
    EXPECT_EQ(indicator.GetValue(), s.value);
    const std::vector<uint32_t> drawn = PixelsOf(*plug, r);
    EXPECT_STREQ(indicator.GetTooltip(), s.tooltip);
    if (s.available)
      EXPECT_NE(drawn, none);
    else
      EXPECT_EQ(drawn, none);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PluginMenuTest, IndicatorClickAsksForACheckAndOtherMouseEventsDoNothing) {
  IBUpdateControlKM& indicator = plug->Indicator();
  const IRECT r = indicator.GetRECT();
  // These go straight to the control, with no press before them, so a release or a drag alone is
  // shown to send nothing.
  indicator.OnMouseDblClick(r.MW(), r.MH(), IMouseMod(true));
  indicator.OnMouseWheel(r.MW(), r.MH(), IMouseMod(), 1.f);
  indicator.OnMouseDrag(r.MW(), r.MH(), 1.f, 1.f, IMouseMod(true));
  indicator.OnMouseUp(r.MW(), r.MH(), IMouseMod(true));
  EXPECT_TRUE(plug->tags.empty());
  // A full click through the graphics object sends the tag once, not once for the press and again
  // for the release.
  plug->Click(r.MW(), r.MH());
  EXPECT_EQ(plug->tags, std::vector<int>{kActionCheckForUpdate});
  EXPECT_TRUE(plug->mUpdateCheckRequested);
}

TEST_F(PluginMenuTest, AboutBoxShowsTheBuildHostAndProcessingOnce) {
  Choose(kAboutItem);
  Choose(kAboutItem);  // a second request before the idle tick is dropped
  // The first tick shows the box and uses up the request; the second must not show it again.
  plug->OnIdle();
  plug->OnIdle();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "About");
  EXPECT_EQ(boxes[0].text, q3test::StereoReaperAboutText(AboutBuildDate(), AboutBuildTime()));
}

TEST_F(PluginMenuTest, AboutBoxOfAnUnknownHostWithoutLimiter) {
  // A second instance beside the fixture's own. Only this one gets an idle tick, so the single box
  // must be its own.
  EditorPlugPtr other = MakePlug("Some Workstation");
  // With the limiter on, the latency is 127 samples, about 2.9 ms at 44100 Hz. Switched off, the
  // box has to report 0.
  other->EditorChange(kLimiter, 0);
  other->OpenEditor();
  other->OnParamChange(kActionAbout, iplug::kUI, -1);
  other->OnIdle();
  ASSERT_EQ(boxes.size(), 1u);
  // The line breaks on both sides make the search match a whole line, so a longer host name or
  // further text after it would not pass.
  EXPECT_NE(boxes[0].text.find("\nHost: Unknown\n"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("\nPlugin delay: 0 smp (0.0 ms)\n"), std::string::npos)
      << boxes[0].text;
}

}  // namespace
}  // namespace menutest
