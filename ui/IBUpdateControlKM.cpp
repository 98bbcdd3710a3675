/*
 * Shows one of two bitmap frames according to the control's value and turns a press into a message
 * tag; the value is set from outside and read again at each draw.
 */
#include "ui/IBUpdateControlKM.h"

#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IGraphicsEditorDelegate.h"

namespace iplug {
namespace igraphics {

IBUpdateControlKM::IBUpdateControlKM(float x, float y, const IBitmap& bitmap, int messageTag)
    : IControl(IRECT(x, y, x + static_cast<float>(bitmap.FrameWidth()),
                     y + static_cast<float>(bitmap.FrameHeight()))),
      IBitmapBase(bitmap),
      mMessageTag(messageTag) {
  AttachIControl(this);
  // Value 0 goes with frame 1 and this tooltip, so the control reports no update until a value
  // above 0 is set.
  SetValue(0.0);
  SetTooltip(kUpdateTooltipNone);
}

IBUpdateControlKM::~IBUpdateControlKM() = default;

void IBUpdateControlKM::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  if (mMessageTag != -1 && mDelegate) mDelegate->OnParamChange(mMessageTag, kUI, -1);
}

// The picture does not follow the mouse; the redraw keeps the tooltip current.
void IBUpdateControlKM::OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  SetDirty(false);
}
void IBUpdateControlKM::OnMouseOut() { SetDirty(false); }

void IBUpdateControlKM::Draw(IGraphics& g) {
  // Picture and tooltip both follow from this one test, so they cannot disagree.
  const bool available = GetValue() > 0.0;
  g.DrawBitmap(mBitmap, mRECT.GetCentredInside(mBitmap), available ? 2 : 1, &mBlend);
  SetTooltip(available ? kUpdateTooltipAvailable : kUpdateTooltipNone);
}

}  // namespace igraphics
}  // namespace iplug
