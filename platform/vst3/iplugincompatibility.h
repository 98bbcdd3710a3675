// The compatibility class: tells hosts which older class IDs this plug-in replaces.
#pragma once

#include "platform/vst3/ibstream.h"

namespace Steinberg {

// Category of a class that answers IPluginCompatibility.
inline constexpr const char* kPluginCompatibilityClass = "Plugin Compatibility Class";

class IPluginCompatibility : public FUnknown {
 public:
  // Writes UTF-8 JSON: an array of {"New": CID, "Old": [CIDs]}.
  virtual tresult getCompatibilityJSON(IBStream* stream) = 0;
  Q3_DECLARE_IID(0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);
};

}  // namespace Steinberg
