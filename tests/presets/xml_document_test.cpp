// The preset document: the written layout byte for byte, and every check of the readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "presets/XmlDocument.h"
#include "tests/presets/preset_test_plugin.h"
#include "tests/presets/test_files.h"

namespace presets_test {
namespace {

// Length-prefixed text, as the state chunk carries it.
iplug::IByteChunk TextChunk(const std::string& text) {
  // The count does not include its own four bytes and no zero byte follows the text, so the chunk
  // is the text's size plus 4. The tests' position checks depend on that.
  iplug::IByteChunk chunk;
  const int32_t length = static_cast<int32_t>(text.size());
  chunk.Put(&length);
  chunk.PutBytes(text.data(), length);
  return chunk;
}

// The document the state writer produces for the plug-in, without its count. The check that the
// count plus 4 is the whole chunk shows that nothing is written behind the text.
std::string StateDocumentText(const PresetTestPlugin& plugin) {
  iplug::IByteChunk chunk;
  EXPECT_TRUE(IXMLParameters::StateParamsToXml(plugin, chunk));
  int32_t length = 0;
  chunk.Get(&length, 0);
  EXPECT_EQ(length + 4, chunk.Size());
  return std::string(reinterpret_cast<const char*>(chunk.GetData()) + 4,
                     static_cast<size_t>(length));
}

TEST(PresetDocument, WritersPrintTheLayoutByteForByte) {
  PresetTestPlugin plugin;
  plugin.GetPreset(0)->SetName("P");
  const std::string expected = ExpectedDocument("\"P\"");
  // Guards the reference itself: 7 lines up to the opening Parameter tag, 14 Params and 3 closing
  // lines make 24.
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 24);

  EXPECT_EQ(StateDocumentText(plugin), expected);

  q3test::TempFolder dir;
  // The state writer took its name from slot 0, while the file writer is given one as an argument;
  // both are "P" here so that one reference serves for both.
  ASSERT_TRUE(plugin.WritePresetXmlFile(plugin, (dir / "p.kzs").c_str(), "P"));
  EXPECT_EQ(ReadFile(dir / "p.kzs"), expected);

  iplug::IByteChunk chunk;
  const std::vector<double> values = {2.5, 0, 4, 0, 1, 1, -14.3, -0.5, -60, 0, 1, 1, 1, 0};
  // The values come from the array and not from the plug-in, which still has its defaults. With no
  // name passed, the document carries an empty one.
  ASSERT_TRUE(IXMLParameters::ParamValuesToXmlChunk(plugin, values.data(), chunk, nullptr));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.GetData()) + 4,
                        static_cast<size_t>(chunk.Size() - 4)),
            ExpectedDocument("\"\"", values.data()));
}

TEST(PresetDocument, OverridesApplyToFilesOnly) {
  PresetTestPlugin plugin;
  plugin.mNameOverride.Set("Other");
  plugin.mVersionOverride.Set("v9");
  q3test::TempFolder dir;
  ASSERT_TRUE(plugin.WritePresetXmlFile(plugin, (dir / "p.kzs").c_str(), "P"));
  const std::string file = ReadFile(dir / "p.kzs");
  EXPECT_NE(file.find("<PluginName>Other</PluginName>"), std::string::npos);
  EXPECT_NE(file.find("<PluginVersion>v9</PluginVersion>"), std::string::npos);
  // The same plug-in, with both overrides still set, must write its real name and version into the
  // host state.
  const std::string state = StateDocumentText(plugin);
  EXPECT_NE(state.find("<PluginName>Quelvarin3</PluginName>"), std::string::npos);
  EXPECT_NE(state.find("<PluginVersion>v3.0.27</PluginVersion>"), std::string::npos);
}

TEST(PresetDocument, PresetNamesAreEscapedAndReadBackUnchanged) {
  struct Case {
    const char* name;
    const char* quoted;  // as it must appear in the document
  };
  // A name containing double quotes is enclosed in single quotes, and its double quotes are
  // escaped as well. The names that already look escaped must have their ampersand escaped once
  // more, or reading would turn them into other characters.
  const Case cases[] = {
      {"Rock & Roll", "\"Rock &amp; Roll\""},
      {"a<b>c", "\"a&lt;b&gt;c\""},
      {"say \"hi\"", "'say &quot;hi&quot;'"},
      {"it's", "\"it&apos;s\""},
      {"&#x41;", "\"&amp;#x41;\""},  // not a character reference: the text as it is
      {"a &amp; b", "\"a &amp;amp; b\""},
      {"x&#x", "\"x&amp;#x\""},
      {"", "\"\""},
  };
  q3test::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PresetTestPlugin writer;
    writer.GetPreset(0)->SetName(c.name);
    const std::string text = StateDocumentText(writer);
    EXPECT_EQ(text, ExpectedDocument(c.quoted));

    PresetTestPlugin reader;
    // A name that differs from every case, so the empty name also proves that the reader really
    // sets the slot's name.
    reader.GetPreset(0)->SetName("before");
    EXPECT_GT(IXMLParameters::StateXmlToParams(reader, TextChunk(text), 0, false, PresetParamTable),
              0);
    EXPECT_STREQ(reader.GetPresetName(0), c.name);

    ASSERT_TRUE(WriteFile(dir / "n.kzs", text));
    WDL_String name;
    // A validating load still reports the name found in the file.
    EXPECT_TRUE(reader.LoadPresetXmlFile(reader, (dir / "n.kzs").c_str(), name,
                                         EPresetLoadMode::kValidateOnly));
    EXPECT_STREQ(name.Get(), c.name);
  }
}

// A name goes through a preset file, the slot, the host state and a preset's chunk and comes
// back as it was, however often: nothing is escaped twice or read as a character reference.
TEST(PresetDocument, NamesWithAmpersandsComeBackUnchangedRoundAfterRound) {
  q3test::TempFolder dir;
  for (const char* original : {"Rock & Roll", "&#x41;", "&#38;", "a &amp; b", "x&#x", "&lt;&"}) {
    SCOPED_TRACE(original);
    std::string name = original;
    // Each round starts from the name the previous one ended with, so one surplus layer of
    // escaping or unescaping per round would add up and show.
    for (int round = 0; round < 3; ++round) {
      PresetTestPlugin writer;
      ASSERT_TRUE(writer.WritePresetXmlFile(writer, (dir / "n.kzs").c_str(), name.c_str()));
      PresetTestPlugin loader;
      WDL_String loaded;
      ASSERT_TRUE(loader.LoadPresetXmlFile(loader, (dir / "n.kzs").c_str(), loaded,
                                           EPresetLoadMode::kApply));
      EXPECT_STREQ(loader.GetPresetName(0), original);

      // Second leg: from the slot through the host state into another plug-in.
      iplug::IByteChunk state;
      ASSERT_TRUE(loader.SerializeState(state));
      PresetTestPlugin restored;
      EXPECT_GT(restored.UnserializeState(state, 0), 0);
      EXPECT_STREQ(restored.GetPresetName(0), original);

      // Third leg: the file's bytes become a preset, which is copied to slot 0 and restored from
      // there, so the name has to survive the preset's own chunk too.
      iplug::IPreset preset;
      std::string bytes = ReadFile(dir / "n.kzs");
      ASSERT_TRUE(MakePresetFromXmlFileBytes(restored, restored, preset, bytes, false));
      EXPECT_STREQ(preset.mName, original);
      CopyPresetToSlot(restored, preset, 0);
      restored.RestorePreset(0);
      name = restored.GetPresetName(0);
    }
    EXPECT_EQ(name, original);
  }
}

// A name longer than a preset's 255 bytes is cut between characters, wherever it comes from.
TEST(PresetDocument, LongNamesAreCutBetweenCharacters) {
  auto repeated = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  struct Case {
    const char* what;
    std::string name;
    size_t keptBytes;
  };
  // All names are longer than 255 bytes. Whole characters that fit: 127 of two bytes make 254, one
  // byte and 84 of three make 253, and 63 of four make 252. Cutting at 255 would split a character
  // in the last three cases.
  const Case cases[] = {
      {"ASCII", std::string(300, 'n'), 255},
      {"two-byte characters", repeated("\xC3\xA9", 150), 254},
      {"three-byte characters after one byte", "n" + repeated("\xE2\x82\xAC", 100), 253},
      {"four-byte characters", repeated("\xF0\x9F\x8E\xB5", 70), 252},
  };
  q3test::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string kept = c.name.substr(0, c.keptBytes);
    const std::string doc = ExpectedDocument(("\"" + c.name + "\"").c_str());

    PresetTestPlugin fromState;
    EXPECT_GT(
        IXMLParameters::StateXmlToParams(fromState, TextChunk(doc), 0, false, PresetParamTable), 0);
    EXPECT_EQ(fromState.GetPresetName(0), kept);

    ASSERT_TRUE(WriteFile(dir / "long.kzs", doc));
    PresetTestPlugin fromFile;
    WDL_String name;
    ASSERT_TRUE(fromFile.LoadPresetXmlFile(fromFile, (dir / "long.kzs").c_str(), name,
                                           EPresetLoadMode::kApply));
    EXPECT_EQ(name.Get(), c.name);  // the file's name whole; the slot holds what fits
    EXPECT_EQ(fromFile.GetPresetName(0), kept);

    iplug::IPreset preset;
    // A separate copy is handed over, so the reference document stays untouched whatever the call
    // does to its argument.
    std::string bytes = doc;
    ASSERT_TRUE(MakePresetFromXmlFileBytes(fromFile, fromFile, preset, bytes, false));
    EXPECT_EQ(preset.mName, kept);
  }
}

TEST(PresetDocument, WriteThenReadKeepsSixDecimals) {
  PresetTestPlugin writer;
  writer.SetValue(kGuiScale, 1.23);
  writer.SetValue(kTargetLevel, -17.3);
  writer.SetValue(kCeiling, -0.7);
  writer.SetValue(kMatchGain, 12.345678);
  writer.SetValue(kMeasureMode, 3);
  writer.SetValue(kBypass, 1);
  q3test::TempFolder dir;
  ASSERT_TRUE(writer.WritePresetXmlFile(writer, (dir / "r.kzs").c_str(), "R"));

  PresetTestPlugin reader;
  WDL_String name;
  ASSERT_TRUE(
      reader.LoadPresetXmlFile(reader, (dir / "r.kzs").c_str(), name, EPresetLoadMode::kApply));
  // Printing with six decimals moves a value by at most half a unit in the last place, which is
  // 5e-7. The parameters not set above are compared as well, at their defaults.
  for (int i = 0; i < kNumParams; ++i) EXPECT_NEAR(reader.Value(i), writer.Value(i), 5e-7) << i;
}

// A document with a non-default value for every parameter; the readers' cases edit it.
const std::vector<double> kDocValues = {2.0, 0, 3, 0, 1, 1, -14.0, -2.0, 5.5, 0, 1, 1, 1, 0};
// What a reader applies of it: the stored presses of "Reset Meter" and "Gain Match" load released.
const std::vector<double> kDocValuesLoaded = {2.0, 0, 3, 0, 1, 1, -14.0, -2.0, 5.5, 0, 1, 0, 0, 0};

// One edit of the valid document and what both readers must make of it. FileReaderChecksInOrder
// and StateReaderChecksInOrder run the same list, so a rule added here is tested on both paths.
struct ReaderCase {
  const char* what;
  std::function<void(std::string&)> edit;
  bool filePasses;
  // Differs from filePasses in one case only: a document with the earlier edition's name is
  // accepted from a file but not from a host state.
  bool statePasses;
  std::vector<std::pair<int, double>> overrides;  // values that differ from kDocValues on success
};

// The attribute text exactly as the writers print it: Target Level and -14.0 give name="Target
// Level" val="-14.000000". It has to match to the last digit, because ReplaceFirst silently does
// nothing when the text is not found.
std::string Param(const char* name, double value) {
  char text[160];
  std::snprintf(text, sizeof(text), "name=\"%s\" val=\"%f\"", name, value);
  return text;
}

// oldValue must be what the document holds now, normally the entry in kDocValues; with another
// number the edit would not happen and the case would test the valid document. newVal goes in as
// raw text, so it can also be something that is no number.
void SetVal(std::string& doc, const char* name, double oldValue, const std::string& newVal) {
  ReplaceFirst(doc, Param(name, oldValue),
               std::string("name=\"") + name + "\" val=\"" + newVal + "\"");
}

// The cases follow the document from top to bottom: vendor, root, version, Preset, the Parameter
// list, then single values, with the plug-in names at the end. Overrides are given only for
// passing cases, since a refused document changes no value.
const std::vector<ReaderCase>& ReaderCases() {
  static const std::vector<ReaderCase> cases = {
      {"valid document", [](std::string&) {}, true, true, {}},
      {"vendor differs in letter case",
       [](std::string& d) { ReplaceFirst(d, ">Kelmorvast<", ">kelmorvast<"); },
       false,
       false,
       {}},
      {"vendor without text",
       [](std::string& d) {
         ReplaceFirst(d, "<PluginVendor>Kelmorvast</PluginVendor>", "<PluginVendor />");
       },
       false,
       false,
       {}},
      {"no declaration",
       [](std::string& d) { ReplaceFirst(d, "<?xml version=\"1.0\" ?>\n", ""); },
       true,
       true,
       {}},
      {"no root element",
       [](std::string& d) {
         // Both tags are renamed so that the text stays well-formed XML and the refusal comes from
         // the missing root, not from a parse error.
         ReplaceFirst(d, "<PresetXMLTree version=\"1\">", "<Tree>");
         ReplaceFirst(d, "</PresetXMLTree>", "</Tree>");
       },
       false,
       false,
       {}},
      {"no PluginVersion",
       [](std::string& d) { ReplaceFirst(d, "    <PluginVersion>v3.0.27</PluginVersion>\n", ""); },
       false,
       false,
       {}},
      {"another version",
       [](std::string& d) { ReplaceFirst(d, "v3.0.27", "v1.2.3"); },
       true,
       true,
       {}},
      {"empty PluginVersion",
       [](std::string& d) {
         // An empty element is enough here, unlike the vendor, whose text is compared; only
         // leaving the element out is refused.
         ReplaceFirst(d, "<PluginVersion>v3.0.27</PluginVersion>", "<PluginVersion />");
       },
       true,
       true,
       {}},
      {"attribute before name",
       [](std::string& d) { ReplaceFirst(d, "<Preset name=", "<Preset id=\"7\" name="); },
       false,
       false,
       {}},
      {"name before another attribute",
       [](std::string& d) {
         // The counterpart of the case before: name has to be the first attribute, and further
         // ones behind it do no harm.
         ReplaceFirst(d, "<Preset name=\"P\">", "<Preset name=\"P\" id=\"7\">");
       },
       true,
       true,
       {}},
      {"Preset without attributes",
       [](std::string& d) { ReplaceFirst(d, "<Preset name=\"P\">", "<Preset>"); },
       false,
       false,
       {}},
      {"no Parameter element",
       [](std::string& d) {
         // Opening and closing tag change together, again so that only the missing element can be
         // the reason.
         ReplaceFirst(d, "<Parameter>", "<Values>");
         ReplaceFirst(d, "</Parameter>", "</Values>");
       },
       false,
       false,
       {}},
      {"comment as first child of Parameter",
       [](std::string& d) { ReplaceFirst(d, "<Parameter>", "<Parameter><!-- note -->"); },
       false,
       false,
       {}},
      {"text as first child of Parameter",
       [](std::string& d) { ReplaceFirst(d, "<Parameter>", "<Parameter>x"); },
       false,
       false,
       {}},
      {"comment and text between Params are skipped",
       [](std::string& d) {
         // The pattern stops after "Toggle", so the insertion lands in front of the first Param
         // whose name begins that way, with at least GUI Scale already behind it.
         ReplaceFirst(d, "<Param name=\"Toggle", "<!-- c -->x<Param name=\"Toggle");
       },
       true,
       true,
       {}},
      {"foreign element between Params: not even the earlier ones apply",
       [](std::string& d) {
         // Params stand both before and after the foreign element, so a reader that applied values
         // while walking the list would leave a half-loaded plug-in and fail the check against the
         // defaults.
         ReplaceFirst(d, "<Param name=\"Toggle",
                      "<Value name=\"Mono Off/On\" val=\"1\" /><Param name=\"Toggle");
       },
       false,
       false,
       {}},
      {"one Param misspelt late in the list",
       [](std::string& d) { ReplaceFirst(d, "<Param name=\"Bypass", "<Pram name=\"Bypass"); },
       false,
       false,
       {}},
      {"duplicate names: the later wins",
       [](std::string& d) {
         // The second entry follows the document's own -14 at the end of the list, so -30 must
         // remain.
         ReplaceFirst(d, "</Parameter>", "<Param name=\"Target Level\" val=\"-30\" /></Parameter>");
       },
       true,
       true,
       {{kTargetLevel, -30.0}}},
      {"stepped value is rounded",
       [](std::string& d) { SetVal(d, "Measurement Mode", 3, "2.6"); },
       true,
       true,
       {{kMeasureMode, 3.0}}},
      {"stepped half rounds away from zero",
       [](std::string& d) { SetVal(d, "Measurement Mode", 3, "1.5"); },
       true,
       true,
       {{kMeasureMode, 2.0}}},
      {"above the range is clamped",
       [](std::string& d) { SetVal(d, "Measurement Mode", 3, "7"); },
       true,
       true,
       {{kMeasureMode, 4.0}}},
      {"ceiling clamped to its maximum",
       [](std::string& d) { SetVal(d, "TP Ceiling", -2.0, "3.5"); },
       true,
       true,
       {{kCeiling, 0.0}}},
      {"val that is not a number reads 0",
       [](std::string& d) { SetVal(d, "Measurement Mode", 3, "abc"); },
       true,
       true,
       {{kMeasureMode, 0.0}}},
      {"missing val reads 0, then clamped",
       [](std::string& d) {
         // Removes only the val attribute; the Param still names its parameter, which therefore
         // gets 0 and does not keep its default of -23.
         ReplaceFirst(d, Param("Target Level", -14.0), "name=\"Target Level\"");
       },
       true,
       true,
       {{kTargetLevel, 0.0}}},
      {"NaN lands on the minimum",
       [](std::string& d) { SetVal(d, "Target Level", -14.0, "nan"); },
       true,
       true,
       {{kTargetLevel, -72.0}}},
      {"Param without name, empty or unknown name is skipped",
       [](std::string& d) {
         // Each of the three Params is passed over without failing the document, so its parameter
         // stays where the fresh plug-in had it: 1.0 instead of the document's 2.0, 0 and 0. The
         // last one differs from the real name only in letter case.
         ReplaceFirst(d, Param("GUI Scale", 2.0), "val=\"2\"");
         ReplaceFirst(d, Param("Toggle Tooltips", 0), "name=\"\" val=\"0\"");
         ReplaceFirst(d, Param("Sync Off/On", 0), "name=\"sync off/on\" val=\"0\"");
       },
       true,
       true,
       {{kGuiScale, 1.0}, {kTooltips, 1.0}, {kSync, 1.0}}},
      {"earlier edition's name",
       [](std::string& d) { ReplaceFirst(d, ">Quelvarin3<", ">Quelvarin2<"); },
       true,
       false,
       {}},
      {"another plug-in's name",
       [](std::string& d) { ReplaceFirst(d, ">Quelvarin3<", ">Quelvarin1<"); },
       false,
       false,
       {}},
  };
  return cases;
}

// The values a fresh plug-in must show after a case. On success the overrides are laid over the
// values as loaded, with the two presses released; on refusal all parameters are still at their
// defaults.
std::vector<double> ExpectedValues(const ReaderCase& c, bool passed) {
  if (passed) {
    std::vector<double> values = kDocValuesLoaded;
    for (auto [idx, value] : c.overrides) values[static_cast<size_t>(idx)] = value;
    return values;
  }
  return DefaultValues();
}

void ExpectValues(const PresetTestPlugin& plugin, const std::vector<double>& expected) {
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_DOUBLE_EQ(plugin.Value(i), expected[static_cast<size_t>(i)]) << "param " << i;
}

// Counts the recorded changes with one source, so that a test can tell a preset recall from other
// notifications.
int CountSource(const PresetTestPlugin& plugin, iplug::EParamSource source) {
  return static_cast<int>(std::count_if(plugin.mChanges.begin(), plugin.mChanges.end(),
                                        [&](const ParamChange& c) { return c.source == source; }));
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text. Turning a line feed into carriage return and line
  // feed would otherwise find the new line feed again and never end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Reading a file's bytes once and parsing them gives the document TinyXML's own file loader
// gives.
TEST(PresetDocument, FileBytesParseAsTinyXmlLoadsTheFile) {
  const std::string doc = ExpectedDocument("\"P\"", kDocValues.data());
  std::string crlf = doc;
  ReplaceAll(crlf, "\n", "\r\n");
  std::string cr = doc;
  ReplaceAll(cr, "\n", "\r");
  std::string crInName = doc;
  ReplaceFirst(crInName, "name=\"P\"", "name=\"a\r\r\nb\r\"");
  // Line endings in three styles, also inside an attribute value and at the very end, zero bytes
  // in the middle and at the front, a byte order mark, blanks alone, and text that is not a
  // document. Both ways must agree on the refused inputs too.
  const std::string cases[] = {
      doc,
      crlf,
      cr,
      crInName,
      doc + "\r",
      doc.substr(0, 200) + std::string("\0", 1) + doc.substr(200),
      std::string("\0", 1) + doc,
      "\xEF\xBB\xBF" + doc,
      " \r\n\t",
      "<a>\r</a>",
      "not xml",
  };
  q3test::TempFolder dir;
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes.substr(0, 40)));
    ASSERT_TRUE(WriteFile(dir / "f.xml", bytes));
    TiXmlDocument loaded;
    FILE* file = std::fopen((dir / "f.xml").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const bool loadedOk = loaded.LoadFile(file, TIXML_ENCODING_LEGACY);
    std::fclose(file);

    TiXmlDocument parsed;
    // The parser gets its own copy, so the bytes of the case stay as they were written to the
    // file.
    std::string copy = bytes;
    EXPECT_EQ(presets_detail::ParseXmlFileBytes(parsed, copy), loadedOk);
    // Two trees cannot be compared directly, so both are printed and the texts compared. This also
    // covers what a failed parse leaves in the document.
    TiXmlPrinter loadedText;
    loaded.Accept(&loadedText);
    TiXmlPrinter parsedText;
    parsed.Accept(&parsedText);
    EXPECT_EQ(std::string(parsedText.CStr()), std::string(loadedText.CStr()));
  }
}

TEST(PresetDocument, FileReaderChecksInOrder) {
  q3test::TempFolder dir;
  for (const ReaderCase& c : ReaderCases()) {
    SCOPED_TRACE(c.what);
    std::string doc = ExpectedDocument("\"P\"", kDocValues.data());
    c.edit(doc);
    ASSERT_TRUE(WriteFile(dir / "case.kzs", doc));

    PresetTestPlugin plugin;
    // Gives slot 0 the name "Init", so the last check can tell a refused file, which must leave
    // the slot alone, from a loaded one named "P".
    plugin.InitPresets();
    WDL_String name;
    EXPECT_EQ(
        plugin.LoadPresetXmlFile(plugin, (dir / "case.kzs").c_str(), name, EPresetLoadMode::kApply),
        c.filePasses);
    ExpectValues(plugin, ExpectedValues(c, c.filePasses));
    // A passed file is restored through the slot (OnParamChange for each parameter) and reported.
    EXPECT_EQ(CountSource(plugin, iplug::kPresetRecall), c.filePasses ? kNumParams : 0);
    EXPECT_EQ(plugin.mPresetReports, c.filePasses ? 1 : 0);
    EXPECT_STREQ(plugin.GetPresetName(0), c.filePasses ? "P" : "Init");
  }
}

TEST(PresetDocument, StateReaderChecksInOrder) {
  for (const ReaderCase& c : ReaderCases()) {
    SCOPED_TRACE(c.what);
    std::string doc = ExpectedDocument("\"P\"", kDocValues.data());
    c.edit(doc);
    const iplug::IByteChunk chunk = TextChunk(doc);

    PresetTestPlugin plugin;
    const int pos = IXMLParameters::StateXmlToParams(plugin, chunk, 0, false, PresetParamTable);
    // On success the position just behind the counted text is returned, here the chunk's end, and
    // 0 on refusal.
    EXPECT_EQ(pos, c.statePasses ? chunk.Size() : 0);
    ExpectValues(plugin, ExpectedValues(c, c.statePasses));
    EXPECT_EQ(CountSource(plugin, iplug::kPresetRecall), c.statePasses ? kNumParams : 0);
    // Together with the line above this shows that every notification was a preset recall and that
    // none came from another source.
    EXPECT_EQ(plugin.mChanges.size(), c.statePasses ? static_cast<size_t>(kNumParams) : 0u);
  }
}

TEST(PresetDocument, ValueReaderStoresValuesAsWritten) {
  q3test::TempFolder dir;
  std::string doc = ExpectedDocument("\"Mine\"", kDocValues.data());
  // Values that a loading reader would change: 2.6 would be rounded to 3 and 3.5 clamped to 0.
  // Here both must arrive as written.
  SetVal(doc, "Measurement Mode", 3, "2.6");
  SetVal(doc, "TP Ceiling", -2.0, "3.5");
  ASSERT_TRUE(WriteFile(dir / "v.kzs", doc));
  PresetTestPlugin plugin;

  // -99 marks an entry the reader did not write; the document holds no such value.
  std::vector<double> values(kNumParams, -99.0);
  WDL_String name;
  ASSERT_TRUE(
      plugin.ReadPresetXmlValues(plugin, (dir / "v.kzs").c_str(), values.data(), name, false));
  EXPECT_STREQ(name.Get(), "Mine");
  EXPECT_EQ(values[kMeasureMode], 2.6);
  EXPECT_EQ(values[kCeiling], 3.5);
  EXPECT_EQ(values[kMatchGain], 5.5);
  // The values go to the caller's array only; the plug-in's own parameters must not move.
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plugin.Value(i), DefaultValues()[static_cast<size_t>(i)]);

  // With the filter only the table's parameters are taken; the others keep the caller's entries.
  std::fill(values.begin(), values.end(), -99.0);
  ASSERT_TRUE(
      plugin.ReadPresetXmlValues(plugin, (dir / "v.kzs").c_str(), values.data(), name, true));
  EXPECT_EQ(values[kMeasureMode], 2.6);
  EXPECT_EQ(values[kTargetLevel], -14.0);
  EXPECT_EQ(values[kMatchGain], -99.0);
  EXPECT_EQ(values[kGuiScale], -99.0);

  // A document without Target Level: its entry carries the default put there first.
  ReplaceFirst(doc, "<Param " + Param("Target Level", -14.0) + " />", "");
  ASSERT_TRUE(WriteFile(dir / "v.kzs", doc));
  std::fill(values.begin(), values.end(), -99.0);
  ASSERT_TRUE(
      plugin.ReadPresetXmlValues(plugin, (dir / "v.kzs").c_str(), values.data(), name, true));
  EXPECT_EQ(values[kTargetLevel], -23.0);

  // When the file cannot be read, not even the defaults are put in, so the caller's entries stay
  // as they were.
  std::fill(values.begin(), values.end(), -99.0);
  EXPECT_FALSE(plugin.ReadPresetXmlValues(plugin, (dir / "missing.kzs").c_str(), values.data(),
                                          name, false));
  EXPECT_EQ(values[kTargetLevel], -99.0);
}

TEST(PresetDocument, FileLoadResetsTableParametersOnlyWhenTheFilePasses) {
  q3test::TempFolder dir;
  // The three failures come at different stages: a foreign plug-in name, a bad element late in the
  // list when earlier values have already been seen, and a file that does not exist.
  std::string foreign = ExpectedDocument("\"P\"", kDocValues.data());
  ReplaceFirst(foreign, ">Quelvarin3<", ">Other<");
  ASSERT_TRUE(WriteFile(dir / "foreign.kzs", foreign));
  std::string misspelt = ExpectedDocument("\"P\"", kDocValues.data());
  ReplaceFirst(misspelt, "<Param name=\"Bypass", "<Pram name=\"Bypass");
  ASSERT_TRUE(WriteFile(dir / "misspelt.kzs", misspelt));
  std::string noTarget = ExpectedDocument("\"P\"", kDocValues.data());
  ReplaceFirst(noTarget, "<Param " + Param("Target Level", -14.0) + " />", "");
  ASSERT_TRUE(WriteFile(dir / "no-target.kzs", noTarget));

  // The starting values are chosen to give away any change: Target Level is -10, which is neither
  // the default of -23 nor the document's -14.
  auto plugin = [] {
    auto made = std::make_unique<PresetTestPlugin>();
    made->SetValue(kMeasureMode, 4);
    made->SetValue(kTargetLevel, -10);
    made->SetValue(kCeiling, -5);
    made->SetValue(kMatchGain, 7);
    return made;
  };
  for (const std::string& path : {dir / "foreign.kzs", dir / "misspelt.kzs", dir / "missing.kzs"}) {
    SCOPED_TRACE(path);
    // A refused file must leave the plug-in alone in every mode, also in those that would reset or
    // apply. Each mode gets a new plug-in, so no failure can hide behind an earlier one.
    for (EPresetLoadMode mode :
         {EPresetLoadMode::kApply, EPresetLoadMode::kDefaultLoad, EPresetLoadMode::kValidateOnly}) {
      auto failing = plugin();
      const std::vector<double> before = failing->Values();
      WDL_String name;
      EXPECT_FALSE(failing->LoadPresetXmlFile(*failing, path.c_str(), name, mode));
      EXPECT_EQ(failing->Values(), before);
      EXPECT_TRUE(failing->mChanges.empty());
    }
  }
  // A file that passes without naming a table parameter gives it its default.
  auto passing = plugin();
  WDL_String name;
  ASSERT_TRUE(passing->LoadPresetXmlFile(*passing, (dir / "no-target.kzs").c_str(), name,
                                         EPresetLoadMode::kApply));
  // Neither the -10 set before nor a value from the file, but the table's default; Measurement
  // Mode, which the file does name, gets the file's 3.
  EXPECT_EQ(passing->Value(kTargetLevel), -23.0);
  EXPECT_EQ(passing->Value(kMeasureMode), 3.0);
}

TEST(PresetDocument, StateTextBoundsAndZeroBytes) {
  const std::string doc = ExpectedDocument("\"P\"", kDocValues.data());
  struct Case {
    const char* what;
    int32_t length;
    bool passes;
  };
  // The chunk always holds the whole valid document, so the false count alone is what must be
  // refused. The third count is too large by a single byte.
  const Case cases[] = {
      {"length 0", 0, false},
      {"negative length", -5, false},
      {"length past the chunk", static_cast<int32_t>(doc.size()) + 1, false},
      {"huge length", INT32_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    iplug::IByteChunk chunk;
    chunk.Put(&c.length);
    chunk.PutBytes(doc.data(), static_cast<int>(doc.size()));
    PresetTestPlugin plugin;
    EXPECT_EQ(IXMLParameters::StateXmlToParams(plugin, chunk, 0, false, PresetParamTable), 0);
    ExpectValues(plugin, DefaultValues());
  }
  PresetTestPlugin plugin;
  EXPECT_EQ(IXMLParameters::StateXmlToParams(plugin, TextChunk(doc), -1, false, PresetParamTable),
            0);
  // Three bytes remain from this position, one too few for the four-byte count.
  EXPECT_EQ(IXMLParameters::StateXmlToParams(plugin, TextChunk(doc), TextChunk(doc).Size() - 3,
                                             false, PresetParamTable),
            0);

  // A zero byte inside the counted text ends it: only the bytes before it are parsed.
  std::string cut = doc;
  // The cut comes after the last Param but before its parent is closed, so what remains is not a
  // complete document. The count of 9 keeps the leading zero byte in the inserted text.
  cut.insert(cut.find("        </Parameter>"), std::string("\0garbage<", 9));
  const iplug::IByteChunk withZero = TextChunk(cut);
  EXPECT_EQ(IXMLParameters::StateXmlToParams(plugin, withZero, 0, false, PresetParamTable), 0);
  std::string truncatedValid = doc.substr(0, doc.find("    <Preset"));
  // Here the cut comes before the Preset element; the header elements in front of it are not
  // enough.
  truncatedValid += std::string("\0", 1) + doc.substr(doc.find("    <Preset"));
  EXPECT_EQ(IXMLParameters::StateXmlToParams(plugin, TextChunk(truncatedValid), 0, false,
                                             PresetParamTable),
            0);
  // A complete document in front of the zero byte passes. The returned position still covers the
  // whole counted text with the 6 bytes of junk, so whatever follows in a state is read from the
  // right place.
  std::string validThenZero = doc + std::string("\0<junk", 6);
  EXPECT_EQ(IXMLParameters::StateXmlToParams(plugin, TextChunk(validThenZero), 0, false,
                                             PresetParamTable),
            static_cast<int>(validThenZero.size()) + 4);
  // The refused texts before used the same plug-in, and these values can only come from the last
  // one.
  ExpectValues(plugin, kDocValuesLoaded);
}

TEST(PresetDocument, StateReaderNamesSlotZeroOnlyWhenTheWholeDocumentPassed) {
  // Both kinds of damage come after the Preset element's name, so the reader has met a good name
  // by the time it must refuse. Setting the slot's name at once would leave "Later fails" on a
  // plug-in whose values never changed.
  for (const char* damage : {"<Parameter><!-- c -->", "<Parameter><Pram />"}) {
    SCOPED_TRACE(damage);
    std::string doc = ExpectedDocument("\"Later fails\"", kDocValues.data());
    ReplaceFirst(doc, "<Parameter>", damage);
    PresetTestPlugin plugin;
    plugin.GetPreset(0)->SetName("before");
    EXPECT_EQ(IXMLParameters::StateXmlToParams(plugin, TextChunk(doc), 0, false, PresetParamTable),
              0);
    EXPECT_STREQ(plugin.GetPresetName(0), "before");
  }

  const std::string longName(300, 'n');
  PresetTestPlugin other;
  EXPECT_GT(IXMLParameters::StateXmlToParams(
                other, TextChunk(ExpectedDocument(("\"" + longName + "\"").c_str())), 0, false,
                PresetParamTable),
            0);
  // One-byte characters allow a cut at exactly 255 of the 300 bytes.
  EXPECT_EQ(std::string(other.GetPresetName(0)), longName.substr(0, 255));
}

TEST(PresetDocument, DeeplyNestedTextIsRefusedWithoutExhaustingTheStack) {
  std::string nested;
  // 200,000 elements opened and never closed: a parser that calls itself for each level would run
  // out of stack long before noticing that the text is incomplete.
  for (int i = 0; i < 200000; ++i) nested += "<a>";
  PresetTestPlugin plugin;
  EXPECT_EQ(IXMLParameters::StateXmlToParams(plugin, TextChunk(nested), 0, false, PresetParamTable),
            0);
  q3test::TempFolder dir;
  ASSERT_TRUE(WriteFile(dir / "deep.kzs", nested));
  WDL_String name;
  EXPECT_FALSE(plugin.LoadPresetXmlFile(plugin, (dir / "deep.kzs").c_str(), name,
                                        EPresetLoadMode::kValidateOnly));

  // Nesting hidden in comments, CDATA and attribute values does not count.
  std::string flat = ExpectedDocument("\"P\"");
  std::string noise = "<!--";
  // 500 unclosed tags in a comment and 500 in a CDATA section look like 1000 levels to a simple
  // count of opening tags, while the document's real depth does not change.
  for (int i = 0; i < 500; ++i) noise += "<a>";
  noise += "--><![CDATA[";
  for (int i = 0; i < 500; ++i) noise += "<b>";
  noise += "]]>";
  // Placed in front of the vendor, so the reader also has to pass over a comment and text between
  // the header elements.
  ReplaceFirst(flat, "<PluginVendor>", noise + "<PluginVendor>");
  EXPECT_GT(IXMLParameters::StateXmlToParams(plugin, TextChunk(flat), 0, false, PresetParamTable),
            0);
}

TEST(PresetDocument, FilesThatAreNotRegularOrTooLargeAreRefused) {
  q3test::TempFolder dir;
  PresetTestPlugin plugin;
  WDL_String name;
  ASSERT_EQ(mkdir((dir / "folder.kzs").c_str(), 0755), 0);
  EXPECT_FALSE(plugin.LoadPresetXmlFile(plugin, (dir / "folder.kzs").c_str(), name,
                                        EPresetLoadMode::kValidateOnly));
  // An endless device: a reader that looked for the end of the file before checking what it had
  // opened would never return.
  EXPECT_FALSE(plugin.LoadPresetXmlFile(plugin, "/dev/zero", name, EPresetLoadMode::kValidateOnly));
  std::string big = ExpectedDocument("\"P\"");
  // Blanks behind a valid document do not make it invalid, so its size, just over 2 MiB, is the
  // only ground for refusing it.
  big += std::string(2 << 20, ' ');
  ASSERT_TRUE(WriteFile(dir / "big.kzs", big));
  EXPECT_FALSE(plugin.LoadPresetXmlFile(plugin, (dir / "big.kzs").c_str(), name,
                                        EPresetLoadMode::kValidateOnly));
  ASSERT_TRUE(WriteFile(dir / "empty.kzs", ""));
  EXPECT_FALSE(plugin.LoadPresetXmlFile(plugin, (dir / "empty.kzs").c_str(), name,
                                        EPresetLoadMode::kValidateOnly));
  // The writer does not create missing folders; it reports the failure to its caller.
  EXPECT_FALSE(plugin.WritePresetXmlFile(plugin, (dir / "no/such/folder.kzs").c_str(), "P"));
}

}  // namespace
}  // namespace presets_test
