/*
 * Builds a preset document from parameter values, and takes a preset file back apart into
 * parameter values. LoadXmlFile runs ReadRegularFile and ParseXmlFileBytes in turn, and a false
 * from either ends the load. A parsed document then goes through CheckPresetDocument, which finds
 * where the parameter list starts, and CollectParamValues, which gathers the list. ApplyParamValue
 * stores one value at a time, apart from the gathering, so a list that fails halfway has changed
 * no parameter. No state is kept between calls.
 */
#include "presets/XmlDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace presets_detail {

namespace {

constexpr const char* kRootName = "PresetXMLTree";

// LinkEndChild hands each new node to its parent, which frees it with the document, so nothing is
// deleted here.
void AppendTextElement(TiXmlElement& parent, const char* name, const char* text) {
  auto* element = new TiXmlElement(name);
  element->LinkEndChild(new TiXmlText(text ? text : ""));
  parent.LinkEndChild(element);
}

}  // namespace

// A non-null values must hold NParams() entries, in parameter index order. The elements written
// here are the ones CheckPresetDocument and ReadParamElement look for, so a name changed on one
// side must change on the other.
void BuildPresetDocument(TiXmlDocument& doc, const iplug::IPluginBase& plugin,
                         const char* pluginName, const char* versionText, const char* presetName,
                         const double* values) {
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
  auto* root = new TiXmlElement(kRootName);
  root->SetAttribute("version", "1");
  doc.LinkEndChild(root);
  AppendTextElement(*root, "PluginVendor", plugin.GetMfrName());
  AppendTextElement(*root, "PluginName", pluginName);
  AppendTextElement(*root, "PluginVersion", versionText);

  auto* preset = new TiXmlElement("Preset");
  preset->SetAttribute("name", presetName ? presetName : "");
  root->LinkEndChild(preset);
  auto* parameters = new TiXmlElement("Parameter");
  preset->LinkEndChild(parameters);
  for (int i = 0; i < plugin.NParams(); ++i) {
    const iplug::IParam* param = plugin.GetParam(i);
    const double value = values ? values[i] : param->Value();
    // The stored format is "%f" (six decimals); this TinyXML's SetDoubleAttribute prints "%g".
    char valueText[512];
    // 0.5 becomes "0.500000" and 0.0000001 becomes "0.000000". "%f" writes large values out in
    // full, over 300 digits for the largest double, which still fits the 512 bytes.
    std::snprintf(valueText, sizeof(valueText), "%f", value);
    auto* element = new TiXmlElement("Param");
    element->SetAttribute("name", param->GetName());
    element->SetAttribute("val", valueText);
    parameters->LinkEndChild(element);
  }
}

bool ReadPresetFileBytes(int fd, const struct stat& status, std::string& bytes) {
  bytes.clear();
  if (!S_ISREG(status.st_mode) || status.st_size > kMaxPresetFileBytes) return false;
  // The size from status fixes how much is read: bytes added to the file since then are left out.
  bytes.resize(static_cast<size_t>(status.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    // A signal interrupted the read before it got anything, so the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // shortened since fstat
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return true;
}

// Line breaks are converted in place: "a\r\nb\rc", six bytes, becomes "a\nb\nc", five bytes.
bool ParseXmlFileBytes(TiXmlDocument& doc, std::string& bytes) {
  if (bytes.empty()) return false;
  // TinyXML's file loader turns "\r\n" and a lone "\r" into "\n" up to the first zero byte.
  const char* from = bytes.c_str();
  // Writing into the text being read works because each step writes one byte and reads one or two,
  // so to never gets ahead of from.
  char* to = bytes.data();
  while (*from) {
    if (*from == '\r') {
      *to++ = '\n';
      if (*++from == '\n') ++from;
    } else {
      *to++ = *from++;
    }
  }
  // Drops the leftover tail, including whatever followed the first zero byte.
  bytes.resize(static_cast<size_t>(to - bytes.data()));
  bytes.append(kParserTailPadding, '\0');
  // Must come before Parse, which recurses once per nested element and could exhaust the stack.
  // Both calls get the same encoding, so that they read the bytes alike.
  if (XmlNestingDepth(bytes.c_str(), TIXML_ENCODING_LEGACY) > kMaxXmlNesting) return false;
  doc.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  return !doc.Error();
}

bool ReadRegularFile(const char* path, std::string& bytes) {
  bytes.clear();
  if (!path) return false;
  // Non-blocking, so that a named pipe is refused instead of waited on.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status {};
  // The result is kept in a variable so that fd is closed on success and failure alike.
  const bool read = fstat(fd, &status) == 0 && ReadPresetFileBytes(fd, status, bytes);
  close(fd);
  return read;
}

bool LoadXmlFile(TiXmlDocument& doc, const char* path) {
  std::string bytes;
  return ReadRegularFile(path, bytes) && ParseXmlFileBytes(doc, bytes);
}

// parameterFirst points into doc, so it is valid only while doc lives and keeps that element.
// presetPassed can be true although the result is false: "Preset" was in order and presetName is
// set, but no usable parameter list followed.
bool CheckPresetDocument(TiXmlDocument& doc, const iplug::IPluginBase& plugin,
                         const char* const* altNames, WDL_String& presetName,
                         TiXmlElement*& parameterFirst, bool& presetPassed) {
  presetPassed = false;
  parameterFirst = nullptr;
  TiXmlElement* root = TiXmlHandle(&doc).FirstChildElement(kRootName).ToElement();
  if (!root) return false;
  TiXmlHandle rootHandle(root);

  const TiXmlElement* vendor = rootHandle.FirstChild("PluginVendor").ToElement();
  if (!vendor || !vendor->GetText() || std::strcmp(vendor->GetText(), plugin.GetMfrName()) != 0)
    return false;

  const TiXmlElement* name = rootHandle.FirstChild("PluginName").ToElement();
  if (!name || !name->GetText()) return false;
  bool nameAccepted = std::strcmp(name->GetText(), plugin.GetPluginName()) == 0;
  // The other names are tried only after the plug-in's own name failed, and the first match ends
  // the loop.
  for (const char* const* alt = altNames; !nameAccepted && alt && *alt; ++alt)
    nameAccepted = std::strcmp(name->GetText(), *alt) == 0;
  if (!nameAccepted) return false;

  // Any version, or none, passes.
  if (!rootHandle.FirstChild("PluginVersion").ToElement()) return false;

  TiXmlElement* preset = rootHandle.FirstChild("Preset").ToElement();
  if (!preset) return false;
  // "name" must be the first attribute; a "name" behind another attribute is refused.
  const TiXmlAttribute* first = preset->FirstAttribute();
  if (!first || std::strcmp(first->Name(), "name") != 0) return false;
  presetName.Set(first->Value());
  presetPassed = true;

  TiXmlNode* parameter = preset->FirstChild("Parameter");
  // The first child node itself must be an element, so an empty "Parameter" or one that begins
  // with a comment is refused.
  if (!parameter || !parameter->FirstChild() || !parameter->FirstChild()->ToElement()) return false;
  parameterFirst = parameter->FirstChild()->ToElement();
  return true;
}

namespace {

// One "Param" of the walk: what the element gives.
enum class ParamStep { kFail, kSkip, kFound };
// An element other than "Param" fails the whole list, while one without a name or with a name the
// plug-in does not know is merely skipped. paramIdx is set only for kFound.
ParamStep ReadParamElement(const TiXmlElement& element, const iplug::IPluginBase& plugin,
                           int& paramIdx, double& value) {
  if (std::strcmp(element.Value(), "Param") != 0) return ParamStep::kFail;
  const char* name = element.Attribute("name");
  if (!name || !name[0]) return ParamStep::kSkip;
  value = 0.0;
  double parsed = 0.0;
  // A missing or unreadable "val" leaves the value at 0.0 and the parameter still counts as found.
  if (element.QueryDoubleAttribute("val", &parsed) == TIXML_SUCCESS) value = parsed;
  for (int i = 0; i < plugin.NParams(); ++i) {
    if (std::strcmp(plugin.GetParam(i)->GetName(), name) == 0) {
      paramIdx = i;
      return ParamStep::kFound;
    }
  }
  return ParamStep::kSkip;
}

}  // namespace

// A parameter listed twice gives two entries. Comments between the elements are passed over, as
// NextSiblingElement stops at elements only.
bool CollectParamValues(const TiXmlElement* parameterFirst, const iplug::IPluginBase& plugin,
                        std::vector<FoundParam>& found) {
  found.clear();
  for (const TiXmlElement* element = parameterFirst; element;
       element = element->NextSiblingElement()) {
    FoundParam param{-1, 0.0};
    const ParamStep step = ReadParamElement(*element, plugin, param.paramIdx, param.value);
    if (step == ParamStep::kFail) {
      found.clear();
      return false;
    }
    if (step == ParamStep::kFound) found.push_back(param);
  }
  return true;
}

// With a step of 0.5, 1.3 is 2.6 steps, rounds to 3 and becomes 1.5. Clamping comes after
// rounding, so a bound that is no multiple of the step can still be stored.
void ApplyParamValue(iplug::IParam& param, double value) {
  // A stored press is no press: a recall loads a momentary button released, so that it does
  // not act (a gain match, a meter reset) as the values load.
  if (param.GetMomentary()) value = 0.0;
  // The test for a positive step also keeps the division away from zero.
  if (param.GetStepped() && param.GetStep() > 0.0)
    value = std::round(value / param.GetStep()) * param.GetStep();
  // max(minimum, v) first: a NaN (a "val" of "nan") ends on the minimum instead of being stored.
  value = std::max(param.GetMin(), value);
  value = std::min(param.GetMax(), value);
  param.Set(value);
}

}  // namespace presets_detail
