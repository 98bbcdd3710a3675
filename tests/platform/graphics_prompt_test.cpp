// Popup menus, text entry and tooltips drawn inside the offscreen editor, driven by synthetic
// mouse and key events as a user would.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/os/Launch.h"
#include "tests/common/scoped_env.h"
#include "tests/platform/graphics_test_support.h"

namespace graphics_test {
namespace {

// A control that opens a menu of its own and records the choices it hears of.
class MenuOwner : public FillControl {
 public:
  explicit MenuOwner(const IRECT& bounds) : FillControl(bounds, 0x202020) {}
  void OnMouseDown(float, float, const IMouseMod&) override {
    GetUI()->CreatePopupMenu(*this, mMenu, mRECT);
  }
  void OnPopupMenuSelection(IPopupMenu* menu, int /*valIdx*/) override {
    selections.push_back({menu, menu ? menu->GetChosenItemIdx() : -1});
  }
  IPopupMenu mMenu;
  std::vector<std::pair<IPopupMenu*, int>> selections;
};

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    delegate.mMakeGraphicsFunc = [this] { return new TestGraphics(delegate, 300, 300); };
    ASSERT_NE(delegate.OpenWindow(nullptr), nullptr);
    graphics = static_cast<TestGraphics*>(delegate.GetUI());
    ASSERT_NE(graphics, nullptr);
    graphics->LoadFont("Roboto-Regular", kRobotoPath);
    graphics->AttachTextEntryControl();
    graphics->AttachPopupMenuControl(DEFAULT_LABEL_TEXT, IRECT());
  }
  // Clicks the middle of an item of the open menu.
  void ClickItem(int panel, int item) {
    const IRECT r = graphics->GetPopupMenuControl()->GetItemBounds(panel, item);
    ASSERT_FALSE(r.Empty()) << "panel " << panel << " item " << item;
    graphics->OnMouseOver(r.MW(), r.MH(), IMouseMod());
    graphics->OnMouseDown(r.MW(), r.MH(), left);
    graphics->OnMouseUp(r.MW(), r.MH(), left);
  }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) {
      const char one[2] = {*c, 0};
      graphics->OnKeyDown(0, 0, IKeyPress(one));
    }
  }
  IPopupMenuControl* Popup() { return graphics->GetPopupMenuControl(); }
  ITextEntryControl* Entry() { return graphics->GetTextEntryControl(); }

  TestDelegate delegate;
  TestGraphics* graphics = nullptr;
  const IMouseMod left{true};
};

// A right click on a control with the prompt on: the parameter's display texts, the current
// one checked; choosing one sets the parameter.
TEST_F(PromptTest, ValueMenuOfDisplayTextsSetsTheChosenValue) {
  auto* control = new FillControl(IRECT(10, 10, 60, 30), 0x404040, TestDelegate::kMode);
  control->DisablePrompt(false);
  graphics->AttachControl(control);
  graphics->OnMouseDown(20, 20, IMouseMod(false, true));
  graphics->OnMouseUp(20, 20, IMouseMod(false, true));
  ASSERT_TRUE(Popup()->GetExpanded());
  IPopupMenu* menu = Popup()->GetMenu();
  ASSERT_EQ(menu->NItems(), 3);
  EXPECT_STREQ(menu->GetItemText(2), "C");
  EXPECT_TRUE(menu->IsItemChecked(1));  // "B", the default
  EXPECT_FALSE(menu->IsItemChecked(0));
  EXPECT_GE(Popup()->GetItemBounds(0, 0).T, 30.f) << "opens below the control";
  ASSERT_TRUE(graphics->DrawDirty());

  ClickItem(0, 2);
  EXPECT_TRUE(Popup()->GetCollapsed());
  ASSERT_EQ(delegate.sent.size(), 1u);
  EXPECT_DOUBLE_EQ(delegate.sent[0].second, 1.0);
  EXPECT_DOUBLE_EQ(delegate.GetParam(TestDelegate::kMode)->Value(), 2.0);

  // The same value chosen again sends nothing.
  graphics->OnMouseDown(20, 20, IMouseMod(false, true));
  ClickItem(0, 2);
  EXPECT_EQ(delegate.sent.size(), 1u);
}

TEST_F(PromptTest, MenuWithSubmenusSeparatorsAndDismissal) {
  auto* owner = new MenuOwner(IRECT(10, 10, 100, 30));
  graphics->AttachControl(owner);
  IPopupMenu& menu = owner->mMenu;
  menu.AddItem(">> Menu <<");
  menu.AddSeparator();
  menu.AddItem("Disabled", -1, IPopupMenu::Item::kDisabled);
  auto* sub = new IPopupMenu();
  sub->AddItem("first");
  sub->AddItem("second");
  menu.AddItem("Sub", sub);
  ASSERT_EQ(menu.GetItem(1)->GetFlags(), 8);

  graphics->OnMouseDown(20, 20, left);
  graphics->OnMouseUp(20, 20, left);
  ASSERT_TRUE(Popup()->GetExpanded());
  ClickItem(0, 1);  // a separator: nothing, the menu stays
  ClickItem(0, 2);  // disabled: the same
  EXPECT_TRUE(Popup()->GetExpanded());
  EXPECT_TRUE(owner->selections.empty());

  const IRECT subItem = Popup()->GetItemBounds(0, 3);
  graphics->OnMouseOver(subItem.MW(), subItem.MH(), IMouseMod());
  const IRECT second = Popup()->GetItemBounds(1, 1);
  ASSERT_FALSE(second.Empty()) << "resting on the item opens its sub-menu";
  EXPECT_GE(second.L, subItem.R - 1.f);
  ClickItem(1, 1);
  ASSERT_EQ(owner->selections.size(), 1u);
  EXPECT_EQ(owner->selections[0].first, sub);
  EXPECT_EQ(owner->selections[0].second, 1);

  // A click outside every panel and Escape dismiss: the owner hears of a null menu.
  graphics->OnMouseDown(20, 20, left);
  graphics->OnMouseUp(20, 20, left);
  graphics->OnMouseDown(290, 290, left);
  graphics->OnMouseUp(290, 290, left);
  graphics->OnMouseDown(20, 20, left);
  graphics->OnKeyDown(0, 0, IKeyPress("", kVK_ESCAPE));
  ASSERT_EQ(owner->selections.size(), 3u);
  EXPECT_EQ(owner->selections[1].first, nullptr);
  EXPECT_EQ(owner->selections[2].first, nullptr);
  EXPECT_TRUE(Popup()->GetCollapsed());

  // Keys choose too: down to the first choosable item, Return.
  graphics->OnMouseDown(20, 20, left);
  graphics->OnKeyDown(0, 0, IKeyPress("", kVK_DOWN));
  graphics->OnKeyDown(0, 0, IKeyPress("", kVK_RETURN));
  ASSERT_EQ(owner->selections.size(), 4u);
  EXPECT_EQ(owner->selections[3].first, &menu);
  EXPECT_EQ(owner->selections[3].second, 0);
}

// A sub-menu far taller than the editor keeps its rows' height and scrolls between arrows at its
// ends: the wheel moves it three rows a notch, a click on an arrow a page, a pointer resting on an
// arrow a row at a time; keys move the highlight and keep it in view. Every item can be chosen.
class LongMenuTest : public PromptTest {
 protected:
  static constexpr int kItems = 10000;
  void SetUp() override {
    PromptTest::SetUp();
    owner = new MenuOwner(IRECT(10, 10, 100, 30));
    graphics->AttachControl(owner);
    owner->mMenu.AddItem("Short");
    sub = new IPopupMenu();
    for (int i = 0; i < kItems; ++i) sub->AddItem(("Preset " + std::to_string(i + 1)).c_str());
    owner->mMenu.AddItem("User", sub);
    graphics->OnMouseDown(20, 20, left);
    graphics->OnMouseUp(20, 20, left);
    const IRECT user = Popup()->GetItemBounds(0, 1);
    graphics->OnMouseOver(user.MW(), user.MH(), IMouseMod());
    ASSERT_EQ(Popup()->GetPanelMenu(1), sub);
  }
  int First() const { return Popup()->GetFirstShownItem(1); }
  IRECT Arrow(bool down) const { return Popup()->GetScrollArrowBounds(1, down); }
  IPopupMenuControl* Popup() const { return graphics->GetPopupMenuControl(); }
  // The items of panel 1 on show, first to last.
  std::pair<int, int> Shown() const {
    int first = -1, last = -1;
    for (int i = 0; i < kItems; ++i) {
      if (Popup()->GetItemBounds(1, i).Empty()) continue;
      if (first < 0) first = i;
      last = i;
    }
    return {first, last};
  }
  MenuOwner* owner = nullptr;
  IPopupMenu* sub = nullptr;
};

TEST_F(LongMenuTest, FitsTheEditorWithRowsOfTheirHeightAndArrowsAtItsEnds) {
  EXPECT_TRUE(Popup()->GetScrollArrowBounds(0, true).Empty()) << "a short menu does not scroll";
  const IRECT first = Popup()->GetItemBounds(1, 0);
  EXPECT_GE(first.H(), 12.f);
  EXPECT_EQ(first.H(), Popup()->GetItemBounds(0, 0).H());
  const IRECT up = Arrow(false);
  const IRECT down = Arrow(true);
  ASSERT_FALSE(up.Empty());
  ASSERT_FALSE(down.Empty());
  EXPECT_GE(up.T, 0.f);
  EXPECT_LE(down.B, 300.f);
  const auto [shownFirst, shownLast] = Shown();
  EXPECT_EQ(shownFirst, 0);
  EXPECT_GT(shownLast, 5);
  // Every row on show lies between the arrows.
  EXPECT_GE(Popup()->GetItemBounds(1, 0).T, up.B);
  EXPECT_LE(Popup()->GetItemBounds(1, shownLast).B, down.T);
  EXPECT_TRUE(Popup()->GetItemBounds(1, kItems - 1).Empty());
}

TEST_F(LongMenuTest, WheelArrowsAndRestingPointerScroll) {
  const IRECT row = Popup()->GetItemBounds(1, 2);
  const int rows = Shown().second + 1;
  graphics->OnMouseWheel(row.MW(), row.MH(), IMouseMod(), -1.f);
  EXPECT_EQ(First(), 3);
  graphics->OnMouseWheel(row.MW(), row.MH(), IMouseMod(), 1.f);
  graphics->OnMouseWheel(row.MW(), row.MH(), IMouseMod(), 1.f);
  EXPECT_EQ(First(), 0) << "stops at the top";
  EXPECT_TRUE(Popup()->GetExpanded());

  graphics->OnMouseDown(Arrow(true).MW(), Arrow(true).MH(), left);
  graphics->OnMouseUp(Arrow(true).MW(), Arrow(true).MH(), left);
  EXPECT_EQ(First(), rows - 1) << "a page; the last row stays in view";
  EXPECT_TRUE(Popup()->GetExpanded()) << "a click on an arrow chooses nothing";
  EXPECT_TRUE(owner->selections.empty());

  // Resting on the down arrow: a row each 45 ms of frames, none while the pointer is elsewhere.
  const int before = First();
  graphics->OnMouseOver(Arrow(true).MW(), Arrow(true).MH(), IMouseMod());
  for (int frame = 0; frame < 30; ++frame) {
    graphics->Advance(15);
    graphics->OnFrameTimer();
  }
  EXPECT_EQ(First(), before + 30 * 15 / 45);
  graphics->OnMouseOver(row.MW(), row.MH(), IMouseMod());
  const int rested = First();
  graphics->Advance(500);
  graphics->OnFrameTimer();
  EXPECT_EQ(First(), rested);
  graphics->OnMouseOver(Arrow(false).MW(), Arrow(false).MH(), IMouseMod());
  graphics->Advance(15);
  graphics->OnFrameTimer();
  EXPECT_EQ(First(), rested - 1);
}

TEST_F(LongMenuTest, EveryItemCanBeReachedAndChosen) {
  // The wheel down to the end; it stops there.
  const IRECT row = Popup()->GetItemBounds(1, 2);
  for (int notch = 0; notch < kItems && Popup()->GetItemBounds(1, kItems - 1).Empty(); ++notch)
    graphics->OnMouseWheel(row.MW(), row.MH(), IMouseMod(), -1.f);
  const int last = First();
  graphics->OnMouseWheel(row.MW(), row.MH(), IMouseMod(), -1.f);
  EXPECT_EQ(First(), last);
  EXPECT_EQ(Shown().second, kItems - 1);
  ClickItem(1, kItems - 1);
  ASSERT_EQ(owner->selections.size(), 1u);
  EXPECT_EQ(owner->selections[0].first, sub);
  EXPECT_EQ(owner->selections[0].second, kItems - 1);
}

TEST_F(LongMenuTest, KeysMoveTheHighlightAndKeepItInView) {
  struct Step {
    int key;
    int highlighted;
  };
  const int rows = Shown().second + 1;
  const Step steps[] = {
      {kVK_END, kItems - 1}, {kVK_HOME, 0},        {kVK_UP, kItems - 1},
      {kVK_DOWN, 0},         {kVK_NEXT, rows - 1}, {kVK_NEXT, 2 * (rows - 1)},
      {kVK_PRIOR, rows - 1},
  };
  for (const Step& step : steps) {
    graphics->OnKeyDown(0, 0, IKeyPress("", step.key));
    EXPECT_FALSE(Popup()->GetItemBounds(1, step.highlighted).Empty())
        << "key " << step.key << ": item " << step.highlighted << " in view";
    const auto [first, last] = Shown();
    EXPECT_LE(first, step.highlighted);
    EXPECT_GE(last, step.highlighted);
  }
  graphics->OnKeyDown(0, 0, IKeyPress("", kVK_END));
  graphics->OnKeyDown(0, 0, IKeyPress("", kVK_RETURN));
  ASSERT_EQ(owner->selections.size(), 1u);
  EXPECT_EQ(owner->selections[0].second, kItems - 1);
}

// A sub-menu with no room on the right opens over its parent's item, under the pointer: the
// release of the press that opened it chooses nothing; a press and release elsewhere do.
TEST_F(PromptTest, ReleaseOfThePressThatOpenedASubmenuChoosesNothing) {
  auto* owner = new MenuOwner(IRECT(10, 10, 100, 30));
  graphics->AttachControl(owner);
  auto* sub = new IPopupMenu();
  for (const char* name : {"a very long user preset name number one", "another long preset name"})
    sub->AddItem(name);
  owner->mMenu.AddItem("User presets of a wide menu", sub);
  graphics->CreatePopupMenu(*owner, owner->mMenu, IRECT(150, 10, 290, 30));
  const IRECT item = Popup()->GetItemBounds(0, 0);
  graphics->OnMouseDown(item.MW(), item.MH(), left);
  const IRECT first = Popup()->GetItemBounds(1, 0);
  ASSERT_FALSE(first.Empty());
  ASSERT_TRUE(first.Contains(item.MW(), item.MH())) << "the sub-menu lies under the pointer";
  graphics->OnMouseUp(item.MW(), item.MH(), left);
  EXPECT_TRUE(Popup()->GetExpanded());
  EXPECT_TRUE(owner->selections.empty());
  // Pressed on one item, released on another: nothing either.
  const IRECT second = Popup()->GetItemBounds(1, 1);
  graphics->OnMouseDown(first.MW(), first.MH(), left);
  graphics->OnMouseUp(second.MW(), second.MH(), left);
  EXPECT_TRUE(owner->selections.empty());
  ClickItem(1, 1);
  ASSERT_EQ(owner->selections.size(), 1u);
  EXPECT_EQ(owner->selections[0].first, sub);
  EXPECT_EQ(owner->selections[0].second, 1);
}

TEST_F(PromptTest, OpeningAnotherMenuDismissesTheFirst) {
  auto* a = new MenuOwner(IRECT(10, 10, 100, 30));
  auto* b = new MenuOwner(IRECT(10, 270, 100, 290));
  a->mMenu.AddItem("a");
  b->mMenu.AddItem("b");
  graphics->AttachControl(a);
  graphics->AttachControl(b);
  graphics->CreatePopupMenu(*a, a->mMenu, a->GetRECT());
  graphics->CreatePopupMenu(*b, b->mMenu, b->GetRECT());
  ASSERT_EQ(a->selections.size(), 1u);
  EXPECT_EQ(a->selections[0].first, nullptr);
  EXPECT_EQ(Popup()->GetMenu(), &b->mMenu);
  EXPECT_LE(Popup()->GetItemBounds(0, 0).B, 270.f) << "no room below: opens above";
}

// A parameter without display texts: the entry shows its current text; typing replaces the
// selection; Return turns the text into a value through the parameter.
TEST_F(PromptTest, TextEntryCommitsThroughTheParameter) {
  auto* control = new FillControl(IRECT(10, 10, 110, 40), 0x404040, TestDelegate::kGain);
  control->DisablePrompt(false);
  graphics->AttachControl(control);
  struct Case {
    const char* typed;
    int finish;  // key that ends the entry, or 0 for a click outside
    bool sends;
    double value;
  };
  const Case cases[] = {
      {"-6", kVK_RETURN, true, -6.0}, {"-6.0", kVK_RETURN, false, -6.0},  // equal: nothing sent
      {"3", kVK_ESCAPE, false, -6.0}, {"4.5", 0, true, 4.5},
      {"99", kVK_RETURN, true, 12.0},  // clamped by the parameter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    delegate.sent.clear();
    graphics->OnMouseDown(20, 20, IMouseMod(false, true));
    graphics->OnMouseUp(20, 20, IMouseMod(false, true));
    ASSERT_TRUE(Entry()->IsEditing());
    EXPECT_EQ(Entry()->GetRECT(), control->GetRECT());
    WDL_String current;
    delegate.GetParam(TestDelegate::kGain)->GetDisplay(current, false);
    EXPECT_STREQ(Entry()->GetStr(), current.Get());
    Type(c.typed);
    EXPECT_STREQ(Entry()->GetStr(), c.typed);
    ASSERT_TRUE(graphics->DrawDirty());
    if (c.finish)
      graphics->OnKeyDown(0, 0, IKeyPress("", c.finish));
    else
      graphics->OnMouseDown(250, 250, left);
    EXPECT_FALSE(Entry()->IsEditing());
    EXPECT_EQ(delegate.sent.size(), c.sends ? 1u : 0u);
    EXPECT_DOUBLE_EQ(delegate.GetParam(TestDelegate::kGain)->Value(), c.value);
  }
}

TEST_F(PromptTest, TextEntryEditingKeys) {
  auto* control = new FillControl(IRECT(10, 10, 110, 40), 0x404040, TestDelegate::kGain);
  graphics->AttachControl(control);
  graphics->CreateTextEntry(*control, control->GetText(), control->GetRECT(), "1.5");
  graphics->OnKeyDown(0, 0, IKeyPress("", kVK_END));
  graphics->OnKeyDown(0, 0, IKeyPress("", kVK_BACK));
  Type("25");
  graphics->OnKeyDown(0, 0, IKeyPress("", kVK_HOME));
  Type("-");
  graphics->OnKeyDown(0, 0, IKeyPress("", kVK_RIGHT));
  graphics->OnKeyDown(0, 0, IKeyPress("", kVK_DELETE));
  EXPECT_STREQ(Entry()->GetStr(), "-125");
  graphics->OnKeyDown(0, 0, IKeyPress("x", kVK_NONE, false, true));  // a shortcut types nothing
  EXPECT_STREQ(Entry()->GetStr(), "-125");
  ASSERT_TRUE(graphics->DrawDirty());
  graphics->OnFocusLost();  // the window lost the focus: committed as by Return
  EXPECT_FALSE(Entry()->IsEditing());
  EXPECT_DOUBLE_EQ(delegate.GetParam(TestDelegate::kGain)->Value(), -12.0);
}

TEST_F(PromptTest, TooltipsShowAfterAPauseOnlyWhenEnabled) {
  auto* control = new FillControl(IRECT(10, 10, 60, 30), 0x404040);
  control->SetTooltip("Toggle bypass");
  graphics->AttachControl(control);
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    graphics->EnableTooltips(enabled);
    graphics->OnMouseOut();
    graphics->OnMouseOver(20, 20, IMouseMod());
    graphics->Advance(300);
    graphics->OnFrameTimer();
    EXPECT_STREQ(graphics->GetShownTooltip(), "");
    graphics->Advance(400);
    graphics->OnFrameTimer();
    EXPECT_STREQ(graphics->GetShownTooltip(), enabled ? "Toggle bypass" : "");
  }
  graphics->OnMouseDown(20, 20, left);
  EXPECT_STREQ(graphics->GetShownTooltip(), "");
  graphics->OnMouseUp(20, 20, left);
  graphics->EnableTooltips(false);
  EXPECT_FALSE(graphics->TooltipsEnabled());
}

// The delegate shows values on every control bound to the parameter, without sending them.
TEST_F(PromptTest, DelegateValuesReachBoundControls) {
  auto* a = new FillControl(IRECT(0, 0, 10, 10), 0x111111, TestDelegate::kGain);
  auto* b = new FillControl(IRECT(20, 0, 30, 10), 0x111111, TestDelegate::kGain);
  auto* other = new FillControl(IRECT(40, 0, 50, 10), 0x111111, TestDelegate::kMode);
  graphics->AttachControl(a);
  graphics->AttachControl(b);
  graphics->AttachControl(other);
  EXPECT_DOUBLE_EQ(a->GetValue(), 0.5) << "attached controls start at the parameter's value";
  delegate.SendParameterValueFromDelegate(TestDelegate::kGain, 6.0, false);
  EXPECT_DOUBLE_EQ(a->GetValue(), 0.75);
  EXPECT_DOUBLE_EQ(b->GetValue(), 0.75);
  EXPECT_DOUBLE_EQ(other->GetValue(), 0.5);
  EXPECT_TRUE(delegate.sent.empty());
}

}  // namespace
}  // namespace graphics_test

namespace graphics_test {
namespace {

TEST(PlatformDialogs, FilePromptGivesPathAndFolderOrNothing) {
  TestDelegate delegate;
  TestGraphics graphics(delegate, 100, 100);
  std::vector<std::string> asked;
  SetFilePromptHandler([&](bool save, const std::string& folder, const std::string& extension) {
    asked.push_back(std::string(save ? "save " : "open ") + folder + " " + extension);
    return save ? std::string() : std::string("/data/presets/Loud mix.kzs");
  });
  WDL_String file("stale");
  WDL_String folder("/data/");
  graphics.PromptForFile(file, folder, EFileAction::Open, "kzs");
  EXPECT_STREQ(file.Get(), "/data/presets/Loud mix.kzs");
  EXPECT_STREQ(folder.Get(), "/data/presets/");
  graphics.PromptForFile(file, folder, EFileAction::Save, "kzs");
  EXPECT_STREQ(file.Get(), "") << "cancelled";
  EXPECT_STREQ(folder.Get(), "/data/presets/");
  EXPECT_EQ(asked, (std::vector<std::string>{"open /data/ kzs", "save /data/presets/ kzs"}));
  SetFilePromptHandler(nullptr);

  std::vector<std::string> opened;
  SetOpenURLHandler([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(graphics.OpenURL("https://example.invalid/products/x#Changelog"));
  EXPECT_FALSE(graphics.OpenURL(""));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/products/x#Changelog"});
  SetOpenURLHandler(nullptr);

  // Without any dialog program on the path the prompt answers as a cancel.
  q3test::ScopedEnv noPrograms("PATH", "/nonexistent");
  EXPECT_EQ(PromptForFilePath(false, "/tmp", "kzs"), "");
  EXPECT_FALSE(OpenURLWithSystem("/tmp"));
}

// A dialog that waits for the user ends when its wait is cancelled (the editor closes): the
// dialog program is ended and the answer is a cancel; a wait cancelled before it starts starts
// nothing.
TEST(PlatformDialogs, CancelledFilePromptEndsTheDialogProgram) {
  const std::filesystem::path bin = std::filesystem::path(Q3_BINARY_DIR) / "test-dialog-bin";
  std::filesystem::remove_all(bin);
  std::filesystem::create_directories(bin);
  const std::filesystem::path started = bin / "started";
  const std::filesystem::path ended = bin / "ended";
  // A zenity that never answers, and tells when it starts and when it is ended.
  {
    std::ofstream script(bin / "zenity");
    script << "#!/bin/sh\ntrap 'touch " << ended.string() << "; exit 143' TERM\ntouch "
           << started.string() << "\nwhile :; do sleep 0.05; done\n";
  }
  std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
  q3test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");

  UserWaitCancel cancel;
  std::thread closer([&] {
    for (int i = 0; i < 2000 && !std::filesystem::exists(started); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel.Signal();
  });
  bool noDialog = true;
  EXPECT_EQ(PromptForFilePath(true, "/tmp", "kzs", &noDialog, &cancel), "");
  closer.join();
  EXPECT_TRUE(std::filesystem::exists(started));
  EXPECT_TRUE(std::filesystem::exists(ended)) << "the dialog program was left running";
  EXPECT_FALSE(noDialog) << "a cancel, not a missing program";

  std::filesystem::remove(started);
  EXPECT_EQ(PromptForFilePath(false, "/tmp", "kzs", nullptr, &cancel), "");
  EXPECT_FALSE(std::filesystem::exists(started));
  cancel.Reset();
  EXPECT_FALSE(cancel.IsSignalled());
}

}  // namespace
}  // namespace graphics_test
