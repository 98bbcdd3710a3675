#pragma once
// The preset strip at the top of the editor: the current preset's name, which opens the preset
// menu when clicked, and two buttons that step through the factory presets. Factory and user
// presets are applied here through the framework's preset slot 0; file loads and saves, the
// default preset and the rescan are the plug-in's, asked for by message tags. Main thread only.

#include <string>

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IPopupMenu.h"
#include "platform/iplug/IPluginBase.h"
#include "platform/iplug/WDL_String.h"
#include "presets/PresetLists.h"

namespace iplug {
namespace igraphics {

class IBPresetMenuKM : public IControl {
 public:
  // Tags of -1 send nothing. folder is where the file dialogs start and where user preset
  // files lie; extension without dot.
  IBPresetMenuKM(IPluginBase* plugin, const IRECT& bounds, const IRECT& menuRect,
                 const IRECT& nameRect, const IText& text, const IBitmap& prevBitmap, float prevX,
                 float prevY, const IBitmap& nextBitmap, float nextX, float nextY, int loadTag,
                 int saveTag, int saveDefaultTag, int openTag, int resetTag, int appliedTag,
                 PresetLists* presetLists, const WDL_String& folder, const char* extension,
                 int maxNameLength, bool showArrows, bool userPresetFiles);
  ~IBPresetMenuKM() override;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override;
  void OnPopupMenuSelection(IPopupMenu* pSelectedMenu, int valIdx) override;
  void Draw(IGraphics& g) override;

  // Fills the menu from the current preset lists and opens it at the control's bounds.
  void BuildPresetMenu();

  // The path the last file dialog chose; empty after a cancel. The plug-in reads it.
  const char* GetFilePath() const { return mFilePath.Get(); }
  const char* GetFolder() const { return mFolder.Get(); }
  int GetPresetIndex() const { return mPresetIndex; }
  IPopupMenu& GetMenu() { return mMenu; }
  IPopupMenu* GetFactoryMenu() const { return mFactoryMenu; }
  IPopupMenu* GetUserMenu() const { return mUserMenu; }
  const IRECT& GetPrevRect() const { return mPrevRect; }
  const IRECT& GetNextRect() const { return mNextRect; }
  bool GetOverMenu() const { return mOverMenu; }
  bool GetOverPrev() const { return mOverPrev; }
  bool GetOverNext() const { return mOverNext; }

 private:
  void SendTag(int tag);
  // Applies a factory or user preset: only the preset parameters take its values.
  void ApplyPreset(const WDL_PtrList<IPreset>& list, int index);

 public:
  WDL_String mFolder;
  WDL_String mFilePath;
  WDL_String mExtension;
  IPopupMenu mMenu;
  IPopupMenu* mFactoryMenu = nullptr;  // owned by its item in mMenu
  IPopupMenu* mUserMenu = nullptr;     // owned by its item in mMenu
  int mSaveTag;
  int mSaveDefaultTag;
  int mLoadTag;
  int mOpenTag;
  int mResetTag;
  int mAppliedTag;
  int mSaveItem = -1;
  int mLoadItem = -1;
  int mResetItem = -1;
  int mSaveDefaultItem = -1;
  IPluginBase* mPlugin;
  PresetLists* mPresetLists;
  int mMaxNameLength;
  int mPresetIndex = 0;
  IRECT mMenuRect;
  IRECT mNameRect;
  IRECT mPrevRect;
  IRECT mNextRect;
  IBitmap mPrevBitmap;
  IBitmap mNextBitmap;
  bool mShowArrows;
  bool mUserPresetFiles;
  WDL_String mUserFolder;
  bool mOverMenu = false;
  bool mOverPrev = false;
  bool mOverNext = false;
};

// The name as the strip shows it: a name of maximum or more characters (maximum above 6) keeps
// its first maximum / 2 - 2 and its last maximum - maximum / 2 - 3 characters around " ... ",
// in exactly maximum characters. Others are copied. Characters are UTF-8 ones (an invalid byte
// counts as the one replacement character it is drawn as), so no character is cut.
std::string ShortenString(const char* source, int maximum);

}  // namespace igraphics
}  // namespace iplug
