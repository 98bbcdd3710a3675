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

using FileIdentity = PresetLists::FileIdentity;
using ScannedFile = PresetLists::ScannedFile;

// A file read ahead of the first rescan.
struct ReadAheadFile {
  uint32_t nameOffset = 0;  // of the file's name in PresetReadAhead::names
  FileIdentity identity;
  iplug::IPreset* preset = nullptr;  // owned until a rescan takes it; null: not a valid preset
};

// The folder open and its entries sorted as alphasort sorts; count 0 when it cannot be listed.
struct FolderListing {
  explicit FolderListing(const char* path) {
    fd = open(path ? path : "", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) count = std::max(0, scandirat(fd, ".", &entries, nullptr, alphasort));
  }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  ~FolderListing() {
    for (int i = 0; i < count; ++i) std::free(entries[i]);
    std::free(entries);
    if (fd >= 0) close(fd);
  }

  int fd = -1;
  dirent** entries = nullptr;
  int count = 0;
};

}  // namespace

// The files read so far ahead of the first rescan, in the order of the folder's listing, and
// where reading goes on.
struct PresetReadAhead {
  PresetReadAhead(const char* dataPath, bool stateFilter) : folder(dataPath), filter(stateFilter) {}
  PresetReadAhead(const PresetReadAhead&) = delete;
  PresetReadAhead& operator=(const PresetReadAhead&) = delete;
  ~PresetReadAhead() {
    for (ReadAheadFile& file : files) delete file.preset;
  }

  FolderListing folder;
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
}

void PresetReadAheadDeleter::operator()(PresetReadAhead* ahead) const { delete ahead; }

namespace {

FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<int64_t>(status.st_size),
          static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
          static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec,
          static_cast<uint64_t>(status.st_ino)};
}

// An entry that may be a preset file: ".kzs" in its name, a regular file or of a type the file
// system does not tell. Only regular files directly in the folder count: never "VST3" with the
// default preset, never a symbolic link.
bool IsPresetCandidate(const dirent& entry) {
  return (entry.d_type == DT_REG || entry.d_type == DT_UNKNOWN) &&
         std::strstr(entry.d_name, ".kzs");
}

// The regular file name in the folder, opened with its status; -1 for anything else. Never
// follows a symbolic link, never waits on a named pipe.
int OpenRegularFile(int folderFd, const char* name, struct stat& status) {
  const int fd = openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The identity of the regular file name in the folder; false for anything else.
bool StatRegularFile(int folderFd, const char* name, FileIdentity& identity) {
  struct stat status {};
  if (fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
    return false;
  identity = IdentityOf(status);
  return true;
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
  FileIdentity identity;
  if (!ahead || !StatRegularFile(scan.folderFd, name, identity) || identity != ahead->identity)
    return false;
  ScannedFile now;
  now.identity = identity;
  now.filter = scan.ahead->filter;
  now.valid = ahead->preset != nullptr;
  AddScannedFile(lists, name, now, ahead->preset);
  ahead->preset = nullptr;
  return true;
}

void ScanEntry(FolderScan& scan, PresetLists& lists, const dirent& entry) {
  if (!IsPresetCandidate(entry)) return;
  const char* name = entry.d_name;
  const ScannedFile* before = FindInListing(scan.before, scan.namesBefore, scan.nextBefore, name);
  if (!before && TakeReadAhead(scan, lists, name)) return;

  // A file met before is read again only when it changed; a new one is read anyway, and its
  // own status gives its type and identity.
  ScannedFile now;
  iplug::IPreset* preset = nullptr;
  if (before) {
    if (!StatRegularFile(scan.folderFd, name, now.identity)) return;
    const bool unchanged =
        now.identity == before->identity && before->filter == lists.mStateFilterEnabled;
    preset = unchanged && before->valid ? TakePrevious(scan, *before) : nullptr;
    if (unchanged && (!before->valid || preset)) {
      AddScannedFile(lists, name, *before, preset);
      return;
    }
  }
  struct stat status {};
  const int fd = OpenRegularFile(scan.folderFd, name, status);
  if (fd < 0) return;
  preset = ReadPresetFile(*scan.xml, *scan.plugin, scan.filter, fd, status, scan.bytes);
  now.identity = IdentityOf(status);
  now.filter = lists.mStateFilterEnabled;
  now.valid = preset != nullptr;
  AddScannedFile(lists, name, now, preset);
}

void ScanFolder(FolderScan& scan, const IXMLPreset& xml, iplug::IPluginBase& plugin,
                PresetLists& lists, const char* dataPath) {
  const FolderListing folder(dataPath);
  if (folder.count < 2) return;
  scan.folderFd = folder.fd;
  scan.xml = &xml;
  scan.plugin = &plugin;
  scan.filter = lists.mStateFilterEnabled;
  lists.mScannedFiles.reserve(static_cast<size_t>(folder.count));
  for (int i = 0; i < folder.count; ++i) ScanEntry(scan, lists, *folder.entries[i]);
  scan.folderFd = -1;
}

}  // namespace

void RescanUserPresets(const IXMLPreset& xml, iplug::IPluginBase& plugin, PresetLists& lists,
                       const char* dataPath) {
  if (!plugin.EditorUIOpen()) return;
  FolderScan scan;
  scan.before.swap(lists.mScannedFiles);
  scan.namesBefore.swap(lists.mScannedNames);
  scan.previous.reserve(static_cast<size_t>(lists.mUserPresets.GetSize()));
  for (int i = 0; i < lists.mUserPresets.GetSize(); ++i)
    scan.previous.push_back(lists.mUserPresets.Get(i));
  lists.mUserPresets.Empty(false);
  scan.ahead = lists.mReadAhead.get();
  ScanFolder(scan, xml, plugin, lists, dataPath);
  // The presets of files that changed or are gone, and what was read ahead and not taken.
  for (iplug::IPreset* preset : scan.previous) delete preset;
  lists.mReadAhead.reset();
}

bool ReadUserPresetsAhead(const IXMLPreset& xml, iplug::IPluginBase& plugin, PresetLists& lists,
                          const char* dataPath, int maxFiles) {
  // After a rescan only changed files are read again, which the rescan does quickly itself.
  if (!plugin.EditorUIOpen() || !lists.mScannedFiles.empty()) return true;
  if (!lists.mReadAhead)
    lists.mReadAhead.reset(new PresetReadAhead(dataPath, lists.mStateFilterEnabled));
  PresetReadAhead& ahead = *lists.mReadAhead;
  // What was read with another filter would not be taken.
  if (ahead.filter != lists.mStateFilterEnabled) return true;
  const FolderListing& folder = ahead.folder;
  for (int read = 0; ahead.next < folder.count && read < maxFiles; ++ahead.next) {
    const dirent& entry = *folder.entries[ahead.next];
    if (!IsPresetCandidate(entry)) continue;
    struct stat status {};
    const int fd = OpenRegularFile(folder.fd, entry.d_name, status);
    if (fd < 0) continue;
    ++read;
    ReadAheadFile file;
    file.nameOffset = static_cast<uint32_t>(ahead.names.size());
    ahead.names.append(entry.d_name).push_back('\0');
    file.identity = IdentityOf(status);
    file.preset = ReadPresetFile(xml, plugin, ahead.filter, fd, status, ahead.bytes);
    ahead.files.push_back(file);
  }
  return ahead.next >= folder.count;
}
