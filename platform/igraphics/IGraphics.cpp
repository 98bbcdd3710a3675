/*
 * Owns the controls, routes pointer and key events to them, and turns frame ticks into redraws.
 * Presses and keys go first to a text entry being edited, then to an open popup menu, then to the
 * topmost control hit. A press stores its target in mMouseCapture, which receives the drags and
 * the release. Presses and wheel runs arm the control's parameters at the delegate, and EndGesture
 * ends them again. State changes mark controls dirty or widen mInvalidArea; OnFrameTimer gathers
 * both into one rectangle and has Draw paint it.
 */
#include "platform/igraphics/IGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/iplug/IParam.h"
#include "platform/os/Launch.h"

namespace iplug {
namespace igraphics {

namespace {

// The pointer rests this long on a control before its tooltip shows.
constexpr auto kTooltipDelay = std::chrono::milliseconds(600);
// A wheel that rests this long has ended its run of steps (one gesture for the host).
constexpr auto kWheelGestureRest = std::chrono::milliseconds(300);

}  // namespace

// Unusable arguments are replaced, not rejected: sizes below 1 become 1, a rate of 0 or less
// becomes 60, and a zero, negative, NaN or infinite scale becomes 1. The size and scale
// constraints are not applied here; they act in Resize.
IGraphics::IGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
    : mDelegate(&dlg),
      mWidth(std::max(w, 1)),
      mHeight(std::max(h, 1)),
      mFPS(fps > 0 ? fps : 60),
      mDrawScale(scale > 0.f && std::isfinite(scale) ? scale : 1.f) {}

// Ending gestures calls mDelegate, so the delegate has to outlive this object.
IGraphics::~IGraphics() {
  // A press or wheel run cut short by the closing editor still ends for the host.
  EndGestures();
  // Overlays go first: they hold pointers to the controls that opened them.
  mPopupControl.reset();
  mTextEntryControl.reset();
  mCornerResizer.reset();
  mControls.clear();
}

// Rounds to the nearest pixel and never returns less than 1: an editor width of 333 at a total
// scale of 1.5 gives 499.5, so 500.
int IGraphics::WindowWidth() const {
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(mWidth) * GetTotalScale())));
}

int IGraphics::WindowHeight() const {
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(mHeight) * GetTotalScale())));
}

// ---------------------------------------------------------------- size and scale

void IGraphics::Resize(int w, int h, float scale, bool needsPlatformResize) {
  // std::clamp needs its lower bound not to exceed the upper one; the constraint setters sort
  // their arguments to keep that true.
  w = std::clamp(w, mMinWidth, mMaxWidth);
  h = std::clamp(h, mMinHeight, mMaxHeight);
  // Written as a negated comparison so that NaN is refused too; scale <= 0 would let it through.
  if (!(scale > 0.f) || !std::isfinite(scale)) return;
  scale = std::clamp(scale, mMinScale, mMaxScale);
  // Compared after clamping, so a drag that goes on past a limit stops rebuilding the surface and
  // redrawing.
  if (w == mWidth && h == mHeight && scale == mDrawScale) return;
  // Checked before any member changes, so a refused size leaves the old size, scale and surface in
  // place together.
  const double total = static_cast<double>(scale) * mScreenScale;
  if (!WindowSizeAllowed(w * total, h * total)) return;
  mWidth = w;
  mHeight = h;
  mDrawScale = scale;
  // The back end is called once the new members are set, since WindowWidth() and WindowHeight()
  // derive from them. False leaves the window itself alone; it is resized below only if the host
  // declines.
  PlatformResize(false);
  // The host resizes the window through the view when it takes the request.
  if (needsPlatformResize && !mDelegate->EditorResizeFromUI(WindowWidth(), WindowHeight(), true))
    PlatformResize(true);
  for (auto& control : mControls) control->OnRescale();
  if (mCornerResizer) {
    mCornerResizer->OnRescale();
    mCornerResizer->OnResize();
  }
  // The delegate lays out with the new size already in place, and everything is marked dirty
  // afterwards.
  if (mLayoutOnResize) mDelegate->LayoutUI(this);
  SetAllControlsDirty();
}

// Takes sizes before rounding, so the limits sit half a pixel out: 0.5 still rounds to 1, while
// 32767.5 would round to 32768 and is refused. The rounded area times 4 must also fit an int:
// 32767 x 16384 gives 2147418112 and passes, one more row does not. NaN fails the comparisons and
// is refused.
bool IGraphics::WindowSizeAllowed(double width, double height) {
  return width >= 0.5 && height >= 0.5 && width < kMaxWindowSide + 0.5 &&
         height < kMaxWindowSide + 0.5 &&
         std::round(width) * std::round(height) * 4.0 <= static_cast<double>(INT32_MAX);
}

void IGraphics::SetWindowFillColor(const IColor& color) {
  if (color == mWindowFillColor) return;
  mWindowFillColor = color;
  PlatformWindowFillChanged();
}

// An unchanged scale counts as success. Unlike Resize, this does not run LayoutUI, because the
// editor's own width and height stay as they are, and the draw scale limits play no part.
bool IGraphics::SetScreenScale(float scale) {
  if (!(scale > 0.f) || !std::isfinite(scale)) return false;
  if (scale == mScreenScale) return true;
  const double total = static_cast<double>(mDrawScale) * scale;
  if (!WindowSizeAllowed(mWidth * total, mHeight * total)) return false;
  mScreenScale = scale;
  PlatformResize(false);
  // The host is asked only when a window is open; before that, the new scale simply shows in
  // WindowWidth() and WindowHeight().
  if (WindowIsOpen() && !mDelegate->EditorResizeFromUI(WindowWidth(), WindowHeight(), true))
    PlatformResize(true);
  for (auto& control : mControls) control->OnRescale();
  if (mCornerResizer) {
    mCornerResizer->OnRescale();
    mCornerResizer->OnResize();
  }
  SetAllControlsDirty();
  return true;
}

// The two limits may come in either order. The current draw scale is not touched; the limits take
// effect at the next Resize.
void IGraphics::SetScaleConstraints(float lo, float hi) {
  mMinScale = std::min(lo, hi);
  mMaxScale = std::max(lo, hi);
}

void IGraphics::SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi) {
  mMinWidth = std::min(widthLo, widthHi);
  mMaxWidth = std::max(widthLo, widthHi);
  mMinHeight = std::min(heightLo, heightHi);
  mMaxHeight = std::max(heightLo, heightHi);
}

// Records the base that OnDragResize measures from. Working from the start of the drag, not from
// the previous step, keeps rounding errors from adding up. The press position must already be in
// mResizeDownX and mResizeDownY, which OnMouseDown stores before it calls the control.
void IGraphics::StartResizeGesture() {
  mResizingInProcess = true;
  mResizeStartScale = mDrawScale;
  mResizeStartWidth = mWidth;
  mResizeStartHeight = mHeight;
  if (mCornerResizer) mCornerResizer->SetDirty(false);
}

void IGraphics::OnDragResize(float x, float y) {
  // Device pixels of the pointer: the window grows under it while editor coordinates shrink.
  const float px = x * GetTotalScale();
  const float py = y * GetTotalScale();
  if (mResizerMode == EUIResizerMode::Scale) {
    // The press position is the divisor below; zero would break the ratio and a negative value
    // would turn it round.
    if (mResizeDownX <= 0.f || mResizeDownY <= 0.f) return;
    // The axis that grew more decides. Pressed at device pixel (800, 600) with start scale 1 and
    // dragged to (1000, 660), the ratios are 1.25 and 1.1, so the new scale is 1.25.
    const float scale = mResizeStartScale * std::max(px / mResizeDownX, py / mResizeDownY);
    Resize(mWidth, mHeight, scale);
  } else {
    // Turns device pixels back into editor units. With draw scale 1 and screen scale 2, a pointer
    // 100 device pixels right of the press widens the editor by 50.
    const float startTotal = mResizeStartScale * mScreenScale;
    const int w =
        mResizeStartWidth + static_cast<int>(std::lround((px - mResizeDownX) / startTotal));
    const int h =
        mResizeStartHeight + static_cast<int>(std::lround((py - mResizeDownY) / startTotal));
    // The default minimum size is 0, so the floor of 1 is set here; a size of 0 would be refused
    // by WindowSizeAllowed instead of shrinking the editor as far as it goes.
    Resize(std::max(w, 1), std::max(h, 1), mDrawScale);
  }
}

// ---------------------------------------------------------------- controls

void IGraphics::AdoptControl(IControl* pControl) {
  // Has to run before OnAttached, so that the control already knows its graphics and delegate and
  // shows its parameters' current values. Values without a parameter keep what the control set
  // itself.
  pControl->mGraphics = this;
  pControl->mDelegate = mDelegate;
  for (int v = 0; v < pControl->NVals(); ++v)
    if (const IParam* param = pControl->GetParam(v)) pControl->SetValue(param->GetNormalized(), v);
}

IControl* IGraphics::AttachControl(IControl* pControl, int ctrlTag, const char* group) {
  if (!pControl) return nullptr;
  AdoptControl(pControl);
  pControl->mTag = ctrlTag;
  pControl->mGroup.Set(group ? group : "");
  // Added to the list before OnAttached, so the control can be found by tag or index from inside
  // that call. The position in the list is also the stacking order: later controls draw on top and
  // are hit first.
  mControls.emplace_back(pControl);
  pControl->OnAttached();
  pControl->SetDirty(false);
  return pControl;
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* pControl, EUIResizerMode sizeMode,
                                    bool layoutOnResize) {
  if (!pControl) return;
  // The raw pointers to the old handle are dropped first, because reset destroys it.
  if (mMouseCapture == mCornerResizer.get()) mMouseCapture = nullptr;
  if (mMouseOver == mCornerResizer.get()) mMouseOver = nullptr;
  mCornerResizer.reset(pControl);
  mResizerMode = sizeMode;
  mLayoutOnResize = layoutOnResize;
  AdoptControl(pControl);
  pControl->OnAttached();
  pControl->OnRescale();
  pControl->OnResize();
  pControl->SetDirty(false);
}

// The menu control lives outside mControls, so GetControl, GetControlWithTag and ForAllControls do
// not reach it. One that is already attached is dismissed and replaced.
void IGraphics::AttachPopupMenuControl(const IText& text, const IRECT& bounds) {
  RemovePopupMenuControl();
  mPopupControl = std::make_unique<IPopupMenuControl>(kNoParameter, text, IRECT(), bounds);
  AdoptControl(mPopupControl.get());
}

void IGraphics::RemovePopupMenuControl() {
  if (!mPopupControl) return;
  // Without this, the coming mouse up would be sent to a destroyed control.
  if (mMouseCapture == mPopupControl.get()) mMouseCapture = nullptr;
  mPopupControl->Dismiss();
  mPopupControl.reset();
}

void IGraphics::AttachTextEntryControl() {
  RemoveTextEntryControl();
  mTextEntryControl = std::make_unique<ITextEntryControl>();
  AdoptControl(mTextEntryControl.get());
}

void IGraphics::RemoveTextEntryControl() {
  if (!mTextEntryControl) return;
  if (mMouseCapture == mTextEntryControl.get()) mMouseCapture = nullptr;
  mTextEntryControl->DismissEdit();
  mTextEntryControl.reset();
}

IControl* IGraphics::GetControl(int idx) const {
  return idx >= 0 && idx < NControls() ? mControls[static_cast<size_t>(idx)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag(int ctrlTag) const {
  // Untagged controls carry kNoTag, so searching for it would return an arbitrary one of them.
  if (ctrlTag == kNoTag) return nullptr;
  for (const auto& control : mControls)
    if (control->GetTag() == ctrlTag) return control.get();
  return nullptr;
}

int IGraphics::GetControlIdx(const IControl* pControl) const {
  for (int i = 0; i < NControls(); ++i)
    if (mControls[static_cast<size_t>(i)].get() == pControl) return i;
  return -1;
}

void IGraphics::RemoveAllControls() {
  // Gestures end and overlays are dismissed while the controls they refer to still exist. The raw
  // pointers are then cleared before the objects go. The popup and text entry controls themselves
  // are kept for reuse; the corner resizer is not.
  EndGestures();
  if (mPopupControl) mPopupControl->Dismiss();
  if (mTextEntryControl) mTextEntryControl->DismissEdit();
  mMouseCapture = nullptr;
  mMouseOver = nullptr;
  mMouseOverIdx = -1;
  mTooltipControl = nullptr;
  HideTooltip();
  mResizingInProcess = false;
  mCornerResizer.reset();
  mControls.clear();
  InvalidateArea(GetBounds());
}

// func must not attach or remove controls, since that would change the vector being iterated.
void IGraphics::ForAllControls(const std::function<void(IControl&)>& func) {
  for (auto& control : mControls) func(*control);
}

void IGraphics::ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& func) {
  // Unbound values have no parameter index, so without this check a call with kNoParameter would
  // match them.
  if (paramIdx <= kNoParameter) return;
  for (auto& control : mControls) {
    for (int v = 0; v < control->NVals(); ++v) {
      if (control->GetParamIdx(v) == paramIdx) {
        func(*control);
        // A control with two values on the same parameter is passed to func once, not twice.
        break;
      }
    }
  }
}

// The popup and text entry need no mark here: while open, they are drawn in each Draw whatever the
// area.
void IGraphics::SetAllControlsDirty() {
  for (auto& control : mControls) control->SetDirty(false);
  if (mCornerResizer) mCornerResizer->SetDirty(false);
  InvalidateArea(GetBounds());
}

// Drops pending redraws without painting. The popup menu and text entry keep their dirty state.
void IGraphics::SetAllControlsClean() {
  for (auto& control : mControls) control->ClearDirty();
  if (mCornerResizer) mCornerResizer->ClearDirty();
  mInvalidArea = IRECT();
}

// With kNoValIdx all of the caller's values are passed on, otherwise just the one named. The
// caller is skipped even if another of its own values shares the parameter.
void IGraphics::UpdatePeers(IControl* pCaller, int callerValIdx) {
  if (!pCaller) return;
  for (int v = 0; v < pCaller->NVals(); ++v) {
    if (callerValIdx != kNoValIdx && v != callerValIdx) continue;
    const int paramIdx = pCaller->GetParamIdx(v);
    if (paramIdx <= kNoParameter) continue;
    const double value = pCaller->GetValue(v);
    for (auto& control : mControls) {
      if (control.get() == pCaller) continue;
      for (int w = 0; w < control->NVals(); ++w)
        if (control->GetParamIdx(w) == paramIdx) control->SetValueFromDelegate(value, w);
    }
  }
}

// ---------------------------------------------------------------- mouse and keys

IControl* IGraphics::GetMouseControl(float x, float y) const {
  if (mCornerResizer && !mCornerResizer->IsHidden() && !mCornerResizer->IsDisabled() &&
      mCornerResizer->IsHit(x, y))
    return mCornerResizer.get();
  // Searched from the back because the last attached control is painted on top.
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    IControl* control = it->get();
    if (control->IsHidden() || control->IsDisabled() || control->GetIgnoreMouse()) continue;
    if (control->IsHit(x, y)) return control;
  }
  return nullptr;
}

// Only forgets the control: it gets no OnMouseUp, and the press gesture stays open until the
// button is released or another call ends it. A hidden pointer is shown again.
void IGraphics::ReleaseMouseCapture() {
  mMouseCapture = nullptr;
  if (mCursorHidden) HideMouseCursor(false, false);
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
  EndWheelGesture();
  HideTooltip();
  mTooltipControl = nullptr;
  // Kept in device pixels and set before the control is called, because the corner resizer may
  // start a resize from its own press.
  mResizeDownX = x * GetTotalScale();
  mResizeDownY = y * GetTotalScale();
  if (mTextEntryControl && mTextEntryControl->IsEditing()) {
    if (mTextEntryControl->GetRECT().Contains(x, y)) {
      mMouseCapture = mTextEntryControl.get();
      mTextEntryControl->OnMouseDown(x, y, mod);
    } else {
      // A click elsewhere ends the entry as Return would; the click itself is used up.
      mTextEntryControl->CommitEdit();
    }
    return;
  }
  // An open menu takes the press wherever it lands, including outside the menu's own bounds.
  if (mPopupControl && !mPopupControl->GetCollapsed()) {
    mMouseCapture = mPopupControl.get();
    mPopupControl->OnMouseDown(x, y, mod);
    return;
  }
  IControl* control = GetMouseControl(x, y);
  mMouseCapture = control;
  if (!control) return;
  // Armed before the handler runs, so that parameter changes made during the press already belong
  // to the gesture. Whether the press opened a prompt is known only afterwards, hence the
  // confirmation after the call.
  ArmGesture(*control, mPressGesture);
  control->OnMouseDown(x, y, mod);
  ConfirmPressGesture();
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
  const bool wasResizing = mResizingInProcess;
  mResizingInProcess = false;
  IControl* control = mMouseCapture;
  // Cleared before the handler, so the control already sees the press as over. The gesture ends
  // after it, so a last change made on release is still included.
  mMouseCapture = nullptr;
  if (control) control->OnMouseUp(x, y, mod);
  EndGesture(mPressGesture);
  if (wasResizing && mCornerResizer) mCornerResizer->SetDirty(false);
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {
  // During a corner drag the movement resizes the editor and is not passed to the captured
  // control.
  if (mResizingInProcess) {
    OnDragResize(x, y);
    return;
  }
  if (mMouseCapture) mMouseCapture->OnMouseDrag(x, y, dX, dY, mod);
}

bool IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  EndWheelGesture();
  HideTooltip();
  mResizeDownX = x * GetTotalScale();
  mResizeDownY = y * GetTotalScale();
  if (mTextEntryControl && mTextEntryControl->IsEditing()) {
    if (mTextEntryControl->GetRECT().Contains(x, y)) {
      mMouseCapture = mTextEntryControl.get();
      mTextEntryControl->OnMouseDblClick(x, y, mod);
    } else {
      mTextEntryControl->CommitEdit();
    }
    return true;
  }
  if (mPopupControl && !mPopupControl->GetCollapsed()) {
    mMouseCapture = mPopupControl.get();
    // In an open menu the second click of a pair counts as an ordinary press.
    mPopupControl->OnMouseDown(x, y, mod);
    return true;
  }
  IControl* control = GetMouseControl(x, y);
  mMouseCapture = control;
  // False means that the click met nothing; a click that merely closed a text entry still returns
  // true.
  if (!control) return false;
  ArmGesture(*control, mPressGesture);
  if (control->GetMouseDblAsSingleClick())
    control->OnMouseDown(x, y, mod);
  else
    control->OnMouseDblClick(x, y, mod);
  ConfirmPressGesture();
  return true;
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d) {
  HideTooltip();
  if (mTextEntryControl && mTextEntryControl->IsEditing()) return;
  if (mPopupControl && !mPopupControl->GetCollapsed()) {
    mPopupControl->OnMouseWheel(x, y, mod, d);
    return;
  }
  IControl* control = GetMouseControl(x, y);
  // Steps that arrive over another control, or over none, close the previous control's run first.
  if (control != mWheelGestureControl) EndWheelGesture();
  if (!control) return;
  // During a press the press's gesture holds the steps.
  if (!mWheelGestureControl && mPressGesture.empty()) {
    mWheelGestureControl = control;
    ArmGesture(*control, mWheelGesture);
  }
  // Each step restarts the rest period. Steps at 0, 200 and 400 ms form one run, which ends at the
  // first frame from 700 ms on.
  mWheelGestureLastStep = Now();
  control->OnMouseWheel(x, y, mod, d);
}

bool IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod) {
  if (mPopupControl && !mPopupControl->GetCollapsed()) {
    mPopupControl->OnMouseOver(x, y, mod);
    return true;
  }
  IControl* control = GetMouseControl(x, y);
  if (control != mWheelGestureControl) EndWheelGesture();
  // The flag governs only the controls' hover calls; tooltip tracking below runs either way.
  if (mEnableMouseOver) {
    if (mMouseOver && mMouseOver != control) mMouseOver->OnMouseOut();
    mMouseOver = control;
    // The corner resizer is not in mControls, so over it the index is -1 although mMouseOver is
    // set.
    mMouseOverIdx = control ? GetControlIdx(control) : -1;
    if (control) control->OnMouseOver(x, y, mod);
  }
  // The delay restarts only when the control changes; moving about within one control updates just
  // the position.
  if (control != mTooltipControl) {
    HideTooltip();
    mTooltipControl = control;
    mTooltipSince = Now();
  }
  mTooltipX = x;
  mTooltipY = y;
  return control != nullptr;
}

void IGraphics::OnMouseOut() {
  EndWheelGesture();
  if (mPopupControl && !mPopupControl->GetCollapsed()) mPopupControl->OnMouseOut();
  if (mMouseOver) mMouseOver->OnMouseOut();
  mMouseOver = nullptr;
  mMouseOverIdx = -1;
  mTooltipControl = nullptr;
  HideTooltip();
}

bool IGraphics::OnKeyDown(float x, float y, const IKeyPress& key) {
  if (mTextEntryControl && mTextEntryControl->IsEditing())
    return mTextEntryControl->OnKeyDown(x, y, key);
  if (mPopupControl && !mPopupControl->GetCollapsed()) return mPopupControl->OnKeyDown(x, y, key);
  if (IControl* control = GetMouseControl(x, y)) return control->OnKeyDown(x, y, key);
  return false;
}

void IGraphics::OnFocusLost() {
  if (mTextEntryControl && mTextEntryControl->IsEditing()) mTextEntryControl->CommitEdit();
}

// ---------------------------------------------------------------- gestures

void IGraphics::ArmGesture(const IControl& control, std::vector<int>& params) {
  // A gesture still held in this list is ended first, so arming never overwrites parameters the
  // host has yet to see released.
  EndGesture(params);
  for (int v = 0; v < control.NVals(); ++v) {
    const int paramIdx = control.GetParamIdx(v);
    if (paramIdx <= kNoParameter) continue;
    // A parameter bound to two values is armed once, to match the single end call it gets later.
    if (std::find(params.begin(), params.end(), paramIdx) != params.end()) continue;
    params.push_back(paramIdx);
    mDelegate->ArmInformHostOfParamChangeFromUI(paramIdx);
  }
}

void IGraphics::EndGesture(std::vector<int>& params) {
  std::vector<int> ended;
  // The list is emptied before the delegate is called, so a nested call that ends the same gesture
  // finds nothing and no parameter is ended twice.
  ended.swap(params);
  for (int paramIdx : ended) mDelegate->EndInformHostOfParamChangeFromUI(paramIdx);
}

void IGraphics::ConfirmPressGesture() {
  const bool prompted = (mPopupControl && !mPopupControl->GetCollapsed()) ||
                        (mTextEntryControl && mTextEntryControl->IsEditing());
  // The press only opened a menu or text entry, so its gesture is closed without having been begun
  // for the host here.
  if (prompted) {
    EndGesture(mPressGesture);
    return;
  }
  // Held without moving, the control still has the parameter: the host's touch starts now.
  for (int paramIdx : mPressGesture) mDelegate->BeginInformHostOfParamChangeFromUI(paramIdx);
}

void IGraphics::EndWheelGesture() {
  mWheelGestureControl = nullptr;
  EndGesture(mWheelGesture);
}

void IGraphics::EndRestingWheelGesture() {
  if (mWheelGestureControl && Now() - mWheelGestureLastStep >= kWheelGestureRest) EndWheelGesture();
}

void IGraphics::EndGestures() {
  EndWheelGesture();
  EndGesture(mPressGesture);
}

void IGraphics::HideMouseCursor(bool hide, bool lock) {
  mCursorHidden = hide;
  // Locking counts only together with hiding, so showing the pointer also clears the lock flag.
  mCursorLocked = hide && lock;
  PlatformHideCursor(hide, lock);
}

ECursor IGraphics::SetMouseCursor(ECursor cursor) {
  const ECursor previous = mCursor;
  mCursor = cursor;
  PlatformSetCursor(cursor);
  return previous;
}

// ---------------------------------------------------------------- tooltips

void IGraphics::EnableTooltips(bool enable) {
  mEnableTooltips = enable;
  if (!enable) HideTooltip();
}

void IGraphics::HideTooltip() {
  if (mShownTooltip.GetLength() == 0) return;
  // The old rectangle must be invalidated before it is reset, or the tooltip would stay painted.
  InvalidateArea(mTooltipRECT);
  mShownTooltip.Clear();
  mTooltipRECT = IRECT();
}

void IGraphics::UpdateTooltip() {
  // Runs each frame but places a tooltip only once; a non-empty mShownTooltip means that one is
  // already up. A held press suppresses it.
  if (!mEnableTooltips || !mTooltipControl || mMouseCapture || mShownTooltip.GetLength() > 0)
    return;
  if (mPopupControl && !mPopupControl->GetCollapsed()) return;
  if (mTextEntryControl && mTextEntryControl->IsEditing()) return;
  const char* text = mTooltipControl->GetTooltip();
  if (!text || !*text || Now() - mTooltipSince < kTooltipDelay) return;
  mShownTooltip.Set(text);
  const IText style(13.f, COLOR_BLACK, DEFAULT_FONT, EAlign::Near, EVAlign::Top);
  IRECT textBox(0.f, 0.f, 1000.f, 100.f);
  // The 12 extra units leave room around the text. In an editor 400 wide, a 120-wide tooltip for a
  // pointer at x 350 would start at 358 and is moved back to 280. If it is wider than the editor,
  // the upper bound becomes 0 and it starts at the left edge.
  const float width = MeasureText(style, text, textBox) + 12.f;
  const float height = style.mSize + 10.f;
  // Below and right of the pointer, kept inside the editor.
  float left = std::clamp(mTooltipX + 8.f, 0.f, std::max(0.f, static_cast<float>(mWidth) - width));
  // Flips above the pointer when it would pass the bottom. In an editor 300 high with the pointer
  // at y 290, the 23-high box would span 308 to 331, so it goes to 290 - 23 - 4 = 263.
  float top = mTooltipY + 18.f;
  if (top + height > mHeight) top = std::max(0.f, mTooltipY - height - 4.f);
  mTooltipRECT = IRECT(left, top, left + width, top + height);
  InvalidateArea(mTooltipRECT);
}

void IGraphics::DrawTooltip() {
  if (mShownTooltip.GetLength() == 0) return;
  FillRect(IColor(240, 250, 248, 230), mTooltipRECT);
  DrawRect(IColor(255, 90, 90, 90), mTooltipRECT);
  const IText style(13.f, COLOR_BLACK, DEFAULT_FONT, EAlign::Center, EVAlign::Middle);
  DrawText(style, mShownTooltip.Get(), mTooltipRECT);
}

// ---------------------------------------------------------------- prompts

void IGraphics::PromptUserInput(IControl& control, const IRECT& bounds, int valIdx) {
  const IParam* param = control.GetParam(valIdx);
  if (!param) return;
  // The control holds a normalized value. It is converted and constrained first, so that it can be
  // compared exactly with the values of the display texts below.
  const double current = param->Constrain(param->FromNormalized(control.GetValue(valIdx)));
  if (param->NDisplayTexts() > 0) {
    // The same member menu serves each prompt, so the previous items are removed first.
    mPromptPopupMenu.Clear();
    for (int i = 0; i < param->NDisplayTexts(); ++i) {
      double value = 0.0;
      const char* text = param->GetDisplayTextAtIdx(i, &value);
      IPopupMenu::Item* item = mPromptPopupMenu.AddItem(text ? text : "");
      if (value == current) item->SetChecked(true);
    }
    CreatePopupMenu(control, mPromptPopupMenu, bounds, valIdx);
  } else {
    WDL_String text;
    param->GetDisplay(current, false, text, false);
    CreateTextEntry(control, control.GetText(), bounds, text.Get(), valIdx);
  }
}

IPopupMenu* IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds,
                                       int valIdx) {
  if (!mPopupControl) AttachPopupMenuControl();
  // Only one overlay is open at a time; CreateTextEntry closes an open menu in the same way.
  if (mTextEntryControl && mTextEntryControl->IsEditing()) mTextEntryControl->DismissEdit();
  HideTooltip();
  mPopupControl->CreatePopupMenu(menu, bounds, &control, valIdx);
  return nullptr;
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                                const char* str, int valIdx) {
  if (!mTextEntryControl) AttachTextEntryControl();
  if (mPopupControl && !mPopupControl->GetCollapsed()) mPopupControl->Dismiss();
  HideTooltip();
  mTextEntryControl->CreateTextEntry(&control, text, bounds, str ? str : "", valIdx);
  // The entry is already set up when the back end is told to take the keyboard focus.
  PlatformTextEntryStarted();
}

EMsgBoxResult IGraphics::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                        IMsgBoxCompletionHandlerFunc completionHandler) {
  const MessageBoxOwner owner = GetMessageBoxOwner();
  // Stays kNoResult if the wait ends without the box having run. The callback writes to locals by
  // reference, so it must finish before WaitForUser returns.
  EMsgBoxResult result = kNoResult;
  // The box waits for the user without holding the host's calls up (the delegate's wait).
  mDelegate->WaitForUser([&](const UserWaitCancel* cancel) {
    result = ShowPlatformMessageBox(text, caption, type, &owner, cancel);
  });
  if (completionHandler) completionHandler(result);
  return result;
}

void IGraphics::PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action,
                              const char* ext) {
  bool noDialogProgram = false;
  std::string chosen;
  // Copied up front, so the dialog does not read the caller's strings during the wait.
  const std::string startFolder = path.Get();
  const std::string extension = ext ? ext : "";
  mDelegate->WaitForUser([&](const UserWaitCancel* cancel) {
    chosen = PromptForFilePath(action == EFileAction::Save, startFolder, extension,
                               &noDialogProgram, cancel);
  });
  // Without a dialog the request would end silently: the user is told why.
  if (noDialogProgram) ShowMessageBox(kNoFileDialogMessage, kNoFileDialogCaption, kMB_OK);
  // Cancelling empties fileName but leaves path as the caller passed it. Choosing
  // "/music/take.wav" sets path to "/music/".
  fileName.Set(chosen.c_str());
  if (chosen.empty()) return;
  WDL_String folder(chosen.c_str());
  folder.remove_filepart();
  folder.Append("/");
  path.Set(folder.Get());
}

bool IGraphics::OpenURL(const char* url, const char* msgWindowTitle, const char* /*confirmMsg*/,
                        const char* errMsgOnFailure) {
  if (!url || !*url) return false;
  const bool opened = OpenURLWithSystem(url);
  if (!opened && errMsgOnFailure)
    ShowMessageBox(errMsgOnFailure, msgWindowTitle ? msgWindowTitle : "", kMB_OK);
  return opened;
}

IBitmap IGraphics::GetScaledBitmap(IBitmap& src) {
  // Without a resource name there is nothing to load again, so the bitmap is returned as it is.
  if (!*src.GetResourceName()) return src;
  return LoadBitmap(src.GetResourceName(), src.N(), src.GetFramesAreHorizontal());
}

// ---------------------------------------------------------------- redrawing

bool IGraphics::IsDirty(IRECT& area) const {
  // Hidden controls are included, so the place a control has just vanished from is repainted. The
  // result is cut to the editor, and a change wholly outside it causes no frame.
  IRECT dirty = mInvalidArea;
  for (const auto& control : mControls)
    if (control->IsDirty()) dirty = dirty.Union(control->GetRECT());
  if (mCornerResizer && mCornerResizer->IsDirty()) dirty = dirty.Union(mCornerResizer->GetRECT());
  if (mPopupControl && mPopupControl->IsDirty()) dirty = dirty.Union(mPopupControl->GetRECT());
  if (mTextEntryControl && mTextEntryControl->IsDirty())
    dirty = dirty.Union(mTextEntryControl->GetRECT());
  area = dirty.Intersect(GetBounds());
  return !area.Empty();
}

void IGraphics::Draw(const IRECT& area) {
  // Painting follows the stacking order: controls as attached, then resizer, menu, text entry and
  // tooltip.
  BeginFrame(area);
  for (auto& control : mControls) {
    if (!control->IsHidden() && control->GetRECT().Intersects(area)) control->Draw(*this);
    // Cleared even when the control was hidden or outside the area, so a caller should pass an
    // area that covers the dirty controls, as IsDirty supplies.
    control->ClearDirty();
  }
  if (mCornerResizer) {
    if (!mCornerResizer->IsHidden() && mCornerResizer->GetRECT().Intersects(area))
      mCornerResizer->Draw(*this);
    mCornerResizer->ClearDirty();
  }
  if (mPopupControl) {
    if (!mPopupControl->GetCollapsed()) mPopupControl->Draw(*this);
    mPopupControl->ClearDirty();
  }
  if (mTextEntryControl) {
    if (mTextEntryControl->IsEditing()) mTextEntryControl->Draw(*this);
    mTextEntryControl->ClearDirty();
  }
  DrawTooltip();
  // Areas invalidated by a control while it draws are dropped here along with the painted ones.
  mInvalidArea = IRECT();
  EndFrame(area);
}

void IGraphics::AnimateOverlays() {
  if (mPopupControl && !mPopupControl->GetCollapsed()) mPopupControl->OnFrame(Now());
}

void IGraphics::OnFrameTimer() {
  // These three steps may change what is on show, so they come before IsDirty and their results
  // are painted in the same frame.
  EndRestingWheelGesture();
  AnimateOverlays();
  UpdateTooltip();
  IRECT area;
  if (IsDirty(area)) Draw(area);
}

}  // namespace igraphics
}  // namespace iplug
