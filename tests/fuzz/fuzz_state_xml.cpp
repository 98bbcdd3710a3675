// UnserializeStateXml on arbitrary bytes: at the start, and at a position taken from the input.

#include <cstddef>
#include <cstdint>

#include "tests/presets/preset_test_plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static presets_test::PresetTestPlugin plugin;
  iplug::IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));
  plugin.mPresetLists.mStateFilterEnabled = size > 0 && (data[0] & 1);
  const int next = UnserializeStateXml(plugin, plugin.mPresetLists, chunk, 0);
  if (next > 0 && next < chunk.Size())
    UnserializeStateXml(plugin, plugin.mPresetLists, chunk, next);
  IXMLParameters::StateXmlToParams(plugin, chunk, 0, false, PresetParamTable);
  plugin.ResetRecords();
  return 0;
}
