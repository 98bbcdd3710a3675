#pragma once
// The part of the plug-in the editor talks to: the parameter list, the change hooks and the
// two functions that build an editor when the host opens the plug-in's view.

#include <functional>

#include "platform/iplug/IParam.h"
#include "platform/iplug/IPlugConstants.h"
#include "platform/iplug/WDL_PtrList.h"
#include "platform/os/UserWait.h"

namespace iplug {
namespace igraphics {
class IGraphics;
}

class IGEditorDelegate {
 public:
  explicit IGEditorDelegate(int nParams);
  virtual ~IGEditorDelegate();
  IGEditorDelegate(const IGEditorDelegate&) = delete;
  IGEditorDelegate& operator=(const IGEditorDelegate&) = delete;

  IParam* GetParam(int paramIdx) const { return mParams.Get(paramIdx); }
  int NParams() const { return mParams.GetSize(); }

  // Every change of a parameter value: index, who caused it, offset in the block (-1 outside one).
  virtual void OnParamChange(int /*paramIdx*/, EParamSource /*source*/, int /*sampleOffset*/ = -1) {
  }
  virtual void OnParamChangeUI(int /*paramIdx*/, EParamSource /*source*/ = kUnknown) {}
  virtual void OnUIOpen() {}
  virtual void OnUIClose() {}
  // After a state or preset was restored: the editor's controls follow the parameters.
  virtual void OnRestoreState();

  // An edit made in the editor: sets the parameter, tells the host and, when the flag says so,
  // runs OnParamChange with kUI. Format wrappers override it to update their host-side objects.
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue,
                                        bool runOnParamChange) = 0;
  // Shows a value on the editor's controls of that parameter (nothing while no editor exists).
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);
  // A gesture of the editor on a parameter (a press on a control, a run of wheel steps): the
  // host groups its edits, so its touch automation records them. Begin opens it at once; Arm
  // opens one that begins at its first edit, so a press that only opens a menu tells the host
  // nothing; End closes either. An edit outside a gesture is a gesture of its own.
  virtual void ArmInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  virtual void BeginInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  virtual void EndInformHostOfParamChangeFromUI(int /*paramIdx*/) {}

  // The editor's graphics object: null unless an editor is open and its drawing context exists.
  igraphics::IGraphics* GetUI() const { return mUIValid && mGraphicsOpen ? mGraphics : nullptr; }
  // Called by the format wrapper when the host opens or closes the view. OpenWindow makes the
  // graphics object (unless GetEditorWindowSize made it already), opens its window in parent
  // (null: offscreen), copies its drawing-context flag into mUIValid, runs the layout and
  // OnUIOpen. Returns the window handle, null when no graphics object could be made.
  void* OpenWindow(void* parent);
  // OnUIClose (when a window was opened), then the graphics object is deleted.
  void CloseWindow();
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
  // The graphics object asks the host for a window of this size (device pixels). True when the
  // host took the request (it resizes the window through the view); false: resize it yourself.
  virtual bool EditorResizeFromUI(int /*viewWidth*/, int /*viewHeight*/,
                                  bool /*needsPlatformResize*/) {
    return false;
  }

  // A wait for the user (a message box, a file dialog) that the editor or the idle handler
  // starts: runs wait, which ends early once the cancel it gets (null: none) is signalled. The
  // default waits as it is; a format wrapper lets the host's calls go on meanwhile.
  virtual void WaitForUser(const std::function<void(const UserWaitCancel* cancel)>& wait);
  // Ends every wait for the user in progress and returns once they have (CloseWindow first
  // calls it). The default has none to end.
  virtual void EndUserWaits() {}

  std::function<igraphics::IGraphics*()> mMakeGraphicsFunc;
  std::function<void(igraphics::IGraphics*)> mLayoutFunc;

 protected:
  WDL_PtrList<IParam> mParams;
  igraphics::IGraphics* mGraphics = nullptr;
  // Copy of the current graphics object's drawing-context flag; kept after the editor closes.
  bool mUIValid = false;
  // The graphics object's window has been opened (OpenWindow until CloseWindow).
  bool mGraphicsOpen = false;
  float mScreenScale = 1.f;
};

}  // namespace iplug
