#pragma once
// The editor's controls: the base class every control derives from and the framework's
// bitmap, switch, text, knob and corner-resizer controls. A control is owned by the graphics
// object it is attached to; all of this runs on the main thread.

#include <functional>
#include <vector>

#include "platform/igraphics/IGraphicsStructs.h"
#include "platform/igraphics/IPopupMenu.h"
#include "platform/iplug/IPlugConstants.h"
#include "platform/iplug/WDL_String.h"

namespace iplug {
class IParam;
class IGEditorDelegate;

namespace igraphics {

class IGraphics;
class IControl;

using IActionFunction = std::function<void(IControl*)>;

class IControl {
 public:
  IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction actionFunc = nullptr);
  IControl(const IRECT& bounds, IActionFunction actionFunc);
  virtual ~IControl();
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // Mouse events in unscaled editor coordinates. The framework's defaults: a right click opens
  // the value prompt, a double click returns the values to their defaults.
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/,
                           const IMouseMod& /*mod*/) {}
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) {}
  // Called on every move over the control; the default keeps the mouse-over flag.
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  // Returns true when the control used the key.
  virtual bool OnKeyDown(float /*x*/, float /*y*/, const IKeyPress& /*key*/) { return false; }

  // A choice in a menu this control opened (null when dismissed). The default sets the
  // parameter to the chosen item's index, when the value prompt is on.
  virtual void OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int valIdx);
  // Text typed into the text entry this control opened; the default turns it into a value
  // through the parameter (StringToValue) and sets it with SetValueFromUserInput.
  virtual void OnTextEntryCompletion(const char* str, int valIdx);

  virtual void OnAttached() {}
  // The editor's size or scale changed (called for the corner resizer after OnRescale).
  virtual void OnResize() {}
  // The editor's draw scale or screen scale changed.
  virtual void OnRescale() {}

  virtual void Draw(IGraphics& g) = 0;

  // A value from the delegate (host, preset, plug-in): stored and redrawn, nothing sent.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  // A value from a menu or text entry: when it differs, stored and sent (SetDirty(true)).
  virtual void SetValueFromUserInput(double value, int valIdx = 0);
  // The bound parameters' defaults, sent to the plug-in.
  virtual void SetValueToDefault(int valIdx = kNoValIdx);
  // Stores a normalised value (not clamped until SetDirty); nothing is sent.
  virtual void SetValue(double value, int valIdx = 0);
  double GetValue(int valIdx = 0) const;

  // Marks the control for redrawing. With triggerAction the values are clamped to 0..1 and
  // sent to the bound parameters (ending in OnParamChange with kUI), controls bound to the same
  // parameters follow, and the action function runs.
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
  virtual bool IsDirty() const { return mDirty; }
  void ClearDirty() { mDirty = false; }

  // Disabled: no mouse events, blend weight 0.25; enabled again: weight 1.
  virtual void SetDisabled(bool disable);
  bool IsDisabled() const { return mDisabled; }
  virtual void Hide(bool hide);
  bool IsHidden() const { return mHide; }

  virtual void SetText(const IText& text) { mText = text; }
  const IText& GetText() const { return mText; }

  void SetTooltip(const char* str) { mTooltip.Set(str ? str : ""); }
  const char* GetTooltip() const { return mTooltip.Get(); }

  int NVals() const { return static_cast<int>(mVals.size()); }
  int GetParamIdx(int valIdx = 0) const;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The bound parameter of the plug-in, or null.
  const IParam* GetParam(int valIdx = 0) const;
  // Which value a point belongs to: the only one for single-value controls.
  virtual int GetValIdxForPos(float /*x*/, float /*y*/) const {
    return NVals() == 1 ? 0 : kNoValIdx;
  }

  // Drawing bounds and the bounds the mouse hits. The setters mark the old and the new area
  // for redrawing; they do not call OnResize (the graphics object calls it on size changes),
  // so an OnResize may use them.
  const IRECT& GetRECT() const { return mRECT; }
  void SetRECT(const IRECT& bounds);
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetTargetRECT(const IRECT& bounds) { mTargetRECT = bounds; }
  void SetTargetAndDrawRECTs(const IRECT& bounds);
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }

  void SetBlend(const IBlend& blend) { mBlend = blend; }
  const IBlend& GetBlend() const { return mBlend; }

  int GetTag() const { return mTag; }
  void SetTag(int tag) { mTag = tag; }
  const char* GetGroup() const { return mGroup.Get(); }

  bool GetMouseIsOver() const { return mMouseIsOver; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  void SetMouseDblAsSingleClick(bool single) { mDblAsSingleClick = single; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  // The value prompt (menu of display texts or text entry); off for a plain control.
  void DisablePrompt(bool disable) { mDisablePrompt = disable; }
  bool GetPromptDisabled() const { return mDisablePrompt; }
  // Opens the value prompt over the control's bounds (or the given ones) when it is on.
  void PromptUserInput(int valIdx = 0);
  void PromptUserInput(const IRECT& bounds, int valIdx = 0);

  void SetActionFunction(IActionFunction actionFunc) { mActionFunc = std::move(actionFunc); }
  IActionFunction GetActionFunction() const { return mActionFunc; }

  IGraphics* GetUI() const { return mGraphics; }
  IGEditorDelegate* GetDelegate() const { return mDelegate; }
  void SetDelegate(IGEditorDelegate& delegate) { mDelegate = &delegate; }

 protected:
  friend class IGraphics;

  struct ValInfo {
    int mParamIdx = kNoParameter;
    double mValue = 0.0;
  };

  IGraphics* mGraphics = nullptr;
  IGEditorDelegate* mDelegate = nullptr;
  IRECT mRECT;
  IRECT mTargetRECT;
  int mTag = kNoTag;
  WDL_String mGroup;
  IText mText;
  IBlend mBlend;
  WDL_String mTooltip;
  std::vector<ValInfo> mVals;
  IActionFunction mActionFunc;
  bool mDirty = true;
  bool mHide = false;
  bool mDisabled = false;
  bool mDisablePrompt = true;
  bool mDblAsSingleClick = false;
  bool mMouseIsOver = false;
  bool mIgnoreMouse = false;
};

// A control's bitmap, drawn by the control's value.
class IBitmapBase {
 public:
  explicit IBitmapBase(const IBitmap& bitmap) : mBitmap(bitmap) {}
  virtual ~IBitmapBase() = default;

  void AttachIControl(IControl* pControl) { mControl = pControl; }
  // With N frames (N >= 2) frame 1 + int(0.5 + value x (N - 1)) clamped to 1..N, else frame 1,
  // centred in the control's bounds with the control's blend.
  void DrawBitmap(IGraphics& g);
  // Takes the picture for the current screen and draw scale (1x or 2x resource).
  void OnRescale();
  const IBitmap& GetBitmap() const { return mBitmap; }

 protected:
  IBitmap mBitmap;
  IControl* mControl = nullptr;
};

// A control that steps through a number of states on each click.
class ISwitchControlBase : public IControl {
 public:
  ISwitchControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                     IActionFunction actionFunc = nullptr, int numStates = 2);

  // Next state: the value grows by 1/(N - 1) (by 1 for one state); above 1.001 it becomes 0.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  // Pressed flag off, redraw.
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;

 protected:
  int mNumStates;
  bool mMouseDown = false;
};

// A switch drawn as one bitmap frame per state.
class IBSwitchControl : public ISwitchControlBase, public IBitmapBase {
 public:
  IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter);
  IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter);

  void Draw(IGraphics& g) override { DrawBitmap(g); }
  void OnRescale() override { IBitmapBase::OnRescale(); }
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
};

// A text on a background colour. Ignores the mouse.
class ITextControl : public IControl {
 public:
  ITextControl(const IRECT& bounds, const char* str = "", const IText& text = DEFAULT_TEXT,
               const IColor& BGColor = DEFAULT_BGCOLOR, bool setBoundsBasedOnStr = false);

  void Draw(IGraphics& g) override;
  void OnAttached() override;

  // Stores the text (and fits the bounds to it when asked); does not mark the control dirty.
  virtual void SetStr(const char* str);
  void SetStrFmt(int maxlen, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void ClearStr() { SetStr(""); }
  const char* GetStr() const { return mStr.Get(); }
  void SetBoundsBasedOnStr();
  void SetBGColor(const IColor& color) { mBGColor = color; }
  const IColor& GetBGColor() const { return mBGColor; }

 protected:
  WDL_String mStr;
  IColor mBGColor;
  bool mSetBoundsBasedOnStr = false;
};

// A control whose value is dragged with the mouse and turned with the wheel.
class IKnobControlBase : public IControl {
 public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                   EDirection direction = EDirection::Vertical, double gearing = DEFAULT_GEARING);

  void SetGearing(double gearing) { mGearing = gearing; }
  double GetGearing() const { return mGearing; }
  // The area whose height (or width) one gearing's worth of dragging covers.
  virtual IRECT GetKnobDragBounds() { return mTargetRECT; }

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

 protected:
  bool mHideCursorOnDrag = true;
  EDirection mDirection;
  double mGearing;
  bool mMouseDown = false;
  double mMouseDragValue = 0.0;
};

// The handle in the editor's bottom right corner that resizes or rescales the editor by drag.
// It is not in the control list (IGraphics::AttachCornerResizer).
class ICornerResizerControl : public IControl {
 public:
  ICornerResizerControl(const IRECT& graphicsBounds, float size,
                        const IColor& color = COLOR_TRANSLUCENT,
                        const IColor& mouseOverColour = COLOR_BLACK,
                        const IColor& dragColor = COLOR_BLACK);

  void Draw(IGraphics& g) override;
  // Moves the handle into the corner of the editor's current size.
  void OnRescale() override;
  // Starts the graphics object's resize gesture.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  // Back to the editor's first size at scale 1.
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  // Keep the mouse-over flag together with the resize cursor.
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;

 protected:
  float mSize;
  IColor mColor;
  IColor mMouseOverColor;
  IColor mDragColor;
  IRECT mInitialGraphicsBounds;
  ECursor mPrevCursorType = ECursor::ARROW;
};

}  // namespace igraphics
}  // namespace iplug
