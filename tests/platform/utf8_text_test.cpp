// Names as UTF-8 whatever their bytes: what is drawn for them and where they may be cut.

#include <gtest/gtest.h>

#include <string>

#include "platform/os/Utf8Text.h"

namespace {

using iplug::Utf8CharacterCount;
using iplug::Utf8CutLength;
using iplug::ValidUtf8;

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Text, InvalidSequencesBecomeOneReplacementEach) {
  struct Case {
    const char* what;
    std::string text;
    std::string valid;
    size_t characters;
  };
  const std::string r = kReplacement;
  const Case cases[] = {
      {"plain ASCII", "Rock & Roll", "Rock & Roll", 11},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", "é€🎵", 3},
      {"the replacement character itself", "a" + r + "b", "a" + r + "b", 3},
      {"a stray continuation byte", "a\x80z", "a" + r + "z", 3},
      {"bytes that never begin a character", "\xC0\xC1\xF5\xFF", r + r + r + r, 4},
      {"an overlong form", "\xC0\xAF", r + r, 2},
      {"an overlong three-byte form", "\xE0\x80\xAF", r + r + r, 3},
      {"a surrogate", "x\xED\xA0\x80y", "x" + r + r + r + "y", 5},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r, 4},
      {"a sequence cut short at the end", "Caf\xC3", "Caf" + r, 4},
      {"a sequence cut short by another character", "\xE2\x82z", r + "z", 2},
      {"a four-byte sequence cut short", "\xF0\x9F\x8E!", r + "!", 2},
      {"empty", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ValidUtf8(c.text), c.valid);
    EXPECT_EQ(iplug::IsValidUtf8(c.text), c.text == c.valid);
    EXPECT_TRUE(iplug::IsValidUtf8(c.valid));
    EXPECT_EQ(Utf8CharacterCount(c.text), c.characters);
    EXPECT_EQ(Utf8CharacterCount(c.valid), c.characters);
  }
}

TEST(Utf8Text, CutsFallBetweenCharacters) {
  struct Case {
    std::string text;
    size_t maxBytes;
    size_t cut;
  };
  const std::string e = "\xC3\xA9";         // é, two bytes
  const std::string euro = "\xE2\x82\xAC";  // €, three bytes
  const Case cases[] = {
      {std::string(300, 'n'), 255, 255},
      {std::string(150, 'e'), 255, 150},  // shorter than the cut: whole
      {[&] {
         std::string s;
         for (int i = 0; i < 150; ++i) s += e;
         return s;
       }(),
       255, 254},
      {"a" + euro + euro, 3, 1},
      {"a" + euro + euro, 4, 4},
      {"a" + euro + euro, 6, 4},
      {"a" + euro + euro, 7, 7},
      {"\xF0\x9F\x8E\xB5x", 3, 0},
      {"ab\xFF\xFF\xFF", 3, 3},  // invalid bytes may be cut between
      {"ab\xE2\x82", 3, 2},      // an incomplete sequence is kept or left out whole
  };
  for (const Case& c : cases) {
    const size_t cut = Utf8CutLength(c.text, c.maxBytes);
    EXPECT_EQ(cut, c.cut) << c.text << " / " << c.maxBytes;
    // What is kept draws as it would have drawn in the whole name.
    EXPECT_EQ(ValidUtf8(c.text).compare(0, ValidUtf8(c.text.substr(0, cut)).size(),
                                        ValidUtf8(c.text.substr(0, cut))),
              0);
  }
}

}  // namespace
