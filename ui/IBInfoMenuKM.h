#pragma once
// The plug-in menu button in the editor's top bar: About, the manual, the change log, the
// version check and its automatic mode, the data folder, tooltips and the window scale. It acts
// on the plug-in only by action tags, by the two on/off host parameters and by the menu-only
// parameters; files and web pages open through the graphics object. Main thread only.

#include <string>
#include <vector>

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/igraphics/IPopupMenu.h"
#include "platform/iplug/WDL_PtrList.h"

namespace iplug {
namespace igraphics {

class IBInfoMenuKM : public IControl, public IBitmapBase {
 public:
  // A tag or parameter index of -1 leaves its item out; empty lists add nothing. menuParams
  // are copied (the pointers; the plug-in owns the parameters); menuParamTagBase is the action
  // tag of the first one.
  IBInfoMenuKM(IGEditorDelegate* plugin, float x, float y, const IBitmap& bitmap, int aboutTag,
               int updateTag, const char* dataFolder, const char* changelogUrl, int tooltipsParam,
               int autoUpdateParam, int paramSubmenuParam, int resetGuiSizeTag,
               int resetGuiScaleTag, int minGuiScaleTag, const std::vector<int>& submenuParams,
               const std::vector<int>& extraTags, const std::vector<std::string>& extraTexts,
               const WDL_PtrList<IParam>& menuParams, int menuParamTagBase);
  ~IBInfoMenuKM() override;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int valIdx) override;
  void Draw(IGraphics& g) override;
  void SetDisabled(bool disable) override { IControl::SetDisabled(disable); }
  void OnRescale() override { IBitmapBase::OnRescale(); }

  // Rebuilds the menu from the parameters' current values and opens it.
  void BuildPluginMenu();
  // A host parameter set from the menu: editor controls follow, the host is told and the
  // plug-in's OnParamChange runs. Nothing when the value is already there.
  void SetParamFromMenu(int paramIdx, double value);
  // The same for an enumerated parameter chosen by its item index.
  void SetParamIndexFromMenu(int paramIdx, int index);

  // The manual shipped in the bundle.
  static std::string ManualPath();

  IPopupMenu& GetMenu() { return mMenu; }
  const std::vector<IPopupMenu*>& GetMenuParamSubmenus() const { return mMenuParamSubmenus; }
  bool GetHover() const { return mHover; }

 private:
  void SendTag(int tag);
  // Adds a submenu of the parameter's display texts, the current one checked.
  IPopupMenu* AddParamSubmenu(const IParam& param);

 public:
  std::string mChangelogUrl;
  std::string mDataFolder;
  IGEditorDelegate* mPlugin;
  IPopupMenu mMenu;
  IPopupMenu* mParamSubmenu = nullptr;
  int mAboutTag;
  int mUpdateTag;
  int mTooltipsParam;
  int mAutoUpdateParam;
  int mParamSubmenuParam;
  int mResetGuiSizeTag;
  int mResetGuiScaleTag;
  int mMinGuiScaleTag;
  std::vector<int> mSubmenuParams;
  int mAboutItem = -1;
  int mUpdateItem = -1;
  int mManualItem = -1;
  int mChangelogItem = -1;
  int mDataFolderItem = -1;
  int mTooltipsItem = -1;
  int mAutoUpdateItem = -1;
  int mResetGuiSizeItem = -1;
  int mResetGuiScaleItem = -1;
  int mMinGuiScaleItem = -1;
  std::vector<IPopupMenu*> mSubmenus;
  std::vector<int> mSubmenuParamsShown;
  std::vector<int> mExtraTags;
  std::vector<std::string> mExtraTexts;
  std::vector<int> mExtraItems;
  std::vector<IParam*> mMenuParams;
  int mMenuParamTagBase;
  std::vector<IPopupMenu*> mMenuParamSubmenus;
  std::vector<int> mMenuParamSubmenuTags;
  bool mHover = false;
};

}  // namespace igraphics
}  // namespace iplug
