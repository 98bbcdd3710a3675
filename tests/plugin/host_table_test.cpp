// Host identification from application names.
#include <gtest/gtest.h>

#include <string>

#include "plugin/HostTable.h"

namespace {

// One application name, as a host might report it, and the number the lookup must give.
struct HostCase {
  const char* name;
  EHost expected;
};

// Matching is by substring and ignores case, and the first matching table row wins. A specific
// name must therefore stand before a general one that it contains, as the two WaveLab rows show.
const HostCase kHostCases[] = {
    {"Ableton Live 11 Suite", kHostAbletonLive},
    {"VST Live Pro", kHostVstLive},  // before "live"
    {"WaveLab Elements 12", kHostWavelabElements},
    {"WaveLab Pro 12", kHostWavelab},
    {"Cubase Elements", kHostCubase},  // "cubase" long before "element"
    {"reaper cubase", kHostReaper},    // the earlier row wins
    {"", kHostUnknown},
    {"My vst host", kHostUnknown},  // "vsthost" has no blank
    {"REAPER", kHostReaper},
    {"Ardour", kHostArdour},
    {"Mixbus32C", kHostMixbus32C},
    {"Element", kHostElement},
    {"KV_ElementFX", kHostElement},
    {"Cakewalk by BandLab", kHostCakewalk},
    {"Audacity", kHostAudacity},
    {"Blue Cat's VST3 Host", kHostBlueCatVst3Host},
    {"plugin-host", kHostUnknown},
    {"Some Standalone App", kHostStandalone},
    {"www browser", kHostWww},
    {"Presonus Studio One", kHostStudioOne},
    {"Fruity Wrapper", kHostFLStudio},
};

TEST(LookUpHost, TableOrderDecides) {
  for (const auto& c : kHostCases)
    EXPECT_EQ(LookUpHost(c.name), c.expected) << '"' << c.name << '"';
}

TEST(LookUpHost, NullAndOverlongNames) {
  EXPECT_EQ(LookUpHost(nullptr), kHostUnknown);
  // Only the first 255 characters are searched.
  const std::string padding(255, 'x');
  // 250 + 6 = 256 characters, so the final "r" falls just outside the searched part.
  EXPECT_EQ(LookUpHost((std::string(250, 'x') + "reaper").c_str()), kHostUnknown);
  // 249 + 6 = 255 characters, so the whole word still fits.
  EXPECT_EQ(LookUpHost((std::string(249, 'x') + "reaper").c_str()), kHostReaper);
  EXPECT_EQ(LookUpHost((padding + "reaper").c_str()), kHostUnknown);
}

TEST(HostDisplayName, NamesByHostNumberAndUnknownOutsideTheTable) {
  struct Case {
    int host;
    const char* name;
  };
  // 67 is the highest number with a name here. 0, -1 and 68 check both sides of the range, where a
  // plain array index would read outside the table.
  const Case cases[] = {
      {1, "Reaper"},           {2, "Protools"}, {28, "Ardour"},  {44, "Blue Cat's Vst Host"},
      {67, "DDMF MetaPlugin"}, {0, "Unknown"},  {-1, "Unknown"}, {68, "Unknown"}};
  for (const Case& c : cases) EXPECT_STREQ(HostDisplayName(c.host), c.name) << c.host;
}

}  // namespace
