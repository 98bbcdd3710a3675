#pragma once
// The preset strip at the top of the editor: the current preset's name and the previous and
// next buttons. The menu it opens and the buttons' stepping belong to the preset menu's own
// code; this control holds the construction values, draws the strip and keeps its hover flags.

#include <string>

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IPluginBase.h"
#include "platform/iplug/WDL_String.h"

struct PresetLists;

namespace iplug {
namespace igraphics {

class IBPresetMenuKM : public IControl {
 public:
  IBPresetMenuKM(IPluginBase* plugin, const IRECT& bounds, const IRECT& menuRect,
                 const IRECT& nameRect, const IText& text, const IBitmap& prevBitmap, float prevX,
                 float prevY, const IBitmap& nextBitmap, float nextX, float nextY, int loadTag,
                 int saveTag, int saveDefaultTag, int openTag, int resetTag, int appliedTag,
                 PresetLists* presetLists, const WDL_String& folder, const char* extension,
                 int maxNameLength, bool showArrows, bool userPresetFiles);
  ~IBPresetMenuKM() override = default;

  void OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override {}
  void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) override { SetDirty(true); }
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnResize() override { SetDirty(false); }
  void Draw(IGraphics& g) override;

  WDL_String mFolder;
  WDL_String mFilePath;
  WDL_String mExtension;
  int mSaveTag;
  int mSaveDefaultTag;
  int mLoadTag;
  int mOpenTag;
  int mResetTag;
  int mAppliedTag;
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

// The name cut to maxLength characters with " ... " in its middle, when it is that long or
// longer and maxLength is above 6; else the name as it is.
std::string ShortenString(const char* source, int maxLength);

}  // namespace igraphics
}  // namespace iplug
