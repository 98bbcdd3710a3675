// The preset-file readers on arbitrary files: load (applying), validation and the value reader.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/presets/preset_test_plugin.h"

// Writes each input to a scratch file and reads it back through four calls on one plugin that
// lives across all inputs. The process id in the name keeps parallel fuzzers off each other's
// file. ResetRecords comes last, before the next input reuses the plugin.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static presets_test::PresetTestPlugin plugin;
  static const std::string path = "/tmp/q3-fuzz-preset-" + std::to_string(getpid()) + ".kzs";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  WDL_String name;
  plugin.LoadPresetXmlFile(plugin, path.c_str(), name, EPresetLoadMode::kValidateOnly);
  plugin.LoadPresetXmlFile(plugin, path.c_str(), name, EPresetLoadMode::kApply);
  std::vector<double> values(kNumParams, PARAM_UNINIT);
  // The size test keeps an empty input from reading data[0].
  plugin.ReadPresetXmlValues(plugin, path.c_str(), values.data(), name, size > 0 && (data[0] & 1));
  iplug::IPreset preset;
  MakePresetFromXmlFile(plugin, plugin, &preset, path.c_str(), false);
  plugin.ResetRecords();
  return 0;
}
