#pragma once
// The update indicator left of the plug-in menu: lit (frame 2) while the last version check
// found a newer version; a click asks the plug-in for a manual check. The plug-in's idle handler
// drives its value (above 0: an update is available). Main thread only.

#include "platform/igraphics/IControl.h"

namespace iplug {
namespace igraphics {

class IBUpdateControlKM : public IControl, public IBitmapBase {
 public:
  // Bounds: one frame of the bitmap at (x, y). A message tag of -1 sends nothing.
  IBUpdateControlKM(float x, float y, const IBitmap& bitmap, int messageTag);
  ~IBUpdateControlKM() override;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {}
  void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/,
                   const IMouseMod& /*mod*/) override {}
  void OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {}
  void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) override {}
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(IGraphics& g) override;
  void OnRescale() override { IBitmapBase::OnRescale(); }

  int mMessageTag;
};

constexpr const char* kUpdateTooltipNone = "Click to check for updates";
constexpr const char* kUpdateTooltipAvailable = "Update available";

}  // namespace igraphics
}  // namespace iplug
