#include "presets/XmlNesting.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace presets_detail {

namespace {

// TinyXML's own reading of bytes (white space, names, quoted and entity-laden text, UTF-8
// steps), reached through its base class, so every byte is read as the parser reads it.
class TinyXmlRules : public TiXmlBase {
 public:
  using TiXmlBase::IsAlpha;
  using TiXmlBase::IsWhiteSpace;
  using TiXmlBase::ReadName;
  using TiXmlBase::ReadText;
  using TiXmlBase::SkipWhiteSpace;
  using TiXmlBase::StringEqual;
};
using Rules = TinyXmlRules;

enum class NodeKind { kNone, kDeclaration, kComment, kCdata, kUnknown, kElement };

// The walk of TiXmlDocument::Parse and the node parsers it calls. Each function mirrors the
// parser of that node and returns where it stops, null where the parser fails (a failure inside
// an element ends the whole parse). Element nesting, the parser's recursion, is an explicit
// stack here.
class NestingWalk {
 public:
  explicit NestingWalk(TiXmlEncoding encoding) : mEncoding(encoding) {}

  int Depth(const char* p) {
    if (!p || !*p) return 0;
    if (mEncoding == TIXML_ENCODING_UNKNOWN && StartsWithByteOrderMark(p))
      mEncoding = TIXML_ENCODING_UTF8;
    p = Skip(p);
    while (p && *p && mMaxDepth <= kMaxXmlNesting) {
      const NodeKind kind = Identify(p);
      if (kind == NodeKind::kNone) break;
      if (kind == NodeKind::kElement) {
        p = ElementTree(p);
      } else if (kind == NodeKind::kDeclaration) {
        std::string encodingName;
        p = Declaration(p, encodingName);
        // The parser takes its encoding from a declaration until it has one.
        if (mEncoding == TIXML_ENCODING_UNKNOWN) mEncoding = EncodingNamed(encodingName);
      } else {
        p = FlatNode(kind, p);
      }
      p = Skip(p);
    }
    return mMaxDepth;
  }

 private:
  static bool StartsWithByteOrderMark(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF;
  }

  static TiXmlEncoding EncodingNamed(const std::string& name) {
    if (name.empty() || Rules::StringEqual(name.c_str(), "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
        Rules::StringEqual(name.c_str(), "UTF8", true, TIXML_ENCODING_UNKNOWN))
      return TIXML_ENCODING_UTF8;
    return TIXML_ENCODING_LEGACY;
  }

  const char* Skip(const char* p) const { return Rules::SkipWhiteSpace(p, mEncoding); }
  // StringEqual as the parser calls it: never at the terminator, where the library asserts.
  bool At(const char* p, const char* tag, bool ignoreCase = false) const {
    return p && *p && Rules::StringEqual(p, tag, ignoreCase, mEncoding);
  }

  // TiXmlNode::Identify.
  NodeKind Identify(const char* p) const {
    p = Skip(p);
    if (!p || *p != '<') return NodeKind::kNone;
    if (At(p, "<?xml", true)) return NodeKind::kDeclaration;
    if (At(p, "<!--")) return NodeKind::kComment;
    if (At(p, "<![CDATA[")) return NodeKind::kCdata;
    if (At(p, "<!")) return NodeKind::kUnknown;
    if (Rules::IsAlpha(static_cast<unsigned char>(p[1]), mEncoding) || p[1] == '_')
      return NodeKind::kElement;
    return NodeKind::kUnknown;
  }

  // TiXmlComment, the CDATA form of TiXmlText and TiXmlUnknown: none holds an element. Where
  // the text ends first the parser stops there, so the walk returns the terminator.
  const char* FlatNode(NodeKind kind, const char* p) const {
    if (kind == NodeKind::kComment || kind == NodeKind::kCdata) {
      const char* end = kind == NodeKind::kComment ? "-->" : "]]>";
      p = Skip(p) + (kind == NodeKind::kComment ? 4 : 9);
      while (*p && !At(p, end)) ++p;
      return *p ? p + 3 : p;
    }
    p = Skip(p);
    if (!p || *p != '<') return nullptr;
    ++p;
    while (*p && *p != '>') ++p;  // quotes do not count here
    return *p == '>' ? p + 1 : p;
  }

  // TiXmlAttribute::Parse; value receives the text as the parser reads it.
  const char* Attribute(const char* p, std::string& name, std::string& value) const {
    p = Skip(p);
    if (!p || !*p) return nullptr;
    p = Rules::ReadName(p, &name, mEncoding);
    if (!p || !*p) return nullptr;
    p = Skip(p);
    if (!p || *p != '=') return nullptr;
    p = Skip(p + 1);
    if (!p || !*p) return nullptr;
    if (*p == '\'' || *p == '"') {
      const char end[2] = {*p, '\0'};
      return Rules::ReadText(p + 1, &value, false, end, false, mEncoding);
    }
    value.clear();
    while (*p && !Rules::IsWhiteSpace(*p) && *p != '/' && *p != '>') {
      if (*p == '\'' || *p == '"') return nullptr;
      value += *p++;
    }
    return p;
  }

  // TiXmlDeclaration::Parse; encodingName receives its last "encoding" value.
  const char* Declaration(const char* p, std::string& encodingName) const {
    p = Skip(p);
    if (!At(p, "<?xml", true)) return nullptr;
    p += 5;
    std::string name;
    std::string value;
    while (p && *p) {
      if (*p == '>') return p + 1;
      p = Skip(p);
      if (At(p, "version", true) || At(p, "standalone", true)) {
        p = Attribute(p, name, value);
      } else if (At(p, "encoding", true)) {
        p = Attribute(p, name, value);
        encodingName = value;
      } else {
        while (p && *p && *p != '>' && !Rules::IsWhiteSpace(*p)) ++p;
      }
    }
    return nullptr;
  }

  // TiXmlText::Parse of text that is not CDATA: up to the '<' that ends it.
  const char* Text(const char* p) const {
    std::string text;
    p = Rules::ReadText(p, &text, true, "<", false, mEncoding);
    return p ? p - 1 : nullptr;
  }

  // TiXmlElement::ReadValue up to the next element or end tag, where it returns with childStarts
  // telling which; null where the content ends without either.
  const char* Content(const char* p, bool& childStarts) const {
    childStarts = false;
    const char* withWhiteSpace = p;
    p = Skip(p);
    while (p && *p) {
      if (*p != '<') {
        p = Text(TiXmlBase::IsWhiteSpaceCondensed() ? p : withWhiteSpace);
      } else if (At(p, "</")) {
        return p;
      } else {
        const NodeKind kind = Identify(p);
        if (kind == NodeKind::kElement) {
          childStarts = true;
          return p;
        }
        std::string ignored;
        p = kind == NodeKind::kDeclaration ? Declaration(p, ignored) : FlatNode(kind, p);
      }
      withWhiteSpace = p;
      p = Skip(p);
    }
    return nullptr;
  }

  // The start tag of TiXmlElement::Parse, p at its '<'; name receives the element's name and
  // hasContent whether content and an end tag follow (else the element was empty).
  const char* StartTag(const char* p, std::string& name, bool& hasContent) const {
    p = Skip(p);
    if (!p || *p != '<') return nullptr;
    p = Skip(p + 1);
    if (!p || !(p = Rules::ReadName(p, &name, mEncoding)) || !*p) return nullptr;
    std::unordered_set<std::string> attributeNames;
    for (;;) {
      p = Skip(p);
      if (!p || !*p) return nullptr;
      if (*p == '/') {
        hasContent = false;
        return p[1] == '>' ? p + 2 : nullptr;
      }
      if (*p == '>') {
        hasContent = true;
        return p + 1;
      }
      std::string attributeName;
      std::string value;
      p = Attribute(p, attributeName, value);
      // A repeated attribute ends the parse as a malformed one does.
      if (!p || !*p || !attributeNames.insert(attributeName).second) return nullptr;
    }
  }

  // TiXmlElement::Parse with every element inside it: one entry per open element (its end tag)
  // instead of one call each. Stops once nested deeper than the limit.
  const char* ElementTree(const char* p) {
    std::vector<std::string> endTags;
    for (;;) {
      // p is at the start of an element.
      ++mDepth;
      if (mDepth > mMaxDepth) mMaxDepth = mDepth;
      if (mDepth > kMaxXmlNesting) return nullptr;
      std::string name;
      bool hasContent = false;
      p = StartTag(p, name, hasContent);
      if (!p) return nullptr;
      if (hasContent)
        endTags.push_back("</" + name);
      else
        --mDepth;
      // The content of the innermost open element, until a child starts or every element ended.
      bool childStarts = false;
      while (!endTags.empty()) {
        p = Content(p, childStarts);
        if (!p) return nullptr;
        if (childStarts) break;
        // The end tag must be this element's, blanks allowed before its '>'.
        if (!At(p, endTags.back().c_str())) return nullptr;
        p = Skip(p + endTags.back().size());
        if (!p || *p != '>') return nullptr;
        ++p;
        endTags.pop_back();
        --mDepth;
      }
      if (!childStarts) return p;
    }
  }

  TiXmlEncoding mEncoding;
  int mDepth = 0;
  int mMaxDepth = 0;
};

}  // namespace

int XmlNestingDepth(const char* text, TiXmlEncoding encoding) {
  return NestingWalk(encoding).Depth(text);
}

}  // namespace presets_detail
