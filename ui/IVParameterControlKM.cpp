/*
 * Shows a parameter's value as text and turns mouse input into normalized values for SetValue. A
 * press copies the current value into mMouseDragValue, where drags accumulate apart from the
 * snapped value that is set. For stepped parameters, drag and wheel work in the parameter's own
 * units and convert back. A double click opens a text entry whose result returns through
 * SetValueFromUserInput, with mSavedMouseOverIdx linking the two.
 */
#include "ui/IVParameterControlKM.h"

#include <algorithm>
#include <cmath>

#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/iplug/IParam.h"

namespace iplug {
namespace igraphics {

IVParameterControlKM::IVParameterControlKM(const IRECT& bounds, int paramIdx, const IText& text,
                                           EDirection direction, bool promptDisabled,
                                           double gearing, bool showLabel)
    : IKnobControlBase(bounds, paramIdx, direction, gearing), mShowLabel(showLabel) {
  mHideCursorOnDrag = true;
  mMouseDown = false;
  mText = text;
  mDisablePrompt = promptDisabled;
}

void IVParameterControlKM::OnMouseDown(float x, float y, const IMouseMod& mod) {
  mMouseDown = true;
  // Drags add to this copy, so without a refresh here the first drag would jump back to an earlier
  // gesture's value.
  mMouseDragValue = GetValue();
  if (mHideCursorOnDrag && mGraphics) mGraphics->HideMouseCursor(true, true);
  // No value prompt on a right click, unlike the framework's controls.
  if (mod.C) SetValueToDefault(GetValIdxForPos(x, y));
}

void IVParameterControlKM::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  mMouseDown = false;
  if (mHideCursorOnDrag && mGraphics) mGraphics->HideMouseCursor(false, true);
}

void IVParameterControlKM::OnMouseDrag(float /*x*/, float /*y*/, float dX, float dY,
                                       const IMouseMod& mod) {
  // mMouseDragValue was read before a Ctrl-click's reset, so dragging on with Ctrl held would pull
  // the value off its default.
  if (mod.C) return;
  const double gearing = mod.S ? mGearing * 10.0 : mGearing;
  const IRECT dragBounds = GetKnobDragBounds();
  // T is less than B, so the vertical span is negative and an upward drag, with its negative dY,
  // raises the value. Over a height of 100 with gearing 4, 20 pixels up give -20 / -100 / 4 =
  // 0.05; Shift makes that 0.005.
  const double span = mDirection == EDirection::Vertical ? dragBounds.T - dragBounds.B
                                                         : dragBounds.R - dragBounds.L;
  if (span == 0.0 || gearing == 0.0) return;
  const double delta = (mDirection == EDirection::Vertical ? dY : dX) / span;
  // Kept clamped, so the first movement back from an end acts at once.
  mMouseDragValue = std::clamp(mMouseDragValue + delta / gearing, 0.0, 1.0);
  double value = mMouseDragValue;
  if (const IParam* param = GetParam()) {
    const double range = param->GetMax() - param->GetMin();
    const double step = param->GetStep();
    if (param->GetStepped() && step > 0.0 && range > 0.0) {
      double real = mMouseDragValue * range + param->GetMin();
      // fmod drops the part beyond a multiple of step: from 0 to 10 with step 1, 0.37 gives 3.7,
      // then 3, and 0.3 is set. mMouseDragValue keeps 0.37, so slow movements still add up to a
      // step.
      real -= std::fmod(real, step);
      value = (real - param->GetMin()) / range;
    }
  }
  SetValue(value);
  SetDirty(true);
}

void IVParameterControlKM::OnMouseDblClick(float x, float y, const IMouseMod& /*mod*/) {
  if (mDisablePrompt || !mGraphics) return;
  mSavedMouseOverIdx = mGraphics->GetMouseOverIdx();
  const int valIdx = GetValIdxForPos(x, y);
  if (valIdx > kNoValIdx) mGraphics->PromptUserInput(*this, mRECT, valIdx);
}

void IVParameterControlKM::SetValueFromUserInput(double value, int valIdx) {
  // The entry took the mouse-over index with it; the value belongs to this control's place.
  if (!mGraphics) {
    IControl::SetValueFromUserInput(value, valIdx);
    return;
  }
  const int before = mGraphics->GetMouseOverIdx();
  mGraphics->SetMouseOverIdx(mSavedMouseOverIdx);
  IControl::SetValueFromUserInput(value, valIdx);
  mGraphics->SetMouseOverIdx(before);
}

void IVParameterControlKM::OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& mod, float d) {
  const double increment = mod.C ? 0.1 : mod.S ? 0.001 : 0.01;
  double value = GetValue() + static_cast<double>(d) * increment;
  if (const IParam* param = GetParam()) {
    const double range = param->GetMax() - param->GetMin();
    const double step = param->GetStep();
    if (param->GetStepped() && step > 0.0 && d != 0.f && range > 0.0) {
      // One step per wheel event, whatever its size.
      double real = param->Value() + (d > 0.f ? step : -step);
      real = std::clamp(real, param->GetMin(), param->GetMax());
      // Rounding to three decimals keeps the small errors of repeated additions out of the value.
      real = std::round(real * 1000.0) / 1000.0;
      value = (real - param->GetMin()) / range;
    }
  }
  SetValue(value);
  SetDirty(true);
}

void IVParameterControlKM::GetDisplayString(WDL_String& text) const {
  text.Set("");
  const IParam* param = GetParam();
  if (!param) return;
  param->GetDisplay(text, true);
  const char* label = param->GetLabel();
  if (mShowLabel && label && label[0]) {
    text.Append(" ");
    text.Append(label);
  }
}

void IVParameterControlKM::Draw(IGraphics& g) {
  if (!GetParam()) return;
  WDL_String text;
  GetDisplayString(text);
  // A copy, because halving the alpha in mText itself would fade the text further with each
  // redraw.
  IText style = mText;
  if (mDisabled) style.mFGColor.A /= 2;
  g.DrawText(style, text.Get(), mRECT);
}

}  // namespace igraphics
}  // namespace iplug
