#pragma once
// The editor's small control classes: each changes a few of the framework's operations.
//
// Names in ui/: the prefix says how a control draws, as the framework's own controls do: IB with
// bitmaps, IV with vector shapes (or, for IVParameterControlHiddenKM, not at all). The suffix KM
// marks the program's own class, derived from or standing in for the framework's control of the
// same name without it (IBSwitchControlKM for IBSwitchControl).

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"

namespace iplug {
namespace igraphics {

// Binds a parameter to the editor without being seen or touched.
class IVParameterControlHiddenKM : public IControl {
 public:
  explicit IVParameterControlHiddenKM(int paramIdx);
  ~IVParameterControlHiddenKM() override = default;
  void Draw(IGraphics& /*g*/) override {}
};

// The corner handle: reports the editor's size and scale changes as message tags.
class IBCornerResizerControlKM : public ICornerResizerControl, public IBitmapBase {
 public:
  IBCornerResizerControlKM(const IBitmap& bitmap, int sizeTag, int sizeResetTag, int scaleTag,
                           int scaleResetTag, const IRECT& editorBounds, float drawOffsetX,
                           float drawOffsetY);
  ~IBCornerResizerControlKM() override = default;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnRescale() override;
  void OnResize() override;
  void Draw(IGraphics& g) override;

  int mSizeTag;
  int mSizeResetTag;
  int mScaleTag;
  int mScaleResetTag;
  // 0 both tag pairs, 1 size pair only, 2 scale pair only, -1 none.
  int mTagMode;
  float mDrawOffsetX;
  float mDrawOffsetY;

 private:
  void SendTag(int tag);
};

// A picture that ignores the mouse.
class IBBitmapControlKM : public IControl, public IBitmapBase {
 public:
  IBBitmapControlKM(int x, int y, const IBitmap& bitmap);
  ~IBBitmapControlKM() override = default;

  void OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {}
  void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {}
  void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/,
                   const IMouseMod& /*mod*/) override {}
  void OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {}
  void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) override {}
  // The picture of the new scale (1x or 2x), so that the panel stays sharp after a resize.
  void OnRescale() override { IBitmapBase::OnRescale(); }
  void Draw(IGraphics& g) override { DrawBitmap(g); }
};

// An enumerated parameter as one frame per value; any click opens the list of its values.
class IBPopupMenuKM : public IControl, public IBitmapBase {
 public:
  IBPopupMenuKM(int x, int y, int paramIdx, const IBitmap& bitmap, bool wheelEnabled,
                IActionFunction actionFunc, bool hidden, bool hoverFrames);
  ~IBPopupMenuKM() override = default;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnRescale() override;
  void Draw(IGraphics& g) override;
  void SetDisabled(bool disable) override { IControl::SetDisabled(disable); }

  bool mWheelEnabled;
  bool mHidden;
  bool mHoverFrames;
  bool mMouseOver = false;
};

// A bitmap switch that steps through its states; keeps the press's modifiers.
class IBSwitchControlKM : public IBSwitchControl {
 public:
  IBSwitchControlKM(float x, float y, const IBitmap& bitmap, int paramIdx);
  ~IBSwitchControlKM() override = default;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(IGraphics& g) override { DrawBitmap(g); }

  IMouseMod mMouseMod;
  bool mMouseOver = false;
};

// A momentary button: value 1 while pressed, 0 after release. The plug-in reads the press's
// modifiers (mMouseMod) while it handles the value 1.
class IBPushControlKM : public IBSwitchControl {
 public:
  IBPushControlKM(float x, float y, const IBitmap& bitmap, int paramIdx);
  ~IBPushControlKM() override = default;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/,
                   const IMouseMod& /*mod*/) override {}
  void OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {}
  void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) override {}

  IMouseMod mMouseMod;
};

// A readout text: redrawn only when the text changes.
class IVTextControlKM : public ITextControl {
 public:
  IVTextControlKM(const IRECT& bounds, const char* str, const IText& text, const IColor& BGColor,
                  bool setBoundsBasedOnStr);
  ~IVTextControlKM() override = default;

  void SetStr(const char* str) override;
};

}  // namespace igraphics
}  // namespace iplug
