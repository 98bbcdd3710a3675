#include "ui/IBPresetMenuKM.h"

#include <cstring>

namespace iplug {
namespace igraphics {

IBPresetMenuKM::IBPresetMenuKM(IPluginBase* plugin, const IRECT& bounds, const IRECT& menuRect,
                               const IRECT& nameRect, const IText& text, const IBitmap& prevBitmap,
                               float prevX, float prevY, const IBitmap& nextBitmap, float nextX,
                               float nextY, int loadTag, int saveTag, int saveDefaultTag,
                               int openTag, int resetTag, int appliedTag, PresetLists* presetLists,
                               const WDL_String& folder, const char* extension, int maxNameLength,
                               bool showArrows, bool userPresetFiles)
    : IControl(bounds),
      mFolder(folder),
      mExtension(extension ? extension : ""),
      mSaveTag(saveTag),
      mSaveDefaultTag(saveDefaultTag),
      mLoadTag(loadTag),
      mOpenTag(openTag),
      mResetTag(resetTag),
      mAppliedTag(appliedTag),
      mPlugin(plugin),
      mPresetLists(presetLists),
      mMaxNameLength(maxNameLength),
      mMenuRect(menuRect),
      mNameRect(nameRect),
      mPrevRect(prevX, prevY, prevBitmap),
      mNextRect(nextX, nextY, nextBitmap),
      mPrevBitmap(prevBitmap),
      mNextBitmap(nextBitmap),
      mShowArrows(showArrows),
      mUserPresetFiles(userPresetFiles),
      mUserFolder(folder) {
  mText = text;
  mDblAsSingleClick = true;
}

void IBPresetMenuKM::OnMouseOver(float x, float y, const IMouseMod& /*mod*/) {
  mOverMenu = mMenuRect.Contains(x, y);
  mOverPrev = mShowArrows && mPrevRect.Contains(x, y);
  mOverNext = mShowArrows && mNextRect.Contains(x, y);
  SetDirty(false);
}

void IBPresetMenuKM::OnMouseOut() {
  mOverMenu = mOverPrev = mOverNext = false;
  SetDirty(false);
}

void IBPresetMenuKM::Draw(IGraphics& g) {
  if (mShowArrows) {
    g.DrawBitmap(mPrevBitmap, mPrevRect, mOverPrev ? 2 : 1, &mBlend);
    g.DrawBitmap(mNextBitmap, mNextRect, mOverNext ? 2 : 1, &mBlend);
  }
  std::string name;
  if (mPlugin) {
    const char* current = mPlugin->GetPresetName(mPlugin->GetCurrentPresetIdx());
    name.assign(current ? current : "", 0, 255);
  }
  IText style = mText;
  if (mOverMenu) style.mFGColor.R = style.mFGColor.G = style.mFGColor.B = 255;
  g.DrawText(style, ShortenString(name.c_str(), mMaxNameLength).c_str(), mNameRect);
  SetTooltip(("Preset menu: " + name).c_str());
}

std::string ShortenString(const char* source, int maxLength) {
  std::string text = source ? source : "";
  if (maxLength <= 6 || text.empty() || static_cast<int>(text.size()) < maxLength) return text;
  const size_t half = static_cast<size_t>(maxLength / 2);
  std::string result =
      text.substr(0, half) + text.substr(text.size() - (static_cast<size_t>(maxLength) - half));
  result.replace(half - 2, 5, " ... ");
  return result;
}

}  // namespace igraphics
}  // namespace iplug
