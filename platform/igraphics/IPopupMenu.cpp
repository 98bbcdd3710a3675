/*
 * Holds a popup menu as an ordered list of owned items, some of which own a sub-menu, so deleting
 * a menu frees the whole tree below it. The AddItem and AddSeparator variants end in the one
 * overload that takes ownership. Lookups go through GetItem, which turns a bad index into null, so
 * callers may pass -1.
 */
#include "platform/igraphics/IPopupMenu.h"

namespace iplug {
namespace igraphics {

IPopupMenu::Item::Item(const char* str, int flags, int tag) : mFlags(flags), mTag(tag) {
  SetText(str);
}

IPopupMenu::Item::Item(const char* str, IPopupMenu* pSubMenu, int flags)
    : mSubmenu(pSubMenu), mFlags(flags) {
  SetText(str);
}

IPopupMenu::Item::~Item() = default;

bool IPopupMenu::Item::GetIsChoosable() const {
  return GetEnabled() && !GetIsTitle() && !GetIsSeparator() && !mSubmenu;
}

IPopupMenu::IPopupMenu(const char* rootTitle, int prefix, bool multicheck,
                       const std::initializer_list<const char*>& items)
    : mPrefix(prefix), mCanMultiCheck(multicheck) {
  SetRootTitle(rootTitle);
  for (const char* item : items) AddItem(item);
}

IPopupMenu::~IPopupMenu() = default;

IPopupMenu::Item* IPopupMenu::AddItem(Item* pItem, int index) {
  if (!pItem) return nullptr;
  // With 3 items, index 1 inserts before the old item 1 and shifts the later ones up by one, while
  // -1, 3 or 7 appends.
  if (index < 0 || index >= NItems())
    mItems.emplace_back(pItem);
  else
    mItems.emplace(mItems.begin() + index, pItem);
  return pItem;
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* str, int index, int itemFlags) {
  return AddItem(new Item(str, itemFlags), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* str, int index, IPopupMenu* pSubmenu) {
  return AddItem(new Item(str, pSubmenu), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* str, IPopupMenu* pSubmenu, int index) {
  return AddItem(new Item(str, pSubmenu), index);
}

IPopupMenu::Item* IPopupMenu::AddSeparator(int index) {
  return AddItem(new Item("", Item::kSeparator), index);
}

void IPopupMenu::RemoveItem(int index) {
  // Erasing deletes the item and its sub-menu, so pointers from AddItem or GetItem dangle
  // afterwards.
  if (index >= 0 && index < NItems()) mItems.erase(mItems.begin() + index);
}

IPopupMenu::Item* IPopupMenu::GetItem(int index) const {
  return index >= 0 && index < NItems() ? mItems[static_cast<size_t>(index)].get() : nullptr;
}

const char* IPopupMenu::GetItemText(int index) const {
  const Item* item = GetItem(index);
  return item ? item->GetText() : "";
}

int IPopupMenu::GetItemIndex(const Item* pItem) const {
  for (int i = 0; i < NItems(); ++i)
    if (mItems[static_cast<size_t>(i)].get() == pItem) return i;
  return -1;
}

bool IPopupMenu::CheckItem(int index, bool state) {
  Item* item = GetItem(index);
  if (!item) return false;
  // A bad index has already returned, so it leaves the other checks alone. Unchecking also never
  // touches the others.
  if (state && !mCanMultiCheck)
    for (auto& other : mItems) other->SetChecked(false);
  item->SetChecked(state);
  return true;
}

void IPopupMenu::CheckItemAlone(int index) {
  // Ignores the multi-check setting; an index that matches no item, such as -1, unchecks them all.
  for (int i = 0; i < NItems(); ++i) mItems[static_cast<size_t>(i)]->SetChecked(i == index);
}

bool IPopupMenu::IsItemChecked(int index) const {
  const Item* item = GetItem(index);
  return item && item->GetChecked();
}

void IPopupMenu::Clear(bool resetEverything) {
  // The root title and the callback survive either way.
  if (resetEverything) {
    mPrefix = 0;
    mCanMultiCheck = false;
    mChosenItemIdx = -1;
  }
  mItems.clear();
}

}  // namespace igraphics
}  // namespace iplug
