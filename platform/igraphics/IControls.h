#pragma once
// The framework's popup-menu and text-entry controls: drawn inside the editor above every
// other control, never as windows of their own. The graphics object owns one of each.

#include <chrono>
#include <vector>

#include "platform/igraphics/IControl.h"

namespace iplug {
namespace igraphics {

class IPopupMenuControl : public IControl {
 public:
  enum EPopupState { kCollapsed, kExpanding, kExpanded, kCollapsing };

  // bounds: where the menu may open (empty: the whole editor).
  explicit IPopupMenuControl(int paramIdx = kNoParameter, const IText& text = DEFAULT_LABEL_TEXT,
                             const IRECT& collapsedBounds = IRECT(),
                             const IRECT& expandedBounds = IRECT());
  ~IPopupMenuControl() override;

  // Opens the menu next to anchorArea for caller; the choice goes to caller's
  // OnPopupMenuSelection with valIdx. A menu already open is dismissed first.
  void CreatePopupMenu(IPopupMenu& menu, const IRECT& anchorArea, IControl* pCaller, int valIdx);
  // Closes the menu; the caller hears of it as a dismissal (a null menu).
  void Dismiss();

  EPopupState GetState() const { return mState; }
  bool GetExpanded() const { return mState == kExpanded; }
  bool GetCollapsed() const { return mState == kCollapsed; }
  // The menu on show, or null.
  IPopupMenu* GetMenu() const { return mMenu; }
  void SetExpandedBounds(const IRECT& bounds) { mSpecifiedExpandedBounds = bounds; }

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/,
                   const IMouseMod& /*mod*/) override {}
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override { OnMouseDown(x, y, mod); }
  // Scrolls the panel under the pointer that is taller than the editor, three rows a notch.
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;
  bool IsHit(float x, float y) const override;

  // Where the item at (x, y) is: its panel (0 the root menu, 1 its open sub-menu, ...) and its
  // index, or false. Tests and scripted input use it to find items.
  bool GetItemAt(float x, float y, int& panel, int& itemIdx) const;
  // The bounds of item itemIdx of panel (empty when not shown).
  IRECT GetItemBounds(int panel, int itemIdx) const;
  // The menu that panel shows (null when that panel is not open).
  IPopupMenu* GetPanelMenu(int panel) const {
    return panel >= 0 && panel < static_cast<int>(mPanels.size())
               ? mPanels[static_cast<size_t>(panel)].mMenu
               : nullptr;
  }
  // A panel taller than the room it has scrolls: its first shown item (0 when it does not
  // scroll), and the arrow areas at its ends (empty when it does not scroll).
  int GetFirstShownItem(int panel) const;
  IRECT GetScrollArrowBounds(int panel, bool down) const;
  // While the pointer rests on a scroll arrow, its panel moves a row at a time: called by the
  // graphics object on each frame.
  void OnFrame(std::chrono::steady_clock::time_point now);

 private:
  struct Panel {
    IPopupMenu* mMenu = nullptr;
    IRECT mBounds;
    std::vector<float> mItemHeights;
    // Shown items' bounds; empty for items scrolled out of view.
    std::vector<IRECT> mItemBounds;
    int mHighlighted = -1;
    // Scrolling: the rows between the two arrow areas show items from mFirstItem on.
    bool mScrolls = false;
    int mFirstItem = 0;
    int mMaxFirstItem = 0;
    IRECT mUpArrow;
    IRECT mDownArrow;
  };

  void LayoutPanel(IGraphics& g, IPopupMenu* menu, const IRECT& anchor, bool beside);
  // Places the shown items from the panel's first item on.
  static void PlaceItems(Panel& panel);
  // Scrolls by rows (negative: up), within the ends; closes the panels deeper than this one.
  void ScrollPanel(int panel, int rows);
  // Scrolls the least that shows the item whole.
  void ScrollToShow(int panel, int itemIdx);
  // The panel whose arrow area holds (x, y): -1 none; down tells which arrow.
  int ArrowAt(float x, float y, bool& down) const;
  void DrawScrollArrows(IGraphics& g, const Panel& panel, int panelIdx) const;
  void OpenSubmenu(int panel, int itemIdx);
  void Choose(int panel, int itemIdx);
  void Close(IPopupMenu* pChosenMenu);

  IRECT mSpecifiedExpandedBounds;
  EPopupState mState = kCollapsed;
  IPopupMenu* mMenu = nullptr;
  IControl* mCaller = nullptr;
  int mCallerValIdx = 0;
  std::vector<Panel> mPanels;
  // The item the press landed on: only a release on the same item chooses it.
  bool mPressInside = false;
  int mPressPanel = -1;
  int mPressItem = -1;
  // The scroll arrow the pointer rests on, and when it last moved its panel.
  int mArrowPanel = -1;
  bool mArrowDown = false;
  std::chrono::steady_clock::time_point mArrowScrolledAt;
};

class ITextEntryControl : public IControl {
 public:
  ITextEntryControl();

  // Opens the entry over bounds for caller with the start text (selected); the typed text goes
  // to caller's OnTextEntryCompletion with valIdx when the entry is committed.
  void CreateTextEntry(IControl* pCaller, const IText& text, const IRECT& bounds, const char* str,
                       int valIdx);
  // Return (and a click outside the entry, or the loss of focus): hand the text to the caller.
  void CommitEdit();
  // Escape: close without a result.
  void DismissEdit();
  bool IsEditing() const { return mEditing; }
  const char* GetStr() const { return mEditText.c_str(); }

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;

 private:
  std::string mEditText;
  size_t mCursor = 0;
  bool mAllSelected = false;
  bool mEditing = false;
  IControl* mCaller = nullptr;
  int mCallerValIdx = 0;
};

}  // namespace igraphics
}  // namespace iplug
