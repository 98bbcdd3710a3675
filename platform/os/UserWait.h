#pragma once
// Ends a wait for the user early: a message box closes as if its last button (Cancel, No or
// the only OK) were pressed, a file dialog as if cancelled. The editor's owner signals it when
// the editor must close while a box or a dialog still waits.

#include <atomic>

namespace iplug {

class UserWaitCancel {
 public:
  UserWaitCancel();
  ~UserWaitCancel();
  UserWaitCancel(const UserWaitCancel&) = delete;
  UserWaitCancel& operator=(const UserWaitCancel&) = delete;

  // Any thread.
  void Signal();
  void Reset();
  bool IsSignalled() const { return mSignalled.load(); }
  // Readable while signalled, for poll() beside a wait's own descriptors; -1 when none could be
  // made (then waits look at IsSignalled between short polls).
  int FD() const { return mFd; }

 private:
  int mFd = -1;
  std::atomic<bool> mSignalled{false};
};

// How long a wait sleeps at most between looks at IsSignalled when the cancel has no FD.
constexpr int kUserWaitPollMs = 50;

}  // namespace iplug
