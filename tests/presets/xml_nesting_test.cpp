// The nesting guard against TinyXML itself: for every construct that can hide elements from a
// plainer scan, the guard finds the depth the parser reaches.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "presets/XmlDocument.h"
#include "tests/presets/parsed_depth.h"

namespace presets_test {
namespace {

using presets_detail::kMaxXmlNesting;
using presets_detail::kParserTailPadding;
using presets_detail::XmlNestingDepth;

// Measures the nesting depth of a text in two ways and requires the same answer: GuardDepth asks
// XmlNestingDepth, ParsedDepth gives the parser's figure. One test walks a table of constructs,
// another joins random pieces of markup, both under the two encodings in kEncodings. That
// comparison needs documents below kMaxXmlNesting, because the guard's count stops at one above
// it; the last test pins that end with fixed numbers. GuardDepth puts kParserTailPadding zero
// bytes after the text, which leave the measured C string unchanged, as it ends at its first zero.
int GuardDepth(const std::string& text, TiXmlEncoding encoding) {
  const std::string padded = text + std::string(kParserTailPadding, '\0');
  return XmlNestingDepth(padded.c_str(), encoding);
}

std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The encodings the readers parse with: the host state lets TinyXML detect it, files are legacy.
const TiXmlEncoding kEncodings[] = {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_LEGACY};

struct Construct {
  const char* what;
  std::string before;  // followed by 40 nested elements, which it may hide or not
};

// No entry states an expected depth, since the parser supplies it. Entries may leave a quote, tag
// or comment open on purpose. A hex escape runs on through following hex digits, so a raw byte
// such as \xE0 must not be followed directly by 0-9 or a-f in a new entry.
const std::vector<Construct>& Constructs() {
  static const std::vector<Construct> constructs = {
      {"'>' and a comment start quoted in the declaration", "<?xml version=\"><!--\" ?>"},
      {"the same in single quotes", "<?xml version='><!--' ?>"},
      {"quoted in the declaration's encoding", "<?XML encoding=\"x><![CDATA[\" ?>"},
      {"an unknown declaration attribute ends at '>'", "<?xml-stylesheet href=\"><!--\"?>"},
      {"a comment", "<!-- <b><b> -->"},
      {"an unended comment", "<!-- <b>"},
      {"CDATA", "<![CDATA[<b><b>]]>"},
      {"a DOCTYPE with an internal subset", "<!DOCTYPE r [<!ENTITY e \"x\">]>"},
      {"a DOCTYPE ends at '>' whatever the quotes", "<!DOCTYPE r SYSTEM '><!--'>"},
      {"an unknown tag ends at '>' whatever the quotes", "<#r '>"},
      {"a blank after '<' makes an unknown tag", "< r '>"},
      {"'>' and '/>' quoted in attributes", "<r a=\"x>\" b='/>' c=\"<!--\">"},
      {"an unquoted attribute", "<r a=b>"},
      {"a quote inside an unquoted attribute", "<r a=b'c>"},
      {"an entity swallows a comment start in text", "<r>&#x<!--x;"},
      {"an entity swallows the closing quote", "<r a=\"&#x\"x;\" b='<!--'>"},
      {"a decimal entity does the same", "<r>&#1<!--#;"},
      {"named and unknown entities", "<r a=\"&quot;&bogus;\">&lt;&amp"},
      {"a UTF-8 lead byte swallows a quote", "<?xml version=\"1.0\" ?><r a=\"\xC2\"><!--\">"},
      {"a UTF-8 lead byte swallows a comment start", "<?xml version=\"1.0\" ?><r>\xE0<!--"},
      {"the same in a legacy encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><r>\xE0<!--"},
      {"a byte-order mark chooses UTF-8", "\xEF\xBB\xBF<r>\xE0<!--"},
      {"a declaration inside an element", "<r><?xml version=\"><!--\"?>"},
      {"an end tag with a blank before '>'", "<r></r >"},
      {"an end tag with a blank after '</'", "<r></ r>"},
      {"the wrong end tag", "<r></s>"},
      {"a repeated attribute", "<r x='1'/><s x='1' x='2'>"},
      {"a name starting with '_'", "<_r>"},
      {"white space inside the tag", "<r\t\n a\n=\r'1'\n>"},
      {"text at the top level ends the document", "x"},
      {"an empty element before", "<r/><s />"},
  };
  return constructs;
}

TEST(XmlNesting, AgreesWithTheParserOnEveryConstruct) {
  for (const Construct& c : Constructs()) {
    SCOPED_TRACE(c.what);
    const std::string text = c.before + Repeat("<a>", 40);
    // The encoding can change the structure. Read as UTF-8, \xE0 opens a three-byte sequence and
    // takes the "<!" after it along, so the elements stay visible; read as a single-byte character
    // it leaves "<!--" to open a comment that hides them.
    for (TiXmlEncoding encoding : kEncodings) {
      SCOPED_TRACE(encoding);
      EXPECT_EQ(GuardDepth(text, encoding), ParsedDepth(text.c_str(), encoding));
    }
  }
}

// Documents made of random pieces, hiding constructs included, stay below the limit so that
// the guard counts exactly.
TEST(XmlNesting, AgreesWithTheParserOnRandomDocuments) {
  // Several pieces are halves of a construct, such as a declaration cut off inside its quotes, so
  // that whatever is drawn next lands inside it.
  const std::vector<std::string> pieces = {
      "<a>",
      "<b x=\"1\">",
      "</a>",
      "</b>",
      "</a >",
      "<c/>",
      "<!--",
      "-->",
      "<![CDATA[",
      "]]>",
      "<?xml version=\"1.0\" ?>",
      "<?xml version=\"",
      "encoding=\"",
      "\"",
      "'",
      ">",
      "<!DOCTYPE ",
      "&#x",
      "&#",
      ";",
      "&amp;",
      "\xC2",
      "\xE0",
      "\xEF\xBB\xBF",
      " ",
      "\n",
      "t",
      "<",
      "/>",
      "=",
      "<#",
      "y='2'",
      "x=3",
  };
  // The fixed seed repeats the same documents from run to run with one standard library; the
  // distributions may map the engine's numbers differently in another.
  std::mt19937 random(20270102);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 80);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    int opened = 0;
    for (int n = length(random); n > 0; --n) {
      const std::string& piece = pieces[pick(random)];
      // Matches only "<a>" and "<b x=...", as the end tags have '/' in second place. The 51st such
      // start tag is dropped but still uses up one of the n picks. Elements that happen to form
      // from '<', 't' and '>' are not counted here, but cost three picks.
      if (piece[0] == '<' && piece != "<" && (piece[1] == 'a' || piece[1] == 'b') && ++opened > 50)
        continue;
      text += piece;
    }
    for (TiXmlEncoding encoding : kEncodings) {
      // Stops at the first mismatch, unlike the table test, and prints the document with its
      // unprintable bytes escaped so that it can be copied into the table.
      ASSERT_EQ(GuardDepth(text, encoding), ParsedDepth(text.c_str(), encoding))
          << ::testing::PrintToString(text) << " encoding " << encoding;
    }
  }
}

TEST(XmlNesting, CountsUpToOneAboveTheLimit) {
  for (TiXmlEncoding encoding : kEncodings) {
    EXPECT_EQ(GuardDepth(Repeat("<a>", kMaxXmlNesting) + Repeat("</a>", kMaxXmlNesting), encoding),
              kMaxXmlNesting);
    // The result saturates: 200000 open elements report the same depth as kMaxXmlNesting + 1
    // would. The expected values are constants here, so the recursive parser is not run on such a
    // text.
    EXPECT_EQ(GuardDepth(Repeat("<a>", 200000), encoding), kMaxXmlNesting + 1);
    EXPECT_EQ(GuardDepth("", encoding), 0);
  }
}

}  // namespace
}  // namespace presets_test
