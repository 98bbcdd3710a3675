/*
 * Supplies the mouse, drawing and resize behaviour of the editor's small controls. Those bound to
 * a parameter store a new value with SetValue and pass it on with SetDirty(true), while
 * SetDirty(false) just asks for a redraw after a hover change. The corner handle has no parameter
 * and reports through OnParamChange with a tag instead. The switch and the push button keep the
 * modifiers of a press in mMouseMod, set before the value goes out and cleared on release, so they
 * can be read only during the press.
 */
#include "ui/IControlsKM.h"

#include <cmath>
#include <cstring>

#include "platform/igraphics/IGraphicsEditorDelegate.h"

namespace iplug {
namespace igraphics {

// The empty rectangle contains no point, so the mouse never hits the control; the parameter index
// is all it carries.
IVParameterControlHiddenKM::IVParameterControlHiddenKM(int paramIdx)
    : IControl(IRECT(), paramIdx, nullptr) {}

// ---------------------------------------------------------------- corner resizer

namespace {

// A pair counts only when both its tags are set. Half a pair turns everything off, even beside a
// complete one: tags 3, -1, 5, 6 give -1, not 2.
int TagMode(int sizeTag, int sizeResetTag, int scaleTag, int scaleResetTag) {
  const bool size = sizeTag != -1 && sizeResetTag != -1;
  const bool scale = scaleTag != -1 && scaleResetTag != -1;
  const bool noSize = sizeTag == -1 && sizeResetTag == -1;
  const bool noScale = scaleTag == -1 && scaleResetTag == -1;
  if (size && scale) return 0;
  if (size && noScale) return 1;
  if (noSize && scale) return 2;
  return -1;
}

}  // namespace

IBCornerResizerControlKM::IBCornerResizerControlKM(const IBitmap& bitmap, int sizeTag,
                                                   int sizeResetTag, int scaleTag,
                                                   int scaleResetTag, const IRECT& editorBounds,
                                                   float drawOffsetX, float drawOffsetY)
    : ICornerResizerControl(editorBounds, static_cast<float>(bitmap.W())),
      IBitmapBase(bitmap),
      mSizeTag(sizeTag),
      mSizeResetTag(sizeResetTag),
      mScaleTag(scaleTag),
      mScaleResetTag(scaleResetTag),
      mTagMode(TagMode(sizeTag, sizeResetTag, scaleTag, scaleResetTag)),
      mDrawOffsetX(drawOffsetX),
      mDrawOffsetY(drawOffsetY) {
  AttachIControl(this);
}

void IBCornerResizerControlKM::SendTag(int tag) {
  if (tag >= 0 && mDelegate) mDelegate->OnParamChange(tag, kUI, -1);
}

// The mode is chosen before the gesture starts, since OnRescale later reads it to pick the tag.
// The C modifier selects scaling only when both pairs exist; with mode -1 the gesture still
// starts, in whatever mode the graphics object has.
void IBCornerResizerControlKM::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& mod) {
  if (!mGraphics) return;
  switch (mTagMode) {
    case 0: mGraphics->SetResizerMode(mod.C ? EUIResizerMode::Scale : EUIResizerMode::Size); break;
    case 1: mGraphics->SetResizerMode(EUIResizerMode::Size); break;
    case 2: mGraphics->SetResizerMode(EUIResizerMode::Scale); break;
    default: break;
  }
  mGraphics->StartResizeGesture();
}

void IBCornerResizerControlKM::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& mod) {
  // The plug-in resizes the editor on the tag; the handle never does it itself.
  if (!mGraphics) return;
  const bool scale = mTagMode == 2 || (mTagMode == 0 && mod.C);
  if (mTagMode == -1) return;
  // Set before the tag goes out, so that a rescale caused by the plug-in's answer is reported with
  // a tag of the same pair.
  mGraphics->SetResizerMode(scale ? EUIResizerMode::Scale : EUIResizerMode::Size);
  SendTag(scale ? mScaleResetTag : mSizeResetTag);
}

void IBCornerResizerControlKM::OnRescale() {
  IBitmapBase::OnRescale();
  if (mTagMode == -1 || !mGraphics) return;
  // With only one pair present the other tag is -1, which SendTag drops, so a change of the kind
  // that has no tags goes unreported.
  SendTag(mGraphics->GetResizerMode() == EUIResizerMode::Size ? mSizeTag : mScaleTag);
}

void IBCornerResizerControlKM::OnResize() {
  if (!mGraphics) return;
  // Keeps the handle a square in the bottom right corner, as wide as the bitmap: 20 in an 800 by
  // 600 editor gives (780, 580, 800, 600).
  const float side = static_cast<float>(mBitmap.W());
  const float w = static_cast<float>(mGraphics->Width());
  const float h = static_cast<float>(mGraphics->Height());
  SetTargetAndDrawRECTs(IRECT(w - side, h - side, w, h));
}

void IBCornerResizerControlKM::Draw(IGraphics& g) {
  // The pressed look also holds during a resize, when the pointer may have left the handle. The
  // offsets below move only the picture; the area that takes the mouse stays mRECT.
  const int frame = (mMouseIsOver || g.GetResizingInProcess()) ? 2 : 1;
  const IRECT bounds = mRECT.GetTranslated(mDrawOffsetX, mDrawOffsetY);
  g.DrawBitmap(mBitmap, bounds.GetCentredInside(mBitmap), frame, &mBlend);
}

// ---------------------------------------------------------------- static bitmap

IBBitmapControlKM::IBBitmapControlKM(int x, int y, const IBitmap& bitmap)
    : IControl(IRECT(static_cast<float>(x), static_cast<float>(y), bitmap)), IBitmapBase(bitmap) {
  AttachIControl(this);
}

// ---------------------------------------------------------------- popup menu

IBPopupMenuKM::IBPopupMenuKM(int x, int y, int paramIdx, const IBitmap& bitmap, bool wheelEnabled,
                             IActionFunction actionFunc, bool hidden, bool hoverFrames)
    : IControl(IRECT(static_cast<float>(x), static_cast<float>(y), bitmap), paramIdx,
               std::move(actionFunc)),
      IBitmapBase(bitmap),
      mWheelEnabled(wheelEnabled),
      mHidden(hidden),
      mHoverFrames(hoverFrames) {
  AttachIControl(this);
  // PromptUserInput does nothing while prompts are disabled, so without this a click would not
  // open the list.
  mDisablePrompt = false;
  mDblAsSingleClick = true;
}

void IBPopupMenuKM::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  PromptUserInput(0);
}

void IBPopupMenuKM::OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float d) {
  if (!mWheelEnabled) return;
  const IParam* param = GetParam();
  if (!param) return;
  const double range = param->GetMax() - param->GetMin();
  // Guards the division below, and turns away a list with a single value.
  if (!(range > 0.0)) return;
  // One value per whole notch, against the wheel's direction.
  const double steps = std::trunc(param->Value()) - std::trunc(static_cast<double>(d));
  // Value 3 of a parameter running from 0 to 7, with d = 1, gives 2 / 7; at 0 the result -1 / 7 is
  // clamped to 0. A d of 0.4 truncates to 0 and leaves the value alone. Dividing without
  // subtracting the minimum requires a parameter that starts at 0.
  SetValue(std::clamp(steps / range, 0.0, 1.0));
  SetDirty(true);
}

void IBPopupMenuKM::OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  mMouseOver = true;
  SetDirty(false);
}

void IBPopupMenuKM::OnMouseOut() {
  mMouseOver = false;
  SetDirty(false);
}

void IBPopupMenuKM::OnRescale() { IBitmapBase::OnRescale(); }

void IBPopupMenuKM::Draw(IGraphics& g) {
  // Hidden stops only the drawing: the control still takes clicks and opens its list.
  if (mHidden) return;
  // Here the frame shows the hover state and not the value; without hover frames, DrawBitmap picks
  // the frame from the value.
  if (mHoverFrames) {
    g.DrawBitmap(mBitmap, mRECT.GetCentredInside(mBitmap), mMouseOver ? 2 : 1, &mBlend);
    return;
  }
  DrawBitmap(g);
}

// ---------------------------------------------------------------- switch and push button

IBSwitchControlKM::IBSwitchControlKM(float x, float y, const IBitmap& bitmap, int paramIdx)
    : IBSwitchControl(x, y, bitmap, paramIdx) {}

void IBSwitchControlKM::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // Stored before the base class call, which changes the value, so a handler of that change finds
  // the modifiers of this press.
  mMouseMod = mod;
  IBSwitchControl::OnMouseDown(x, y, mod);
}

void IBSwitchControlKM::OnMouseUp(float x, float y, const IMouseMod& mod) {
  mMouseMod = IMouseMod();
  // Calls the switch base directly, passing over IBSwitchControl; the modifiers are already
  // cleared by then.
  ISwitchControlBase::OnMouseUp(x, y, mod);
}

void IBSwitchControlKM::OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  mMouseOver = true;
  SetDirty(false);
}

void IBSwitchControlKM::OnMouseOut() {
  mMouseOver = false;
  SetDirty(false);
}

IBPushControlKM::IBPushControlKM(float x, float y, const IBitmap& bitmap, int paramIdx)
    : IBSwitchControl(x, y, bitmap, paramIdx) {
  // The second click of a double click reaches OnMouseDblClick, which does nothing: one
  // double click acts once.
  mDblAsSingleClick = false;
}

void IBPushControlKM::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& mod) {
  // The plug-in handles the value 1 inside this call, while the modifiers are still here.
  mMouseMod = mod;
  mMouseDown = true;
  SetValue(1.0);
  // SetValue alone only stores the 1; this call passes it to the parameter and the plug-in.
  SetDirty(true);
}

void IBPushControlKM::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  mMouseMod = IMouseMod();
  // Only a press in progress is released (not the button-up of a double click).
  if (!mMouseDown) return;
  mMouseDown = false;
  SetValue(0.0);
  SetDirty(true);
}

// ---------------------------------------------------------------- readout text

IVTextControlKM::IVTextControlKM(const IRECT& bounds, const char* str, const IText& text,
                                 const IColor& BGColor, bool setBoundsBasedOnStr)
    : ITextControl(bounds, str, text, BGColor, setBoundsBasedOnStr) {}

void IVTextControlKM::SetStr(const char* str) {
  if (!str) str = "";
  // Setting the same readout again ends here and costs no redraw. Null was turned into an empty
  // text above, because strcmp needs a valid string.
  if (std::strcmp(str, mStr.Get()) == 0) return;
  ITextControl::SetStr(str);
  SetDirty(true);
}

}  // namespace igraphics
}  // namespace iplug
