#include "platform/igraphics/IGraphics.h"

namespace iplug {
namespace igraphics {

EMsgBoxResult IGraphics::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                        IMsgBoxCompletionHandlerFunc completionHandler) {
  const EMsgBoxResult result = ShowPlatformMessageBox(text, caption, type);
  if (completionHandler) completionHandler(result);
  return result;
}

}  // namespace igraphics
}  // namespace iplug
