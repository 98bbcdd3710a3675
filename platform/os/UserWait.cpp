/*
 * Pairs an atomic flag with a non-blocking eventfd, so a wait can either poll the descriptor or
 * read the flag.
 */
#include "platform/os/UserWait.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace iplug {

UserWaitCancel::UserWaitCancel() : mFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

UserWaitCancel::~UserWaitCancel() {
  if (mFd >= 0) close(mFd);
}

void UserWaitCancel::Signal() {
  // A repeated Signal returns here without writing to the eventfd again.
  if (mSignalled.exchange(true)) return;
  if (mFd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(mFd, &one, sizeof one);
  }
}

void UserWaitCancel::Reset() {
  if (!mSignalled.exchange(false)) return;
  if (mFd >= 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(mFd, &count, sizeof count);
  }
}

}  // namespace iplug
