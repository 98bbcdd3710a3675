#pragma once
// The editor's graphics object. So far it only carries the message boxes of the plug-in; the
// drawing, controls and window back ends join it with the editor.

#include <functional>

#include "platform/os/MessageBox.h"

namespace iplug {
namespace igraphics {

// Called with the pressed button once a message box has closed.
using IMsgBoxCompletionHandlerFunc = std::function<void(EMsgBoxResult result)>;

class IGraphics {
 public:
  IGraphics() = default;
  virtual ~IGraphics() = default;
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // Modal box through the platform; the completion handler, when given, receives the answer too.
  EMsgBoxResult ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                               IMsgBoxCompletionHandlerFunc completionHandler = nullptr);
};

}  // namespace igraphics
}  // namespace iplug
