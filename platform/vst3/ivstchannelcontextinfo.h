// Track information a host may push to the edit controller.
#pragma once

#include "platform/vst3/ivstmessage.h"

namespace Steinberg::Vst::ChannelContext {

// Lets the host hand the edit controller a list of track attributes, which are looked up by the
// string keys below.
class IInfoListener : public FUnknown {
 public:
  virtual tresult setChannelContextInfos(IAttributeList* list) = 0;
  Q3_DECLARE_IID(0x0F194781, 0x8D984ADA, 0xBBA0C1EF, 0xC011D8D0);
};

// The keys are matched as text, so spelling, case and spaces must stay exactly as the host writes
// them.
inline constexpr const char* kChannelNameKey = "channel name";
inline constexpr const char* kChannelNameLengthKey = "channel name length";
inline constexpr const char* kChannelIndexKey = "channel index";
inline constexpr const char* kChannelColorKey = "channel color";
inline constexpr const char* kChannelPluginLocationKey = "channel plugin location";

}  // namespace Steinberg::Vst::ChannelContext
