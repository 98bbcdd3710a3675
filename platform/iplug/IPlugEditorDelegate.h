#pragma once
// The part of the plug-in an editor talks to, without any graphics: the parameter list, the
// change hooks, the edits and gestures of the editor and the hooks a format wrapper calls when
// the host opens or closes its view. A graphics layer derives its delegate from this one.

#include <functional>

#include "platform/iplug/IParam.h"
#include "platform/iplug/IPlugConstants.h"
#include "platform/iplug/WDL_PtrList.h"
#include "platform/os/UserWait.h"

namespace iplug {

// A virtual base of the plug-in's classes: the format side (IPluginBase) and the graphics side
// (IGEditorDelegate) share one parameter list.
class IEditorDelegate {
 public:
  IEditorDelegate() = default;
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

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
  virtual void SendParameterValueFromDelegate(int /*paramIdx*/, double /*value*/,
                                              bool /*normalized*/) {}
  // A gesture of the editor on a parameter (a press on a control, a run of wheel steps): the
  // host groups its edits, so its touch automation records them. Begin opens it at once; Arm
  // opens one that begins at its first edit, so a press that only opens a menu tells the host
  // nothing; End closes either. An edit outside a gesture is a gesture of its own.
  virtual void ArmInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  virtual void BeginInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  virtual void EndInformHostOfParamChangeFromUI(int /*paramIdx*/) {}

  // Called by the format wrapper when the host opens or closes the view: the editor's window
  // as a child of parent (null: offscreen). Returns the window handle, null when there is no
  // editor. Without a graphics layer there is none.
  virtual void* OpenWindow(void* /*parent*/) { return nullptr; }
  virtual void CloseWindow() {}
  // An editor is open and can draw (a graphics layer's GetUI is not null).
  virtual bool EditorUIOpen() const { return false; }

  // The editor asks the host for a window of this size (device pixels). True when the host
  // took the request (it resizes the window through the view); false: resize it yourself.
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

 protected:
  // Appends parameters, uninitialised. A virtual base is built by the most derived class, so
  // the classes that know the count (IPluginBase, IGEditorDelegate) add them.
  void AddParams(int nParams);

  WDL_PtrList<IParam> mParams;
};

}  // namespace iplug
