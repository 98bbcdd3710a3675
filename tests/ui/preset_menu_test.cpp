// The preset strip: its menu, the previous and next buttons, applying presets through slot 0,
// and the file actions the plug-in carries out for it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/Utf8Text.h"
#include "presets/IXMLPreset.h"
#include "tests/common/file_limits.h"
#include "tests/ui/menus_fixture.h"

namespace menutest {
namespace {

// A file that cannot be opened reads as an empty string, just like an empty file. A caller that
// compares two results should first check that the first one has content, as the test of saves cut
// short does with its size check.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using iplug::igraphics::IPopupMenu;
using iplug::igraphics::IPopupMenuControl;

// The cut text keeps exactly the maximum number of characters: five go to the ellipsis with its
// spaces and the rest is split between both ends, the odd one going to the front. For 20 that is 8
// + 5 + 7, for 7 it is 1 + 5 + 1.
TEST(ShortenString, KeepsBothEndsAroundAnEllipsis) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  struct Case {
    std::string source;
    int maximum;
    std::string shown;
  };
  const Case cases[] = {
      {alphabet, 20, "ABCDEFGH ... TUVWXYZ"},
      {alphabet.substr(0, 20), 20, "ABCDEFGH ... NOPQRST"},  // exactly the maximum is shortened too
      {alphabet.substr(0, 19), 20, alphabet.substr(0, 19)},  // one less is shown whole
      {alphabet, 7, "A ... Z"},
      {alphabet.substr(0, 7), 7, "A ... G"},
      {alphabet, 6, alphabet},  // below 7 the ellipsis would not fit: nothing is cut
      {"", 20, ""},
      // Characters, not bytes: none is cut, an invalid byte counts as the one it is drawn as.
      {"\xC3\x84hnlich laut \xE2\x80\x93 Sendung Nr. 12 \xE2\x82\xAC", 20,
       "\xC3\x84hnlich  ... r. 12 \xE2\x82\xAC"},
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96\xC3\x9C\xC3\x84", 7, "\xC3\x84 ... \xC3\x84"},
      {"\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96\xC3\x9C", 7,
       "\xC3\x84\xC3\x96\xC3\x9C\xC3\x84\xC3\x96\xC3\x9C"},
      {"Bad \xFF\xFE name and more", 7, "B ... e"},
      {"\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8", 7, "\xFF ... \xF8"},
  };
  for (const Case& c : cases) {
    const std::string shown = iplug::igraphics::ShortenString(c.source.c_str(), c.maximum);
    EXPECT_EQ(shown, c.shown) << c.source << " / " << c.maximum;
    // Only sources that had to be cut are held to the exact length. Shorter ones keep their own
    // length, and a maximum of 6 or less leaves even the 26 letters whole.
    if (iplug::Utf8CharacterCount(c.source) >= static_cast<size_t>(c.maximum) && c.maximum > 6) {
      EXPECT_EQ(iplug::Utf8CharacterCount(shown), static_cast<size_t>(c.maximum));
    }
  }
}

// Texts of the menu's items; separators as "-".
std::vector<std::string> ItemTexts(const IPopupMenu& menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < menu.NItems(); ++i) {
    const IPopupMenu::Item* item = menu.GetItem(i);
    texts.push_back(item->GetIsSeparator() ? "-" : item->GetText());
    // A separator must carry no text of its own, since the "-" in the result would hide it. EXPECT
    // is used because the ASSERT macros return without a value and so cannot stand in a function
    // that returns a vector.
    if (item->GetIsSeparator()) {
      EXPECT_STREQ(item->GetText(), "");
    }
  }
  return texts;
}

// Keeps the order of the list, so comparing the result with a menu's texts checks the order of the
// items as well as their names.
std::vector<std::string> PresetNames(const WDL_PtrList<iplug::IPreset>& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetSize(); ++i) names.push_back(list.Get(i)->mName);
  return names;
}

// Every test starts with a plug-in whose editor is already open. The helpers work through clicks
// on the editor and read results from the plug-in, so a test covers the way from the strip to the
// parameters and back.
class PresetMenuTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    plug = MakePlug();
    plug->OpenEditor();
  }
  // The plug-in is destroyed before the base fixture is taken down, the reverse of SetUp, so its
  // destructor still runs in the surroundings it was made in.
  void TearDown() override {
    plug.reset();
    EditorTest::TearDown();
  }
  // Writes a valid preset file into the data folder, as a user would have saved it.
  void WriteUserPreset(const std::string& name) {
    // The file holds the plug-in's parameter values of this moment, so a test sets them before the
    // call. The name serves both as file name and as the name stored inside; tests that need the
    // two to differ call WritePresetXmlFile themselves. A failed ASSERT leaves only this helper,
    // not the test.
    ASSERT_TRUE(plug->WritePresetXmlFile(*plug, (DataFolder() + "/" + name + ".kzs").c_str(),
                                         name.c_str()));
  }
  std::string DataFolder() const { return plug->mDataPath.Get(); }
  // The point lies on the name area of the strip, between neither of the buttons. Each opening
  // also sends the rescan tag, so tests that compare the whole tag list must count one per
  // opening.
  void OpenMenu() {
    plug->Click(300, 20);
    ASSERT_TRUE(plug->MenuOpen());
  }
  // The rectangle is asked for at each click, so the helper follows the button if the layout moves
  // it.
  void ClickPrev() {
    plug->Click(plug->PresetMenu().GetPrevRect().MW(), plug->PresetMenu().GetPrevRect().MH());
  }
  void ClickNext() {
    plug->Click(plug->PresetMenu().GetNextRect().MW(), plug->PresetMenu().GetNextRect().MH());
  }
  // Asks the plug-in, not the strip. The strip's own index can say something else: after a user
  // preset it is 0 while this returns the user preset's name.
  std::string CurrentPresetName() const { return plug->GetPresetName(plug->GetCurrentPresetIdx()); }
  int FactoryCount() const { return plug->mPresetLists.mFactoryPresets.GetSize(); }
  std::string FactoryName(int i) const { return plug->mPresetLists.mFactoryPresets.Get(i)->mName; }

  EditorPlugPtr plug;
  // Positions in the main menu, counted from 0 with the title and the separators included: title
  // 0, separator 1, load 2, and so on. They must change together with the expected texts in the
  // first menu test. The User position exists only while both preset lists have entries, because
  // an empty list takes its separator and its item away.
  static constexpr int kLoadItem = 2;
  static constexpr int kResetItem = 3;
  static constexpr int kSaveItem = 5;
  static constexpr int kSaveDefaultItem = 6;
  static constexpr int kFactoryItem = 8;
  static constexpr int kUserItem = 10;
};

TEST_F(PresetMenuTest, MenuListsActionsAndBothPresetListsAfterARescan) {
  // Written in the opposite order to the one expected in the menu, so the check below also shows
  // that the list does not simply follow the order of creation.
  WriteUserPreset("Mine");
  WriteUserPreset("Broadcast late");
  OpenMenu();
  // The rescan tag goes out before the menu is built, so the new files are in it.
  ASSERT_EQ(plug->tags, std::vector<int>{kActionRescanPresets});
  const IPopupMenu& menu = plug->PresetMenu().GetMenu();
  EXPECT_EQ(ItemTexts(menu),
            (std::vector<std::string>{">> Preset menu <<", "-", "Load preset ...",
                                      "Reset to default", "-", "Save preset ...", "Save as default",
                                      "-", "Factory", "-", "User"}));
  // These are fatal checks because the sub-menus are dereferenced further down.
  ASSERT_EQ(menu.GetItem(kFactoryItem)->GetSubmenu(), plug->PresetMenu().GetFactoryMenu());
  ASSERT_EQ(menu.GetItem(kUserItem)->GetSubmenu(), plug->PresetMenu().GetUserMenu());
  ASSERT_GT(FactoryCount(), 2);
  EXPECT_EQ(ItemTexts(*plug->PresetMenu().GetFactoryMenu()),
            PresetNames(plug->mPresetLists.mFactoryPresets));
  EXPECT_EQ(ItemTexts(*plug->PresetMenu().GetUserMenu()),
            (std::vector<std::string>{"Broadcast late", "Mine"}));
}

TEST_F(PresetMenuTest, EveryOpeningShowsTheFilesAsTheyAreNow) {
  WriteUserPreset("Alpha");
  WriteUserPreset("Beta");
  // It has the right extension but no preset inside, so the scan has to leave it out of the menu.
  // The temporary stream is closed at the end of the statement, which puts the text in the file
  // before the menu opens.
  std::ofstream(DataFolder() + "/Gamma.kzs") << "not a preset";
  OpenMenu();
  EXPECT_EQ(ItemTexts(*plug->PresetMenu().GetUserMenu()),
            (std::vector<std::string>{"Alpha", "Beta"}));
  plug->DismissMenu();

  // Beta rewritten under another name, Alpha removed, Gamma repaired.
  ASSERT_TRUE(
      plug->WritePresetXmlFile(*plug, (DataFolder() + "/Beta.kzs").c_str(), "Beta renamed inside"));
  std::filesystem::remove(DataFolder() + "/Alpha.kzs");
  ASSERT_TRUE(plug->WritePresetXmlFile(*plug, (DataFolder() + "/Gamma.kzs").c_str(), "Gamma"));
  OpenMenu();
  // The menu shows the name stored in the file: Beta.kzs appears as "Beta renamed inside".
  // Gamma.kzs, skipped before, is read again and now passes.
  EXPECT_EQ(ItemTexts(*plug->PresetMenu().GetUserMenu()),
            (std::vector<std::string>{"Beta renamed inside", "Gamma"}));
  plug->DismissMenu();
}

TEST_F(PresetMenuTest, FilesReadAheadByTheIdleTicksGiveWayToChangesBeforeTheFirstOpening) {
  WriteUserPreset("Alpha");
  WriteUserPreset("Beta");
  plug->OnIdle();  // the open editor's first tick reads the folder ahead of the menu
  EXPECT_TRUE(plug->mPresetReadAheadDone);
  EXPECT_NE(plug->mPresetLists.mReadAhead, nullptr);

  // The file keeps its name and changes only its content, so a comparison of file names with the
  // read-ahead would miss it. Delta below covers the other case, a file that was not there at the
  // tick.
  ASSERT_TRUE(
      plug->WritePresetXmlFile(*plug, (DataFolder() + "/Beta.kzs").c_str(), "Beta renamed inside"));
  WriteUserPreset("Delta");
  OpenMenu();
  EXPECT_EQ(ItemTexts(*plug->PresetMenu().GetUserMenu()),
            (std::vector<std::string>{"Alpha", "Beta renamed inside", "Delta"}));
  // The first opening uses up the read-ahead, so later openings cannot fall back on it.
  EXPECT_EQ(plug->mPresetLists.mReadAhead, nullptr);
  plug->DismissMenu();
}

TEST_F(PresetMenuTest, EmptyListsGiveNeitherSubMenuNorItsSeparator) {
  OpenMenu();  // no user preset files
  EXPECT_EQ(
      ItemTexts(plug->PresetMenu().GetMenu()),
      (std::vector<std::string>{">> Preset menu <<", "-", "Load preset ...", "Reset to default",
                                "-", "Save preset ...", "Save as default", "-", "Factory"}));
  EXPECT_EQ(plug->PresetMenu().GetUserMenu(), nullptr);
  plug->DismissMenu();

  PresetLists empty;
  // A second strip on a preset list with nothing in it, to reach the case where the factory
  // presets are missing too. The plug-in's own list cannot show this because it always has factory
  // presets here.
  auto* bare = new IBPresetMenuKM(
      plug.get(), IRECT(0, 100, 200, 126), IRECT(0, 100, 150, 126), IRECT(0, 100, 150, 126),
      iplug::igraphics::IText(), iplug::igraphics::IBitmap(), 150, 100, iplug::igraphics::IBitmap(),
      170, 100, -1, -1, -1, -1, -1, -1, &empty, plug->mDataPath, "kzs", 20, true, false);
  plug->Graphics().AttachControl(bare);
  // The menu is built directly, without a click, so this part does not depend on where the extra
  // strip lies in the editor.
  bare->BuildPresetMenu();
  EXPECT_EQ(
      ItemTexts(bare->GetMenu()),
      (std::vector<std::string>{">> Preset menu <<", "-", "Load preset ...", "Reset to default",
                                "-", "Save preset ...", "Save as default"}));
  EXPECT_EQ(bare->GetFactoryMenu(), nullptr);
  plug->DismissMenu();
}

TEST_F(PresetMenuTest, PreviousAndNextStopAtTheEndsOfTheFactoryList) {
  const std::vector<double> before = plug->Values();
  ClickPrev();  // at the first preset: nothing applied
  EXPECT_EQ(plug->PresetMenu().GetPresetIndex(), 0);
  EXPECT_EQ(plug->presetChanges, 0);
  EXPECT_EQ(plug->Values(), before);

  ClickNext();
  EXPECT_EQ(plug->PresetMenu().GetPresetIndex(), 1);
  EXPECT_EQ(CurrentPresetName(), FactoryName(1));
  EXPECT_EQ(plug->presetChanges, 1);

  // The strip already stands at index 1, so the loop makes FactoryCount() - 2 clicks and ends on
  // the last preset.
  for (int i = 2; i < FactoryCount(); ++i) ClickNext();
  EXPECT_EQ(CurrentPresetName(), FactoryName(FactoryCount() - 1));
  const int changes = plug->presetChanges;
  ClickNext();  // at the last preset: no wrap-around
  EXPECT_EQ(plug->PresetMenu().GetPresetIndex(), FactoryCount() - 1);
  EXPECT_EQ(plug->presetChanges, changes);
  EXPECT_EQ(CurrentPresetName(), FactoryName(FactoryCount() - 1));
  ClickPrev();
  EXPECT_EQ(CurrentPresetName(), FactoryName(FactoryCount() - 2));
  // A double click counts as one more click.
  const IRECT prev = plug->PresetMenu().GetPrevRect();
  // The second press of a double click arrives as OnMouseDblClick instead of OnMouseDown, so the
  // button must step in both. The position before was FactoryCount() - 2: the press goes to - 3
  // and the double click to - 4.
  plug->Graphics().OnMouseDown(prev.MW(), prev.MH(), IMouseMod(true));
  plug->Graphics().OnMouseUp(prev.MW(), prev.MH(), IMouseMod(true));
  plug->Graphics().OnMouseDblClick(prev.MW(), prev.MH(), IMouseMod(true));
  plug->Graphics().OnMouseUp(prev.MW(), prev.MH(), IMouseMod(true));
  EXPECT_EQ(CurrentPresetName(), FactoryName(FactoryCount() - 4));
}

TEST_F(PresetMenuTest, NextStepsOnFromTheMenuChoiceAndFromTheStartAfterAUserPreset) {
  WriteUserPreset("Mine");
  OpenMenu();
  // Needs at least seven factory presets: the choice takes index 5 and the click after it index 6.
  plug->ChooseSubItem(kFactoryItem, 5);
  EXPECT_EQ(CurrentPresetName(), FactoryName(5));
  ClickNext();
  EXPECT_EQ(CurrentPresetName(), FactoryName(6));

  OpenMenu();
  plug->ChooseSubItem(kUserItem, 0);
  EXPECT_EQ(CurrentPresetName(), "Mine");
  // The index for the buttons counts factory presets only. A user preset puts it back from 6 to 0,
  // and the next click therefore applies factory preset 1, not 7 and not 0.
  EXPECT_EQ(plug->PresetMenu().GetPresetIndex(), 0);
  ClickNext();
  EXPECT_EQ(CurrentPresetName(), FactoryName(1));

  // A new editor starts from the first preset whatever is current.
  plug->CloseEditor();
  plug->OpenEditor();
  // The index belongs to the strip and goes with the editor. It was 1 before closing; had it
  // survived, this click would give factory preset 2.
  ClickNext();
  EXPECT_EQ(CurrentPresetName(), FactoryName(1));
}

// Every host parameter away from its default (the momentary buttons stay at rest).
void MoveEveryParameter(EditorPlug& plug) {
  for (int i = 0; i < kNumParams; ++i) {
    if (i == kResetMeter || i == kGainMatch) continue;
    const iplug::IParam* param = plug.GetParam(i);
    // The maximum is the target, except where the default is already the maximum: there the
    // parameter goes to its minimum, since otherwise it would not move at all.
    plug.EditorChange(i,
                      param->GetDefault() == param->GetMax() ? param->GetMin() : param->GetMax());
  }
}

TEST_F(PresetMenuTest, PresetsChangeOnlyThePresetParametersAndResetChangesEverything) {
  WriteUserPreset("Mine");  // written at the defaults
  // The user preset holds the defaults and the parameters now hold other values, so applying it
  // must show in the preset parameters, and any other parameter it touched would show as well.
  MoveEveryParameter(*plug);
  const std::vector<double> moved = plug->Values();
  const std::vector<int> presetParams = {kMeasureMode, kTargetLevel, kCeiling};
  auto isPresetParam = [&](int i) {
    return std::find(presetParams.begin(), presetParams.end(), i) != presetParams.end();
  };

  struct Case {
    const char* what;
    int item;
    int subItem;
  };
  const Case presets[] = {{"factory", kFactoryItem, 3}, {"user", kUserItem, 0}};
  for (const Case& c : presets) {
    SCOPED_TRACE(c.what);
    OpenMenu();
    plug->ChooseSubItem(c.item, c.subItem);
    const std::vector<double> after = plug->Values();
    // One changed value among the three is enough, because a preset may happen to hold the same
    // value that MoveEveryParameter set. The other parameters are compared one by one and must all
    // stay.
    bool presetParamChanged = false;
    for (int i = 0; i < kNumParams; ++i) {
      if (isPresetParam(i))
        presetParamChanged |= after[i] != moved[i];
      else
        EXPECT_EQ(after[i], moved[i]) << plug->GetParam(i)->GetName();
    }
    EXPECT_TRUE(presetParamChanged);
    EXPECT_FALSE(plug->mPresetLists.mStateFilterEnabled);
    // Restore the moved values for the next case.
    MoveEveryParameter(*plug);
  }

  OpenMenu();
  plug->ChooseItem(0, kResetItem);
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plug->Value(i), plug->GetParam(i)->GetDefault()) << plug->GetParam(i)->GetName();
  // The scale is a member of the plug-in, so the loop over the parameters does not cover it.
  EXPECT_EQ(plug->mGuiScale, 1.0);
}

TEST_F(PresetMenuTest, CancelledLoadAndSaveSendTheirTagsAndChangeNothing) {
  MoveEveryParameter(*plug);
  const std::vector<double> before = plug->Values();
  // A default-constructed directory iterator is the end of any folder, so the distance is the
  // number of entries. The count at the end shows that no file was created or removed.
  const auto filesBefore = std::distance(std::filesystem::directory_iterator(DataFolder()), {});
  // An empty path is what the prompt hands back when the user cancels.
  nextPath.clear();
  struct Case {
    int item;
    int tag;
    bool save;
  };
  for (const Case& c :
       {Case{kLoadItem, kActionLoadPreset, false}, Case{kSaveItem, kActionSavePreset, true}}) {
    // Cleared for each case so that the lists below can be compared as a whole: one prompt, then
    // the rescan tag from the opening followed by the tag of the chosen action.
    plug->tags.clear();
    prompts.clear();
    OpenMenu();
    plug->ChooseItem(0, c.item);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].first, c.save);
    EXPECT_EQ(prompts[0].second,
              DataFolder() + "|kzs");  // starts in the data folder, preset files only
    EXPECT_EQ(plug->tags, (std::vector<int>{kActionRescanPresets, c.tag}));
    EXPECT_STREQ(plug->PresetMenu().GetFilePath(), "");
  }
  EXPECT_EQ(plug->Values(), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(DataFolder()), {}), filesBefore);
  // Cancelling is not an error, so no message may appear.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PresetMenuTest, SavedFileLoadsBackAndShowsInTheUserMenu) {
  MoveEveryParameter(*plug);
  const std::vector<double> saved = plug->Values();
  // The dot inside the name checks that only the last extension is taken off: the preset is called
  // "My.Mix", not "My".
  nextPath = DataFolder() + "/My.Mix.kzs";
  OpenMenu();
  plug->ChooseItem(0, kSaveItem);
  ASSERT_TRUE(std::filesystem::is_regular_file(nextPath));
  // The dialog's folder is where the next one starts.
  EXPECT_EQ(std::string(plug->PresetMenu().GetFolder()), DataFolder() + "/");

  // Without this reset the load below could do nothing and still pass. The ASSERT makes sure that
  // the values really moved away from the saved ones.
  OpenMenu();
  plug->ChooseItem(0, kResetItem);
  ASSERT_NE(plug->Values(), saved);

  OpenMenu();
  EXPECT_EQ(ItemTexts(*plug->PresetMenu().GetUserMenu()), std::vector<std::string>{"My.Mix"});
  // The prompt answers with nextPath, which still holds the file saved above.
  plug->ChooseItem(0, kLoadItem);
  EXPECT_EQ(plug->Values(), saved);
  EXPECT_EQ(CurrentPresetName(), "My.Mix");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PresetMenuTest, SaveAsDefaultWritesThePresetTheNextInstanceStartsFrom) {
  plug->EditorChange(kTargetLevel, -16.0);
  OpenMenu();
  plug->ChooseItem(0, kSaveDefaultItem);
  // The default preset has a fixed place in the preset folder, so the user is not asked for a
  // path.
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::string(plug->mPresetPath.Get()) + "/default.kzs"));
  // The new instance gets its value without a menu or an open editor, so the file must have been
  // read while the instance was made.
  EditorPlugPtr next = MakePlug();
  EXPECT_EQ(next->Value(kTargetLevel), -16.0);
}

TEST_F(PresetMenuTest, PresetFileThatDoesNotPassGivesAMessageAndChangesNothing) {
  MoveEveryParameter(*plug);
  const std::vector<double> before = plug->Values();
  const std::string folder = DataFolder();
  {
    // The text ends in the middle of a tag. The surrounding block closes the streams, so that the
    // large file is written out before the first load.
    std::ofstream(folder + "/damaged.kzs") << "<?xml version=\"1.0\" ?>\n<PresetXMLTree><Plugin";
    std::ofstream huge(folder + "/huge.kzs");
    huge << "<?xml version=\"1.0\" ?>\n<PresetXMLTree>";
    const std::string filler(1024, ' ');
    // 3 * 1024 blocks of 1024 spaces make 3 MiB inside a root element that is opened and closed
    // properly, so unlike the damaged file it is not broken XML.
    for (int i = 0; i < 3 * 1024; ++i) huge << filler;
    huge << "</PresetXMLTree>";
  }
  std::filesystem::create_directory(folder + "/folder.kzs");
  WriteUserPreset("locked");
  // Written as a valid preset first and then stripped of all permissions, so reading it is the
  // only thing that can fail.
  chmod((folder + "/locked.kzs").c_str(), 0);
  const bool canReadAnything = geteuid() == 0;

  for (const char* name : {"damaged.kzs", "huge.kzs", "folder.kzs", "locked.kzs", "missing.kzs"}) {
    SCOPED_TRACE(name);
    if (canReadAnything && std::string(name) == "locked.kzs")
      continue;  // permissions do not bind root
    boxes.clear();
    nextPath = folder + "/" + name;
    const int changes = plug->presetChanges;
    OpenMenu();
    plug->ChooseItem(0, kLoadItem);
    // Exactly one message per load. Opening the menu rescans the folder with the same bad files in
    // it, and as the boxes are cleared before that, the scan has to pass over them silently.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Load preset");
    EXPECT_NE(boxes[0].text.find(nextPath), std::string::npos);
    EXPECT_EQ(plug->Values(), before);
    EXPECT_EQ(plug->presetChanges, changes);
  }
}

TEST_F(PresetMenuTest, SaveThatCannotBeWrittenGivesAMessage) {
  // A missing parent folder makes the save fail for every user, root included, which a folder
  // without write permission would not.
  nextPath = DataFolder() + "/no such folder/Mine.kzs";
  OpenMenu();
  plug->ChooseItem(0, kSaveItem);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Save preset");
  EXPECT_NE(boxes[0].text.find(nextPath), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(nextPath));
}

// A save cut short by the file size limit tells the user and keeps the file it would have
// replaced: the preset stays in the User menu, the default preset still starts the next instance.
TEST_F(PresetMenuTest, SaveCutShortGivesAMessageAndKeepsTheFileItWouldReplace) {
  struct Case {
    int item;
    std::string file;
    const char* caption;
  };
  const Case cases[] = {
      {kSaveItem, DataFolder() + "/Mine.kzs", "Save preset"},
      {kSaveDefaultItem, std::string(plug->mPresetPath.Get()) + "/default.kzs", "Save as default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    nextPath = DataFolder() + "/Mine.kzs";
    plug->EditorChange(kTargetLevel, -23.0);
    OpenMenu();
    plug->ChooseItem(0, c.item);
    ASSERT_TRUE(boxes.empty());
    const std::string saved = ReadFileBytes(c.file);
    // The file must be larger than the 1024 bytes allowed below, or the second save would fit and
    // not be cut short. It also rules out an empty string from a file that could not be read.
    ASSERT_GT(saved.size(), 1024u);

    // A different value makes the second save differ from the first. Otherwise the byte comparison
    // could not tell a kept file from a replaced one.
    plug->EditorChange(kTargetLevel, -16.0);
    {
      // The limit covers only the second save. It is lifted at the end of the block, before the
      // checks.
      q3test::ScopedFileSizeLimit limit(1024);
      ASSERT_TRUE(limit.Active());
      OpenMenu();
      plug->ChooseItem(0, c.item);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_NE(boxes[0].text.find(c.file), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("kept"), std::string::npos) << boxes[0].text;
    boxes.clear();
    EXPECT_EQ(ReadFileBytes(c.file), saved);
  }
  OpenMenu();
  // Only "Mine" may be listed: the cut save must not leave a partial file that shows up as another
  // preset.
  EXPECT_EQ(ItemTexts(*plug->PresetMenu().GetUserMenu()), std::vector<std::string>{"Mine"});
  plug->DismissMenu();
  // -23 comes from the first, complete save of the default preset; -16 would mean that the cut one
  // had taken its place.
  EXPECT_EQ(MakePlug()->Value(kTargetLevel), -23.0);
}

// Names that are not valid UTF-8 (from a preset file or a host state) are drawn with U+FFFD for
// their bad bytes: the strip shows the current one, and the menu and its User sub-menu, drawn
// over the strip, show with every item.
TEST_F(PresetMenuTest, NamesThatAreNotUtf8AreDrawnWithReplacementsAndTheMenusShow) {
  // A tooltip drawn over the compared area would disturb the pixel comparisons.
  plug->Graphics().EnableTooltips(false);
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const std::string badFile = DataFolder() + "/A bad.kzs";
  ASSERT_TRUE(plug->WritePresetXmlFile(*plug, badFile.c_str(), "A bad \xFF\xFE"));
  WriteUserPreset("B good");
  // Everything is marked dirty and drawn again first, so the pixels depend only on the present
  // state and not on what was drawn before. They are returned row by row.
  auto pixels = [this](const IRECT& area) {
    plug->Graphics().SetAllControlsDirty();
    plug->Graphics().DrawDirty();
    std::vector<uint32_t> drawn;
    for (int y = static_cast<int>(area.T); y < static_cast<int>(area.B); ++y)
      for (int x = static_cast<int>(area.L); x < static_cast<int>(area.R); ++x)
        drawn.push_back(plug->Graphics().GetPixel(x, y));
    return drawn;
  };
  // Renames the current preset in place without applying anything, so between two pictures only
  // the name differs.
  auto showAsCurrent = [this](const std::string& name) {
    plug->GetPreset(plug->GetCurrentPresetIdx())->SetName(name.c_str());
  };

  const IRECT strip = plug->PresetMenu().GetRECT();
  showAsCurrent("");
  const std::vector<uint32_t> noName = pixels(strip);
  showAsCurrent("Caf\xC3 \xFF");
  const std::vector<uint32_t> badName = pixels(strip);
  EXPECT_NE(badName, noName);
  // The lone lead byte C3 and the byte FF are each drawn as one U+FFFD, so both spellings must
  // give the same picture. The comparison with the empty name above shows that something was drawn
  // at all.
  showAsCurrent("Caf" + r + " " + r);
  EXPECT_EQ(badName, pixels(strip));

  // The area of both menu panels, and what it shows with the menus open.
  IRECT menus;
  // Returns the picture with both panels open and leaves their common area in menus, so that the
  // same area can be drawn again after closing. Hovering over the User item is what opens the
  // second panel.
  auto openMenus = [&] {
    OpenMenu();
    const IRECT user = plug->Graphics().GetPopupMenuControl()->GetItemBounds(0, kUserItem);
    plug->Graphics().OnMouseOver(user.MW(), user.MH(), IMouseMod());
    menus = IRECT();
    for (int panel = 0; panel < 2; ++panel) {
      const IPopupMenu* shown = plug->Graphics().GetPopupMenuControl()->GetPanelMenu(panel);
      if (!shown) continue;
      for (int i = 0; i < shown->NItems(); ++i) {
        const IRECT item = plug->Graphics().GetPopupMenuControl()->GetItemBounds(panel, i);
        menus = menus.Empty() ? item : menus.Union(item);
      }
    }
    const std::vector<uint32_t> drawn = pixels(menus);
    plug->DismissMenu();
    return drawn;
  };
  showAsCurrent("Caf\xC3 \xFF");
  const std::vector<uint32_t> badNames = openMenus();
  // The items keep the raw bytes of the name; the replacement happens only in drawing.
  EXPECT_EQ(ItemTexts(*plug->PresetMenu().GetUserMenu()),
            (std::vector<std::string>{"A bad \xFF\xFE", "B good"}));
  ASSERT_FALSE(menus.Empty());
  EXPECT_NE(badNames, pixels(menus));  // the menus are drawn over the editor

  showAsCurrent("Caf" + r + " " + r);
  ASSERT_TRUE(plug->WritePresetXmlFile(*plug, badFile.c_str(), ("A bad " + r + r).c_str()));
  // The second opening rescans the folder and finds the name rewritten with real U+FFFD
  // characters. Equal pictures mean that the size and place of the panels agree as well, not just
  // the letters.
  EXPECT_EQ(badNames, openMenus());
}

TEST_F(PresetMenuTest, TooltipNamesTheWholePresetAndHoverHighlightsByArea) {
  const std::string longName = "Streaming loudness for long form speech";
  WriteUserPreset(longName);
  OpenMenu();
  plug->ChooseSubItem(kUserItem, 0);
  plug->Graphics().DrawDirty();
  EXPECT_EQ(std::string(plug->PresetMenu().GetTooltip()), "Preset menu: " + longName);

  IBPresetMenuKM& menu = plug->PresetMenu();
  struct Case {
    float x, y;
    bool overMenu, overPrev, overNext;
  };
  const Case cases[] = {{300, 20, true, false, false},
                        {menu.GetPrevRect().MW(), menu.GetPrevRect().MH(), false, true, false},
                        {menu.GetNextRect().MW(), menu.GetNextRect().MH(), false, false, true}};
  for (const Case& c : cases) {
    // The strip is called directly with no OnMouseOut between the points, so entering one area
    // must itself clear the highlight of the one before.
    menu.OnMouseOver(c.x, c.y, IMouseMod());
    EXPECT_EQ(menu.GetOverMenu(), c.overMenu);
    EXPECT_EQ(menu.GetOverPrev(), c.overPrev);
    EXPECT_EQ(menu.GetOverNext(), c.overNext);
  }
  menu.OnMouseOut();
  EXPECT_FALSE(menu.GetOverMenu() || menu.GetOverPrev() || menu.GetOverNext());
}

TEST_F(PresetMenuTest, WithoutADialogProgramTheUserIsToldAndNothingChanges) {
  // Without a handler the prompt no longer answers from nextPath and goes to the dialog programs,
  // which are looked up through PATH. The empty folder set as PATH below makes sure that none is
  // found.
  iplug::SetFilePromptHandler(nullptr);  // the desktop's programs, of which there are none
  q3test::TempFolder emptyPath("q3-no-programs");
  const std::vector<double> before = plug->Values();
  {
    q3test::ScopedEnv noPrograms("PATH", emptyPath.Path());
    OpenMenu();
    plug->ChooseItem(0, kLoadItem);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, iplug::kNoFileDialogCaption);
  EXPECT_EQ(boxes[0].text, iplug::kNoFileDialogMessage);
  EXPECT_STREQ(plug->PresetMenu().GetFilePath(), "");
  EXPECT_EQ(plug->tags, (std::vector<int>{kActionRescanPresets, kActionLoadPreset}));
  EXPECT_EQ(plug->Values(), before);
}

TEST_F(PresetMenuTest, FileActionsWithTheEditorClosedDoNothing) {
  nextPath = DataFolder() + "/never.kzs";
  plug->CloseEditor();
  // The actions are sent straight to the plug-in, as there is no strip to click. nextPath is set,
  // so a prompt that was still answered would leave a file behind and fail the check.
  plug->OnParamChange(kActionSavePreset, iplug::kUI, -1);
  plug->OnParamChange(kActionSaveDefaultPreset, iplug::kUI, -1);
  EXPECT_FALSE(std::filesystem::exists(nextPath));
  EXPECT_FALSE(std::filesystem::exists(std::string(plug->mPresetPath.Get()) + "/default.kzs"));
}

// A user folder of 10 000 presets: the User sub-menu scrolls inside the editor, and the wheel
// reaches and chooses the last preset. Snapshots at draw scale 1 and 2 (build artefacts) show
// the scrolled menu with the pointer on its down arrow.
TEST_F(PresetMenuTest, TenThousandUserPresetsScrollInsideTheEditor) {
  constexpr int kPresets = 10000;
  // The plug-in writes one file and the others are copies with the name exchanged, which avoids
  // thousands of changes to the plug-in's own state.
  WriteUserPreset("template");
  std::ifstream in(DataFolder() + "/template.kzs", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(DataFolder() + "/template.kzs");
  const size_t named = bytes.find("\"template\"");
  ASSERT_NE(named, std::string::npos);
  char name[32];
  for (int i = 1; i < kPresets; ++i) {
    std::snprintf(name, sizeof name, "Preset %05d", i);
    std::string file = bytes;
    // The + 1 skips the opening quote and 8 is the length of "template", so the quotes stay in
    // place. Each round starts from the untouched bytes, which keeps the position valid although
    // the new names are longer.
    file.replace(named + 1, 8, name);
    std::ofstream(DataFolder() + "/" + name + ".kzs", std::ios::binary) << file;
  }
  // The last one sets "Target Level" to -14: choosing it shows.
  plug->EditorChange(kTargetLevel, -14.0);
  // The loop ends at 09999 and this is number 10000. The zero padding to five digits makes text
  // order equal to number order, so this preset is the last item.
  WriteUserPreset("Preset 10000");
  plug->EditorChange(kTargetLevel, -23.0);

  const std::filesystem::path folder = std::filesystem::path(Q3_BINARY_DIR) / "editor-snapshots";
  std::filesystem::create_directories(folder);
  for (float scale : {1.f, 2.f}) {
    SCOPED_TRACE(scale);
    // The editor keeps its 624 by 500 units in both rounds and only the draw scale changes, so the
    // bounds below are compared with 500 each time.
    plug->Graphics().Resize(624, 500, scale, false);
    OpenMenu();
    IPopupMenuControl* popup = plug->Graphics().GetPopupMenuControl();
    const IRECT user = popup->GetItemBounds(0, kUserItem);
    plug->Graphics().OnMouseOver(user.MW(), user.MH(), IMouseMod());
    ASSERT_EQ(popup->GetPanelMenu(1), plug->PresetMenu().GetUserMenu());
    ASSERT_EQ(plug->PresetMenu().GetUserMenu()->NItems(), kPresets);
    const IRECT down = popup->GetScrollArrowBounds(1, true);
    ASSERT_FALSE(down.Empty());
    EXPECT_LE(down.B, 500.f);
    EXPECT_GE(popup->GetScrollArrowBounds(1, false).T, 0.f);

    // Half way down with the wheel, then resting on the down arrow: the picture.
    const IRECT row = popup->GetItemBounds(1, 3);
    for (int notch = 0; notch < 2000; ++notch)
      plug->Graphics().OnMouseWheel(row.MW(), row.MH(), IMouseMod(), -1.f);
    // A notch moves three items, so 2000 notches lead to item 6000.
    EXPECT_EQ(popup->GetFirstShownItem(1), 6000);
    plug->Graphics().OnMouseOver(row.MW(), row.MH(), IMouseMod());
    plug->Graphics().OnMouseOver(down.MW(), down.MH(), IMouseMod());
    plug->Graphics().DrawDirty();
    const std::string png =
        (folder / (scale == 1.f ? "preset-menu-scroll-100.png" : "preset-menu-scroll-200.png"))
            .string();
    EXPECT_TRUE(plug->Graphics().WritePNG(png.c_str()));

    // An item scrolled out of view has empty bounds, so the loop turns the wheel until the last
    // one appears. The limit on the notches ends it if scrolling gets stuck.
    for (int notch = 0; notch < kPresets && popup->GetItemBounds(1, kPresets - 1).Empty(); ++notch)
      plug->Graphics().OnMouseWheel(row.MW(), row.MH(), IMouseMod(), -1.f);
    plug->ChooseItem(1, kPresets - 1);
    EXPECT_FALSE(plug->MenuOpen());
    EXPECT_DOUBLE_EQ(plug->GetParam(kTargetLevel)->Value(), -14.0);
    // Back to a value other than the chosen preset's, so that the second round has to change it
    // again.
    plug->EditorChange(kTargetLevel, -23.0);
  }
}

}  // namespace
}  // namespace menutest
