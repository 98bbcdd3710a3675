#pragma once
// The part of the plug-in the editor talks to: the parameter list, the change hooks and the
// two functions that build an editor when the host opens the plug-in's view.

#include <functional>

#include "platform/iplug/IParam.h"
#include "platform/iplug/IPlugConstants.h"
#include "platform/iplug/WDL_PtrList.h"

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
  virtual void OnParamChange(int /*paramIdx*/, EParamSource /*source*/, int /*sampleOffset*/ = -1) {}
  virtual void OnParamChangeUI(int /*paramIdx*/, EParamSource /*source*/ = kUnknown) {}
  virtual void OnUIOpen() {}
  virtual void OnUIClose() {}
  // After a state or preset was restored: the editor's controls follow the parameters.
  virtual void OnRestoreState();

  // An edit made in the editor: sets the parameter, tells the host and, when the flag says so,
  // runs OnParamChange with kUI. Format wrappers override it to update their host-side objects.
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue, bool runOnParamChange) = 0;
  // Shows a value on the editor's controls of that parameter (nothing while no editor exists).
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);

  // The editor's graphics object; null unless an editor is open.
  igraphics::IGraphics* GetUI() const { return mGraphics; }
  // Called by the format wrapper when the host opens or closes the view.
  void* OpenWindow(void* parent);
  void CloseWindow();

  std::function<igraphics::IGraphics*()> mMakeGraphicsFunc;
  std::function<void(igraphics::IGraphics*)> mLayoutFunc;

 protected:
  WDL_PtrList<IParam> mParams;
  igraphics::IGraphics* mGraphics = nullptr;
};

}  // namespace iplug
