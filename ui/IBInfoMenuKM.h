#pragma once
// The plug-in menu button in the editor's top bar. Its menu (About, manual, change log, update
// check, data folder, tooltips, window scale) is built by the plug-in menu's own code; this
// control holds its construction values, draws the button and keeps its hover state.

#include <string>
#include <vector>

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"
#include "platform/iplug/WDL_PtrList.h"

namespace iplug {
namespace igraphics {

class IBInfoMenuKM : public IControl, public IBitmapBase {
 public:
  IBInfoMenuKM(IGEditorDelegate* plugin, float x, float y, const IBitmap& bitmap, int aboutTag,
               int updateTag, const char* dataFolder, const char* changelogUrl, int tooltipsParam,
               int autoUpdateParam, int paramSubmenuParam, int resetGuiSizeTag,
               int resetGuiScaleTag, int minGuiScaleTag, const std::vector<int>& submenuParams,
               const std::vector<int>& extraTags, const std::vector<std::string>& extraTexts,
               const WDL_PtrList<IParam>& menuParams, int menuParamTagBase);
  ~IBInfoMenuKM() override = default;

  void OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override { SetDirty(false); }
  void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override { SetDirty(false); }
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  // The 1x or 2x picture of the new scale.
  void OnRescale() override { IBitmapBase::OnRescale(); }
  void Draw(IGraphics& g) override;
  void SetDisabled(bool disable) override { IControl::SetDisabled(disable); }

  std::string mChangelogUrl;
  std::string mDataFolder;
  IGEditorDelegate* mPlugin;
  int mAboutTag;
  int mUpdateTag;
  int mTooltipsParam;
  int mAutoUpdateParam;
  int mParamSubmenuParam;
  int mResetGuiSizeTag;
  int mResetGuiScaleTag;
  int mMinGuiScaleTag;
  std::vector<int> mSubmenuParams;
  std::vector<int> mExtraTags;
  std::vector<std::string> mExtraTexts;
  std::vector<IParam*> mMenuParams;  // not owned: the plug-in's menu-only parameters
  int mMenuParamTagBase;
  bool mHover = false;
};

}  // namespace igraphics
}  // namespace iplug
