#pragma once
// How deep TinyXML nests the elements it builds from a text, found without building them.
//
// TinyXML parses, prints and frees nested elements recursively, so a text nested deep enough
// exhausts the stack of whatever thread reads it. The guard walks the text as
// TiXmlDocument::Parse does, with the library's own rules for white space, names, quoted values,
// entities and UTF-8 sequences, so that it sees an element exactly where the parser will build
// one, whatever hides it from a plainer scan (a '>' or "<!--" in a quoted declaration value, a
// quote swallowed by a UTF-8 lead byte or an entity, an unknown tag that ignores quotes).

#include <tinyxml.h>

namespace presets_detail {

// Documents nested deeper than this are refused before parsing.
constexpr int kMaxXmlNesting = 64;

// The deepest element nesting TiXmlDocument::Parse(text, nullptr, encoding) reaches, counted up
// to kMaxXmlNesting + 1. text ends with a zero byte; like the parser, the walk may read up to
// three bytes behind the first zero byte, so those must be readable too.
int XmlNestingDepth(const char* text, TiXmlEncoding encoding);

}  // namespace presets_detail
