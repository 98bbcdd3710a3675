#include "platform/os/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace iplug {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A new, empty file in folder under a name no other writer picks (it is created exclusively).
// The name carries no part of the target's, so a scan of the folder for files of the target's
// kind never takes a half-written one for one of them.
int CreateTemporaryFile(const std::string& folder, mode_t mode, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[64];
    std::snprintf(name, sizeof name, "/.partial-%d-%u-%08lx", static_cast<int>(getpid()),
                  counter.fetch_add(1), static_cast<unsigned long>(now.tv_nsec));
    tempPath = folder + name;
    const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // A link is followed, as opening the path for writing would: the file it names is replaced.
  std::string target = path;
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  bool replacing = false;
  mode_t mode = 0666;  // a new file: the umask applies, as for any file created
  if (stat(target.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
      return false;
    }
    // Only a file that could be written in place is replaced: a write-protected one stays.
    if (access(target.c_str(), W_OK) != 0) return false;
    replacing = true;
    mode = status.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  }

  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  std::string tempPath;
  const int fd = CreateTemporaryFile(folder, mode, tempPath);
  if (fd < 0) return false;
  bool written = WriteAll(fd, bytes);
  // The replaced file's permission bits exactly, whatever the umask.
  if (written && replacing) written = fchmod(fd, mode) == 0;
  if (written) written = fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(tempPath.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(tempPath.c_str());
    errno = error;
    return false;
  }
  // The new entry of the folder reaches the disk as well.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return true;
}

}  // namespace iplug
