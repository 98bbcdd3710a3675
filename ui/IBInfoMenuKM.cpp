#include "ui/IBInfoMenuKM.h"

namespace iplug {
namespace igraphics {

IBInfoMenuKM::IBInfoMenuKM(IGEditorDelegate* plugin, float x, float y, const IBitmap& bitmap,
                           int aboutTag, int updateTag, const char* dataFolder,
                           const char* changelogUrl, int tooltipsParam, int autoUpdateParam,
                           int paramSubmenuParam, int resetGuiSizeTag, int resetGuiScaleTag,
                           int minGuiScaleTag, const std::vector<int>& submenuParams,
                           const std::vector<int>& extraTags,
                           const std::vector<std::string>& extraTexts,
                           const WDL_PtrList<IParam>& menuParams, int menuParamTagBase)
    : IControl(IRECT(x, y, bitmap)),
      IBitmapBase(bitmap),
      mChangelogUrl(changelogUrl ? changelogUrl : ""),
      mDataFolder(dataFolder ? dataFolder : ""),
      mPlugin(plugin),
      mAboutTag(aboutTag),
      mUpdateTag(updateTag),
      mTooltipsParam(tooltipsParam),
      mAutoUpdateParam(autoUpdateParam),
      mParamSubmenuParam(paramSubmenuParam),
      mResetGuiSizeTag(resetGuiSizeTag),
      mResetGuiScaleTag(resetGuiScaleTag),
      mMinGuiScaleTag(minGuiScaleTag),
      mSubmenuParams(submenuParams),
      mExtraTags(extraTags),
      mExtraTexts(extraTexts),
      mMenuParamTagBase(menuParamTagBase) {
  AttachIControl(this);
  for (int i = 0; i < menuParams.GetSize(); ++i) mMenuParams.push_back(menuParams.Get(i));
}

void IBInfoMenuKM::OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  mHover = true;
  SetDirty(false);
}

void IBInfoMenuKM::OnMouseOut() {
  mHover = false;
  SetDirty(false);
}

void IBInfoMenuKM::Draw(IGraphics& g) {
  g.DrawBitmap(mBitmap, mRECT.GetCentredInside(mBitmap), mHover ? 2 : 1, &mBlend);
}

}  // namespace igraphics
}  // namespace iplug
