#pragma once
// A parameter's value as text only: dragged, turned with the wheel, typed after a double click,
// back to its default with a Ctrl-click.

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"

namespace iplug {
namespace igraphics {

class IVParameterControlKM : public IKnobControlBase {
 public:
  IVParameterControlKM(const IRECT& bounds, int paramIdx, const IText& text, EDirection direction,
                       bool promptDisabled, double gearing, bool showLabel);
  ~IVParameterControlKM() override = default;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void Draw(IGraphics& g) override;
  void SetValueFromUserInput(double value, int valIdx = 0) override;
  void SetDisabled(bool disable) override { IControl::SetDisabled(disable); }

  // The text Draw shows: the parameter's display text, with its unit when mShowLabel.
  void GetDisplayString(WDL_String& text) const;

  bool mShowLabel;
  int mSavedMouseOverIdx = -1;
};

}  // namespace igraphics
}  // namespace iplug
