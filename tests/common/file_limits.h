#pragma once
// Saves that fail part-way: a file size limit for this process, and a file system that fills up.

#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <functional>
#include <string>

namespace q3test
{

// Lowers this process's file size limit (RLIMIT_FSIZE, soft limit only) to `bytes`, with SIGXFSZ
// ignored, so that a write beyond the limit fails with EFBIG instead of ending the process; both
// are put back at destruction. Process-wide: for tests in which no other thread writes files.
class ScopedFileSizeLimit
{
public:
  explicit ScopedFileSizeLimit(rlim_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  // False when the limit could not be set.
  bool Active() const { return mActive; }

private:
  rlimit mPrevious{};
  struct sigaction mPreviousAction
  {
  };
  bool mActive = false;
};

// RunOnSmallFileSystem's answer when this system lets no unprivileged process mount one.
constexpr int kNoSmallFileSystem = 77;

// Runs `body` in a child process in which `folder` (an existing empty folder) is a fresh tmpfs
// of `bytes` bytes, mounted in a private user and mount namespace, so no privileges are needed
// and nothing outside the child sees it. Returns body's result (0 for success; it tells its
// failures on stderr), or kNoSmallFileSystem. Fork this only from a test whose other threads
// hold no lock the body needs.
int RunOnSmallFileSystem(const std::string& folder, size_t bytes, const std::function<int()>& body);

// Fills the file system holding `folder` with a file `name` in it until no byte is left.
bool FillFileSystem(const std::string& folder, const std::string& name);

} // namespace q3test
