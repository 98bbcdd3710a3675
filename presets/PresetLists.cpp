#include "presets/PresetLists.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "presets/XmlDocument.h"
#include "presets/XmlPresetChunk.h"

namespace {

using ScannedFile = PresetLists::ScannedFile;

// A file read ahead of the first rescan.
struct ReadAheadFile {
  uint32_t nameOffset = 0;  // of the file's name in PresetReadAhead::names
  int64_t size = 0;
  int64_t modifiedNs = 0;
  uint64_t inode = 0;
  iplug::IPreset* preset = nullptr;  // owned until a rescan takes it; null: not a valid preset
};

}  // namespace

// The files read so far ahead of the first rescan, in the order of the folder's listing, and
// where reading goes on.
struct PresetReadAhead {
  PresetReadAhead() = default;
  PresetReadAhead(const PresetReadAhead&) = delete;
  PresetReadAhead& operator=(const PresetReadAhead&) = delete;
  ~PresetReadAhead() {
    for (ReadAheadFile& file : files) delete file.preset;
    for (int i = 0; i < count; ++i) std::free(entries[i]);
    std::free(entries);
    if (folderFd >= 0) close(folderFd);
  }

  int folderFd = -1;
  dirent** entries = nullptr;
  int count = 0;
  int next = 0;         // the next entry of the listing to read
  bool filter = false;  // mStateFilterEnabled when reading began
  std::vector<ReadAheadFile> files;
  std::string names;     // the names of files, each followed by a zero byte
  size_t nextTaken = 0;  // the rescan's search goes on from here
  std::string bytes;     // the file being read
};

PresetLists::~PresetLists() {
  mFactoryPresets.Empty(true);
  mUserPresets.Empty(true);
  delete mReadAhead;
}

namespace {

int64_t ModifiedNs(const struct stat& status) {
  return static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// Never follows a symbolic link, never waits on a named pipe.
int OpenInFolder(int folderFd, const char* name) {
  return openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
}

// One rescan: the last rescan's files and presets, what this one finds, the preset reader and
// the buffer of the file being read.
struct FolderScan {
  int folderFd = -1;
  std::vector<ScannedFile> before;
  std::string namesBefore;
  size_t nextBefore = 0;  // the listing's order is the same, so the search goes on from here
  std::vector<iplug::IPreset*> previous;  // the last list; an entry is null once taken over
  PresetReadAhead* ahead = nullptr;       // files read before this rescan, or null
  const IXMLPreset* xml = nullptr;
  const iplug::IPluginBase* plugin = nullptr;
  bool filter = false;
  std::string bytes;
};

// The record of name in a listing's records, searched on from cursor; null when it has none.
// Both listings are sorted by strcoll, as alphasort sorts; a change of locale in between only
// makes files be read again.
template <typename Record>
Record* FindInListing(std::vector<Record>& records, const std::string& names, size_t& cursor,
                      const char* name) {
  while (cursor < records.size() &&
         std::strcoll(names.c_str() + records[cursor].nameOffset, name) < 0)
    ++cursor;
  if (cursor < records.size() && std::strcmp(names.c_str() + records[cursor].nameOffset, name) == 0)
    return &records[cursor++];
  return nullptr;
}

// The preset of the last rescan, when the list still held it where the file's record says.
iplug::IPreset* TakePrevious(FolderScan& scan, const ScannedFile& file) {
  if (file.listIndex < 0 || static_cast<size_t>(file.listIndex) >= scan.previous.size())
    return nullptr;
  iplug::IPreset*& previous = scan.previous[static_cast<size_t>(file.listIndex)];
  if (!previous || previous != file.preset) return nullptr;
  iplug::IPreset* taken = previous;
  previous = nullptr;
  return taken;
}

// Reads the file open on fd (closed here) into a new preset; null when it fails validation.
iplug::IPreset* ReadPresetFile(const IXMLPreset& xml, const iplug::IPluginBase& plugin, bool filter,
                               int fd, const struct stat& status, std::string& bytes) {
  auto* preset = new iplug::IPreset();
  if (!presets_detail::ReadPresetFileBytes(fd, status, bytes) ||
      !MakePresetFromXmlFileBytes(xml, plugin, *preset, bytes, filter)) {
    delete preset;
    preset = nullptr;
  }
  close(fd);
  return preset;
}

// Records the file in the scan cache and its preset, when it has one, in the list.
void AddScannedFile(PresetLists& lists, const char* name, ScannedFile now, iplug::IPreset* preset) {
  now.nameOffset = static_cast<uint32_t>(lists.mScannedNames.size());
  lists.mScannedNames.append(name).push_back('\0');
  now.preset = preset;
  now.listIndex = preset ? lists.mUserPresets.GetSize() : -1;
  lists.mScannedFiles.push_back(now);
  if (preset) lists.mUserPresets.Add(preset);
}

// Takes over what was read ahead of name, when the file has not changed since.
bool TakeReadAhead(FolderScan& scan, PresetLists& lists, const char* name) {
  if (!scan.ahead || scan.ahead->filter != lists.mStateFilterEnabled) return false;
  ReadAheadFile* ahead =
      FindInListing(scan.ahead->files, scan.ahead->names, scan.ahead->nextTaken, name);
  struct stat status {};
  if (!ahead || fstatat(scan.folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode) || ahead->size != static_cast<int64_t>(status.st_size) ||
      ahead->modifiedNs != ModifiedNs(status) ||
      ahead->inode != static_cast<uint64_t>(status.st_ino))
    return false;
  ScannedFile now;
  now.size = ahead->size;
  now.modifiedNs = ahead->modifiedNs;
  now.inode = ahead->inode;
  now.filter = scan.ahead->filter;
  now.valid = ahead->preset != nullptr;
  AddScannedFile(lists, name, now, ahead->preset);
  ahead->preset = nullptr;
  return true;
}

void ScanEntry(FolderScan& scan, PresetLists& lists, const dirent& entry) {
  // Only regular files directly in the folder: never "VST3" with the default preset, never a
  // symbolic link. The entry's type spares a stat where the file system gives it.
  if (entry.d_type != DT_REG && entry.d_type != DT_UNKNOWN) return;
  const char* name = entry.d_name;
  if (!std::strstr(name, ".kzs")) return;

  const ScannedFile* before = FindInListing(scan.before, scan.namesBefore, scan.nextBefore, name);
  if (!before && TakeReadAhead(scan, lists, name)) return;
  struct stat status {};
  int fd = -1;
  if (!before && entry.d_type == DT_REG) {
    // A new file is read anyway: its own fstat gives the type and the identity.
    fd = OpenInFolder(scan.folderFd, name);
    if (fd < 0) return;
    if (fstat(fd, &status) != 0) status.st_mode = 0;
  } else if (fstatat(scan.folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    if (fd >= 0) close(fd);
    return;
  }

  ScannedFile now;
  const bool unchanged = before && before->size == static_cast<int64_t>(status.st_size) &&
                         before->modifiedNs == ModifiedNs(status) &&
                         before->inode == static_cast<uint64_t>(status.st_ino) &&
                         before->filter == lists.mStateFilterEnabled;
  iplug::IPreset* preset = unchanged && before->valid ? TakePrevious(scan, *before) : nullptr;
  if (unchanged && (!before->valid || preset)) {
    now = *before;
  } else {
    if (fd < 0) {
      fd = OpenInFolder(scan.folderFd, name);
      if (fd < 0) return;
      if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return;
      }
    }
    preset = ReadPresetFile(*scan.xml, *scan.plugin, scan.filter, fd, status, scan.bytes);
    now.size = static_cast<int64_t>(status.st_size);
    now.modifiedNs = ModifiedNs(status);
    now.inode = static_cast<uint64_t>(status.st_ino);
    now.filter = lists.mStateFilterEnabled;
    now.valid = preset != nullptr;
  }
  AddScannedFile(lists, name, now, preset);
}

void ScanFolder(FolderScan& scan, const IXMLPreset& xml, iplug::IPluginBase& plugin,
                PresetLists& lists, const char* dataPath) {
  scan.folderFd = open(dataPath ? dataPath : "", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  dirent** entries = nullptr;
  const int count =
      scan.folderFd >= 0 ? scandirat(scan.folderFd, ".", &entries, nullptr, alphasort) : -1;
  if (count >= 2) {
    scan.xml = &xml;
    scan.plugin = &plugin;
    scan.filter = lists.mStateFilterEnabled;
    lists.mScannedFiles.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ScanEntry(scan, lists, *entries[i]);
  }
  for (int i = 0; i < count; ++i) std::free(entries[i]);
  std::free(entries);
}

}  // namespace

void RescanUserPresets(const IXMLPreset& xml, iplug::IPluginBase& plugin, PresetLists& lists,
                       const char* dataPath) {
  if (!plugin.GetUI()) return;
  FolderScan scan;
  scan.before.swap(lists.mScannedFiles);
  scan.namesBefore.swap(lists.mScannedNames);
  scan.previous.reserve(static_cast<size_t>(lists.mUserPresets.GetSize()));
  for (int i = 0; i < lists.mUserPresets.GetSize(); ++i)
    scan.previous.push_back(lists.mUserPresets.Get(i));
  lists.mUserPresets.Empty(false);
  scan.ahead = lists.mReadAhead;
  ScanFolder(scan, xml, plugin, lists, dataPath);
  if (scan.folderFd >= 0) close(scan.folderFd);
  // The presets of files that changed or are gone, and what was read ahead and not taken.
  for (iplug::IPreset* preset : scan.previous) delete preset;
  delete lists.mReadAhead;
  lists.mReadAhead = nullptr;
}

bool ReadUserPresetsAhead(const IXMLPreset& xml, iplug::IPluginBase& plugin, PresetLists& lists,
                          const char* dataPath, int maxFiles) {
  // After a rescan only changed files are read again, which the rescan does quickly itself.
  if (!plugin.GetUI() || !lists.mScannedFiles.empty()) return true;
  if (!lists.mReadAhead) {
    auto* ahead = new PresetReadAhead();
    ahead->filter = lists.mStateFilterEnabled;
    ahead->folderFd = open(dataPath ? dataPath : "", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ahead->folderFd >= 0)
      ahead->count =
          std::max(0, scandirat(ahead->folderFd, ".", &ahead->entries, nullptr, alphasort));
    lists.mReadAhead = ahead;
  }
  PresetReadAhead& ahead = *lists.mReadAhead;
  // What was read with another filter would not be taken.
  if (ahead.filter != lists.mStateFilterEnabled) return true;
  for (int read = 0; ahead.next < ahead.count && read < maxFiles; ++ahead.next) {
    const dirent& entry = *ahead.entries[ahead.next];
    if ((entry.d_type != DT_REG && entry.d_type != DT_UNKNOWN) ||
        !std::strstr(entry.d_name, ".kzs"))
      continue;
    const int fd = OpenInFolder(ahead.folderFd, entry.d_name);
    if (fd < 0) continue;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      continue;
    }
    ++read;
    ReadAheadFile file;
    file.nameOffset = static_cast<uint32_t>(ahead.names.size());
    ahead.names.append(entry.d_name).push_back('\0');
    file.size = static_cast<int64_t>(status.st_size);
    file.modifiedNs = ModifiedNs(status);
    file.inode = static_cast<uint64_t>(status.st_ino);
    file.preset = ReadPresetFile(xml, plugin, ahead.filter, fd, status, ahead.bytes);
    ahead.files.push_back(file);
  }
  return ahead.next >= ahead.count;
}
