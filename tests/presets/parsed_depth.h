#pragma once
// What the nesting guard is held against: how deep TinyXML's parser went on a text.

#include <tinyxml.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace presets_test {

// The deepest element of what TinyXML built, also where it stopped at an error: the parser links
// every node it started, so the partial tree is as deep as the parser's recursion went.
inline int ParsedDepth(const char* text, TiXmlEncoding encoding) {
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

}  // namespace presets_test
