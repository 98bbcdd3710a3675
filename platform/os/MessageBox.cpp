#include "platform/os/MessageBox.h"

#include <utility>

namespace iplug {
namespace {

MessageBoxHandler& CurrentHandler() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

EMsgBoxResult DefaultMessageBoxAnswer(EMsgBoxType type) {
  switch (type) {
    case kMB_OK:
    case kMB_OKCANCEL:
      return kOK;
    case kMB_YESNOCANCEL:
    case kMB_YESNO:
      return kYES;
    case kMB_RETRYCANCEL:
      return kRETRY;
  }
  return kOK;
}

EMsgBoxResult ShowPlatformMessageBox(const char* text, const char* caption, EMsgBoxType type) {
  const MessageBoxHandler& handler = CurrentHandler();
  if (handler) return handler(text ? text : "", caption ? caption : "", type);
  return DefaultMessageBoxAnswer(type);
}

void SetPlatformMessageBoxHandler(MessageBoxHandler handler) { CurrentHandler() = std::move(handler); }

}  // namespace iplug
