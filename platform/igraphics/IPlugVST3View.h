#pragma once
// The VST3 wrapper with the graphics layer's editor: the plug-in class a plug-in with an
// editor derives from. Its view is the framework's editor as an X11 child window of the host's
// window.

#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/iplug/IPlugVST3.h"

namespace iplug {

// The graphics delegate comes first, so it is destroyed last, after the wrapper has stopped
// its timer: as when it was the root of the plug-in's classes.
class IPlugVST3Editor : public IGEditorDelegate, public IPlugVST3 {
 public:
  IPlugVST3Editor(const InstanceInfo& info, const Config& config) : IPlugVST3(info, config) {}

  // The editor asks for a new window size: the attached view asks the host (resizeView).
  bool EditorResizeFromUI(int viewWidth, int viewHeight, bool needsPlatformResize) override;

 protected:
  Steinberg::IPlugView* CreateEditorView() override;

 private:
  class View;
  friend class View;

  View* mView = nullptr;
};

}  // namespace iplug
