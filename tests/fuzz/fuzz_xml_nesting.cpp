// The nesting guard against TinyXML on arbitrary text: the guard must find the depth the parser
// reaches (counted up to one above the limit), or a reader either refuses a document it could
// read or lets one through that exhausts the stack. The first byte picks the encoding.

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "presets/XmlDocument.h"
#include "tests/presets/parsed_depth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Deep enough to tell the limit, shallow enough for the parser's recursion under the fuzzer.
  if (size == 0 || size > 4096) return 0;
  const TiXmlEncoding encoding = data[0] & 1 ? TIXML_ENCODING_LEGACY : TIXML_ENCODING_UNKNOWN;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  text.append(presets_detail::kParserTailPadding, '\0');
  const int guarded = presets_detail::XmlNestingDepth(text.c_str(), encoding);
  const int parsed = std::min(presets_test::ParsedDepth(text.c_str(), encoding),
                              presets_detail::kMaxXmlNesting + 1);
  if (guarded != parsed) std::abort();
  return 0;
}
