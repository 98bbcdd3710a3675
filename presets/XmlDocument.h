#pragma once
// Internals shared by the preset readers and writers: building, guarding and checking the
// TinyXML document.

#include <sys/stat.h>
#include <tinyxml.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/iplug/IPluginBase.h"
#include "platform/iplug/WDL_String.h"
#include "presets/XmlNesting.h"

namespace presets_detail {

// Builds the document in doc. values null: each parameter's current value.
void BuildPresetDocument(TiXmlDocument& doc, const iplug::IPluginBase& plugin,
                         const char* pluginName, const char* versionText, const char* presetName,
                         const double* values);

// Preset files are a few kilobytes; larger files are refused instead of being read whole.
constexpr long kMaxPresetFileBytes = 1 << 20;

// Zero bytes kept behind a text handed to TiXmlDocument::Parse: the parser (and the nesting
// guard) may step a few bytes past the first zero byte, at an unended comment or CDATA section or
// a UTF-8 lead byte among the last bytes.
constexpr size_t kParserTailPadding = 8;

// Reads the file open on fd, whose fstat is status, whole into bytes. False when it is not a
// regular file, holds more than kMaxPresetFileBytes or cannot be read.
bool ReadPresetFileBytes(int fd, const struct stat& status, std::string& bytes);

// Parses the bytes of a file as TiXmlDocument::LoadFile parses that file (legacy encoding, line
// breaks made "\n", the text ending at a zero byte), after refusing too deep nesting. False when
// the bytes are empty, too deeply nested or do not parse. bytes is changed.
bool ParseXmlFileBytes(TiXmlDocument& doc, std::string& bytes);

// Reads the regular file at path whole, opened without waiting (a named pipe is refused, not
// waited on). False when it cannot be opened, is not a regular file (a pipe, a device such as
// /dev/zero, a folder), holds more than kMaxPresetFileBytes or cannot be read.
bool ReadRegularFile(const char* path, std::string& bytes);

// Opens path as a regular file of at most kMaxPresetFileBytes and loads it (legacy encoding,
// bytes as they are). False when it cannot be opened, is not a regular file, is too large or
// too deeply nested, or does not parse.
bool LoadXmlFile(TiXmlDocument& doc, const char* path);

// Checking steps 1 to 6. On success parameterFirst is the first element of "Parameter" and
// presetName the "name" of "Preset"; presetName is set as soon as "Preset" passed.
// altNames: null-terminated list of other accepted plug-in names, or null.
bool CheckPresetDocument(TiXmlDocument& doc, const iplug::IPluginBase& plugin,
                         const char* const* altNames, WDL_String& presetName,
                         TiXmlElement*& parameterFirst, bool& presetPassed);

// One value the "Param" walk found: the parameter and the value as written.
struct FoundParam {
  int paramIdx;
  double value;
};

// Checking step 7 over the whole list from parameterFirst: every value found, in document
// order, into found. False, with found empty, when an element fails the walk: a reader then
// applies nothing of the document.
bool CollectParamValues(const TiXmlElement* parameterFirst, const iplug::IPluginBase& plugin,
                        std::vector<FoundParam>& found);

// The apply steps: rounded to the step when stepped, clamped (a NaN lands on the minimum), stored;
// a momentary button (IParam::kFlagMomentary) is stored released, 0.
void ApplyParamValue(iplug::IParam& param, double value);

}  // namespace presets_detail
