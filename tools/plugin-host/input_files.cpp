/*
 * Opens files by path and checks their type on the open descriptor, so the file that is tested is
 * also the one that is read. One function reads a bounded regular file into memory and closes it;
 * the other hands back an open descriptor for a regular file or a pipe. Both describe a failure in
 * `error` and close the descriptor when a check after the open fails.
 */
#include "tools/plugin-host/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plugin_host {

namespace {

// Reads errno, so it must be called before close or any other call that may overwrite it.
std::string Reason() { return std::strerror(errno); }

}  // namespace

bool ReadSmallFile(const std::string& path, const char* what, size_t maxBytes,
                   std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, which the
  // type check below then refuses.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::string("cannot open ") + what + " '" + path + "': " + Reason();
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = std::string(what) + " '" + path + "' is not a regular file";
    close(fd);
    return false;
  }
  if (static_cast<unsigned long long>(status.st_size) > maxBytes) {
    error = std::string(what) + " '" + path + "' is too large (" + std::to_string(status.st_size) +
            " bytes, at most " + std::to_string(maxBytes) + ")";
    close(fd);
    return false;
  }
  // Files in /proc report a size of 0 and still have content: read to the end, within the bound.
  bytes.resize(static_cast<size_t>(status.st_size) + 1);
  size_t used = 0;
  while (true) {
    // The buffer starts one byte longer than the reported size, so a file of that size gets its
    // final 0 from read without growing it.
    if (used == bytes.size()) {
      if (bytes.size() > maxBytes) {
        error = std::string(what) + " '" + path + "' is larger than " + std::to_string(maxBytes) +
                " bytes";
        close(fd);
        bytes.clear();
        return false;
      }
      // The cap of maxBytes + 1 leaves one byte to reveal an oversized file. From a reported size
      // of 0 the buffer grows 1, 4098, 12292, as far as the cap allows.
      bytes.resize(std::min(maxBytes + 1, bytes.size() * 2 + 4096));
    }
    const ssize_t got = read(fd, bytes.data() + used, bytes.size() - used);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot read ") + what + " '" + path + "': " + Reason();
      close(fd);
      bytes.clear();
      return false;
    }
    used += static_cast<size_t>(got);
  }
  close(fd);
  bytes.resize(used);
  return true;
}

int OpenAudioInput(const std::string& path, bool& isPipe, long long& fileBytes,
                   std::string& error) {
  isPipe = false;
  fileBytes = 0;
  // No O_NONBLOCK: opening a named pipe waits for its writer, as reading from it must.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open input file '" + path + "': " + Reason();
    return -1;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode))) {
    error = "input '" + path + "' is not a regular file or a pipe";
    close(fd);
    return -1;
  }
  isPipe = S_ISFIFO(status.st_mode);
  fileBytes = isPipe ? 0 : static_cast<long long>(status.st_size);
  return fd;
}

}  // namespace plugin_host
