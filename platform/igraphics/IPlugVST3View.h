#pragma once
// The VST3 wrapper with the graphics layer's editor. Its view is the framework's editor as an
// X11 child window of the host's window.

#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/iplug/IPlugVST3.h"

namespace iplug {

class IPlugVST3View;

// The one editor view of a wrapper at a time.
class IPlugVST3ViewSlot {
 public:
  // createView's view, with the wrapper's lock held: null while one exists.
  Steinberg::IPlugView* Create(IPlugVST3& plug, IGEditorDelegate& editor);
  // The editor asks for a new window size: the attached view asks the host (resizeView).
  bool RequestResize(int viewWidth, int viewHeight, bool needsPlatformResize);

 private:
  friend class IPlugVST3View;

  IPlugVST3View* mView = nullptr;
};

// A plug-in with an editor derives from this, on the VST3 wrapper it builds on (IPlugVST3 or
// a class derived from it). The graphics delegate comes first, so it is destroyed last, after
// the wrapper has stopped its timer: as when it was the root of the plug-in's classes.
template <class Wrapper = IPlugVST3>
class IPlugVST3Editor : public IGEditorDelegate, public Wrapper {
 public:
  using Wrapper::Wrapper;

  bool EditorResizeFromUI(int viewWidth, int viewHeight, bool needsPlatformResize) override {
    return mView.RequestResize(viewWidth, viewHeight, needsPlatformResize);
  }

 protected:
  Steinberg::IPlugView* CreateEditorView() override { return mView.Create(*this, *this); }

 private:
  IPlugVST3ViewSlot mView;
};

}  // namespace iplug
