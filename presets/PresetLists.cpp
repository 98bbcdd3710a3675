#include "presets/PresetLists.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "presets/XmlDocument.h"
#include "presets/XmlPresetChunk.h"

PresetLists::~PresetLists() {
  mFactoryPresets.Empty(true);
  mUserPresets.Empty(true);
}

namespace {

using ScannedFile = PresetLists::ScannedFile;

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
  const IXMLPreset* xml = nullptr;
  const iplug::IPluginBase* plugin = nullptr;
  bool filter = false;
  std::string bytes;
};

// What the last rescan found under name, or null.
const ScannedFile* FindBefore(FolderScan& scan, const char* name) {
  // Both listings are sorted by strcoll, as alphasort sorts; a change of locale in between
  // only makes files be read again.
  while (scan.nextBefore < scan.before.size() &&
         std::strcoll(scan.namesBefore.c_str() + scan.before[scan.nextBefore].nameOffset, name) < 0)
    ++scan.nextBefore;
  if (scan.nextBefore < scan.before.size() &&
      std::strcmp(scan.namesBefore.c_str() + scan.before[scan.nextBefore].nameOffset, name) == 0)
    return &scan.before[scan.nextBefore++];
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
iplug::IPreset* ReadPresetFile(FolderScan& scan, int fd, const struct stat& status) {
  auto* preset = new iplug::IPreset();
  if (!presets_detail::ReadPresetFileBytes(fd, status, scan.bytes) ||
      !MakePresetFromXmlFileBytes(*scan.xml, *scan.plugin, *preset, scan.bytes, scan.filter)) {
    delete preset;
    preset = nullptr;
  }
  close(fd);
  return preset;
}

void ScanEntry(FolderScan& scan, PresetLists& lists, const dirent& entry) {
  // Only regular files directly in the folder: never "VST3" with the default preset, never a
  // symbolic link. The entry's type spares a stat where the file system gives it.
  if (entry.d_type != DT_REG && entry.d_type != DT_UNKNOWN) return;
  const char* name = entry.d_name;
  if (!std::strstr(name, ".kzs")) return;

  const ScannedFile* before = FindBefore(scan, name);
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
    preset = ReadPresetFile(scan, fd, status);
    now.size = static_cast<int64_t>(status.st_size);
    now.modifiedNs = ModifiedNs(status);
    now.inode = static_cast<uint64_t>(status.st_ino);
    now.filter = lists.mStateFilterEnabled;
    now.valid = preset != nullptr;
  }
  now.nameOffset = static_cast<uint32_t>(lists.mScannedNames.size());
  lists.mScannedNames.append(name).push_back('\0');
  now.preset = preset;
  now.listIndex = preset ? lists.mUserPresets.GetSize() : -1;
  lists.mScannedFiles.push_back(now);
  if (preset) lists.mUserPresets.Add(preset);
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
  ScanFolder(scan, xml, plugin, lists, dataPath);
  if (scan.folderFd >= 0) close(scan.folderFd);
  // The presets of files that changed or are gone.
  for (iplug::IPreset* preset : scan.previous) delete preset;
}
