#include "tests/common/file_limits.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace q3test
{

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes)
{
  if (getrlimit(RLIMIT_FSIZE, &mPrevious) != 0)
    return;
  struct sigaction ignore
  {
  };
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGXFSZ, &ignore, &mPreviousAction) != 0)
    return;
  rlimit limit = mPrevious;
  limit.rlim_cur = bytes;
  mActive = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  if (!mActive)
    sigaction(SIGXFSZ, &mPreviousAction, nullptr);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
  if (!mActive)
    return;
  setrlimit(RLIMIT_FSIZE, &mPrevious);
  sigaction(SIGXFSZ, &mPreviousAction, nullptr);
}

namespace
{

bool WriteProcFile(const char* path, const std::string& text)
{
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// In the child: a user namespace in which this user is root, a mount namespace of its own, and
// the tmpfs on folder.
bool MountSmallFileSystem(const std::string& folder, size_t bytes)
{
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return false;
  // Files made in the tmpfs need their owner mapped into the namespace.
  if (!WriteProcFile("/proc/self/setgroups", "deny") ||
      !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
    return false;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  return mount("q3-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

} // namespace

int RunOnSmallFileSystem(const std::string& folder, size_t bytes, const std::function<int()>& body)
{
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0)
    return kNoSmallFileSystem;
  if (child == 0)
  {
    if (!MountSmallFileSystem(folder, bytes))
      _exit(kNoSmallFileSystem);
    const int result = body();
    std::fflush(nullptr);
    _exit(result);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR)
  {
  }
  if (!WIFEXITED(status))
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return WEXITSTATUS(status);
}

bool FillFileSystem(const std::string& folder, const std::string& name)
{
  const int fd =
      open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  static const char block[4096] = {};
  for (;;)
  {
    const ssize_t n = write(fd, block, sizeof block);
    if (n > 0)
      continue;
    if (n < 0 && errno == EINTR)
      continue;
    break;
  }
  // The last bytes that fit when less than a block was left.
  while (write(fd, block, 1) == 1)
  {
  }
  const bool full = errno == ENOSPC;
  close(fd);
  return full;
}

} // namespace q3test
