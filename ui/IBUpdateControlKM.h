#pragma once
// The update indicator: frame 2 while a newer version is known; a click asks for a check.

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"

namespace iplug {
namespace igraphics {

class IBUpdateControlKM : public IControl, public IBitmapBase {
 public:
  IBUpdateControlKM(float x, float y, const IBitmap& bitmap, int messageTag);
  ~IBUpdateControlKM() override = default;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {}
  void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/,
                   const IMouseMod& /*mod*/) override {}
  void OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {}
  void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) override {}
  void OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override { SetDirty(false); }
  void OnMouseOut() override { SetDirty(false); }
  // The 1x or 2x picture of the new scale.
  void OnRescale() override { IBitmapBase::OnRescale(); }
  void Draw(IGraphics& g) override;

  int mMessageTag;
};

}  // namespace igraphics
}  // namespace iplug
