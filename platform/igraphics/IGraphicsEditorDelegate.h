#pragma once
// The editor delegate of the graphics layer: the two functions that build an editor when the
// host opens the plug-in's view, its graphics object, and the window hooks the format wrapper
// calls (IEditorDelegate) carried out with it.

#include <functional>

#include "platform/iplug/IPlugEditorDelegate.h"

namespace iplug {
namespace igraphics {
class IGraphics;
}

class IGEditorDelegate : public virtual IEditorDelegate {
 public:
  // A delegate on its own takes its parameters here; in a plug-in IPluginBase adds them.
  explicit IGEditorDelegate(int nParams = 0);
  ~IGEditorDelegate() override;

  // Shows a value on the editor's controls of that parameter (nothing while no editor exists).
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

  // The editor's graphics object: null unless an editor is open and its drawing context exists.
  igraphics::IGraphics* GetUI() const { return mUIValid && mGraphicsOpen ? mGraphics : nullptr; }
  bool EditorUIOpen() const override { return GetUI() != nullptr; }
  // Called by the format wrapper when the host opens or closes the view. OpenWindow makes the
  // graphics object (unless GetEditorWindowSize made it already), opens its window in parent
  // (null: offscreen), copies its drawing-context flag into mUIValid, runs the layout and
  // OnUIOpen. Returns the window handle, null when no graphics object could be made.
  void* OpenWindow(void* parent) override;
  // OnUIClose (when a window was opened), then the graphics object is deleted.
  void CloseWindow() override;
  // Calls the layout function (again after a resize when the corner resizer asks for it).
  virtual void LayoutUI(igraphics::IGraphics* pGraphics);

  // The editor window's size in device pixels: once open, the size the host gave the window;
  // before, the editor's size with draw and screen scale. Makes the graphics object, without a
  // window, when none exists, so a host may ask before it attaches the view. False without an
  // editor.
  bool GetEditorWindowSize(int& width, int& height);
  // The host's content scale, for the current and every later graphics object. False, and the
  // old scale kept, for a factor outside kMinScreenScale..kMaxScreenScale or one at which the
  // window would be larger than the window system allows.
  bool SetEditorScreenScale(float scale);
  static constexpr float kMinScreenScale = 0.25f;
  static constexpr float kMaxScreenScale = 4.f;
  float GetEditorScreenScale() const { return mScreenScale; }

  std::function<igraphics::IGraphics*()> mMakeGraphicsFunc;
  std::function<void(igraphics::IGraphics*)> mLayoutFunc;

 protected:
  // The VST3 wrapper's view drives the graphics object of its window.
  friend class IPlugVST3View;

  igraphics::IGraphics* mGraphics = nullptr;
  // Copy of the current graphics object's drawing-context flag; kept after the editor closes.
  bool mUIValid = false;
  // The graphics object's window has been opened (OpenWindow until CloseWindow).
  bool mGraphicsOpen = false;
  float mScreenScale = 1.f;
};

}  // namespace iplug
