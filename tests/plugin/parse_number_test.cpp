#include <gtest/gtest.h>

#include "plugin/ParseNumberWithK.h"

namespace {

struct ParseCase {
  const char* text;
  double expected;
};

// k or K stands for the decimal point of a value in thousands; a lower-case k wins.
const ParseCase kParseCases[] = {
    {"2k5", 2500.0}, {"1k", 1000.0},    {"k25", 250.0},   {"1.5k", 1500.0},
    {"2K", 2000.0},  {"-0.5k", -500.0}, {"2K5k", 2000.0}, {"-23.4", -23.4},
    {"abc", 0.0},    {"", 0.0},         {"K", 0.0},       {" 3k", 3000.0},
};

TEST(ParseNumberWithK, ReadsKAsThousandsPoint) {
  for (const ParseCase& c : kParseCases)
    EXPECT_DOUBLE_EQ(ParseNumberWithK(c.text), c.expected) << c.text;
}

TEST(ParseNumberWithK, NullTextIsZero) { EXPECT_EQ(ParseNumberWithK(nullptr), 0.0); }

}  // namespace
