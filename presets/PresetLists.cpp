#include "presets/PresetLists.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "presets/XmlPresetChunk.h"

PresetLists::~PresetLists() {
  mFactoryPresets.Empty(true);
  mUserPresets.Empty(true);
}

namespace {

// The file's identity for the scan cache; false when it is no regular file (a symbolic link
// is none).
bool StatRegularFile(const std::string& path, PresetLists::ScannedFile& info) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  info.size = static_cast<int64_t>(status.st_size);
  info.modifiedNs = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  info.inode = static_cast<uint64_t>(status.st_ino);
  return true;
}

}  // namespace

void RescanUserPresets(const IXMLPreset& xml, iplug::IPluginBase& plugin, PresetLists& lists,
                       const char* dataPath) {
  if (!plugin.GetUI()) return;
  lists.mUserPresets.Empty(true);

  const std::string folder = dataPath ? dataPath : "";
  dirent** entries = nullptr;
  const int count = scandir(folder.c_str(), &entries, nullptr, alphasort);
  if (count < 2) {
    for (int i = 0; i < count; ++i) std::free(entries[i]);
    std::free(entries);
    return;
  }
  std::unordered_map<std::string, PresetLists::ScannedFile> scanned;
  for (int i = 0; i < count; ++i) {
    const dirent* entry = entries[i];
    // Only regular files directly in the folder: never "VST3" with the default preset.
    const std::string path = folder + "/" + entry->d_name;
    PresetLists::ScannedFile now;
    now.filter = lists.mStateFilterEnabled;
    if (std::strstr(entry->d_name, ".kzs") && StatRegularFile(path, now)) {
      auto before = lists.mScannedFiles.find(entry->d_name);
      if (before != lists.mScannedFiles.end() && before->second.size == now.size &&
          before->second.modifiedNs == now.modifiedNs && before->second.inode == now.inode &&
          before->second.filter == now.filter) {
        now = std::move(before->second);
      } else {
        WDL_String presetName;
        now.valid = xml.LoadPresetXmlFile(plugin, path.c_str(), presetName, EPresetLoadMode::kValidateOnly);
        if (now.valid) MakePresetFromXmlFile(xml, plugin, &now.preset, path.c_str(), lists.mStateFilterEnabled);
      }
      if (now.valid) lists.mUserPresets.Add(new iplug::IPreset(now.preset));
      scanned.emplace(entry->d_name, std::move(now));
    }
    std::free(entries[i]);
  }
  lists.mScannedFiles = std::move(scanned);
  std::free(entries);
}
