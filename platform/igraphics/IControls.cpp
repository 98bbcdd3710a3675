/*
 * Draws and operates the editor's own popup menu and its one-line text entry. Each is opened on
 * behalf of another control, keeps a pointer to that caller while open, and reports the result
 * through OnPopupMenuSelection or OnTextEntryCompletion. Both clear their own state before they
 * make that call, so the caller is free to open the next menu or entry from inside it. The menu is
 * a stack of panels, the root first and each open sub-menu after its parent; mouse, keyboard and
 * drawing code all work on that stack.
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
// Each row keeps this space on the left for the tick and kArrowColumn on the right for the
// sub-menu arrow, used or not, so the texts line up. LayoutPanel adds both to the width and Draw
// takes them off again.
constexpr float kCheckColumn = 20.f;
constexpr float kArrowColumn = 18.f;
constexpr float kTextPadding = 6.f;
constexpr float kSeparatorHeight = 7.f;

}  // namespace

// ---------------------------------------------------------------- IPopupMenuControl

IPopupMenuControl::IPopupMenuControl(int paramIdx, const IText& text, const IRECT& collapsedBounds,
                                     const IRECT& expandedBounds)
    : IControl(collapsedBounds, paramIdx), mSpecifiedExpandedBounds(expandedBounds) {
  mText = text;
}

IPopupMenuControl::~IPopupMenuControl() = default;

// Shows the menu at anchorArea. A menu still open is dismissed first, so its caller gets its null
// answer before the new caller is stored. The menu is kept by pointer and not owned: it has to
// live until Close.
void IPopupMenuControl::CreatePopupMenu(IPopupMenu& menu, const IRECT& anchorArea,
                                        IControl* pCaller, int valIdx) {
  if (mState != kCollapsed) Dismiss();
  if (!mGraphics) return;
  mMenu = &menu;
  mCaller = pCaller;
  mCallerValIdx = valIdx;
  mPanels.clear();
  // Forgets any earlier press, so that the release of the click that opened this menu chooses
  // nothing.
  mPressInside = false;
  menu.SetChosenItemIdx(-1);
  LayoutPanel(*mGraphics, &menu, anchorArea, false);
  mState = kExpanded;
  SetDirty(false);
}

// Closes without a choice: the caller's OnPopupMenuSelection receives null. Calling it on a
// collapsed menu does nothing.
void IPopupMenuControl::Dismiss() {
  if (mState == kCollapsed) return;
  if (mMenu) mMenu->SetChosenItemIdx(-1);
  Close(nullptr);
}

// Common end of choosing and dismissing. The old area is invalidated while mRECT still holds it,
// and the caller is copied before the members are cleared. The menu's function runs first, then
// the caller is told. pChosenMenu is the menu that holds the chosen item, which may be a sub-menu.
// The panels are gone afterwards, so no Panel reference may be used after this call.
void IPopupMenuControl::Close(IPopupMenu* pChosenMenu) {
  if (mGraphics) mGraphics->InvalidateArea(mRECT);
  IControl* caller = mCaller;
  const int valIdx = mCallerValIdx;
  mState = kCollapsed;
  mMenu = nullptr;
  mCaller = nullptr;
  mPanels.clear();
  mRECT = mTargetRECT = IRECT();
  SetDirty(false);
  if (pChosenMenu) pChosenMenu->ExecFunction();
  if (caller) caller->OnPopupMenuSelection(pChosenMenu, valIdx);
}

// Measures the menu, places it inside the limits and pushes it as the deepest panel. A root panel
// opens below its anchor or else above it; a sub-menu (beside) opens to the right or else to the
// left. The limits are the bounds given at construction, or the whole editor when those are empty.
void IPopupMenuControl::LayoutPanel(IGraphics& g, IPopupMenu* menu, const IRECT& anchor,
                                    bool beside) {
  const IRECT limits = mSpecifiedExpandedBounds.Empty() ? g.GetBounds() : mSpecifiedExpandedBounds;
  const int n = menu->NItems();
  float itemHeight = std::max(12.f, mText.mSize * 1.3f);
  float textWidth = 40.f;
  int nSeparators = 0;
  for (int i = 0; i < n; ++i) {
    const IPopupMenu::Item* item = menu->GetItem(i);
    if (item->GetIsSeparator()) {
      ++nSeparators;
      continue;
    }
    IRECT box(0.f, 0.f, 2000.f, 200.f);
    textWidth = std::max(textWidth, g.MeasureText(mText, item->GetText(), box));
  }
  // Long menus shrink their rows to stay inside the editor.
  const float available = limits.H() - 4.f;
  const int nRows = n - nSeparators;
  // Only rows shrink, separators keep their height. With text size 14, 30 rows and 2 separators
  // need 30 x 18.2 + 14 = 560, but an editor 400 high offers 396, so rows become (396 - 14) / 30 =
  // 12.7 high. They never go below 8.
  if (nRows > 0 && nRows * itemHeight + nSeparators * kSeparatorHeight > available)
    itemHeight = std::max(8.f, (available - nSeparators * kSeparatorHeight) / nRows);
  const float width = std::min(limits.W(), kCheckColumn + textWidth + kArrowColumn + kTextPadding);
  const float height =
      std::min(limits.H(), nRows * itemHeight + nSeparators * kSeparatorHeight + 4.f);

  float left = beside ? anchor.R : anchor.L;
  // The 2 pixels match the inner margin added to y below, so the first sub-menu row starts level
  // with the row that opened it, unless the panel has to be moved to fit.
  float top = beside ? anchor.T - 2.f : anchor.B;
  if (beside && left + width > limits.R)
    left = anchor.L - width;  // no room on the right: open left
  if (!beside && top + height > limits.B) top = anchor.T - height;  // no room below: open above
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
  // not allow, for instance through rounding when the panel fills the whole width.
  left = std::clamp(left, limits.L, std::max(limits.L, limits.R - width));
  top = std::clamp(top, limits.T, std::max(limits.T, limits.B - height));

  Panel panel;
  panel.mMenu = menu;
  panel.mBounds = IRECT(left, top, left + width, top + height);
  float y = top + 2.f;
  for (int i = 0; i < n; ++i) {
    const float h = menu->GetItem(i)->GetIsSeparator() ? kSeparatorHeight : itemHeight;
    // Separators get bounds as well, so an index into mItemBounds is also the item's index in the
    // menu. Draw and the hit tests depend on this.
    panel.mItemBounds.push_back(IRECT(left, y, left + width, y + h));
    y += h;
  }
  mPanels.push_back(std::move(panel));
  IRECT all;
  for (const Panel& p : mPanels) all = all.Union(p.mBounds);
  // Invalidates the area covered before the new panel; afterwards mRECT becomes the union of all
  // panels, the area that Close later invalidates.
  g.InvalidateArea(mRECT);
  mRECT = mTargetRECT = all;
}

// Has three outcomes: true with panel and item; false with the panel set and itemIdx -1 for a
// point on a panel's margin; false with both left alone outside all panels. Callers start panel at
// -1 to tell the last two apart.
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

// Tests the panels one by one, because their union also covers empty corners beside panels of
// different height, and a click there must count as outside.
bool IPopupMenuControl::IsHit(float x, float y) const {
  for (const Panel& panel : mPanels)
    if (panel.mBounds.Contains(x, y)) return true;
  return false;
}

// Cuts the stack back to the given panel, then adds the item's sub-menu if it has one. For an item
// without a sub-menu it thus only closes deeper panels. The indices must be valid. Adding a panel
// can move the vector's storage, so callers must not use a Panel reference after this.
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
  const IRECT anchor =
      mPanels[static_cast<size_t>(panel)].mItemBounds[static_cast<size_t>(itemIdx)];
  LayoutPanel(*mGraphics, submenu, anchor, true);
}

void IPopupMenuControl::Choose(int panel, int itemIdx) {
  IPopupMenu* menu = mPanels[static_cast<size_t>(panel)].mMenu;
  menu->SetChosenItemIdx(itemIdx);
  Close(menu);
}

// A press only highlights the item and remembers it, or opens its sub-menu; the choice itself is
// made on release.
void IPopupMenuControl::OnMouseDown(float x, float y, const IMouseMod& /*mod*/) {
  int panel = -1;
  int itemIdx = -1;
  if (!GetItemAt(x, y, panel, itemIdx)) {
    mPressInside = panel >= 0;
    if (panel < 0) Dismiss();  // a click outside every panel closes the menu
    return;
  }
  const IPopupMenu::Item* item = mPanels[static_cast<size_t>(panel)].mMenu->GetItem(itemIdx);
  mPanels[static_cast<size_t>(panel)].mHighlighted = itemIdx;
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

// Chooses only when the release falls on the item that was pressed, so sliding off before letting
// go cancels the choice. Separators, and whatever else GetIsChoosable rejects, leave the menu
// open.
void IPopupMenuControl::OnMouseUp(float x, float y, const IMouseMod& /*mod*/) {
  if (!mPressInside || mState == kCollapsed) return;
  mPressInside = false;
  int panel = -1;
  int itemIdx = -1;
  if (!GetItemAt(x, y, panel, itemIdx) || panel != mPressPanel || itemIdx != mPressItem) return;
  if (mPanels[static_cast<size_t>(panel)].mMenu->GetItem(itemIdx)->GetIsChoosable())
    Choose(panel, itemIdx);
}

// Returns early while the pointer stays on the same item, so an open sub-menu is not laid out
// again on each move.
void IPopupMenuControl::OnMouseOver(float x, float y, const IMouseMod& /*mod*/) {
  int panel = -1;
  int itemIdx = -1;
  if (!GetItemAt(x, y, panel, itemIdx)) return;
  Panel& p = mPanels[static_cast<size_t>(panel)];
  if (p.mHighlighted == itemIdx) return;
  p.mHighlighted = itemIdx;
  const IPopupMenu::Item* item = p.mMenu->GetItem(itemIdx);
  // Resting on an item of this panel closes the sub-menus of its other items.
  if (item->GetSubmenu() && item->GetEnabled())
    OpenSubmenu(panel, itemIdx);
  else if (static_cast<int>(mPanels.size()) > panel + 1)
    OpenSubmenu(panel, itemIdx);
  SetDirty(false);
}

// Clears the highlight of the deepest panel only; in the parent panels it still marks the items
// whose sub-menus are open.
void IPopupMenuControl::OnMouseOut() {
  if (!mPanels.empty()) {
    mPanels.back().mHighlighted = -1;
    SetDirty(false);
  }
}

// Keys act on the deepest panel. While a menu is open every key is reported as used, including
// those without an effect, so none reaches other controls.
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
      int i = panel.mHighlighted;
      for (int tries = 0; tries < n; ++tries) {
        // Adding n before the modulo wraps upwards too: with 5 items, Up from 0 gives (0 - 1 + 5)
        // % 5 = 4. Down from no highlight (-1) gives 0. Separators and disabled items are passed
        // over, and the limit of n tries ends the loop when nothing can be selected.
        i = (i + step + n) % n;
        const IPopupMenu::Item* item = panel.mMenu->GetItem(i);
        if (!item->GetIsSeparator() && item->GetEnabled()) break;
      }
      panel.mHighlighted = i;
      SetDirty(false);
      return true;
    }
    case kVK_RETURN:
      if (const IPopupMenu::Item* item = panel.mMenu->GetItem(panel.mHighlighted)) {
        if (item->GetIsChoosable())
          Choose(panelIdx, panel.mHighlighted);
        else if (item->GetSubmenu())
          OpenSubmenu(panelIdx, panel.mHighlighted);
      }
      return true;
    default: return true;
  }
}

// Panels are drawn from the root to the deepest, the reverse of the search order in GetItemAt, so
// the panel on top is also the one that gets the click.
void IPopupMenuControl::Draw(IGraphics& g) {
  for (const Panel& panel : mPanels) {
    g.FillRect(kPanelColor, panel.mBounds);
    g.DrawRect(kPanelBorderColor, panel.mBounds);
    for (int i = 0; i < panel.mMenu->NItems(); ++i) {
      const IPopupMenu::Item* item = panel.mMenu->GetItem(i);
      const IRECT& r = panel.mItemBounds[static_cast<size_t>(i)];
      if (item->GetIsSeparator()) {
        g.DrawLine(kSeparatorColor, r.L + 4.f, r.MH(), r.R - 4.f, r.MH());
        continue;
      }
      const bool highlighted = i == panel.mHighlighted && item->GetEnabled() && !item->GetIsTitle();
      if (highlighted) g.FillRect(kHighlightColor, r.GetPadded(-1.f));
      IText style = mText;
      style.mAlign = EAlign::Near;
      style.mVAlign = EVAlign::Middle;
      // Text follows rows that LayoutPanel has shrunk: a row 10 high limits the size to 8.
      style.mSize = std::min(mText.mSize, r.H() * 0.8f);
      if (!item->GetEnabled()) style.mFGColor = style.mFGColor.WithOpacity(0.4f);
      if (item->GetChecked()) {
        // A tick drawn with lines: fonts need not hold a check-mark glyph.
        const float cx = r.L + kCheckColumn * 0.5f;
        const float s = std::min(r.H(), kCheckColumn) * 0.25f;
        g.DrawLine(style.mFGColor, cx - s, r.MH(), cx - s * 0.3f, r.MH() + s * 0.8f, nullptr, 2.f);
        g.DrawLine(style.mFGColor, cx - s * 0.3f, r.MH() + s * 0.8f, cx + s, r.MH() - s, nullptr,
                   2.f);
      }
      std::string text = item->GetText();
      // Prefix 2 numbers the items from 1, other positive values from 0. The number comes from the
      // item's index, so separators are counted as well.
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

// ---------------------------------------------------------------- ITextEntryControl

ITextEntryControl::ITextEntryControl() : IControl(IRECT()) {}

// An edit in progress is dropped without a word to its caller. The whole text starts out selected,
// so the first character typed replaces it.
void ITextEntryControl::CreateTextEntry(IControl* pCaller, const IText& text, const IRECT& bounds,
                                        const char* str, int valIdx) {
  if (mEditing) DismissEdit();
  mCaller = pCaller;
  mCallerValIdx = valIdx;
  mText = text;
  mEditText = str ? str : "";
  mCursor = mEditText.size();
  mAllSelected = true;
  mEditing = true;
  mRECT = mTargetRECT = bounds;
  SetDirty(false);
}

// Text, caller and index are copied before DismissEdit clears the caller, and the callback comes
// last so that it may start a new entry.
void ITextEntryControl::CommitEdit() {
  if (!mEditing) return;
  const std::string text = mEditText;
  IControl* caller = mCaller;
  const int valIdx = mCallerValIdx;
  DismissEdit();
  if (caller) caller->OnTextEntryCompletion(text.c_str(), valIdx);
}

// Ends the edit without calling the caller; used for Escape, for a replaced edit and as the first
// half of a commit.
void ITextEntryControl::DismissEdit() {
  if (!mEditing) return;
  mEditing = false;
  mCaller = nullptr;
  if (mGraphics) mGraphics->InvalidateArea(mRECT);
  SetDirty(false);
}

// A click does not pick a position: it drops the selection and puts the cursor at the end.
void ITextEntryControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  mAllSelected = false;
  mCursor = mEditText.size();
  SetDirty(false);
}

void ITextEntryControl::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {
  mAllSelected = true;
  SetDirty(false);
}

// mCursor is a byte offset into UTF-8 text and has to stay at the start of a character or at the
// end of the text. Each branch keeps it there by skipping continuation bytes, those of the form
// 10xxxxxx. The selection is all or nothing.
bool ITextEntryControl::OnKeyDown(float /*x*/, float /*y*/, const IKeyPress& key) {
  if (!mEditing) return false;
  // Returns true when it removed the selected text, so that Backspace and Delete do not remove a
  // further character.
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
        // For an a followed by a two-byte é the cursor is 3. Byte 2 is a continuation, so start
        // moves to 1, two bytes go and the cursor becomes 1.
        mEditText.erase(start, mCursor - start);
        mCursor = start;
      }
      break;
    case kVK_DELETE:
      if (!eraseSelection() && mCursor < mEditText.size()) {
        size_t end = mCursor + 1;
        // The cursor stands on the first byte of a character; end runs past its continuation bytes
        // so that the whole character is removed.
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
      // Moves one byte at least and stops at the next first byte or at the end, so a three-byte
      // character is crossed by a single key press.
      while (mCursor < mEditText.size()) {
        ++mCursor;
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
      const unsigned char first = static_cast<unsigned char>(key.utf8[0]);
      // A key without text has a zero first byte and ends here too. Such keys change nothing but
      // still count as used.
      if (first < 0x20 || first == 0x7F || key.C) return true;  // control characters and shortcuts
      // Must come before the insertion, since it moves the cursor to 0 when it clears the selected
      // text.
      eraseSelection();
      const std::string typed = key.utf8;
      mEditText.insert(mCursor, typed);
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
  // MeasureText narrows this copy to the space the text takes, which then serves as the selection
  // area and as the caret's left edge and height.
  IRECT measured = textBox;
  g.MeasureText(style, mEditText.c_str(), measured);
  if (mAllSelected && !mEditText.empty()) g.FillRect(kSelectionColor, measured);
  g.DrawText(style, mEditText.c_str(), textBox);
  // The caret after the text before the cursor, measured where the text was drawn.
  IRECT before = textBox;
  const std::string head = mEditText.substr(0, mCursor);
  const float headWidth = head.empty() ? 0.f : g.MeasureText(style, head.c_str(), before);
  // The caret stands after the width of the text before the cursor and is held at the right edge
  // when the text is wider than the field.
  const float caretX = std::min(measured.L + headWidth, textBox.R);
  // No caret while everything is selected, as the next character replaces the text wherever the
  // cursor is.
  if (!mAllSelected)
    g.DrawLine(style.mFGColor, caretX, measured.T, caretX, measured.B, nullptr, 1.5f);
}

}  // namespace igraphics
}  // namespace iplug
