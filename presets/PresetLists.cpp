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

// d_type, or the type lstat finds where the file system does not report one.
bool IsRegularFile(const std::string& path, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_REG;
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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
  for (int i = 0; i < count; ++i) {
    const dirent* entry = entries[i];
    // Only regular files directly in the folder: never "VST3" with the default preset.
    const std::string path = folder + "/" + entry->d_name;
    if (std::strstr(entry->d_name, ".kzs") && IsRegularFile(path, *entry)) {
      WDL_String presetName;
      if (xml.LoadPresetXmlFile(plugin, path.c_str(), presetName, EPresetLoadMode::kValidateOnly)) {
        auto* preset = new iplug::IPreset();
        MakePresetFromXmlFile(xml, plugin, preset, path.c_str(), lists.mStateFilterEnabled);
        lists.mUserPresets.Add(preset);
      }
    }
    std::free(entries[i]);
  }
  std::free(entries);
}
