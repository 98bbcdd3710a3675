/*
 * Implements the value handling shared by the editor's controls and the mouse behaviour of the
 * switch, text, knob and corner-resizer controls. A control holds normalised values, each
 * optionally bound to a parameter, and input handlers store a new one with SetValue and then call
 * SetDirty(true), which clamps it, sends it to the delegate, updates peers and runs the action
 * function. Values coming from the delegate take SetDirty(false) instead, which only asks for a
 * redraw and so sends nothing back. The graphics and delegate pointers start out null, so code
 * that needs them tests them first.
 */
#include "platform/igraphics/IControl.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/iplug/IParam.h"

namespace iplug {
namespace igraphics {

// ---------------------------------------------------------------- IControl

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction actionFunc)
    : mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(actionFunc)) {
  // Each control starts with one value, even when no parameter is bound, so index 0 works for
  // GetValue and SetValue from the start.
  mVals.push_back(ValInfo{paramIdx, 0.0});
}

IControl::IControl(const IRECT& bounds, IActionFunction actionFunc)
    : IControl(bounds, kNoParameter, std::move(actionFunc)) {}

IControl::~IControl() = default;

void IControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // For a control with several values the default GetValIdxForPos gives kNoValIdx, which
  // PromptUserInput ignores. In a double click the same index means all values.
  if (mod.R) PromptUserInput(GetValIdxForPos(x, y));
}

void IControl::OnMouseDblClick(float x, float y, const IMouseMod& /*mod*/) {
  SetValueToDefault(GetValIdxForPos(x, y));
}

void IControl::OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  const bool wasOver = mMouseIsOver;
  mMouseIsOver = true;
  // This runs on every mouse move, so a redraw is asked for only when the pointer enters.
  if (!wasOver) SetDirty(false);
}

void IControl::OnMouseOut() {
  if (mMouseIsOver) SetDirty(false);
  mMouseIsOver = false;
}

void IControl::OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int valIdx) {
  if (!pSelectedMenu || valIdx < 0 || mDisablePrompt) return;
  const IParam* param = GetParam(valIdx);
  const int chosen = pSelectedMenu->GetChosenItemIdx();
  if (!param || chosen < 0) return;
  // The prompt lists the display texts in their order; without texts the index is the value.
  double value = static_cast<double>(chosen);
  // The item's position need not equal the parameter's value: if the texts stand for 0, 2 and 5,
  // choosing index 1 has to yield 2, which is then normalised.
  if (param->NDisplayTexts() > 0 && !param->GetDisplayTextAtIdx(chosen, &value)) return;
  SetValueFromUserInput(param->ToNormalized(value), valIdx);
}

void IControl::OnTextEntryCompletion(const char* str, int valIdx) {
  const IParam* param = GetParam(valIdx);
  double value = 0.0;
  // A text without a number leaves the value as it was.
  if (!param || !param->StringToValue(str, value)) return;
  SetValueFromUserInput(param->ToNormalized(value), valIdx);
}

void IControl::SetValueFromDelegate(double value, int valIdx) {
  if (valIdx < 0 || valIdx >= NVals()) return;
  if (GetValue(valIdx) != value) {
    SetValue(value, valIdx);
    SetDirty(false);
  }
}

// Passing valIdx on sends just this value. An unchanged value sends nothing and does not run the
// action function.
void IControl::SetValueFromUserInput(double value, int valIdx) {
  if (valIdx < 0 || valIdx >= NVals()) return;
  if (GetValue(valIdx) != value) {
    SetValue(value, valIdx);
    SetDirty(true, valIdx);
  }
}

// Values without a parameter stay as they are. SetDirty comes once after the loop, so the action
// function runs once however many values were reset, and it runs even if none of them changed.
void IControl::SetValueToDefault(int valIdx) {
  for (int v = 0; v < NVals(); ++v) {
    if (valIdx != kNoValIdx && v != valIdx) continue;
    if (const IParam* param = GetParam(v)) SetValue(param->GetDefault(true), v);
  }
  SetDirty(true, valIdx);
}

void IControl::SetValue(double value, int valIdx) {
  if (valIdx >= 0 && valIdx < NVals()) mVals[static_cast<size_t>(valIdx)].mValue = value;
}

// An index out of range reads as 0.0, which a caller cannot tell from a stored zero; SetValue
// ignores such an index.
double IControl::GetValue(int valIdx) const {
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].mValue : 0.0;
}

// The order matters: values are clamped and sent before the peers and the action function run, so
// both find the final value. A wheel step that left 1.005 in the control is sent as 1.0.
void IControl::SetDirty(bool triggerAction, int valIdx) {
  mDirty = true;
  if (!triggerAction) return;
  for (int v = 0; v < NVals(); ++v) {
    if (valIdx != kNoValIdx && v != valIdx) continue;
    ValInfo& val = mVals[static_cast<size_t>(v)];
    val.mValue = std::clamp(val.mValue, 0.0, 1.0);
    if (val.mParamIdx > kNoParameter && mDelegate)
      mDelegate->SendParameterValueFromUI(val.mParamIdx, val.mValue, true);
  }
  if (mGraphics) mGraphics->UpdatePeers(this, valIdx);
  if (mActionFunc) mActionFunc(this);
}

void IControl::SetDisabled(bool disable) {
  // This replaces the weight set through SetBlend; enabling the control again gives 1, not the
  // earlier weight.
  mBlend.mWeight = disable ? GRAYED_ALPHA : 1.f;
  mDisabled = disable;
  SetDirty(false);
}

void IControl::Hide(bool hide) {
  // Compared before mHide changes, so the area is invalidated only on a real switch between shown
  // and hidden.
  if (mHide != hide && mGraphics) mGraphics->InvalidateArea(mRECT);
  mHide = hide;
  SetDirty(false);
}

int IControl::GetParamIdx(int valIdx) const {
  return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].mParamIdx
                                         : kNoParameter;
}

void IControl::SetParamIdx(int paramIdx, int valIdx) {
  if (valIdx >= 0 && valIdx < NVals()) mVals[static_cast<size_t>(valIdx)].mParamIdx = paramIdx;
}

// Null for an index out of range, an unbound value or a control without a delegate, so callers
// have to test the result.
const IParam* IControl::GetParam(int valIdx) const {
  const int paramIdx = GetParamIdx(valIdx);
  return paramIdx > kNoParameter && mDelegate ? mDelegate->GetParam(paramIdx) : nullptr;
}

void IControl::SetRECT(const IRECT& bounds) {
  // The old area has to be invalidated before mRECT is overwritten, or the control's former
  // picture could stay on screen. SetDirty then covers the new one.
  if (mGraphics) mGraphics->InvalidateArea(mRECT);
  mRECT = bounds;
  SetDirty(false);
}

void IControl::SetTargetAndDrawRECTs(const IRECT& bounds) {
  SetRECT(bounds);
  mTargetRECT = bounds;
}

void IControl::PromptUserInput(int valIdx) { PromptUserInput(mRECT, valIdx); }

// Prompts are off by default (mDisablePrompt starts true), so a bound control opens one only after
// DisablePrompt(false).
void IControl::PromptUserInput(const IRECT& bounds, int valIdx) {
  if (valIdx > kNoValIdx && GetParamIdx(valIdx) > kNoParameter && !mDisablePrompt && mGraphics)
    mGraphics->PromptUserInput(*this, bounds, valIdx);
}

// ---------------------------------------------------------------- IBitmapBase

void IBitmapBase::DrawBitmap(IGraphics& g) {
  if (!mControl) return;
  int frame = 1;
  const int n = mBitmap.N();
  // With 3 frames a value of 0.8 gives 1 + int(0.5 + 1.6) = 3. The clamp is needed because
  // SetValue and SetValueFromDelegate store values without limiting them to 0..1.
  if (n > 1)
    frame = std::clamp(
        1 + static_cast<int>(0.5 + mControl->GetValue() * static_cast<double>(n - 1)), 1, n);
  g.DrawBitmap(mBitmap, mControl->GetRECT().GetCentredInside(mBitmap), frame,
               &mControl->GetBlend());
}

void IBitmapBase::OnRescale() {
  if (mControl && mControl->GetUI()) mBitmap = mControl->GetUI()->GetScaledBitmap(mBitmap);
}

// ---------------------------------------------------------------- ISwitchControlBase

ISwitchControlBase::ISwitchControlBase(const IRECT& bounds, int paramIdx,
                                       IActionFunction actionFunc, int numStates)
    : IControl(bounds, paramIdx, std::move(actionFunc)), mNumStates(std::max(numStates, 1)) {
  // Asks for the second click of a quick pair to count as another press. Handled as a double
  // click, it would reach IControl::OnMouseDblClick and return the value to its default.
  mDblAsSingleClick = true;
}

void ISwitchControlBase::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  // Four states give a step of 1/3, so clicks run through 0, 1/3, 2/3 and 1, and the next sum of
  // 4/3 wraps to 0. The base handler is not called, so a right click steps as well and opens no
  // prompt.
  const double step = mNumStates >= 2 ? 1.0 / static_cast<double>(mNumStates - 1) : 1.0;
  double value = GetValue() + step;
  // The last state wraps to the first; the margin absorbs the sum's rounding.
  if (value > 1.001) value = 0.0;
  SetValue(value);
  mMouseDown = true;
  SetDirty(true);
}

void ISwitchControlBase::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  mMouseDown = false;
  SetDirty(false);
}

// ---------------------------------------------------------------- IBSwitchControl

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
    : IBSwitchControl(IRECT(x, y, bitmap), bitmap, paramIdx) {}

// The bitmap's frame count doubles as the number of states, which keeps each click in step with
// one frame. DrawBitmap draws nothing until AttachIControl has set the control.
IBSwitchControl::IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx)
    : ISwitchControlBase(bounds, paramIdx, nullptr, bitmap.N()), IBitmapBase(bitmap) {
  AttachIControl(this);
}

void IBSwitchControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
  ISwitchControlBase::OnMouseDown(x, y, mod);
}

// ---------------------------------------------------------------- ITextControl

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text,
                           const IColor& BGColor, bool setBoundsBasedOnStr)
    : IControl(bounds),
      mStr(str ? str : ""),
      mBGColor(BGColor),
      mSetBoundsBasedOnStr(setBoundsBasedOnStr) {
  mText = text;
  mIgnoreMouse = true;
}

void ITextControl::Draw(IGraphics& g) {
  if (mBGColor.A > 0) g.FillRect(mBGColor, mRECT, &mBlend);
  if (mStr.GetLength() > 0) g.DrawText(mText, mStr.Get(), mRECT, &mBlend);
}

void ITextControl::OnAttached() {
  // The first fit has to wait until here: measuring needs mGraphics, which is still null in the
  // constructor.
  if (mSetBoundsBasedOnStr) SetBoundsBasedOnStr();
}

void ITextControl::SetStr(const char* str) {
  mStr.Set(str ? str : "");
  // Fitting an attached control also marks it dirty, through SetRECT. Without fitting, the caller
  // has to ask for the redraw that shows the new text.
  if (mSetBoundsBasedOnStr) SetBoundsBasedOnStr();
}

void ITextControl::SetStrFmt(int maxlen, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  // Two limits apply: vsnprintf stops at 1023 characters, and maxlen cuts further, so "-12.5 dB"
  // with a maxlen of 5 becomes "-12.5". The clamp keeps the index inside the buffer for a negative
  // or very large maxlen.
  buffer[std::clamp(maxlen, 0, static_cast<int>(sizeof buffer) - 1)] = '\0';
  SetStr(buffer);
}

void ITextControl::SetBoundsBasedOnStr() {
  if (!mGraphics) return;
  IRECT bounds = mRECT;
  mGraphics->MeasureText(mText, mStr.Get(), bounds);
  SetTargetAndDrawRECTs(bounds);
}

// ---------------------------------------------------------------- IKnobControlBase

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction,
                                   double gearing)
    : IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing) {}

void IKnobControlBase::OnMouseDown(float x, float y, const IMouseMod& mod) {
  mMouseDown = true;
  // The drag adds up in its own variable, starting from the current value. If the stored value is
  // changed from elsewhere during the drag, the next move still continues from the sum.
  mMouseDragValue = GetValue();
  if (mHideCursorOnDrag && mGraphics) mGraphics->HideMouseCursor(true, true);
  IControl::OnMouseDown(x, y, mod);
}

void IKnobControlBase::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  if (mHideCursorOnDrag && mGraphics) mGraphics->HideMouseCursor(false, true);
  mMouseDown = false;
  SetDirty(false);
}

void IKnobControlBase::OnMouseDrag(float /*x*/, float /*y*/, float dX, float dY,
                                   const IMouseMod& mod) {
  const IRECT dragBounds = GetKnobDragBounds();
  const double gearing = mod.S ? mGearing * 10.0 : mGearing;
  // The vertical span is negative, as y grows downward, so an upward move (negative dY) raises the
  // value. At a height of 100 and a gearing of 4, moving up by 20 gives -20 / -100 / 4 = 0.05, or
  // 0.005 with mod.S.
  const double span = mDirection == EDirection::Vertical ? dragBounds.T - dragBounds.B
                                                         : dragBounds.R - dragBounds.L;
  if (span == 0.0 || gearing == 0.0) return;
  const double delta = (mDirection == EDirection::Vertical ? dY : dX) / span;
  // Clamping the sum itself means that a drag past the end takes effect again as soon as it turns
  // back.
  mMouseDragValue = std::clamp(mMouseDragValue + delta / gearing, 0.0, 1.0);
  SetValue(mMouseDragValue);
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& mod, float d) {
  const double increment = mod.S ? 0.001 : 0.01;
  // The sum may leave 0..1 here; SetDirty clamps it before it is sent.
  SetValue(GetValue() + increment * d);
  SetDirty(true);
}

// ---------------------------------------------------------------- ICornerResizerControl

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size,
                                             const IColor& color, const IColor& mouseOverColour,
                                             const IColor& dragColor)
    : IControl(graphicsBounds.GetFromBRHC(size, size)),
      mSize(size),
      mColor(color),
      mMouseOverColor(mouseOverColour),
      mDragColor(dragColor),
      mInitialGraphicsBounds(graphicsBounds) {}

void ICornerResizerControl::Draw(IGraphics& g) {
  const IColor& color = g.GetResizingInProcess() ? mDragColor
                        : mMouseIsOver           ? mMouseOverColor
                                                 : mColor;
  // The corners are bottom left, top right and bottom right, which fills the lower right half of
  // the square.
  g.FillTriangle(color, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B, &mBlend);
}

void ICornerResizerControl::OnRescale() {
  // The handle keeps its size at any editor size, while mInitialGraphicsBounds stays unchanged for
  // the double click.
  if (mGraphics) SetTargetAndDrawRECTs(mGraphics->GetBounds().GetFromBRHC(mSize, mSize));
}

void ICornerResizerControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  if (mGraphics) mGraphics->StartResizeGesture();
}

void ICornerResizerControl::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  if (mGraphics)
    mGraphics->Resize(static_cast<int>(mInitialGraphicsBounds.W()),
                      static_cast<int>(mInitialGraphicsBounds.H()), 1.f);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
  // Test the flag before the base class sets it: on a second move SetMouseCursor would return the
  // resize cursor, and that would be stored as the one to restore.
  if (!mMouseIsOver && mGraphics) mPrevCursorType = mGraphics->SetMouseCursor(ECursor::SIZENWSE);
  IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut() {
  // The cursor is restored before the base handler clears mMouseIsOver, since the condition
  // depends on that flag.
  if (mMouseIsOver && mGraphics) mGraphics->SetMouseCursor(mPrevCursorType);
  IControl::OnMouseOut();
}

}  // namespace igraphics
}  // namespace iplug
