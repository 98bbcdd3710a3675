// Opening the files the host is given to write. A regular file is replaced whole or not at all:
// written under a temporary name in its folder, flushed to disk and renamed over the old one
// only when all of it is there. A symbolic link keeps being a link: its target is what gets
// replaced. A device or a FIFO is written in place, never renamed over. And no output may be
// the input it is made from.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace plugin_host {

// A file by identity, whatever name or link it is reached through.
struct FileIdentity {
  bool mKnown = false;
  dev_t mDevice = 0;
  ino_t mInode = 0;
};

// The identity of the file `path` names, links followed; unknown when it names none.
FileIdentity IdentityOf(const std::string& path);

// Where an output goes, found before anything is written.
struct OutputTarget {
  std::string mPath;      // as the user named it, for messages
  std::string mFilePath;  // the file written: the end of the path's chain of links
  bool mInPlace = false;  // a device or FIFO: opened and written as it is
};

// Resolves the output `path` (named `what` in messages: "output", "state file"). Refuses a
// folder, a socket, a chain of links that does not end, and the file `input`.
bool ResolveOutput(const std::string& path, const char* what, const FileIdentity& input,
                   OutputTarget& target, std::string& error);

// An output being written; see the top of this file for how it replaces what was there.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { Abandon(); }

  // A FIFO's open waits for its reader, as writing to it must.
  bool Open(const OutputTarget& target, std::string& error);
  int Descriptor() const { return mFd; }
  bool InPlace() const { return mTarget.mInPlace; }
  bool WriteAll(const void* bytes, size_t size, std::string& error);
  // Flushes the file to disk, closes it and gives it the output's name.
  bool Commit(std::string& error);
  // Closes it; a temporary file is removed, so the output's name keeps what it held.
  void Abandon();

 private:
  OutputTarget mTarget;
  std::string mTemporaryPath;
  int mFd = -1;
};

// Writes `bytes` as the whole of the output `path`: a file (or a link's target) is replaced as
// the program replaces its own files (WriteFileAtomically: its permission bits kept, the folder
// flushed too); a device or FIFO is written in place.
bool WriteWholeFile(const std::string& path, const char* what, const FileIdentity& input,
                    const void* bytes, size_t size, std::string& error);

}  // namespace plugin_host
