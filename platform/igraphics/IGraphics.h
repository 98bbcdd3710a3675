#pragma once
// The editor's graphics object: the control list, mouse and key dispatch, size and scale,
// value prompts (popup menus and text entry drawn inside the editor), tooltips, resources and
// the drawing primitives. IGraphicsLinux (IGraphicsLinux.h) draws it with Cairo into an X11
// child window of the host or into an offscreen image. Main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphicsStructs.h"
#include "platform/igraphics/IPopupMenu.h"
#include "platform/iplug/WDL_String.h"
#include "platform/os/MessageBox.h"

namespace iplug {
class IGEditorDelegate;

namespace igraphics {

// Called with the pressed button once a message box has closed.
using IMsgBoxCompletionHandlerFunc = std::function<void(EMsgBoxResult result)>;

class IGraphics {
 public:
  // w x h unscaled editor pixels; fps: redraw rate of dirty controls (0: 60); scale: draw scale.
  IGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 0, float scale = 1.f);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // ---- window (the back end's)
  // Opens the window: parent is the host's X11 window ID (as a pointer-sized integer), or null
  // for an offscreen image. Sets the drawing-context flag: true when the surface and window
  // exist. Returns the window handle, null on failure.
  virtual void* OpenWindow(void* parent) = 0;
  virtual void CloseWindow() = 0;
  virtual bool WindowIsOpen() const = 0;
  // Whether the drawing context exists. The base has none.
  virtual bool DrawContextValid() const { return false; }
  virtual void SetDrawContextValid(bool /*valid*/) {}

  // ---- size and scale
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  float GetDrawScale() const { return mDrawScale; }
  float GetScreenScale() const { return mScreenScale; }
  float GetTotalScale() const { return mDrawScale * mScreenScale; }
  // The window's size in device pixels: the editor's size times draw and screen scale.
  int WindowWidth() const;
  int WindowHeight() const;
  IRECT GetBounds() const {
    return IRECT(0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight));
  }
  // New size and draw scale (clamped to the constraints). Controls get OnRescale, the corner
  // resizer also OnResize, the layout runs again when layout-on-resize is on, everything is
  // redrawn; with needsPlatformResize the delegate asks the host to resize the window. A size
  // whose window the window system cannot show (WindowSizeAllowed) is refused: the old stays.
  void Resize(int w, int h, float scale, bool needsPlatformResize = true);
  // The host's content scale (device pixels per editor pixel at draw scale 1); false, and the
  // old scale kept, when the window would be too large.
  bool SetScreenScale(float scale);
  // X11 coordinates are signed 16-bit, and Xlib sizes a window's image in an int.
  static constexpr int kMaxWindowSide = 32767;
  static bool WindowSizeAllowed(double width, double height);
  // Where the host makes the window larger than the editor: this colour beside it.
  void SetWindowFillColor(const IColor& color);
  const IColor& GetWindowFillColor() const { return mWindowFillColor; }
  void SetScaleConstraints(float lo, float hi);
  float GetMinScale() const { return mMinScale; }
  float GetMaxScale() const { return mMaxScale; }
  void SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi);

  EUIResizerMode GetResizerMode() const { return mResizerMode; }
  void SetResizerMode(EUIResizerMode mode) { mResizerMode = mode; }
  // A corner-resizer drag in progress: mouse drags resize or rescale until the button is up.
  void StartResizeGesture();
  bool GetResizingInProcess() const { return mResizingInProcess; }
  void SetLayoutOnResize(bool layoutOnResize) { mLayoutOnResize = layoutOnResize; }
  bool GetLayoutOnResize() const { return mLayoutOnResize; }

  // ---- controls
  // Takes ownership; returns the control.
  IControl* AttachControl(IControl* pControl, int ctrlTag = kNoTag, const char* group = "");
  // Takes ownership of the handle, which stays outside the control list; it gets OnRescale
  // and OnResize at once and after every size or scale change.
  void AttachCornerResizer(ICornerResizerControl* pControl,
                           EUIResizerMode sizeMode = EUIResizerMode::Scale,
                           bool layoutOnResize = false);
  void AttachPopupMenuControl(const IText& text = DEFAULT_LABEL_TEXT,
                              const IRECT& bounds = IRECT());
  void RemovePopupMenuControl();
  void AttachTextEntryControl();
  void RemoveTextEntryControl();
  IPopupMenuControl* GetPopupMenuControl() const { return mPopupControl.get(); }
  ITextEntryControl* GetTextEntryControl() const { return mTextEntryControl.get(); }
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }

  int NControls() const { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int idx) const;
  // The first control attached with the tag, or null.
  IControl* GetControlWithTag(int ctrlTag) const;
  int GetControlIdx(const IControl* pControl) const;
  void RemoveAllControls();
  void ForAllControls(const std::function<void(IControl&)>& func);
  // Every control bound to the parameter.
  void ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& func);
  void SetAllControlsDirty();
  void SetAllControlsClean();
  // Marks an area for redrawing that no control covers any more (a closed menu, moved bounds).
  void InvalidateArea(const IRECT& area) { mInvalidArea = mInvalidArea.Union(area); }
  // Controls bound to the same parameter as the caller's value take its value (no resend).
  void UpdatePeers(IControl* pCaller, int callerValIdx);

  IGEditorDelegate* GetDelegate() const { return mDelegate; }

  // ---- mouse, keys, tooltips
  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  void EnableMultiTouch(bool enable) { mEnableMultiTouch = enable; }
  bool MultiTouchEnabled() const { return mEnableMultiTouch; }
  void EnableTooltips(bool enable);
  bool TooltipsEnabled() const { return mEnableTooltips; }
  // Index of the control the mouse is over (-1 none).
  int GetMouseOverIdx() const { return mMouseOverIdx; }
  void SetMouseOverIdx(int idx) { mMouseOverIdx = idx; }
  // The control that has the mouse press in progress, or null.
  IControl* GetCapturedControl() const { return mMouseCapture; }
  void ReleaseMouseCapture();
  // Hides the pointer; with lock it stays where it was while drags still report movement.
  virtual void HideMouseCursor(bool hide = true, bool lock = true);
  bool MouseCursorIsHidden() const { return mCursorHidden; }
  bool MouseCursorIsLocked() const { return mCursorLocked; }
  // Returns the previous cursor.
  virtual ECursor SetMouseCursor(ECursor cursor = ECursor::ARROW);
  ECursor GetMouseCursor() const { return mCursor; }
  // The tooltip on show (empty when none).
  const char* GetShownTooltip() const { return mShownTooltip.Get(); }

  // Events in unscaled editor coordinates, from the back ends or synthesised by tests. A press
  // on a control with parameters is one gesture for the host from mouse down to mouse up (none
  // when the press opens a menu or a text entry: the choice is one), and so is a run of wheel
  // steps on one control until the wheel rests, the pointer leaves or a button is pressed.
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  // A double click: controls that count it as a single click get OnMouseDown.
  bool OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  bool OnMouseOver(float x, float y, const IMouseMod& mod);
  void OnMouseOut();
  // Keys go to the text entry while it is open, else to the control under the mouse.
  bool OnKeyDown(float x, float y, const IKeyPress& key);
  // The window lost the keyboard focus: an open text entry is committed.
  void OnFocusLost();

  // ---- value prompts and platform dialogs
  // A menu of the parameter's display texts (current one checked), else a text entry with
  // the current display text, in the control's text style, over bounds.
  void PromptUserInput(IControl& control, const IRECT& bounds, int valIdx = 0);
  // Shows the menu inside the editor; the choice reaches control.OnPopupMenuSelection later.
  // Returns null (the menu is never synchronous here).
  IPopupMenu* CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds,
                              int valIdx = 0);
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                       const char* str = "", int valIdx = 0);
  // Modal box through the platform, owned by the editor's window (GetMessageBoxOwner); the
  // completion handler, when given, receives the answer too.
  EMsgBoxResult ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                               IMsgBoxCompletionHandlerFunc completionHandler = nullptr);
  // A file dialog (modal). On confirmation fileName is the chosen path and path its folder
  // with a trailing "/"; on cancel fileName is empty.
  void PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action = EFileAction::Open,
                     const char* ext = "");
  // Opens a web address or a file with the system's default application.
  bool OpenURL(const char* url, const char* msgWindowTitle = nullptr,
               const char* confirmMsg = nullptr, const char* errMsgOnFailure = nullptr);
  // The window and display connection that message boxes belong to; none offscreen.
  virtual MessageBoxOwner GetMessageBoxOwner() const { return {}; }
  void SetBundleID(const char* bundleID) { mBundleID.Set(bundleID); }
  const char* GetBundleID() const { return mBundleID.Get(); }
  void SetSharedResourcesSubPath(const char* subPath) { mSharedResourcesSubPath.Set(subPath); }
  const char* GetSharedResourcesSubPath() const { return mSharedResourcesSubPath.Get(); }

  // ---- resources (from the bundle's Resources folder, platform/os ResourcesPath)
  // Loads a TrueType file under an ID that IText::mFont names.
  virtual bool LoadFont(const char* fontID, const char* fileNameOrResID) = 0;
  // "name.png" with nStates frames (stacked unless framesAreHorizontal); the 2x picture
  // "name@2x.png" when the total scale is above 1.5 and it exists. An invalid bitmap when
  // the file is missing.
  virtual IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false,
                             int targetScale = 0) = 0;
  // The same picture for the current scale.
  IBitmap GetScaledBitmap(IBitmap& src);

  // ---- drawing, for controls' Draw (unscaled coordinates)
  virtual void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1,
                          const IBlend* pBlend = nullptr) = 0;
  virtual void DrawText(const IText& text, const char* str, const IRECT& bounds,
                        const IBlend* pBlend = nullptr) = 0;
  // Width of the text; bounds becomes the text's box aligned in bounds as DrawText would.
  virtual float MeasureText(const IText& text, const char* str, IRECT& bounds) = 0;
  virtual void FillRect(const IColor& color, const IRECT& bounds,
                        const IBlend* pBlend = nullptr) = 0;
  virtual void DrawRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr,
                        float thickness = 1.f) = 0;
  virtual void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                             const IBlend* pBlend = nullptr) = 0;
  virtual void DrawLine(const IColor& color, float x1, float y1, float x2, float y2,
                        const IBlend* pBlend = nullptr, float thickness = 1.f) = 0;
  virtual void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3,
                            float y3, const IBlend* pBlend = nullptr) = 0;

  // ---- redrawing
  // The union of the dirty controls' bounds (and of overlays that changed); false when clean.
  bool IsDirty(IRECT& area) const;
  // Draws every control that meets area, then the corner resizer, menu, text entry and tooltip,
  // and marks them clean.
  void Draw(const IRECT& area);
  // The back end's frame: events, tooltip timing and the redraw of dirty controls. The host's
  // run loop (or the platform's timer thread) calls it every 1000 / FPS() ms.
  virtual void OnFrameTimer();
  int FPS() const { return mFPS; }

  // ---- what the host's view drives (no-ops without a window)
  // The window system connection's file descriptor for the host's run loop, -1 when none.
  virtual int GetEventFD() const { return -1; }
  // Handles every queued window event.
  virtual void ProcessPlatformEvents() {}
  // The host sized the window (onSize): device pixels.
  virtual void SetPlatformWindowSize(int /*w*/, int /*h*/) {}
  // The window's size as the host last made it, false without a window.
  virtual bool GetPlatformWindowSize(int& /*w*/, int& /*h*/) const { return false; }
  // The window system dropped the connection: the view stops watching GetEventFD(), then calls
  // DropLostConnection, after which the editor draws nowhere until it is closed.
  virtual bool ConnectionLost() const { return false; }
  virtual void DropLostConnection() {}

 protected:
  // Back-end hooks.
  virtual void BeginFrame(const IRECT& area) = 0;
  virtual void EndFrame(const IRECT& area) = 0;
  // Size or scale changed: new drawing surface (and window, when resizeWindow).
  virtual void PlatformResize(bool resizeWindow) = 0;
  virtual void PlatformHideCursor(bool /*hide*/, bool /*lock*/) {}
  virtual void PlatformSetCursor(ECursor /*cursor*/) {}
  // The text entry opened: take the keyboard focus.
  virtual void PlatformTextEntryStarted() {}
  virtual void PlatformWindowFillChanged() {}
  // A time source for tooltips (tests may replace it).
  virtual std::chrono::steady_clock::time_point Now() const {
    return std::chrono::steady_clock::now();
  }

  // The topmost control that takes mouse events at (x, y): the corner resizer first, then the
  // control list from the last attached; hidden, disabled and mouse-ignoring ones are skipped.
  IControl* GetMouseControl(float x, float y) const;
  void AdoptControl(IControl* pControl);
  void UpdateTooltip();
  // Per frame: a menu scrolls while the pointer rests on one of its arrows.
  void AnimateOverlays();
  void HideTooltip();
  void DrawTooltip();
  void OnDragResize(float x, float y);
  // The editor's gestures on the delegate's parameters (IGEditorDelegate).
  void ArmGesture(const IControl& control, std::vector<int>& params);
  void EndGesture(std::vector<int>& params);
  // After the control's press: begun at once, or dropped when the press opened a prompt.
  void ConfirmPressGesture();
  void EndWheelGesture();
  // Ends a run of wheel steps once the wheel has rested (called each frame).
  void EndRestingWheelGesture();
  void EndGestures();

  IGEditorDelegate* mDelegate;
  int mWidth;
  int mHeight;
  int mFPS;
  float mDrawScale;
  float mScreenScale = 1.f;
  float mMinScale = 0.5f;
  float mMaxScale = 3.f;
  int mMinWidth = 0;
  int mMaxWidth = 100000;
  int mMinHeight = 0;
  int mMaxHeight = 100000;
  IColor mWindowFillColor{255, 0, 0, 0};

  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  std::unique_ptr<IPopupMenuControl> mPopupControl;
  std::unique_ptr<ITextEntryControl> mTextEntryControl;
  IPopupMenu mPromptPopupMenu;

  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  bool mResizingInProcess = false;
  bool mLayoutOnResize = false;
  float mResizeStartScale = 1.f;
  int mResizeStartWidth = 0;
  int mResizeStartHeight = 0;
  float mResizeDownX = 0.f;  // device pixels
  float mResizeDownY = 0.f;

  bool mEnableMouseOver = false;
  bool mEnableMultiTouch = false;
  bool mEnableTooltips = false;
  int mMouseOverIdx = -1;
  IControl* mMouseOver = nullptr;
  IControl* mMouseCapture = nullptr;
  bool mCursorHidden = false;
  bool mCursorLocked = false;
  ECursor mCursor = ECursor::ARROW;

  // The parameters of the press and of the wheel run in progress; the wheel's control is only
  // compared, never called.
  std::vector<int> mPressGesture;
  std::vector<int> mWheelGesture;
  const IControl* mWheelGestureControl = nullptr;
  std::chrono::steady_clock::time_point mWheelGestureLastStep;

  // Tooltip: shown after the mouse rests on a control with a tooltip.
  IControl* mTooltipControl = nullptr;
  std::chrono::steady_clock::time_point mTooltipSince;
  float mTooltipX = 0.f;
  float mTooltipY = 0.f;
  WDL_String mShownTooltip;
  IRECT mTooltipRECT;
  bool mTooltipDirty = false;

  IRECT mInvalidArea;
  WDL_String mBundleID;
  WDL_String mSharedResourcesSubPath;
};

// The platform's graphics object (IGraphicsLinux) for the delegate.
IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 0, float scale = 1.f);

}  // namespace igraphics
}  // namespace iplug
