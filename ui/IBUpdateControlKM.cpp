#include "ui/IBUpdateControlKM.h"

#include "platform/iplug/IGEditorDelegate.h"

namespace iplug {
namespace igraphics {

namespace {
constexpr const char* kNoUpdateTooltip = "Click to check for updates";
constexpr const char* kUpdateTooltip = "Update available";
}  // namespace

IBUpdateControlKM::IBUpdateControlKM(float x, float y, const IBitmap& bitmap, int messageTag)
    : IControl(IRECT(x, y, bitmap)), IBitmapBase(bitmap), mMessageTag(messageTag) {
  AttachIControl(this);
  SetTooltip(kNoUpdateTooltip);
}

void IBUpdateControlKM::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  if (mMessageTag != -1 && mDelegate) mDelegate->OnParamChange(mMessageTag, kUI, -1);
}

void IBUpdateControlKM::Draw(IGraphics& g) {
  const bool available = GetValue() > 0.0;
  g.DrawBitmap(mBitmap, mRECT.GetCentredInside(mBitmap), available ? 2 : 1, &mBlend);
  SetTooltip(available ? kUpdateTooltip : kNoUpdateTooltip);
}

}  // namespace igraphics
}  // namespace iplug
