/*
 * Keeps raw pointers in a vector and leaves their lifetime to the caller, who decides at each
 * removal whether the object is deleted too.
 */
#pragma once
// A list of pointers; optionally owning (Delete/Empty with wantDelete). Main-thread only.

#include <vector>

template <class T>
class WDL_PtrList {
 public:
  explicit WDL_PtrList(int /*growthBytes*/ = 64) {}
  // A copy would hold the same pointers, and two owning lists would delete them twice.
  WDL_PtrList(const WDL_PtrList&) = delete;
  WDL_PtrList& operator=(const WDL_PtrList&) = delete;

  T* Add(T* item) {
    mItems.push_back(item);
    return item;
  }
  T* Insert(int index, T* item) {
    // An index outside 0..size appends instead.
    if (index < 0 || index > GetSize()) index = GetSize();
    mItems.insert(mItems.begin() + index, item);
    return item;
  }
  T* Get(int index) const {
    return index >= 0 && index < GetSize() ? mItems[static_cast<size_t>(index)] : nullptr;
  }
  int GetSize() const { return static_cast<int>(mItems.size()); }
  // Compares addresses, not contents; the first match wins.
  int Find(const T* item) const {
    for (int i = 0; i < GetSize(); ++i)
      if (mItems[static_cast<size_t>(i)] == item) return i;
    return -1;
  }
  void Delete(int index, bool wantDelete = false) {
    if (index < 0 || index >= GetSize()) return;
    if (wantDelete) delete mItems[static_cast<size_t>(index)];
    mItems.erase(mItems.begin() + index);
  }
  void Empty(bool wantDelete = false) {
    if (wantDelete)
      for (T* item : mItems) delete item;
    mItems.clear();
  }

 private:
  std::vector<T*> mItems;
};
