/*
 * Draws the preset strip and turns clicks on it into preset changes. A click on the name sends the
 * open tag, rebuilds mMenu from the shared preset lists and opens it; the choice comes back
 * through OnPopupMenuSelection, which tells the menus apart by address. Presets held in memory go
 * through slot 0 of the plug-in, while file work is handed over as a tag once mFilePath is set.
 * The code counts on OnParamChange finishing its work before it returns, since the lists and the
 * filter flag are used or changed right after.
 */
#include "ui/IBPresetMenuKM.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/os/Utf8Text.h"
#include "presets/XmlPresetChunk.h"

namespace iplug {
namespace igraphics {

namespace {

// One frame of the bitmap at (x, y).
IRECT FrameAt(float x, float y, const IBitmap& bitmap) {
  // Sized by one frame, so the other frames in the bitmap add nothing to the clickable area.
  return IRECT(x, y, x + static_cast<float>(bitmap.FrameWidth()),
               y + static_cast<float>(bitmap.FrameHeight()));
}

// The separator flag of a menu item.
constexpr int kSeparatorFlag = IPopupMenu::Item::kSeparator;

}  // namespace

std::string ShortenString(const char* source, int maximum) {
  const std::string_view text = source ? source : "";
  // Counted and cut in characters, so a name is never cut inside one.
  std::vector<size_t> starts;  // of each character in text
  for (size_t pos = 0; pos < text.size();) {
    starts.push_back(pos);
    NextUtf8Character(text, pos);
  }
  const size_t count = starts.size();
  // The tail below holds max - half - 3 characters, which is 0 for a maximum of 6 and would index
  // starts at count, past its end; from 7 up, head and tail each keep at least one character. A
  // name of exactly maximum characters is shortened too.
  if (maximum <= 6 || count == 0 || count < static_cast<size_t>(maximum)) return std::string(text);
  const size_t max = static_cast<size_t>(maximum);
  const size_t half = max / 2;
  // The first half characters and the last (max - half), " ... " over characters half - 2 to
  // half + 2 of that: the first half - 2 characters, the ellipsis, the last max - half - 3.
  std::string shown(text.substr(0, starts[half - 2]));
  // With a maximum of 20 and a name of 30 characters, half is 10: characters 0 to 7, these 5, then
  // characters 23 to 29, which makes 8 + 5 + 7 = 20.
  shown += " ... ";
  shown += text.substr(starts[count - (max - half - 3)]);
  return shown;
}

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
      mPrevRect(FrameAt(prevX, prevY, prevBitmap)),
      mNextRect(FrameAt(nextX, nextY, nextBitmap)),
      mPrevBitmap(prevBitmap),
      mNextBitmap(nextBitmap),
      mShowArrows(showArrows),
      mUserPresetFiles(userPresetFiles),
      mUserFolder(folder) {
  mText = text;
  // The second press of a double click arrives as another OnMouseDown, so quick clicks on an arrow
  // each count as a step.
  mDblAsSingleClick = true;
}

IBPresetMenuKM::~IBPresetMenuKM() = default;

void IBPresetMenuKM::SendTag(int tag) {
  if (tag >= 0 && mDelegate) mDelegate->OnParamChange(tag, kUI, -1);
}

// Get gives null for an index outside the list, so such an index changes nothing and sends no tag.
// The filter flag is up just for the restore; left on, it would also apply to a later reset or
// file load. The applied tag goes last, when the parameters are in place and the flag is down
// again.
void IBPresetMenuKM::ApplyPreset(const WDL_PtrList<IPreset>& list, int index) {
  const IPreset* preset = list.Get(index);
  if (!preset || !mPlugin || !mPresetLists) return;
  mPresetLists->mStateFilterEnabled = true;
  // Slot 0 is overwritten and then made the current preset, which is how Draw comes to show the
  // new name.
  CopyPresetToSlot(*mPlugin, *preset, 0);
  mPlugin->RestorePreset(0);
  mPlugin->InformHostOfPresetChange();
  mPresetLists->mStateFilterEnabled = false;
  SendTag(mAppliedTag);
}

void IBPresetMenuKM::OnMouseDown(float x, float y, const IMouseMod& /*mod*/) {
  if (mMenuRect.Contains(x, y)) {
    // The plug-in rescans the user presets first, so the menu shows the files there now.
    SendTag(mOpenTag);
    SetDirty(true);
    BuildPresetMenu();
    SetDirty(true);
    return;
  }
  if (!mShowArrows || !mPresetLists) return;
  const int count = mPresetLists->mFactoryPresets.GetSize();
  if (mPrevRect.Contains(x, y)) {
    // From 3 the index becomes 2 and preset 2 is applied; at 0 it stays 0 and nothing is applied,
    // so stepping does not wrap. The index is stored before ApplyPreset, so code run by the
    // applied tag already reads the new one.
    const int i = mPresetIndex;
    mPresetIndex = i - 1;
    if (i <= 0) {
      mPresetIndex = 0;
    } else {
      ApplyPreset(mPresetLists->mFactoryPresets, i - 1);
    }
    SetDirty(true);
  } else if (mNextRect.Contains(x, y)) {
    // The same at the other end: with 5 presets, 3 steps to 4, and from 4 the index stays 4 with
    // nothing applied.
    const int i = mPresetIndex;
    mPresetIndex = i + 1;
    if (i + 1 >= count) {
      mPresetIndex = count - 1;
    } else {
      ApplyPreset(mPresetLists->mFactoryPresets, i + 1);
    }
    SetDirty(true);
  }
}

void IBPresetMenuKM::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  SetDirty(true);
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

void IBPresetMenuKM::OnResize() { SetDirty(false); }

// Clear deletes the items along with the submenus they own, so both submenu pointers are reset
// with it; the pointer for an empty list stays null. Item positions are recorded as the menu is
// filled, separators included: load is 2, reset 3, save 5 and save as default 6.
void IBPresetMenuKM::BuildPresetMenu() {
  mMenu.Clear();
  mFactoryMenu = nullptr;
  mUserMenu = nullptr;
  auto indexOf = [this](IPopupMenu::Item* item) { return mMenu.GetItemIndex(item); };

  mMenu.AddItem(">> Preset menu <<", -1);
  mMenu.AddItem("", -1, kSeparatorFlag);
  mLoadItem = indexOf(mMenu.AddItem("Load preset ...", -1));
  mResetItem = indexOf(mMenu.AddItem("Reset to default", -1));
  mMenu.AddItem("", -1, kSeparatorFlag);
  mSaveItem = indexOf(mMenu.AddItem("Save preset ...", -1));
  mSaveDefaultItem = indexOf(mMenu.AddItem("Save as default", -1));

  if (mPresetLists && mPresetLists->mFactoryPresets.GetSize() > 0) {
    mMenu.AddItem("", -1, kSeparatorFlag);
    auto* factory = new IPopupMenu();
    // Item i is preset i of the list, so the index chosen in the submenu serves unchanged as the
    // list index. The list must keep its order while the menu is open.
    for (int i = 0; i < mPresetLists->mFactoryPresets.GetSize(); ++i)
      factory->AddItem(mPresetLists->mFactoryPresets.Get(i)->mName, -1);
    mMenu.AddItem("Factory", -1, factory);
    mFactoryMenu = factory;
  }
  if (mPresetLists && mPresetLists->mUserPresets.GetSize() > 0) {
    mMenu.AddItem("", -1, kSeparatorFlag);
    auto* user = new IPopupMenu();
    for (int i = 0; i < mPresetLists->mUserPresets.GetSize(); ++i)
      user->AddItem(mPresetLists->mUserPresets.Get(i)->mName, -1);
    mMenu.AddItem("User", -1, user);
    mUserMenu = user;
  }

  // The choice may arrive after this call has returned, so the menu has to be a member and not a
  // local.
  if (IGraphics* ui = GetUI()) ui->CreatePopupMenu(*this, mMenu, mRECT, 0);
}

void IBPresetMenuKM::OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int /*valIdx*/) {
  // Null means the menu was closed without a choice.
  if (!pSelectedMenu) return;
  const int chosen = pSelectedMenu->GetChosenItemIdx();

  // Positions repeat between menus: 2 is the load item here but the third preset in a submenu, so
  // the menu is identified first. The title at 0 matches no branch.
  if (pSelectedMenu == &mMenu) {
    if (chosen == mLoadItem) {
      mFilePath.Set("");
      if (IGraphics* ui = GetUI())
        ui->PromptForFile(mFilePath, mFolder, EFileAction::Open, mExtension.Get());
      // Sent after a cancel too: the plug-in ignores an empty path.
      SendTag(mLoadTag);
      SendTag(mAppliedTag);
    } else if (chosen == mResetItem) {
      // The scratch preset holds every parameter at its default, and the filter stays off.
      if (mPlugin && mPresetLists) {
        CopyPresetToSlot(*mPlugin, mPresetLists->mScratchPreset, 0);
        mPlugin->RestorePreset(0);
        mPlugin->InformHostOfPresetChange();
      }
      SendTag(mResetTag);
      SendTag(mAppliedTag);
    } else if (chosen == mSaveItem) {
      // Emptied first, so that the path of an earlier dialog cannot pass for this choice.
      mFilePath.Set("");
      if (IGraphics* ui = GetUI())
        ui->PromptForFile(mFilePath, mFolder, EFileAction::Save, mExtension.Get());
      SendTag(mSaveTag);
    } else if (chosen == mSaveDefaultItem) {
      SendTag(mSaveDefaultTag);
    }
  } else if (mFactoryMenu && pSelectedMenu == mFactoryMenu) {
    if (chosen >= 0 && mPresetLists) {
      mPresetIndex = chosen;
      ApplyPreset(mPresetLists->mFactoryPresets, chosen);
    }
  } else if (mUserMenu && pSelectedMenu == mUserMenu) {
    if (chosen >= 0 && mPresetLists) {
      // mPresetIndex counts factory presets only, so after a user preset the arrows go on from
      // factory preset 0.
      mPresetIndex = 0;
      if (!mUserPresetFiles) {
        ApplyPreset(mPresetLists->mUserPresets, chosen);
      } else if (const IPreset* preset = mPresetLists->mUserPresets.Get(chosen)) {
        // Built from mUserFolder, a separate copy, because mFolder is handed to the file dialogs.
        // Folder P, name Bass and extension xml give P/Bass.xml.
        mFilePath.Set(mUserFolder.Get());
        mFilePath.Append("/");
        mFilePath.Append(preset->mName);
        mFilePath.Append(".");
        mFilePath.Append(mExtension.Get());
        // Unlike a load through the dialog, this one runs with the filter on, which works only if
        // the plug-in loads inside the SendTag call.
        mPresetLists->mStateFilterEnabled = true;
        SendTag(mLoadTag);
        mPresetLists->mStateFilterEnabled = false;
        SendTag(mAppliedTag);
      }
    }
  }
  SetDirty(true);
}

void IBPresetMenuKM::Draw(IGraphics& g) {
  if (mShowArrows) {
    g.DrawBitmap(mPrevBitmap, mPrevRect, mOverPrev ? 2 : 1, &mBlend);
    g.DrawBitmap(mNextBitmap, mNextRect, mOverNext ? 2 : 1, &mBlend);
  }
  WDL_String name;
  const std::string_view current =
      mPlugin ? mPlugin->GetPresetName(mPlugin->GetCurrentPresetIdx()) : "";
  // The length is passed because a string_view need not end in a null byte.
  name.Set(current.data(), static_cast<int>(Utf8CutLength(current, 255)));
  const std::string shown = ShortenString(name.Get(), mMaxNameLength);
  // A copy, so the white hover colour ends with this draw and mText keeps its own.
  IText style = mText;
  if (mOverMenu) {
    style.mFGColor.R = 255;
    style.mFGColor.G = 255;
    style.mFGColor.B = 255;
  }
  g.DrawText(style, shown.c_str(), mNameRect);
  WDL_String tooltip("Preset menu: ");
  // The tooltip takes the name as it was before ShortenString.
  tooltip.Append(name.Get());
  SetTooltip(tooltip.Get());
}

}  // namespace igraphics
}  // namespace iplug
