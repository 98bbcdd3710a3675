// The nesting guard against TinyXML on arbitrary text: the guard must find the depth the parser
// reaches (counted up to one above the limit), or a reader either refuses a document it could
// read or lets one through that exhausts the stack. The first byte picks the encoding.

#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "presets/XmlDocument.h"

namespace {

// How deep the parser went: it links every node it started, also when it stops at an error.
int ParsedDepth(const char* text, TiXmlEncoding encoding) {
  TiXmlDocument doc;
  doc.Parse(text, nullptr, encoding);
  int deepest = 0;
  std::vector<std::pair<const TiXmlNode*, int>> open = {{&doc, 0}};
  while (!open.empty()) {
    const auto [node, depth] = open.back();
    open.pop_back();
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
      if (!child->ToElement()) continue;
      deepest = std::max(deepest, depth + 1);
      open.push_back({child, depth + 1});
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Deep enough to tell the limit, shallow enough for the parser's recursion under the fuzzer.
  if (size == 0 || size > 4096) return 0;
  const TiXmlEncoding encoding = data[0] & 1 ? TIXML_ENCODING_LEGACY : TIXML_ENCODING_UNKNOWN;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  text.append(presets_detail::kParserTailPadding, '\0');
  const int guarded = presets_detail::XmlNestingDepth(text.c_str(), encoding);
  const int parsed =
      std::min(ParsedDepth(text.c_str(), encoding), presets_detail::kMaxXmlNesting + 1);
  if (guarded != parsed) std::abort();
  return 0;
}
