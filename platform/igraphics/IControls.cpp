/*
 * Runs the editor's popup menus and its text entry, and hands each outcome to the control that
 * asked for it. An open menu is a stack of panels in mPanels: the root menu first, then one panel
 * for each open level of sub-menu. LayoutPanel adds a panel and PlaceItems gives its visible rows
 * their bounds; drawing, hit tests and scrolling all read those bounds. Mouse and key handlers end
 * in Choose or Dismiss, which both go through Close. The text entry holds a UTF-8 string with a
 * byte cursor and ends in CommitEdit or DismissEdit. Both controls clear their own state before
 * they call the caller back.
 */
#include "platform/igraphics/IControls.h"

#include <algorithm>

#include "platform/igraphics/IGraphics.h"

namespace iplug {
namespace igraphics {

namespace {

// Look of the menus and the text entry: a light panel that reads well over the dark editor.
constexpr IColor kPanelColor(250, 238, 238, 236);
constexpr IColor kPanelBorderColor(255, 60, 60, 64);
constexpr IColor kHighlightColor(255, 244, 189, 47);
constexpr IColor kSeparatorColor(255, 170, 170, 170);
constexpr IColor kSelectionColor(255, 150, 190, 240);
constexpr IColor kArrowColor(255, 60, 60, 64);
constexpr IColor kArrowBandColor(255, 226, 226, 224);
constexpr IColor kArrowHoverColor(255, 246, 214, 130);
// Reserved at the left of each row, checked or not, so that the texts of a panel line up.
constexpr float kCheckColumn = 20.f;
constexpr float kArrowColumn = 18.f;
constexpr float kTextPadding = 6.f;
constexpr float kSeparatorHeight = 7.f;
// Room above the first and below the last item.
constexpr float kPanelPadding = 2.f;
// A panel taller than its room scrolls between two arrow areas of this height.
constexpr float kScrollArrowHeight = 16.f;
// Rows a wheel notch scrolls, and how often a resting pointer moves the panel by a row.
constexpr int kWheelRows = 3;
constexpr std::chrono::milliseconds kArrowScrollInterval{45};

}  // namespace

// ---------------------------------------------------------------- IPopupMenuControl

IPopupMenuControl::IPopupMenuControl(int paramIdx, const IText& text, const IRECT& collapsedBounds,
                                     const IRECT& expandedBounds)
    : IControl(collapsedBounds, paramIdx), mSpecifiedExpandedBounds(expandedBounds) {
  // mText belongs to the base class, so it is set in the body. Its size also decides the row
  // height in LayoutPanel.
  mText = text;
}

// The menu and the caller are held as plain pointers and are not deleted here.
IPopupMenuControl::~IPopupMenuControl() = default;

// Keeps the address of menu, not a copy, so the menu and its sub-menus must outlive the time they
// are on show. A menu that is still open is dismissed before the new caller is stored, so the
// earlier caller gets its dismissal first.
void IPopupMenuControl::CreatePopupMenu(IPopupMenu& menu, const IRECT& anchorArea,
                                        IControl* pCaller, int valIdx) {
  if (mState != kCollapsed) Dismiss();
  // Without a graphics object text cannot be measured: the menu stays collapsed and pCaller gets
  // no call.
  if (!mGraphics) return;
  mMenu = &menu;
  mCaller = pCaller;
  mCallerValIdx = valIdx;
  mPanels.clear();
  mPressInside = false;
  mArrowPanel = -1;
  // Clears the choice of an earlier showing, so an index found later comes from this one.
  menu.SetChosenItemIdx(-1);
  LayoutPanel(*mGraphics, &menu, anchorArea, false);
  mState = kExpanded;
  SetDirty(false);
}

void IPopupMenuControl::Dismiss() {
  // Keeps a second dismissal from calling the caller again.
  if (mState == kCollapsed) return;
  if (mMenu) mMenu->SetChosenItemIdx(-1);
  Close(nullptr);
}

// Common end of a choice and a dismissal; pChosenMenu is null for a dismissal. The item function
// of the menu runs first, then the caller's OnPopupMenuSelection.
void IPopupMenuControl::Close(IPopupMenu* pChosenMenu) {
  // Has to come before mRECT is emptied below, or the area the panels covered would no longer be
  // known.
  if (mGraphics) mGraphics->InvalidateArea(mRECT);
  // Copied out because the members are reset before the callbacks run. A callback may open another
  // menu through this same control, and a reset done after it would wipe that new menu.
  IControl* caller = mCaller;
  const int valIdx = mCallerValIdx;
  mState = kCollapsed;
  mMenu = nullptr;
  mCaller = nullptr;
  mPanels.clear();
  mArrowPanel = -1;
  mRECT = mTargetRECT = IRECT();
  SetDirty(false);
  if (pChosenMenu) pChosenMenu->ExecFunction();
  if (caller) caller->OnPopupMenuSelection(pChosenMenu, valIdx);
}

// Measures a menu, finds room for it and pushes it as the deepest panel. With beside false it
// hangs below anchor, as a root menu does; with beside true it stands to the right of anchor, the
// row that opened it. The limits are the specified bounds, or the whole editor when those are
// empty.
void IPopupMenuControl::LayoutPanel(IGraphics& g, IPopupMenu* menu, const IRECT& anchor,
                                    bool beside) {
  const IRECT limits = mSpecifiedExpandedBounds.Empty() ? g.GetBounds() : mSpecifiedExpandedBounds;
  const int n = menu->NItems();
  // A text size of 10 gives rows of 13; a size of 8 would give 10.4 and is raised to 12.
  const float itemHeight = std::max(12.f, mText.mSize * 1.3f);
  float textWidth = 40.f;
  Panel panel;
  panel.mMenu = menu;
  float contentHeight = 2.f * kPanelPadding;
  for (int i = 0; i < n; ++i) {
    const IPopupMenu::Item* item = menu->GetItem(i);
    const float h = item->GetIsSeparator() ? kSeparatorHeight : itemHeight;
    panel.mItemHeights.push_back(h);
    contentHeight += h;
    if (item->GetIsSeparator()) continue;
    IRECT box(0.f, 0.f, 2000.f, 200.f);
    textWidth = std::max(textWidth, g.MeasureText(mText, item->GetText(), box));
  }
  // Rows keep their height: a menu taller than the editor scrolls instead.
  panel.mScrolls = contentHeight > limits.H();
  // The columns and padding add 44 to the widest text: a text width of 100 makes a panel 144 wide,
  // and the minimum of 40 makes it 84, unless the limits are narrower.
  const float width = std::min(limits.W(), kCheckColumn + textWidth + kArrowColumn + kTextPadding);
  const float height = std::min(limits.H(), contentHeight);

  float left = beside ? anchor.R : anchor.L;
  // Raised by the padding so that the first row of a panel that does not scroll lines up with the
  // row that opened it.
  float top = beside ? anchor.T - kPanelPadding : anchor.B;
  if (beside && left + width > limits.R)
    left = anchor.L - width;  // no room on the right: open left
  if (!beside && top + height > limits.B) top = anchor.T - height;  // no room below: open above
  // Keeps the panel inside the limits when neither side had room. The inner max guards std::clamp,
  // whose upper bound must not be below its lower one, against rounding when the panel is as wide
  // as the limits.
  left = std::clamp(left, limits.L, std::max(limits.L, limits.R - width));
  top = std::clamp(top, limits.T, std::max(limits.T, limits.B - height));

  panel.mBounds = IRECT(left, top, left + width, top + height);
  if (panel.mScrolls) {
    panel.mUpArrow = IRECT(left, top, left + width, top + kScrollArrowHeight);
    panel.mDownArrow = IRECT(left, top + height - kScrollArrowHeight, left + width, top + height);
    // The first item from which the rest fills the rows to the last item.
    const float rows = panel.mDownArrow.T - panel.mUpArrow.B;
    float used = 0.f;
    int first = n;
    while (first > 0 && used + panel.mItemHeights[static_cast<size_t>(first - 1)] <= rows)
      used += panel.mItemHeights[static_cast<size_t>(--first)];
    panel.mMaxFirstItem = first;
  }
  // PlaceItems only fills existing entries, so the list must have its full length first.
  panel.mItemBounds.resize(static_cast<size_t>(n));
  PlaceItems(panel);
  // Pushed before any scrolling, because ScrollToShow finds the panel by its index. The local
  // panel is moved from here and must not be read again.
  mPanels.push_back(std::move(panel));
  // A menu that opens on a checked item far down shows that item.
  for (int i = 0; i < n; ++i) {
    if (menu->GetItem(i)->GetChecked()) {
      ScrollToShow(static_cast<int>(mPanels.size()) - 1, i);
      break;
    }
  }
  IRECT all;
  for (const Panel& p : mPanels) all = all.Union(p.mBounds);
  // Marks the old area while mRECT still holds it; mRECT then grows to cover all open panels.
  g.InvalidateArea(mRECT);
  mRECT = mTargetRECT = all;
}

// Gives bounds to the rows from mFirstItem on and leaves the others empty. A height of zero is the
// mark for "not shown" that Draw, ScrollToShow and the page counts test.
void IPopupMenuControl::PlaceItems(Panel& panel) {
  std::fill(panel.mItemBounds.begin(), panel.mItemBounds.end(), IRECT());
  const IRECT& b = panel.mBounds;
  float y = panel.mScrolls ? panel.mUpArrow.B : b.T + kPanelPadding;
  const float bottom = panel.mScrolls ? panel.mDownArrow.T : b.B;
  for (size_t i = static_cast<size_t>(panel.mFirstItem); i < panel.mItemBounds.size(); ++i) {
    const float h = panel.mItemHeights[i];
    // Only whole rows are placed. The small tolerance keeps a last row that fits exactly from
    // being dropped through rounding of the summed heights.
    if (panel.mScrolls && y + h > bottom + 0.01f) break;
    panel.mItemBounds[i] = IRECT(b.L, y, b.R, y + h);
    y += h;
  }
}

void IPopupMenuControl::ScrollPanel(int panel, int rows) {
  if (panel < 0 || panel >= static_cast<int>(mPanels.size())) return;
  Panel& p = mPanels[static_cast<size_t>(panel)];
  // With the first item at 4 and a maximum of 5, a request for 3 more rows ends at 5.
  const int first = std::clamp(p.mFirstItem + rows, 0, p.mMaxFirstItem);
  // Returns before the deeper panels are touched, so pushing against an end leaves an open
  // sub-menu open.
  if (!p.mScrolls || first == p.mFirstItem) return;
  p.mFirstItem = first;
  PlaceItems(p);
  // A sub-menu would stay beside an item that moved away.
  if (static_cast<int>(mPanels.size()) > panel + 1) {
    if (mGraphics) mGraphics->InvalidateArea(mRECT);
    // Shrinking the vector keeps the earlier elements in place, so p stays valid.
    mPanels.resize(static_cast<size_t>(panel) + 1);
    IRECT all;
    for (const Panel& shown : mPanels) all = all.Union(shown.mBounds);
    mRECT = mTargetRECT = all;
    if (mArrowPanel > panel) mArrowPanel = -1;
  }
  SetDirty(false);
}

void IPopupMenuControl::ScrollToShow(int panel, int itemIdx) {
  if (panel < 0 || panel >= static_cast<int>(mPanels.size())) return;
  Panel& p = mPanels[static_cast<size_t>(panel)];
  if (!p.mScrolls || itemIdx < 0 || itemIdx >= static_cast<int>(p.mItemBounds.size())) return;
  // A row with a height is already shown whole, since PlaceItems places no partial rows.
  if (p.mItemBounds[static_cast<size_t>(itemIdx)].H() > 0.f) return;
  int first = itemIdx;
  if (itemIdx > p.mFirstItem) {
    // The item at the bottom row: as many items above it as the rows hold.
    const float rows = p.mDownArrow.T - p.mUpArrow.B;
    // With room for 100 and items of 20, showing item 7 from first item 0 counts back over items 6
    // to 3, so item 3 becomes the first. An item above the view skips this and becomes the first
    // row itself.
    float used = p.mItemHeights[static_cast<size_t>(itemIdx)];
    while (first > 0 && used + p.mItemHeights[static_cast<size_t>(first - 1)] <= rows)
      used += p.mItemHeights[static_cast<size_t>(--first)];
  }
  ScrollPanel(panel, first - p.mFirstItem);
}

// The topmost panel at the point decides: a panel without arrows hides the arrows of a panel
// beneath it. down is written only when the point lies on a scrolling panel, so callers set it
// beforehand.
int IPopupMenuControl::ArrowAt(float x, float y, bool& down) const {
  for (int p = static_cast<int>(mPanels.size()) - 1; p >= 0; --p) {
    const Panel& panel = mPanels[static_cast<size_t>(p)];
    if (!panel.mBounds.Contains(x, y)) continue;
    if (!panel.mScrolls) return -1;
    down = panel.mDownArrow.Contains(x, y);
    return down || panel.mUpArrow.Contains(x, y) ? p : -1;
  }
  return -1;
}

int IPopupMenuControl::GetFirstShownItem(int panel) const {
  return panel >= 0 && panel < static_cast<int>(mPanels.size())
             ? mPanels[static_cast<size_t>(panel)].mFirstItem
             : 0;
}

IRECT IPopupMenuControl::GetScrollArrowBounds(int panel, bool down) const {
  if (panel < 0 || panel >= static_cast<int>(mPanels.size())) return IRECT();
  const Panel& p = mPanels[static_cast<size_t>(panel)];
  return down ? p.mDownArrow : p.mUpArrow;
}

void IPopupMenuControl::OnFrame(std::chrono::steady_clock::time_point now) {
  if (mArrowPanel < 0 || mState != kExpanded) return;
  // At most one row moves per call and late frames are not made up for. With frames 16 ms apart, a
  // row moves on each third frame, after 48 ms.
  if (now - mArrowScrolledAt < kArrowScrollInterval) return;
  mArrowScrolledAt = now;
  ScrollPanel(mArrowPanel, mArrowDown ? 1 : -1);
}

// Scrolls first and then looks up the row under the pointer again, because mHighlighted is an item
// index and would otherwise travel away with its item. With rows of equal height, a notch down
// over item 4 ends on item 7 if the panel can move that far.
void IPopupMenuControl::OnMouseWheel(float x, float y, const IMouseMod& /*mod*/, float d) {
  int panel = -1;
  int itemIdx = -1;
  GetItemAt(x, y, panel, itemIdx);
  if (panel < 0) {
    bool down = false;
    panel = ArrowAt(x, y, down);
  }
  if (panel < 0) return;
  // Up the wheel (d > 0) shows the items above.
  ScrollPanel(panel, d > 0.f ? -kWheelRows : kWheelRows);
  // The pointer now rests on another item.
  int shownPanel = -1;
  if (GetItemAt(x, y, shownPanel, itemIdx) && shownPanel == panel)
    mPanels[static_cast<size_t>(panel)].mHighlighted = itemIdx;
  SetDirty(false);
}

// Has three outcomes. On a row it returns true and sets both outputs, separators included.
// Elsewhere on a panel, such as its padding or an arrow, it returns false with panel set and
// itemIdx at -1. Outside the panels it returns false and leaves both untouched, so callers start
// them at -1 to tell the last two apart.
bool IPopupMenuControl::GetItemAt(float x, float y, int& panel, int& itemIdx) const {
  // Deeper panels lie on top.
  for (int p = static_cast<int>(mPanels.size()) - 1; p >= 0; --p) {
    const Panel& candidate = mPanels[static_cast<size_t>(p)];
    if (!candidate.mBounds.Contains(x, y)) continue;
    for (int i = 0; i < static_cast<int>(candidate.mItemBounds.size()); ++i) {
      if (candidate.mItemBounds[static_cast<size_t>(i)].Contains(x, y)) {
        panel = p;
        itemIdx = i;
        return true;
      }
    }
    panel = p;
    itemIdx = -1;
    return false;
  }
  return false;
}

IRECT IPopupMenuControl::GetItemBounds(int panel, int itemIdx) const {
  if (panel < 0 || panel >= static_cast<int>(mPanels.size())) return IRECT();
  const Panel& p = mPanels[static_cast<size_t>(panel)];
  if (itemIdx < 0 || itemIdx >= static_cast<int>(p.mItemBounds.size())) return IRECT();
  return p.mItemBounds[static_cast<size_t>(itemIdx)];
}

bool IPopupMenuControl::IsHit(float x, float y) const {
  for (const Panel& panel : mPanels)
    if (panel.mBounds.Contains(x, y)) return true;
  return false;
}

// Makes panel the deepest one, then adds the sub-menu of the item if it has one. For an item
// without a sub-menu the call only closes the deeper panels. panel and itemIdx must be valid, as
// they are not checked here.
void IPopupMenuControl::OpenSubmenu(int panel, int itemIdx) {
  if (!mGraphics) return;
  // Panels deeper than this one close first.
  mGraphics->InvalidateArea(mRECT);
  mPanels.resize(static_cast<size_t>(panel) + 1);
  IPopupMenu* submenu = mPanels[static_cast<size_t>(panel)].mMenu->GetItem(itemIdx)->GetSubmenu();
  if (!submenu) {
    IRECT all;
    for (const Panel& p : mPanels) all = all.Union(p.mBounds);
    mRECT = mTargetRECT = all;
    return;
  }
  submenu->SetChosenItemIdx(-1);
  // A copy, because LayoutPanel pushes onto mPanels and may move its elements. For the same reason
  // callers must not use a Panel reference after this method.
  const IRECT anchor =
      mPanels[static_cast<size_t>(panel)].mItemBounds[static_cast<size_t>(itemIdx)];
  LayoutPanel(*mGraphics, submenu, anchor, true);
}

// Reports the menu of the panel that was clicked, which may be a sub-menu and not the root. The
// pointer is read and the index stored before Close clears the panels.
void IPopupMenuControl::Choose(int panel, int itemIdx) {
  IPopupMenu* menu = mPanels[static_cast<size_t>(panel)].mMenu;
  menu->SetChosenItemIdx(itemIdx);
  Close(menu);
}

void IPopupMenuControl::OnMouseDown(float x, float y, const IMouseMod& /*mod*/) {
  int panel = -1;
  int itemIdx = -1;
  bool down = false;
  const int arrowPanel = ArrowAt(x, y, down);
  if (arrowPanel >= 0) {
    // A click on an arrow turns a page; the rows it held stay in view at the other end.
    const Panel& p = mPanels[static_cast<size_t>(arrowPanel)];
    const int shown = static_cast<int>(std::count_if(p.mItemBounds.begin(), p.mItemBounds.end(),
                                                     [](const IRECT& r) { return r.H() > 0.f; }));
    // With five rows shown this moves four, so the old bottom row becomes the top one. The max
    // keeps a panel with a single row moving.
    ScrollPanel(arrowPanel, (down ? 1 : -1) * std::max(1, shown - 1));
    mPressInside = false;
    // Restarts the wait of OnFrame, so the page turn is not followed at once by a single-row step.
    mArrowScrolledAt = std::chrono::steady_clock::now();
    return;
  }
  if (!GetItemAt(x, y, panel, itemIdx)) {
    mPressInside = panel >= 0;
    if (panel < 0) Dismiss();  // a click outside every panel closes the menu
    return;
  }
  const IPopupMenu::Item* item = mPanels[static_cast<size_t>(panel)].mMenu->GetItem(itemIdx);
  mPanels[static_cast<size_t>(panel)].mHighlighted = itemIdx;
  // Remembers where the press began; nothing is chosen until OnMouseUp finds the same panel and
  // item.
  mPressInside = true;
  mPressPanel = panel;
  mPressItem = itemIdx;
  if (item->GetSubmenu() && item->GetEnabled()) {
    // The sub-menu may open over the pointer: the release of this press chooses nothing.
    OpenSubmenu(panel, itemIdx);
    mPressInside = false;
  }
  SetDirty(false);
}

void IPopupMenuControl::OnMouseUp(float x, float y, const IMouseMod& /*mod*/) {
  if (!mPressInside || mState == kCollapsed) return;
  // Cleared first, so one press can choose at most once.
  mPressInside = false;
  int panel = -1;
  int itemIdx = -1;
  // Indices are compared, not positions: if the wheel moved the rows between press and release,
  // another item lies under the pointer and nothing is chosen.
  if (!GetItemAt(x, y, panel, itemIdx) || panel != mPressPanel || itemIdx != mPressItem) return;
  // Releasing on an item that cannot be chosen leaves the menu open.
  if (mPanels[static_cast<size_t>(panel)].mMenu->GetItem(itemIdx)->GetIsChoosable())
    Choose(panel, itemIdx);
}

void IPopupMenuControl::OnMouseOver(float x, float y, const IMouseMod& /*mod*/) {
  int panel = -1;
  int itemIdx = -1;
  bool down = false;
  const int arrowPanel = ArrowAt(x, y, down);
  if (arrowPanel != mArrowPanel || down != mArrowDown) {
    // Resting on an arrow scrolls from the next frame on; no row is under the pointer.
    mArrowPanel = arrowPanel;
    mArrowDown = down;
    // The zero time counts as long ago, so the interval test in OnFrame does not hold back the
    // first step.
    mArrowScrolledAt = {};
    if (arrowPanel >= 0) mPanels[static_cast<size_t>(arrowPanel)].mHighlighted = -1;
    SetDirty(false);
  }
  // Over padding, an arrow or outside, the open sub-menus stay as they are.
  if (!GetItemAt(x, y, panel, itemIdx)) return;
  Panel& p = mPanels[static_cast<size_t>(panel)];
  // Small moves within one row stop here, so an open sub-menu is not closed and laid out again on
  // each of them.
  if (p.mHighlighted == itemIdx) return;
  // Set before OpenSubmenu, which may move the panels and leave p dangling.
  p.mHighlighted = itemIdx;
  const IPopupMenu::Item* item = p.mMenu->GetItem(itemIdx);
  // Resting on an item of this panel closes the sub-menus of its other items.
  if (item->GetSubmenu() && item->GetEnabled())
    OpenSubmenu(panel, itemIdx);
  else if (static_cast<int>(mPanels.size()) > panel + 1)
    OpenSubmenu(panel, itemIdx);
  SetDirty(false);
}

void IPopupMenuControl::OnMouseOut() {
  mArrowPanel = -1;
  if (!mPanels.empty()) {
    // Only the deepest panel loses its highlight; the panels above it keep theirs, which mark the
    // path to the open sub-menu.
    mPanels.back().mHighlighted = -1;
    SetDirty(false);
  }
}

// Keys act on the deepest panel. While a menu is open each key counts as handled, so none goes on
// to other controls as unused.
bool IPopupMenuControl::OnKeyDown(float /*x*/, float /*y*/, const IKeyPress& key) {
  if (mPanels.empty()) return false;
  const int panelIdx = static_cast<int>(mPanels.size()) - 1;
  Panel& panel = mPanels.back();
  const int n = panel.mMenu->NItems();
  switch (key.VK) {
    case kVK_ESCAPE: Dismiss(); return true;
    case kVK_UP:
    case kVK_DOWN: {
      const int step = key.VK == kVK_DOWN ? 1 : -1;
      // With nothing highlighted, the start lies just outside the list: Down begins at -1 and
      // steps to 0, Up begins at n and steps to n - 1.
      int i = panel.mHighlighted < 0 ? (step > 0 ? -1 : n) : panel.mHighlighted;
      // Bounded by n, so a menu without a single enabled item ends the search after one round.
      for (int tries = 0; tries < n; ++tries) {
        // Adding n keeps the remainder from going negative: with five items, Up from 0 gives 4.
        i = (i + step + n) % n;
        const IPopupMenu::Item* item = panel.mMenu->GetItem(i);
        if (!item->GetIsSeparator() && item->GetEnabled()) break;
      }
      panel.mHighlighted = i;
      ScrollToShow(panelIdx, i);
      SetDirty(false);
      return true;
    }
    case kVK_HOME:
    case kVK_END:
    case kVK_PRIOR:
    case kVK_NEXT: {
      if (n == 0) return true;
      // Home and End go to the ends, Page Up and Down by the rows shown; each onto an item
      // that can be highlighted, searching on in the same direction.
      const int shown =
          static_cast<int>(std::count_if(panel.mItemBounds.begin(), panel.mItemBounds.end(),
                                         [](const IRECT& r) { return r.H() > 0.f; }));
      const int page = std::max(1, shown - 1);
      // No highlight counts as the first item.
      const int from = std::max(panel.mHighlighted, 0);
      int i = key.VK == kVK_HOME    ? 0
              : key.VK == kVK_END   ? n - 1
              : key.VK == kVK_PRIOR ? from - page
                                    : from + page;
      // With ten items, five rows shown and item 3 highlighted, Page Down aims at 7 and Page Up at
      // -1, which becomes 0.
      i = std::clamp(i, 0, n - 1);
      // Home has to search downwards and End upwards, since each starts at an end and has items on
      // one side only.
      const int step = key.VK == kVK_HOME || key.VK == kVK_NEXT ? 1 : -1;
      for (int j = i; j >= 0 && j < n; j += step) {
        const IPopupMenu::Item* item = panel.mMenu->GetItem(j);
        if (!item->GetIsSeparator() && item->GetEnabled()) {
          i = j;
          break;
        }
      }
      panel.mHighlighted = i;
      ScrollToShow(panelIdx, i);
      SetDirty(false);
      return true;
    }
    case kVK_RETURN:
      if (const IPopupMenu::Item* item = panel.mMenu->GetItem(panel.mHighlighted)) {
        // Choose closes the menu and destroys panel; the index is passed by value, so it survives
        // that.
        if (item->GetIsChoosable())
          Choose(panelIdx, panel.mHighlighted);
        else if (item->GetSubmenu())
          OpenSubmenu(panelIdx, panel.mHighlighted);
      }
      return true;
    default: return true;
  }
}

void IPopupMenuControl::Draw(IGraphics& g) {
  // Drawn from the root inwards, so deeper panels cover the others, in agreement with the hit test
  // that looks at them first.
  for (size_t p = 0; p < mPanels.size(); ++p) {
    const Panel& panel = mPanels[p];
    g.FillRect(kPanelColor, panel.mBounds);
    if (panel.mScrolls) DrawScrollArrows(g, panel, static_cast<int>(p));
    g.DrawRect(kPanelBorderColor, panel.mBounds);
    for (int i = 0; i < panel.mMenu->NItems(); ++i) {
      const IPopupMenu::Item* item = panel.mMenu->GetItem(i);
      const IRECT& r = panel.mItemBounds[static_cast<size_t>(i)];
      if (r.H() <= 0.f) continue;  // scrolled out of view
      if (item->GetIsSeparator()) {
        g.DrawLine(kSeparatorColor, r.L + 4.f, r.MH(), r.R - 4.f, r.MH());
        continue;
      }
      // The mouse can set mHighlighted on a disabled item or a title; such a row is not painted as
      // highlighted.
      const bool highlighted = i == panel.mHighlighted && item->GetEnabled() && !item->GetIsTitle();
      if (highlighted) g.FillRect(kHighlightColor, r.GetPadded(-1.f));
      IText style = mText;
      style.mAlign = EAlign::Near;
      style.mVAlign = EVAlign::Middle;
      style.mSize = std::min(mText.mSize, r.H() * 0.8f);
      if (!item->GetEnabled()) style.mFGColor = style.mFGColor.WithOpacity(0.4f);
      if (item->GetChecked()) {
        // A tick drawn with lines: fonts need not hold a check-mark glyph.
        const float cx = r.L + kCheckColumn * 0.5f;
        // A row 16 high gives s = 4: the tick runs from 4 left of the centre down to 3.2 below the
        // middle, then up to 4 right and 4 above.
        const float s = std::min(r.H(), kCheckColumn) * 0.25f;
        g.DrawLine(style.mFGColor, cx - s, r.MH(), cx - s * 0.3f, r.MH() + s * 0.8f, nullptr, 2.f);
        g.DrawLine(style.mFGColor, cx - s * 0.3f, r.MH() + s * 0.8f, cx + s, r.MH() - s, nullptr,
                   2.f);
      }
      std::string text = item->GetText();
      // Prefix 2 numbers from 1, other positive values from 0: the item at index 3 reads "4: " or
      // "3: ". Separators use up a number too, as i counts them.
      if (panel.mMenu->GetPrefix() > 0)
        text = std::to_string(i + (panel.mMenu->GetPrefix() == 2 ? 1 : 0)) + ": " + text;
      g.DrawText(style, text.c_str(), IRECT(r.L + kCheckColumn, r.T, r.R - kArrowColumn, r.B));
      if (item->GetSubmenu()) {
        const float ax = r.R - kArrowColumn * 0.5f;
        const float s = std::min(r.H() * 0.2f, 5.f);
        g.FillTriangle(style.mFGColor, ax - s * 0.6f, r.MH() - s, ax - s * 0.6f, r.MH() + s,
                       ax + s * 0.8f, r.MH());
      }
    }
  }
}

void IPopupMenuControl::DrawScrollArrows(IGraphics& g, const Panel& panel, int panelIdx) const {
  for (bool down : {false, true}) {
    const IRECT& band = down ? panel.mDownArrow : panel.mUpArrow;
    // An arrow is dim at the end it points to: nothing more lies that way.
    const bool more = down ? panel.mFirstItem < panel.mMaxFirstItem : panel.mFirstItem > 0;
    // The hover colour needs an arrow that can still scroll, so the band stops lighting up once
    // its end is reached.
    g.FillRect(
        more && mArrowPanel == panelIdx && mArrowDown == down ? kArrowHoverColor : kArrowBandColor,
        band.GetPadded(-1.f));
    g.DrawLine(kSeparatorColor, band.L + 4.f, down ? band.T : band.B, band.R - 4.f,
               down ? band.T : band.B);
    const IColor color = more ? kArrowColor : kArrowColor.WithOpacity(0.25f);
    const float cx = band.MW();
    const float cy = band.MH();
    const float s = 5.f;
    if (down)
      g.FillTriangle(color, cx - s, cy - s * 0.5f, cx + s, cy - s * 0.5f, cx, cy + s * 0.6f);
    else
      g.FillTriangle(color, cx - s, cy + s * 0.5f, cx + s, cy + s * 0.5f, cx, cy - s * 0.6f);
  }
}

// ---------------------------------------------------------------- ITextEntryControl

ITextEntryControl::ITextEntryControl() : IControl(IRECT()) {}

// An edit still in progress is dropped without a result, not committed. The start text is copied,
// with null taken as empty. It begins fully selected, so the first typed character replaces it.
void ITextEntryControl::CreateTextEntry(IControl* pCaller, const IText& text, const IRECT& bounds,
                                        const char* str, int valIdx) {
  if (mEditing) DismissEdit();
  mCaller = pCaller;
  mCallerValIdx = valIdx;
  mText = text;
  mEditText = str ? str : "";
  // Counts bytes, not characters. The key handler moves it by whole UTF-8 sequences, so that it
  // does not come to rest inside one.
  mCursor = mEditText.size();
  mAllSelected = true;
  mEditing = true;
  mRECT = mTargetRECT = bounds;
  SetDirty(false);
}

void ITextEntryControl::CommitEdit() {
  if (!mEditing) return;
  // Text, caller and index are copied before DismissEdit forgets the caller. The callback runs
  // last and may start a new entry here, which overwrites mEditText; the copy keeps the string it
  // was given valid.
  const std::string text = mEditText;
  IControl* caller = mCaller;
  const int valIdx = mCallerValIdx;
  DismissEdit();
  if (caller) caller->OnTextEntryCompletion(text.c_str(), valIdx);
}

// Ends the edit without calling the caller. mEditText keeps its content, so GetStr still returns
// the last text afterwards.
void ITextEntryControl::DismissEdit() {
  if (!mEditing) return;
  mEditing = false;
  mCaller = nullptr;
  if (mGraphics) mGraphics->InvalidateArea(mRECT);
  SetDirty(false);
}

// The position of the click is not used: it drops the selection and puts the cursor at the end.
void ITextEntryControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  mAllSelected = false;
  mCursor = mEditText.size();
  SetDirty(false);
}

void ITextEntryControl::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  mAllSelected = true;
  SetDirty(false);
}

bool ITextEntryControl::OnKeyDown(float /*x*/, float /*y*/, const IKeyPress& key) {
  if (!mEditing) return false;
  // Returns true when it removed a selection. Backspace and Delete then stop there, while typing
  // ignores the result and inserts at the start of the emptied text.
  auto eraseSelection = [this] {
    if (!mAllSelected) return false;
    mEditText.clear();
    mCursor = 0;
    mAllSelected = false;
    return true;
  };
  switch (key.VK) {
    case kVK_RETURN: CommitEdit(); return true;
    case kVK_ESCAPE: DismissEdit(); return true;
    case kVK_BACK:
      if (!eraseSelection() && mCursor > 0) {
        // Step back over a whole UTF-8 sequence.
        size_t start = mCursor - 1;
        while (start > 0 && (static_cast<unsigned char>(mEditText[start]) & 0xC0) == 0x80) --start;
        mEditText.erase(start, mCursor - start);
        mCursor = start;
      }
      break;
    case kVK_DELETE:
      if (!eraseSelection() && mCursor < mEditText.size()) {
        // The same rule forwards: the byte at the cursor goes together with the continuation bytes
        // after it.
        size_t end = mCursor + 1;
        while (end < mEditText.size() &&
               (static_cast<unsigned char>(mEditText[end]) & 0xC0) == 0x80)
          ++end;
        mEditText.erase(mCursor, end - mCursor);
      }
      break;
    case kVK_LEFT:
      mAllSelected = false;
      while (mCursor > 0) {
        --mCursor;
        if ((static_cast<unsigned char>(mEditText[mCursor]) & 0xC0) != 0x80) break;
      }
      break;
    case kVK_RIGHT:
      mAllSelected = false;
      while (mCursor < mEditText.size()) {
        ++mCursor;
        // The end of the text is a valid resting place as well, so it is tested before a byte is
        // read.
        if (mCursor == mEditText.size() ||
            (static_cast<unsigned char>(mEditText[mCursor]) & 0xC0) != 0x80)
          break;
      }
      break;
    case kVK_HOME:
      mAllSelected = false;
      mCursor = 0;
      break;
    case kVK_END:
      mAllSelected = false;
      mCursor = mEditText.size();
      break;
    default: {
      // Unsigned, because on platforms with a signed char the bytes of non-ASCII text would be
      // negative and fall below 0x20, and such characters could not be typed. A key without text
      // gives 0 and is dropped by the next test.
      const unsigned char first = static_cast<unsigned char>(key.utf8[0]);
      if (first < 0x20 || first == 0x7F || key.C) return true;  // control characters and shortcuts
      eraseSelection();
      const std::string typed = key.utf8;
      mEditText.insert(mCursor, typed);
      // Advances by bytes: typing "é" moves the cursor by 2.
      mCursor += typed.size();
      break;
    }
  }
  SetDirty(false);
  return true;
}

void ITextEntryControl::Draw(IGraphics& g) {
  g.FillRect(mText.mTEBGColor, mRECT);
  g.DrawRect(kPanelBorderColor, mRECT);
  IText style = mText;
  style.mFGColor = mText.mTEFGColor;
  IRECT textBox = mRECT.GetPadded(-3.f);
  // Passed to MeasureText and read afterwards as the place of the text: the selection fills it,
  // and the caret takes its left edge and height from it.
  IRECT measured = textBox;
  g.MeasureText(style, mEditText.c_str(), measured);
  if (mAllSelected && !mEditText.empty()) g.FillRect(kSelectionColor, measured);
  g.DrawText(style, mEditText.c_str(), textBox);
  // The caret after the text before the cursor, measured where the text was drawn.
  IRECT before = textBox;
  const std::string head = mEditText.substr(0, mCursor);
  const float headWidth = head.empty() ? 0.f : g.MeasureText(style, head.c_str(), before);
  // Starting from the measured left edge puts the caret right for centred text too. The min holds
  // it at the edge of the box when the text is wider.
  const float caretX = std::min(measured.L + headWidth, textBox.R);
  if (!mAllSelected)
    g.DrawLine(style.mFGColor, caretX, measured.T, caretX, measured.B, nullptr, 1.5f);
}

}  // namespace igraphics
}  // namespace iplug
