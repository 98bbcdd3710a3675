// Preset files, the default preset and the user preset list.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "presets/PresetLists.h"
#include "tests/common/file_limits.h"
#include "tests/presets/preset_test_plugin.h"
#include "tests/presets/test_files.h"

namespace presets_test {
namespace {

// A preset file as another instance of the plug-in writes it.
std::string PresetFileText(const char* presetName, std::vector<std::pair<int, double>> values) {
  // A fresh writer starts at the defaults, so the text carries the given values and the defaults
  // for the other parameters.
  PresetTestPlugin writer;
  for (auto [idx, value] : values) writer.SetValue(idx, value);
  // The text takes the way through a real file, so it is what the plug-in's own writer produces.
  // The folder is only needed until the text has been read back.
  q3test::TempFolder dir;
  writer.WritePresetXmlFile(writer, (dir / "p.kzs").c_str(), presetName);
  return ReadFile(dir / "p.kzs");
}

// The values a preset's chunk restores onto a fresh instance, unfiltered.
std::vector<double> RestoredValues(const iplug::IPreset& preset) {
  // A new instance has the state filter off and sits at its defaults, so nothing of the plug-in
  // under test can mix into the result.
  PresetTestPlugin plugin;
  UnserializeStateXml(plugin, plugin.mPresetLists, preset.mChunk, 0);
  return plugin.Values();
}

TEST(DefaultPreset, MissingFileLeavesDefaultsAndInit) {
  q3test::TempFolder dir;
  PresetTestPlugin plugin;
  plugin.InitPresets();
  // A missing default.kzs is reported as false. The factory state and the slot name set by
  // InitPresets stay in force.
  EXPECT_FALSE(plugin.LoadDefaultPreset(plugin, dir.Path().c_str()));
  EXPECT_EQ(plugin.Values(), DefaultValues());
  EXPECT_STREQ(plugin.GetPresetName(0), "Init");
  EXPECT_TRUE(plugin.mChanges.empty());
}

TEST(DefaultPreset, AppliedAtConstructionWithoutParamChanges) {
  q3test::TempFolder dir;
  ASSERT_TRUE(WriteFile(dir / "default.kzs",
                        PresetFileText("Studio", {{kTargetLevel, -14.0}, {kGuiScale, 2.0}})));
  PresetTestPlugin plugin;
  plugin.InitPresets();
  EXPECT_TRUE(plugin.LoadDefaultPreset(plugin, dir.Path().c_str()));
  EXPECT_EQ(plugin.Value(kTargetLevel), -14.0);
  EXPECT_EQ(plugin.Value(kGuiScale), 2.0);
  // Loading the default preset sets the values silently: no parameter change and no preset report.
  // LoadPresetXmlFile with kApply, tested further down, reports both.
  EXPECT_TRUE(plugin.mChanges.empty());
  EXPECT_EQ(plugin.mPresetReports, 0);
  EXPECT_STREQ(plugin.GetPresetName(0), "Studio");
  // The slot was stored anew with these values.
  EXPECT_EQ(RestoredValues(*plugin.GetPreset(0)), plugin.Values());
}

TEST(DefaultPreset, FailureInsideTheParameterListChangesNothing) {
  q3test::TempFolder dir;
  std::string text = PresetFileText("Broken", {{kGuiScale, 2.5}, {kTargetLevel, -14.0}});
  // Puts an unknown element between the Param elements of the list. The file is then refused as a
  // whole, and neither the values nor the slot may show a part of it.
  ReplaceFirst(text, "<Param name=\"Toggle", "<Other /><Param name=\"Toggle");
  ASSERT_TRUE(WriteFile(dir / "default.kzs", text));
  PresetTestPlugin plugin;
  plugin.InitPresets();
  EXPECT_FALSE(plugin.LoadDefaultPreset(plugin, dir.Path().c_str()));
  EXPECT_EQ(plugin.Values(), DefaultValues());
  EXPECT_STREQ(plugin.GetPresetName(0), "Init");
  // The stored slot has to be checked too, as a successful load would have written it anew.
  EXPECT_EQ(RestoredValues(*plugin.GetPreset(0)), DefaultValues());
}

TEST(DefaultPreset, SaveAsDefaultOverwritesUnderTheNameInit) {
  q3test::TempFolder dir;
  PresetTestPlugin plugin;
  // Gives the slot another name to show that the default preset is saved as "Init" whatever the
  // slot is called.
  plugin.GetPreset(0)->SetName("Something");
  plugin.SetValue(kTargetLevel, -16.0);
  ASSERT_TRUE(plugin.SaveDefaultPreset(plugin, dir.Path().c_str()));
  // The second save meets an existing default.kzs and must replace it: the file then says -18, not
  // -16.
  plugin.SetValue(kTargetLevel, -18.0);
  ASSERT_TRUE(plugin.SaveDefaultPreset(plugin, dir.Path().c_str()));
  std::vector<double> expected = DefaultValues();
  expected[kTargetLevel] = -18.0;
  EXPECT_EQ(ReadFile(dir / "default.kzs"), ExpectedDocument("\"Init\"", expected.data()));
  // The folder is not created on the way, so a save into a missing one fails.
  EXPECT_FALSE(plugin.SaveDefaultPreset(plugin, (dir / "missing").c_str()));
}

TEST(PresetFile, LoadAppliesEverythingThenNamesAndReportsTheSlot) {
  q3test::TempFolder dir;
  ASSERT_TRUE(WriteFile(dir / "f.kzs", PresetFileText("Loud", {{kMatchGain, 3.3}, {kMono, 1}})));
  PresetTestPlugin plugin;
  plugin.InitPresets();
  // The file says nothing special about the target level but still carries its default. Loading
  // therefore takes -10 back to -23.
  plugin.SetValue(kTargetLevel, -10.0);
  // Receives the preset's name as the file gives it, not the file name.
  WDL_String name;
  ASSERT_TRUE(
      plugin.LoadPresetXmlFile(plugin, (dir / "f.kzs").c_str(), name, EPresetLoadMode::kApply));
  EXPECT_STREQ(name.Get(), "Loud");
  EXPECT_EQ(plugin.Value(kMatchGain), 3.3);
  EXPECT_EQ(plugin.Value(kMono), 1.0);
  EXPECT_EQ(plugin.Value(kTargetLevel), -23.0);
  EXPECT_STREQ(plugin.GetPresetName(0), "Loud");
  EXPECT_EQ(plugin.mChanges.size(), static_cast<size_t>(kNumParams));
  // One report for the whole load, next to one change per parameter.
  EXPECT_EQ(plugin.mPresetReports, 1);
  EXPECT_EQ(RestoredValues(*plugin.GetPreset(0)), plugin.Values());
}

// The two saves of the preset menu, each at its file in folder.
struct SaveCase {
  const char* what;
  const char* file;
  bool (*save)(PresetTestPlugin& plugin, const std::string& folder);
};
// The order matters: the full disk test makes its first save with entry 0 and expects that entry 1
// never gets a file.
const SaveCase kSaves[] = {
    {"Save preset", "Mine.kzs",
     [](PresetTestPlugin& plugin, const std::string& folder) {
       return plugin.WritePresetXmlFile(plugin, (folder + "/Mine.kzs").c_str(), "Mine");
     }},
    {"Save as default", "default.kzs",
     [](PresetTestPlugin& plugin, const std::string& folder) {
       return plugin.SaveDefaultPreset(plugin, folder.c_str());
     }},
};

// Subfolders are not entered. The directory iterator gives no fixed order, so the names are sorted
// to allow a comparison with a fixed list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What a reader finds in the file: its target level, or NaN when it does not load.
double LoadedTargetLevel(const std::string& path) {
  PresetTestPlugin reader;
  WDL_String name;
  // NaN equals no number, so a comparison with an expected level fails by itself when the file
  // does not load.
  if (!reader.LoadPresetXmlFile(reader, path.c_str(), name, EPresetLoadMode::kApply)) return NAN;
  return reader.Value(kTargetLevel);
}

// A save cut short by the file size limit keeps the file it would have replaced, whole: it still
// loads and keeps its place in the user list.
TEST(PresetFile, SaveBeyondTheFileSizeLimitKeepsTheFileItWouldReplace) {
  for (const SaveCase& c : kSaves) {
    SCOPED_TRACE(c.what);
    q3test::TempFolder dir;
    PresetTestPlugin plugin;
    plugin.SetValue(kTargetLevel, -23.0);
    ASSERT_TRUE(c.save(plugin, dir.Path()));
    const std::string saved = ReadFile(dir / c.file);
    // The text must be larger than the limit set below, or the second save would fit and the test
    // would prove nothing.
    ASSERT_GT(saved.size(), 1024u);

    plugin.SetValue(kTargetLevel, -16.0);
    {
      // Holds only inside this block. The checks and the last save after it run without the limit.
      q3test::ScopedFileSizeLimit limit(1024);
      ASSERT_TRUE(limit.Active());
      EXPECT_FALSE(c.save(plugin, dir.Path()));
    }
    // Compared byte by byte, as a file that still loads could have lost or gained something
    // elsewhere.
    EXPECT_EQ(ReadFile(dir / c.file), saved);
    EXPECT_EQ(LoadedTargetLevel(dir / c.file), -23.0);
    // The failed save must not leave a second file, such as a partly written one, next to the old
    // one.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{c.file});

    // With the limit gone the same save goes through, so its failure came from the limit and left
    // nothing that blocks a later save.
    ASSERT_TRUE(c.save(plugin, dir.Path()));
    EXPECT_EQ(LoadedTargetLevel(dir / c.file), -16.0);
  }
}

// On a full disk a save fails without touching the file it would replace, and a save under a
// new name leaves no empty file behind.
TEST(PresetFile, SaveOnAFullDiskKeepsTheOldFileAndMakesNoEmptyOne) {
  q3test::TempFolder dir;
  const std::string folder = dir.Path();
  // The lambda works on a file system of 64 * 1024 = 65536 bytes mounted for the folder and hands
  // back its number of failures. The result is either that number or the marker that no such file
  // system could be made.
  const int result = q3test::RunOnSmallFileSystem(folder, 64 * 1024, [&folder] {
    int failures = 0;
    // Counts a failure and goes on, so that one run prints each check that went wrong. The test
    // outside sees only the returned count.
    auto check = [&failures](bool ok, const std::string& what) {
      if (!ok) {
        std::fprintf(stderr, "full disk: %s\n", what.c_str());
        ++failures;
      }
    };
    PresetTestPlugin plugin;
    plugin.SetValue(kTargetLevel, -23.0);
    const std::string first = folder + "/" + kSaves[0].file;
    check(kSaves[0].save(plugin, folder), "the first save");
    const std::string saved = ReadFile(first);
    // Takes up the remaining space after the first save, so one file to be replaced already exists
    // when the disk is full.
    check(q3test::FillFileSystem(folder, "filler"), "filling the disk");
    plugin.SetValue(kTargetLevel, -16.0);
    // The first save would replace Mine.kzs, the second would create default.kzs. Both must say
    // that they failed.
    for (const SaveCase& c : kSaves) check(!c.save(plugin, folder), std::string(c.what) + " fails");
    check(ReadFile(first) == saved && LoadedTargetLevel(first) == -23.0, "the old file is kept");
    // The names are sorted by character code, where capitals come before small letters, so
    // "Mine.kzs" stands before "filler".
    check(FolderEntries(folder) == std::vector<std::string>{kSaves[0].file, "filler"},
          "no empty default preset is left");
    return failures;
  });
  if (result == q3test::kNoSmallFileSystem)
    GTEST_SKIP() << "no unprivileged tmpfs (user namespaces) on this system";
  EXPECT_EQ(result, 0);
}

// Gives each test a folder of good, damaged and foreign files and a plug-in with an open editor.
// Of the files written here a.kzs, b.kzs, c.kzs.bak and g.kzs belong in the user list; the others
// each stand for one reason to be left out.
class UserPresets : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin.InitPresets();
    // A rescan does nothing while no editor is open, so without this the list would stay empty.
    plugin.OpenEditor();
    // b is written before a, so a list in order of creation would show up as wrong.
    WriteFile(dir / "b.kzs", PresetFileText("Bravo", {{kTargetLevel, -12.0}}));
    WriteFile(dir / "a.kzs", PresetFileText("Alpha", {{kTargetLevel, -11.0}, {kMatchGain, 4.0}}));
    // ".kzs" may stand inside the name: this file is listed, while "dkzs" below, which has no dot,
    // is not.
    WriteFile(dir / "c.kzs.bak", PresetFileText("Charlie", {}));
    WriteFile(dir / "dkzs", PresetFileText("NoDot", {}));
    WriteFile(dir / "notes.txt", "just text");
    WriteFile(dir / "e.kzs", "not xml at all");
    std::string foreign = PresetFileText("Foreign", {});
    // The name in the document decides whose preset it is. This one is foreign and left out,
    // whereas the one replaced in "Older" below is accepted from a file.
    ReplaceFirst(foreign, ">Quelvarin3<", ">Elsewhere<");
    WriteFile(dir / "f.kzs", foreign);
    std::string older = PresetFileText("Older", {});
    ReplaceFirst(older, ">Quelvarin3<", ">Quelvarin2<");
    // A value between two steps shows where rounding happens: the list keeps 2.6, and applying the
    // preset makes it 3. The search text has to match the writer's six decimals exactly.
    ReplaceFirst(older, "name=\"Measurement Mode\" val=\"0.000000\"",
                 "name=\"Measurement Mode\" val=\"2.6\"");
    WriteFile(dir / "g.kzs", older);
    // Presets in subfolders must not appear, as a rescan looks at the folder itself only.
    mkdir((dir / "sub").c_str(), 0755);
    WriteFile(dir / "sub/h.kzs", PresetFileText("Nested", {}));
    mkdir((dir / "VST3").c_str(), 0755);
    WriteFile(dir / "VST3/default.kzs", PresetFileText("Init", {}));
    // Points to a valid preset, but links are skipped. If it were followed, "Alpha" would be
    // listed twice.
    symlink((dir / "a.kzs").c_str(), (dir / "link.kzs").c_str());
  }

  std::vector<std::string> UserNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < plugin.mPresetLists.mUserPresets.GetSize(); ++i)
      names.push_back(plugin.mPresetLists.mUserPresets.Get(i)->mName);
    return names;
  }

  // Declared before the plug-in and so destroyed after it: the folder still exists while the
  // plug-in goes away.
  q3test::TempFolder dir;
  PresetTestPlugin plugin;
};

TEST_F(UserPresets, RescanListsValidFilesInNameOrder) {
  RescanUserPresets(plugin, plugin, plugin.mPresetLists, dir.Path().c_str());
  EXPECT_EQ(UserNames(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Older"}));
  // Reading the files into the list must leave the plug-in's own state alone and report no
  // changes.
  EXPECT_EQ(plugin.Values(), DefaultValues());
  EXPECT_TRUE(plugin.mChanges.empty());

  // Every value the file gives, as written; the others at their defaults.
  std::vector<double> alpha = DefaultValues();
  alpha[kTargetLevel] = -11.0;
  alpha[kMatchGain] = 4.0;
  EXPECT_EQ(RestoredValues(*plugin.mPresetLists.mUserPresets.Get(0)), alpha);
  const iplug::IPreset& older = *plugin.mPresetLists.mUserPresets.Get(3);
  // The size is passed along because the block's header contains zero bytes, at which a plain C
  // string would end.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(older.mChunk.GetData()), older.mChunk.Size())
                .find("val=\"2.600000\""),
            std::string::npos);

  // Applied from the menu: filtered, rounded.
  plugin.SetValue(kMatchGain, 7.0);
  plugin.mPresetLists.mStateFilterEnabled = true;
  CopyPresetToSlot(plugin, older, 0);
  plugin.RestorePreset(0);
  plugin.mPresetLists.mStateFilterEnabled = false;
  EXPECT_EQ(plugin.Value(kMeasureMode), 3.0);
  EXPECT_EQ(plugin.Value(kMatchGain), 7.0);
}

TEST_F(UserPresets, EachRescanRebuildsAndNeedsAnEditor) {
  RescanUserPresets(plugin, plugin, plugin.mPresetLists, dir.Path().c_str());
  ASSERT_EQ(UserNames().size(), 4u);
  unlink((dir / "a.kzs").c_str());
  RescanUserPresets(plugin, plugin, plugin.mPresetLists, dir.Path().c_str());
  EXPECT_EQ(UserNames(), (std::vector<std::string>{"Bravo", "Charlie", "Older"}));

  // With the editor closed a rescan returns without touching the list. "Bravo" therefore stays
  // listed although its file is removed in the next line.
  plugin.CloseEditor();
  unlink((dir / "b.kzs").c_str());
  RescanUserPresets(plugin, plugin, plugin.mPresetLists, dir.Path().c_str());
  EXPECT_EQ(UserNames(), (std::vector<std::string>{"Bravo", "Charlie", "Older"}));

  plugin.OpenEditor();
  // A folder that does not exist empties the list, unlike a closed editor, which keeps it.
  RescanUserPresets(plugin, plugin, plugin.mPresetLists, (dir / "no-such-folder").c_str());
  EXPECT_TRUE(UserNames().empty());
}

// Returns a zero time when the file cannot be looked up, since status starts out zeroed. A link is
// followed to its target.
timespec Modified(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mtim;
}

void SetModified(const std::string& path, timespec modified) {
  // The first entry is the access time, the second the modification time. The change time cannot
  // be set this way: the call itself moves it to the present.
  const timespec times[2] = {modified, modified};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Waits until the file system's clock, which ticks every few milliseconds, has passed the change
// time of path, so that the next change of path gets a later one.
void WaitForLaterChangeTime(const std::string& path) {
  struct stat file {};
  ASSERT_EQ(stat(path.c_str(), &file), 0);
  // Lies in the same folder, so its times come from the same file system as those of path.
  const std::string probe = path.substr(0, path.rfind('/')) + "/clock-probe";
  for (;;) {
    // Each write gives the probe a new change time, which makes it a clock that can be read with
    // stat.
    ASSERT_TRUE(WriteFile(probe, "tick"));
    struct stat now {};
    ASSERT_EQ(stat(probe.c_str(), &now), 0);
    // Seconds decide first, nanoseconds only when they are equal: 11 s + 3 ns is later than 10 s +
    // 900 ns although 3 is less than 900.
    if (now.st_ctim.tv_sec > file.st_ctim.tv_sec ||
        (now.st_ctim.tv_sec == file.st_ctim.tv_sec && now.st_ctim.tv_nsec > file.st_ctim.tv_nsec))
      break;
  }
  unlink(probe.c_str());
}

// Rewrites the file in place (same inode) with text of the same size and puts its modification
// time back, as copy and sync tools do: only its change time tells it changed.
void RewriteInPlaceKeepingSizeAndTime(const std::string& path, const std::string& text) {
  // The size must not give the change away, so the new text needs the length of the old one.
  ASSERT_EQ(ReadFile(path).size(), text.size());
  WaitForLaterChangeTime(path);
  // Read before the write, which sets a new modification time; the last line puts the old one
  // back.
  const timespec before = Modified(path);
  ASSERT_TRUE(WriteFile(path, text));
  SetModified(path, before);
}

// A rescan reads again only the files that changed since the last one; after every change the
// list is what the files now give.
TEST_F(UserPresets, RescansFollowEveryChangeOfTheFiles) {
  // One change to the files or to the list, and the files that the following rescan must find. The
  // steps build on each other, so their order cannot be changed freely.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> listed;
  };
  const std::string a = dir / "a.kzs", ab = dir / "ab.kzs", b = dir / "b.kzs",
                    c = dir / "c.kzs.bak", e = dir / "e.kzs", g = dir / "g.kzs";
  const Step steps[] = {
      {"first rescan", [] {}, {a, b, c, g}},
      {"nothing changed", [] {}, {a, b, c, g}},
      {"rewritten with another size, time kept",
       [&] {
         // The new name is four characters longer than "Bravo". With the time put back, the size
         // is what differs.
         const timespec before = Modified(b);
         WriteFile(b, PresetFileText("Bravo two", {{kTargetLevel, -13.0}}));
         SetModified(b, before);
       },
       {a, b, c, g}},
      {"rewritten in place in the same size, time put back",
       [&] {
         // "-13.000000" and "-14.000000" have the same length and the name stays, so size,
         // modification time and inode are as before. A rescan that compared only these would keep
         // showing -13.
         RewriteInPlaceKeepingSizeAndTime(b, PresetFileText("Bravo two", {{kTargetLevel, -14.0}}));
       },
       {a, b, c, g}},
      {"rewritten in the same size, modified later",
       [&] {
         // Taken before the write and set one second ahead of it, so the modification time differs
         // from the one last seen however quickly the steps run.
         timespec later = Modified(b);
         WriteFile(b, PresetFileText("Bravo one", {{kTargetLevel, -15.0}}));
         later.tv_sec += 1;
         SetModified(b, later);
       },
       {a, b, c, g}},
      {"replaced by a file of the same size and time",
       [&] {
         // Written beside b and then renamed over it: the path, size and modification time match
         // the old file, but it is another file with its own inode.
         WriteFile(dir / "new", PresetFileText("Bravo six", {{kTargetLevel, -16.0}}));
         SetModified(dir / "new", Modified(b));
         std::rename((dir / "new").c_str(), b.c_str());
       },
       {a, b, c, g}},
      {"list emptied by its owner",
       [&] { plugin.mPresetLists.mUserPresets.Empty(true); },
       {a, b, c, g}},
      {"damaged file repaired", [&] { WriteFile(e, PresetFileText("Echo", {})); }, {a, b, c, e, g}},
      {"file damaged", [&] { WriteFile(a, "<PresetXMLTree>"); }, {b, c, e, g}},
      {"file turned into a link",
       [&] {
         // The name stays, and the link leads to a valid preset, but the entry must drop out
         // because links are not listed.
         unlink(g.c_str());
         symlink(b.c_str(), g.c_str());
       },
       {b, c, e}},
      {"file removed, another added",
       [&] {
         // One file goes and one comes in the same step, so the number of files stays the same and
         // cannot serve as a sign that nothing happened.
         unlink(c.c_str());
         WriteFile(ab, PresetFileText("Alpha Bravo", {{kCeiling, -3.0}, {kMatchGain, 2.0}}));
       },
       {ab, b, e}},
      {"filter on", [&] { plugin.mPresetLists.mStateFilterEnabled = true; }, {ab, b, e}},
      {"filter off", [&] { plugin.mPresetLists.mStateFilterEnabled = false; }, {ab, b, e}},
  };
  // The expected list is built from the files as they are after each step, so an entry kept from
  // an earlier rescan shows as a difference in contents, not only in names.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    RescanUserPresets(plugin, plugin, plugin.mPresetLists, dir.Path().c_str());
    EXPECT_EQ(UserPresetContents(plugin), ExpectedUserPresets(plugin, step.listed));
  }

  // A folder that cannot be listed empties the list; the next rescan of the folder fills it again.
  RescanUserPresets(plugin, plugin, plugin.mPresetLists, (dir / "no-such-folder").c_str());
  EXPECT_TRUE(UserPresetContents(plugin).empty());
  RescanUserPresets(plugin, plugin, plugin.mPresetLists, dir.Path().c_str());
  EXPECT_EQ(UserPresetContents(plugin), ExpectedUserPresets(plugin, {ab, b, e}));
}

// The editor's idle ticks read the folder ahead of the first rescan, which takes over only what
// comes from files unchanged since; the list is what the files give at the rescan.
TEST_F(UserPresets, FirstRescanTakesWhatWasReadAheadOnlyFromUnchangedFiles) {
  const std::string a = dir / "a.kzs", ab = dir / "ab.kzs", b = dir / "b.kzs",
                    c = dir / "c.kzs.bak", e = dir / "e.kzs", g = dir / "g.kzs";
  // Starts at 1 because the last call, which returns true, ends the loop without being counted in
  // it. slices is thus the number of calls made.
  int slices = 1;
  while (!ReadUserPresetsAhead(plugin, plugin, plugin.mPresetLists, dir.Path().c_str(), 2))
    ++slices;
  // The reading really has to be spread over several calls. If the first one did it all, slices
  // would still be 1.
  EXPECT_GT(slices, 2);
  EXPECT_TRUE(plugin.mPresetLists.mUserPresets.GetSize() == 0);  // the list waits for the rescan

  // From here to the rescan the files change after they were read ahead: another size for b, only
  // a new change time for a, a repaired e, a link in place of g, c removed and ab added.
  const timespec before = Modified(b);
  WriteFile(b, PresetFileText("Bravo two", {{kTargetLevel, -13.0}}));
  SetModified(b, before);
  // "-24.000000" is as long as the "-11.000000" it replaces, as the same-size rewrite requires.
  RewriteInPlaceKeepingSizeAndTime(
      a, PresetFileText("Alpha", {{kTargetLevel, -24.0}, {kMatchGain, 4.0}}));
  WriteFile(e, PresetFileText("Echo", {}));
  unlink(g.c_str());
  symlink(b.c_str(), g.c_str());
  unlink(c.c_str());
  WriteFile(ab, PresetFileText("Alpha Bravo", {{kCeiling, -3.0}}));
  RescanUserPresets(plugin, plugin, plugin.mPresetLists, dir.Path().c_str());
  EXPECT_EQ(UserPresetContents(plugin), ExpectedUserPresets(plugin, {a, ab, b, e}));
  // The rescan uses up what was read ahead and lets go of it, whether or not its entries were
  // still good.
  EXPECT_EQ(plugin.mPresetLists.mReadAhead, nullptr);

  // Once a rescan has read the folder, nothing more is read ahead.
  EXPECT_TRUE(ReadUserPresetsAhead(plugin, plugin, plugin.mPresetLists, dir.Path().c_str(), 2));
  EXPECT_EQ(plugin.mPresetLists.mReadAhead, nullptr);
}

TEST_F(UserPresets, ReadAheadWithAnotherFilterOrWithoutEditorIsNotTaken) {
  const std::string a = dir / "a.kzs", b = dir / "b.kzs", c = dir / "c.kzs.bak", g = dir / "g.kzs";
  // Reads on until the whole folder is done. The body is empty because the work happens in the
  // condition.
  while (!ReadUserPresetsAhead(plugin, plugin, plugin.mPresetLists, dir.Path().c_str(), 100)) {
  }
  // Switched after the reading, so what is held was read under the other setting. The rescan must
  // give the list that belongs to the setting in force now.
  plugin.mPresetLists.mStateFilterEnabled = true;
  RescanUserPresets(plugin, plugin, plugin.mPresetLists, dir.Path().c_str());
  EXPECT_EQ(UserPresetContents(plugin), ExpectedUserPresets(plugin, {a, b, c, g}));

  PresetTestPlugin closed;
  closed.InitPresets();
  // This plug-in never opened an editor. The call must answer true, so that a caller looping on it
  // ends, and must not start a read-ahead.
  EXPECT_TRUE(ReadUserPresetsAhead(closed, closed, closed.mPresetLists, dir.Path().c_str(), 100));
  EXPECT_EQ(closed.mPresetLists.mReadAhead, nullptr);
}

}  // namespace
}  // namespace presets_test
