#pragma once
// A popup menu: items with flags (disabled, title, checked, separator) and sub-menus that the
// items own. The graphics object shows it inside the editor and reports the chosen item.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace iplug {
namespace igraphics {

class IPopupMenu {
 public:
  class Item {
   public:
    enum Flags {
      kNoFlags = 0,
      kDisabled = 1 << 0,
      kTitle = 1 << 1,
      kChecked = 1 << 2,
      kSeparator = 1 << 3
    };

    Item(const char* str, int flags = kNoFlags, int tag = -1);
    // The item owns the sub-menu.
    Item(const char* str, IPopupMenu* pSubMenu, int flags = kNoFlags);
    ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    void SetText(const char* str) { mText = str ? str : ""; }
    const char* GetText() const { return mText.c_str(); }
    int GetFlags() const { return mFlags; }
    int GetTag() const { return mTag; }
    void SetTag(int tag) { mTag = tag; }
    bool GetEnabled() const { return !(mFlags & kDisabled); }
    bool GetChecked() const { return mFlags & kChecked; }
    bool GetIsTitle() const { return mFlags & kTitle; }
    bool GetIsSeparator() const { return mFlags & kSeparator; }
    // An item the user can pick: enabled, no title, no separator, no sub-menu.
    bool GetIsChoosable() const;
    IPopupMenu* GetSubmenu() const { return mSubmenu.get(); }
    // Replaces (and deletes) the sub-menu.
    void SetSubmenu(IPopupMenu* pSubmenu) { mSubmenu.reset(pSubmenu); }
    void SetEnabled(bool state) { SetFlag(kDisabled, !state); }
    void SetChecked(bool state) { SetFlag(kChecked, state); }
    void SetTitle(bool state) { SetFlag(kTitle, state); }

   private:
    void SetFlag(int flag, bool state) { mFlags = state ? (mFlags | flag) : (mFlags & ~flag); }

    std::string mText;
    std::unique_ptr<IPopupMenu> mSubmenu;
    int mFlags = kNoFlags;
    int mTag = -1;
  };

  explicit IPopupMenu(const char* rootTitle = "", int prefix = 0, bool multicheck = false,
                      const std::initializer_list<const char*>& items = {});
  ~IPopupMenu();
  IPopupMenu(const IPopupMenu&) = delete;
  IPopupMenu& operator=(const IPopupMenu&) = delete;

  // Adds at index, or appends when index is -1 (or beyond the end); the menu owns the item.
  Item* AddItem(Item* pItem, int index = -1);
  Item* AddItem(const char* str, int index = -1, int itemFlags = Item::kNoFlags);
  Item* AddItem(const char* str, int index, IPopupMenu* pSubmenu);
  Item* AddItem(const char* str, IPopupMenu* pSubmenu, int index = -1);
  Item* AddSeparator(int index = -1);
  void RemoveItem(int index);

  int NItems() const { return static_cast<int>(mItems.size()); }
  Item* GetItem(int index) const;
  const char* GetItemText(int index) const;
  // The index of the item, or -1.
  int GetItemIndex(const Item* pItem) const;

  void SetChosenItemIdx(int index) { mChosenItemIdx = index; }
  int GetChosenItemIdx() const { return mChosenItemIdx; }
  Item* GetChosenItem() const { return GetItem(mChosenItemIdx); }

  // Checks one item; unless multi-check is on, the others are unchecked.
  bool CheckItem(int index, bool state);
  void CheckItemAlone(int index);
  bool IsItemChecked(int index) const;

  // Prefix of item texts shown: 0 none, 1 the index, 2 the index plus one.
  void SetPrefix(int count) { mPrefix = count; }
  int GetPrefix() const { return mPrefix; }
  void SetMultiCheck(bool multicheck) { mCanMultiCheck = multicheck; }
  bool GetCanMultiCheck() const { return mCanMultiCheck; }
  void SetRootTitle(const char* title) { mRootTitle = title ? title : ""; }
  const char* GetRootTitle() const { return mRootTitle.c_str(); }

  // Deletes all items with their sub-menus; with resetEverything also prefix, multi-check and
  // the chosen index.
  void Clear(bool resetEverything = true);

  // Called with the menu in which an item was chosen, after the owner control's selection.
  void SetFunction(std::function<void(IPopupMenu*)> func) { mPopupFunc = std::move(func); }
  void ExecFunction() {
    if (mPopupFunc) mPopupFunc(this);
  }

 private:
  std::vector<std::unique_ptr<Item>> mItems;
  std::string mRootTitle;
  int mPrefix = 0;
  bool mCanMultiCheck = false;
  int mChosenItemIdx = -1;
  std::function<void(IPopupMenu*)> mPopupFunc;
};

}  // namespace igraphics
}  // namespace iplug
