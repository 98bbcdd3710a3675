/*
 * Follows an output path to the file it really names, then writes that file in place or through a
 * temporary beside it. ResolveOutput makes that choice from the file's type and records it in an
 * OutputTarget, which steers the later steps of ReplacementFile. A streamed output goes through
 * Open, any number of WriteAll calls and then Commit; destroying the object before Commit drops
 * the temporary. WriteWholeFile runs the same resolving step for bytes already in memory.
 */
#include "tools/plugin-host/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/os/AtomicFile.h"

namespace plugin_host {

namespace {

// Links followed before a chain counts as a loop (the kernel's own limit).
constexpr int kMaxLinkHops = 40;

// Reads errno as it stands, so it has to run before any cleanup call that could change it.
std::string Reason() { return std::strerror(errno); }

// The target of the link at `linkPath`, as a path from where the link is.
bool ReadLinkTarget(const std::string linkPath, std::string& target) {
  // readlink neither ends the text with a null nor reports that it cut it. A length equal to the
  // buffer size may therefore be a truncated target, and the loop retries with 512, 1024 and so
  // on.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink(linkPath.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(length));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  if (!target.empty() && target[0] == '/') return true;
  const size_t slash = linkPath.rfind('/');
  // A relative target counts from the link's folder, not the working directory: link "out/a.wav"
  // holding "../b.wav" gives "out/../b.wav". A link path without a slash needs no prefix.
  if (slash != std::string::npos) target = linkPath.substr(0, slash + 1) + target;
  return true;
}

}  // namespace

// A path that is empty or cannot be examined gives mKnown false, and ResolveOutput then skips its
// comparison with the input.
FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity;
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0) return identity;
  identity.mKnown = true;
  identity.mDevice = status.st_dev;
  identity.mInode = status.st_ino;
  return identity;
}

bool ResolveOutput(const std::string& path, const char* what, const FileIdentity& input,
                   OutputTarget& target, std::string& error) {
  target = {};
  target.mPath = path;
  std::string file = path;
  struct stat status {};
  bool exists = false;
  // Walks the chain by hand with lstat, which describes the link itself, because the final path is
  // needed and not just the final file. After the loop `status` describes the end of the chain,
  // but only if `exists` is set.
  for (int hops = 0;; ++hops) {
    if (lstat(file.c_str(), &status) != 0) {
      if (errno != ENOENT) {
        error = std::string("cannot write ") + what + " '" + path + "': " + Reason();
        return false;
      }
      break;  // a new file, also where a link points to nothing yet
    }
    if (!S_ISLNK(status.st_mode)) {
      exists = true;
      break;
    }
    // Reached only when `file` is one more link, so 40 links are followed and a 41st is refused.
    if (hops == kMaxLinkHops) {
      error = std::string("cannot write ") + what + " '" + path +
              "': its symbolic links go round in a loop";
      return false;
    }
    // `file` is both source and result; this works because ReadLinkTarget takes the link path by
    // value.
    if (!ReadLinkTarget(file, file)) {
      error = std::string("cannot write ") + what + " '" + path + "': " + Reason();
      return false;
    }
  }
  target.mFilePath = file;
  if (!exists) return true;
  // Device and inode together identify a file, so this also catches a hard link to the input under
  // another name.
  if (input.mKnown && status.st_dev == input.mDevice && status.st_ino == input.mInode) {
    error = std::string(what) + " '" + path +
            "' is the input file: the run would destroy what it reads; give another name";
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    error = std::string(what) + " '" + path + "' is a folder";
    return false;
  }
  if (S_ISSOCK(status.st_mode)) {
    error = std::string(what) + " '" + path + "' is a socket, not a file, device or FIFO";
    return false;
  }
  target.mInPlace = !S_ISREG(status.st_mode);
  return true;
}

// Abandon comes first, so an object can be opened again; an output not yet committed is then
// dropped.
bool ReplacementFile::Open(const OutputTarget& target, std::string& error) {
  Abandon();
  mTarget = target;
  if (target.mInPlace) {
    // Without O_CREAT or O_TRUNC, only something that already exists is opened. O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal.
    mFd = open(target.mFilePath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (mFd < 0) {
      error = "cannot write '" + target.mPath + "': " + Reason();
      return false;
    }
    return true;
  }
  // The temporary sits beside the final file because rename works only within one file system.
  // mkostemp overwrites the six X's in place, hence the writable, null-ended buffer.
  std::vector<char> name(target.mFilePath.begin(), target.mFilePath.end());
  const std::string suffix = ".partial-XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  mFd = mkostemp(name.data(), O_CLOEXEC);
  if (mFd < 0) {
    error = "cannot write '" + target.mPath + "': " + Reason();
    return false;
  }
  // Set only once the file exists, so Abandon never unlinks a name this object did not create.
  mTemporaryPath = name.data();
  // mkostemp makes the file private; the finished output gets the usual permissions.
  const mode_t mask = umask(0);
  // umask reports the old mask only by setting a new one, so it is put back at once. With a mask
  // of 022 the file gets 0644.
  umask(mask);
  fchmod(mFd, 0666 & ~mask);
  return true;
}

// write may take only part of the bytes: if 4 of 10 are accepted, the loop goes on with the other
// 6. On failure the file stays open until Abandon or the destructor.
bool ReplacementFile::WriteAll(const void* bytes, size_t size, std::string& error) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = write(mFd, next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = "error while writing '" + mTarget.mPath + "': " + Reason();
      return false;
    }
    next += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool ReplacementFile::Commit(std::string& error) {
  if (mFd < 0) {
    error = "no output open to finish";
    return false;
  }
  // On disk before it takes the name: a crash then leaves the old file or the new one, whole.
  if (!mTarget.mInPlace && fsync(mFd) != 0) {
    error = "error while finishing '" + mTarget.mPath + "': " + Reason();
    Abandon();
    return false;
  }
  const int closed = close(mFd);
  // Cleared whatever close returned, so that Abandon cannot close the same descriptor number a
  // second time.
  mFd = -1;
  if (closed != 0) {
    error = "error while finishing '" + mTarget.mPath + "': " + Reason();
    Abandon();
    return false;
  }
  if (mTarget.mInPlace) return true;
  if (std::rename(mTemporaryPath.c_str(), mTarget.mFilePath.c_str()) != 0) {
    error = "cannot move the finished output to '" + mTarget.mPath + "': " + Reason();
    Abandon();
    return false;
  }
  // The temporary name no longer exists after the rename; clearing it leaves the destructor
  // nothing to unlink.
  mTemporaryPath.clear();
  return true;
}

void ReplacementFile::Abandon() {
  if (mFd >= 0) close(mFd);
  mFd = -1;
  if (!mTemporaryPath.empty()) unlink(mTemporaryPath.c_str());
  mTemporaryPath.clear();
}

bool WriteWholeFile(const std::string& path, const char* what, const FileIdentity& input,
                    const void* bytes, size_t size, std::string& error) {
  OutputTarget target;
  if (!ResolveOutput(path, what, input, target, error)) return false;
  if (target.mInPlace) {
    ReplacementFile file;
    // The first step that fails stops the chain and leaves its message in `error`; the destructor
    // closes the descriptor.
    return file.Open(target, error) && file.WriteAll(bytes, size, error) && file.Commit(error);
  }
  // The end of the chain of links, so a link to a file not yet there stays a link too.
  if (!iplug::WriteFileAtomically(target.mFilePath,
                                  std::string_view(static_cast<const char*>(bytes), size))) {
    error = std::string("cannot write ") + what + " '" + path + "': " + Reason();
    return false;
  }
  return true;
}

}  // namespace plugin_host
