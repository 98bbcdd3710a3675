#pragma once
// The lock that serialises the host's main-thread calls with the idle and editor timers. It is
// recursive, and it knows how often its owner holds it: a thread that must wait for the user
// (a message box, a file prompt) lets go of every level it holds and takes them back after, so
// the host's calls go on meanwhile.

#include <atomic>
#include <mutex>
#include <thread>

namespace iplug {

class HostCallMutex {
 public:
  void lock() {
    if (Owned()) {
      ++mLevels;
      return;
    }
    mMutex.lock();
    mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    mLevels = 1;
  }
  bool try_lock() {
    if (Owned()) {
      ++mLevels;
      return true;
    }
    if (!mMutex.try_lock()) return false;
    mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    mLevels = 1;
    return true;
  }
  void unlock() {
    if (--mLevels > 0) return;
    mOwner.store(std::thread::id(), std::memory_order_relaxed);
    mMutex.unlock();
  }

  // Lets go of every level the calling thread holds; the count for Reacquire (0 when it holds
  // none).
  int ReleaseAll() {
    if (!Owned()) return 0;
    const int levels = mLevels;
    mLevels = 0;
    mOwner.store(std::thread::id(), std::memory_order_relaxed);
    mMutex.unlock();
    return levels;
  }
  void Reacquire(int levels) {
    if (levels <= 0) return;
    mMutex.lock();
    mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    mLevels = levels;
  }
  bool HeldByThisThread() const { return Owned(); }

 private:
  // Only the owner itself can see its own id here, so a relaxed read is enough.
  bool Owned() const {
    return mOwner.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

  std::mutex mMutex;
  std::atomic<std::thread::id> mOwner{};
  int mLevels = 0;  // the owner's, read and written only while it holds mMutex
};

}  // namespace iplug
