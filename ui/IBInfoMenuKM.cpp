/*
 * Shows a button that opens the plug-in menu and turns the user's choice into an action tag, a
 * parameter change or a document to open. A mouse press rebuilds the whole menu from current
 * parameter values and records where each item landed. The selection callback later compares the
 * chosen index or submenu pointer with those records. The building and selection code must
 * therefore change together: a new item needs a recorded index and a branch that handles it.
 */
#include "ui/IBInfoMenuKM.h"

#include <algorithm>

#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"
#include "platform/os/Paths.h"

namespace iplug {
namespace igraphics {

namespace {

constexpr int kSeparatorFlag = IPopupMenu::Item::kSeparator;
constexpr int kCheckedFlag = IPopupMenu::Item::kChecked;
// Longest path or address handed to the system opener.
constexpr size_t kMaxOpenPathLength = 4096;
// The product name, from the identity header through the build.
constexpr const char* kManualFileName = Q3_PRODUCT_NAME " manual.pdf";

// Measures a single frame, not the whole bitmap, so a strip holding two frames does not double the
// clickable area.
IRECT OneFrameAt(float x, float y, const IBitmap& bitmap) {
  return IRECT(x, y, x + static_cast<float>(bitmap.FrameWidth()),
               y + static_cast<float>(bitmap.FrameHeight()));
}

// Keeps at most 4095 characters, which leaves room for the terminating null within 4096 bytes.
std::string Limited(const std::string& text) { return text.substr(0, kMaxOpenPathLength - 1); }

}  // namespace

// A tag or parameter index of -1 leaves its item out of the menu. Null strings become empty ones,
// and both strings are copied, so the caller may free its own. The IParam objects are held by
// pointer and must outlive this control.
IBInfoMenuKM::IBInfoMenuKM(IGEditorDelegate* plugin, float x, float y, const IBitmap& bitmap,
                           int aboutTag, int updateTag, const char* dataFolder,
                           const char* changelogUrl, int tooltipsParam, int autoUpdateParam,
                           int paramSubmenuParam, int resetGuiSizeTag, int resetGuiScaleTag,
                           int minGuiScaleTag, const std::vector<int>& submenuParams,
                           const std::vector<int>& extraTags,
                           const std::vector<std::string>& extraTexts,
                           const WDL_PtrList<IParam>& menuParams, int menuParamTagBase)
    : IControl(OneFrameAt(x, y, bitmap)),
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
  // Null entries are copied too, because a parameter's tag is derived from its position in this
  // list.
  for (int i = 0; i < menuParams.GetSize(); ++i) mMenuParams.push_back(menuParams.Get(i));
}

IBInfoMenuKM::~IBInfoMenuKM() = default;

std::string IBInfoMenuKM::ManualPath() { return BundleResourcesPath() + "/" + kManualFileName; }

// Reports an action through the parameter change callback, with the tag in place of a parameter
// index. Negative tags, which stand for absent actions, are dropped.
void IBInfoMenuKM::SendTag(int tag) {
  if (tag >= 0 && mDelegate) mDelegate->OnParamChange(tag, kUI, -1);
}

// Rebuilding on every press keeps the ticks in step with parameters that changed since the menu
// was last open. SetDirty(false) asks for a redraw without triggering the control's action.
void IBInfoMenuKM::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  SetDirty(false);
  BuildPluginMenu();
}

void IBInfoMenuKM::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  SetDirty(false);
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
  // Bitmap frames count from 1: frame 2 is the hover picture, so the bitmap needs at least two
  // frames.
  g.DrawBitmap(mBitmap, mRECT.GetCentredInside(mBitmap), mHover ? 2 : 1, &mBlend);
}

// Adds one entry per whole value from minimum to maximum and ticks the current one. A range of 0
// to 2 with value 1 gives three entries with the second ticked. The parent menu takes ownership of
// the submenu, and the returned pointer serves only to recognise it on selection.
IPopupMenu* IBInfoMenuKM::AddParamSubmenu(const IParam& param) {
  auto* submenu = new IPopupMenu();
  const int current = param.Int();
  const int first = static_cast<int>(param.GetMin());
  const int last = static_cast<int>(param.GetMax());
  for (int value = first; value <= last; ++value) {
    WDL_String text;
    param.GetDisplay(value, false, text, true);
    submenu->AddItem(text.Get(), -1, value == current ? kCheckedFlag : 0);
  }
  mMenu.AddItem(param.GetName(), -1, submenu);
  return submenu;
}

void IBInfoMenuKM::BuildPluginMenu() {
  // Clearing the menu also destroys its old submenus, so the recorded pointers and indices are
  // dropped with it. Otherwise a selection could be matched against a submenu that no longer
  // exists.
  mMenu.Clear();
  mParamSubmenu = nullptr;
  mSubmenus.clear();
  mSubmenuParamsShown.clear();
  mExtraItems.clear();
  mMenuParamSubmenus.clear();
  mMenuParamSubmenuTags.clear();

  // Returns the item's position in the menu, which is what a selection reports. Separators count
  // too: the title is 0, the first separator 1, "About ..." 2 and "Open manual ..." 4.
  auto add = [this](const char* text, int flags = 0) {
    return mMenu.GetItemIndex(mMenu.AddItem(text, -1, flags));
  };
  auto separator = [this] { mMenu.AddItem("", -1, kSeparatorFlag); };
  auto isOn = [this](int paramIdx) {
    const IParam* param = mPlugin ? mPlugin->GetParam(paramIdx) : nullptr;
    return param && param->Int() == 1;
  };
  auto param = [this](int paramIdx) { return mPlugin ? mPlugin->GetParam(paramIdx) : nullptr; };

  add(">> Plugin menu <<");
  separator();
  mAboutItem = add("About ...");
  separator();
  mManualItem = add("Open manual ...");
  mChangelogItem = add("Changelog ...");
  // An item left out is recorded as -1. This cannot match a real choice, as the selection code
  // rejects negative indices first.
  mUpdateItem = mUpdateTag != -1 ? add("Check for update ...") : -1;
  mAutoUpdateItem = mAutoUpdateParam != -1 ? add("Check for updates automatically",
                                                 isOn(mAutoUpdateParam) ? kCheckedFlag : 0)
                                           : -1;
  separator();
  mDataFolderItem = add("Open data folder ...");
  mTooltipsItem = -1;
  if (mTooltipsParam != -1) {
    separator();
    mTooltipsItem = add("Tooltips", isOn(mTooltipsParam) ? kCheckedFlag : 0);
  }
  if (mParamSubmenuParam != -1) {
    // The separator is added only after the parameter is found, so a missing one leaves no stray
    // line.
    if (const IParam* p = param(mParamSubmenuParam)) {
      separator();
      mParamSubmenu = AddParamSubmenu(*p);
    }
  }
  mResetGuiSizeItem = -1;
  if (mResetGuiSizeTag != -1) {
    separator();
    mResetGuiSizeItem = add("Reset GUI size");
  }
  mResetGuiScaleItem = -1;
  if (mResetGuiScaleTag != -1) {
    separator();
    mResetGuiScaleItem = add("Reset GUI scale");
  }
  mMinGuiScaleItem = mMinGuiScaleTag != -1 ? add("Set min GUI scale") : -1;
  if (!mSubmenuParams.empty()) {
    separator();
    for (int paramIdx : mSubmenuParams) {
      if (const IParam* p = param(paramIdx)) {
        // These two lists grow together, so a submenu's position also finds its parameter, even
        // when a missing parameter was skipped.
        mSubmenus.push_back(AddParamSubmenu(*p));
        mSubmenuParamsShown.push_back(paramIdx);
      }
    }
  }
  if (!mMenuParams.empty()) {
    separator();
    for (size_t i = 0; i < mMenuParams.size(); ++i) {
      // Skipped entries still use up their number. With a tag base of 100 and a null second entry,
      // the first and third get tags 100 and 102.
      if (!mMenuParams[i]) continue;
      mMenuParamSubmenus.push_back(AddParamSubmenu(*mMenuParams[i]));
      mMenuParamSubmenuTags.push_back(mMenuParamTagBase + static_cast<int>(i));
    }
  }
  // One item is added per tag, with an empty label if its text is missing, so positions in
  // mExtraItems and mExtraTags stay equal.
  if (!mExtraTags.empty()) {
    separator();
    for (size_t i = 0; i < mExtraTags.size(); ++i)
      mExtraItems.push_back(add(i < mExtraTexts.size() ? mExtraTexts[i].c_str() : ""));
  }

  // The menu is a member because the choice may arrive after this call has returned, through
  // OnPopupMenuSelection.
  if (IGraphics* ui = GetUI()) ui->CreatePopupMenu(*this, mMenu, mRECT, 0);
}

// A null menu means it was closed without a choice. Otherwise the pointer tells which menu was
// used: the main menu is matched by item index, a submenu by its recorded address.
void IBInfoMenuKM::OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int /*valIdx*/) {
  SetValue(0.0);
  SetDirty(true);
  if (!pSelectedMenu) return;
  const int chosen = pSelectedMenu->GetChosenItemIdx();

  if (pSelectedMenu == &mMenu) {
    IGraphics* ui = GetUI();
    // Must come before the comparisons below, since absent items are recorded as -1 and would
    // match.
    if (chosen < 0) return;
    if (chosen == mAboutItem) {
      SendTag(mAboutTag);
    } else if (chosen == mUpdateItem) {
      SendTag(mUpdateTag);
    } else if (chosen == mManualItem) {
      if (!mDataFolder.empty() && ui) ui->OpenURL(Limited(ManualPath()).c_str());
    } else if (chosen == mChangelogItem) {
      if (ui) ui->OpenURL(mChangelogUrl.c_str());
    } else if (chosen == mDataFolderItem) {
      if (!mDataFolder.empty() && ui) ui->OpenURL(Limited(mDataFolder).c_str());
    } else if (chosen == mTooltipsItem || chosen == mAutoUpdateItem) {
      const int paramIdx = chosen == mTooltipsItem ? mTooltipsParam : mAutoUpdateParam;
      const IParam* p = mPlugin ? mPlugin->GetParam(paramIdx) : nullptr;
      // Toggles the switch: a value of 1 becomes 0, anything else becomes 1.
      if (p) SetParamFromMenu(paramIdx, p->Int() == 1 ? 0.0 : 1.0);
    } else if (chosen == mResetGuiSizeItem) {
      SendTag(mResetGuiSizeTag);
    } else if (chosen == mResetGuiScaleItem) {
      SendTag(mResetGuiScaleTag);
    } else if (chosen == mMinGuiScaleItem) {
      SendTag(mMinGuiScaleTag);
    } else {
      const auto extra = std::find(mExtraItems.begin(), mExtraItems.end(), chosen);
      if (extra != mExtraItems.end())
        SendTag(mExtraTags[static_cast<size_t>(extra - mExtraItems.begin())]);
    }
    return;
  }

  // mParamSubmenu may be null, but pSelectedMenu is not at this point, so an absent submenu never
  // matches.
  if (pSelectedMenu == mParamSubmenu) {
    SetParamIndexFromMenu(mParamSubmenuParam, chosen);
    return;
  }
  const auto submenu = std::find(mSubmenus.begin(), mSubmenus.end(), pSelectedMenu);
  if (submenu != mSubmenus.end()) {
    SetParamIndexFromMenu(mSubmenuParamsShown[static_cast<size_t>(submenu - mSubmenus.begin())],
                          chosen);
    return;
  }
  const auto menuParam =
      std::find(mMenuParamSubmenus.begin(), mMenuParamSubmenus.end(), pSelectedMenu);
  if (menuParam != mMenuParamSubmenus.end()) {
    const int tag =
        mMenuParamSubmenuTags[static_cast<size_t>(menuParam - mMenuParamSubmenus.begin())];
    // Undoes the addition made when the menu was built: tag 102 with base 100 gives list position
    // 2.
    const int listIdx = tag - mMenuParamTagBase;
    if (listIdx < 0 || listIdx >= static_cast<int>(mMenuParams.size()) || chosen < 0) return;
    // Never sent to the host: the plug-in acts on the tag.
    mMenuParams[static_cast<size_t>(listIdx)]->Set(chosen);
    // Sent after the value is set, so the receiver already reads the new choice.
    SendTag(tag);
  }
}

// Sets the parameter first, then passes the plain value to the editor's controls and the
// normalized value, clamped to 0 to 1, towards the host. An unchanged value returns early and
// notifies nobody. mPlugin needs no second check, since a non-null parameter can only have come
// from it.
void IBInfoMenuKM::SetParamFromMenu(int paramIdx, double value) {
  IParam* param = mPlugin ? mPlugin->GetParam(paramIdx) : nullptr;
  if (!param || param->Value() == value) return;
  param->Set(value);
  mPlugin->SendParameterValueFromDelegate(paramIdx, value, false);
  mPlugin->SendParameterValueFromUI(paramIdx, std::clamp(param->GetNormalized(), 0.0, 1.0), true);
}

// Works like SetParamFromMenu, but takes the entry's position as the new value and compares whole
// numbers. On a linear range of 0 to 4, position 2 is sent on as 2 and then as 0.5.
void IBInfoMenuKM::SetParamIndexFromMenu(int paramIdx, int index) {
  IParam* param = mPlugin ? mPlugin->GetParam(paramIdx) : nullptr;
  if (!param || param->Int() == index) return;
  param->Set(index);
  mPlugin->SendParameterValueFromDelegate(paramIdx, index, false);
  mPlugin->SendParameterValueFromUI(paramIdx, std::clamp(param->GetNormalized(), 0.0, 1.0), true);
}

}  // namespace igraphics
}  // namespace iplug
