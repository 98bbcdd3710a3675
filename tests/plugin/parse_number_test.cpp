#include <gtest/gtest.h>

#include "plugin/ParseNumberWithK.h"

namespace {

struct ParseCase {
  const char* text;
  double expected;
};

// k or K stands for the decimal point of a value in thousands; a lower-case k wins. U+2212 is
// a minus sign; what follows the number is ignored, as atof ignores it.
const ParseCase kParseCases[] = {
    {"2k5", 2500.0}, {"1k", 1000.0},     {"k25", 250.0},      {"1.5k", 1500.0},
    {"2K", 2000.0},  {"-0.5k", -500.0},  {"2K5k", 2000.0},    {"-23.4", -23.4},
    {" 3k", 3000.0}, {"-14", -14.0},     {"\u221214", -14.0}, {"\u22120.5k", -500.0},
    {"1e-1", 0.1},   {"1e\u22121", 0.1}, {"-14 LUFS", -14.0}, {"+3", 3.0},
    {"1,5", 1.0},    {"0", 0.0},         {"-0", 0.0},
};

TEST(ParseNumberWithK, ReadsKAsThousandsPoint) {
  for (const ParseCase& c : kParseCases) {
    double value = 99.0;
    EXPECT_TRUE(ParseNumberWithK(c.text, value)) << c.text;
    EXPECT_DOUBLE_EQ(value, c.expected) << c.text;
  }
}

// Texts in which no number starts: no value, not 0.
const char* const kNoNumberTexts[] = {
    "abc", "-",  ".",      "e5",  ",5",   "-l4", "\u00e9",  "",         " ",        "K",
    "k",   "-k", "\u2212", "inf", "-inf", "nan", "nan(12)", "infinity", "LUFS -14",
};

TEST(ParseNumberWithK, ATextWithoutANumberGivesNoValue) {
  for (const char* text : kNoNumberTexts) {
    double value = 99.0;
    EXPECT_FALSE(ParseNumberWithK(text, value)) << text;
    EXPECT_EQ(value, 99.0) << text;
  }
  double value = 99.0;
  EXPECT_FALSE(ParseNumberWithK(nullptr, value));
  EXPECT_EQ(value, 99.0);
}

}  // namespace
