// setState on arbitrary streams: VST3 states, VST2 banks with and without the "VstW" header,
// under WaveLab and elsewhere. The first byte picks the host and how the stream reports reads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/iplug/IPlugVST3.h"
#include "platform/vst3/memorystream.h"
#include "plugin/HostState.h"
#include "tests/presets/preset_test_plugin.h"

namespace {

// Reports an error for reads that cannot be filled, still delivering what there is.
class ShortReadErrorStream : public Steinberg::MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  Steinberg::tresult read(void* buffer, Steinberg::int32 numBytes,
                          Steinberg::int32* numBytesRead) override {
    Steinberg::int32 got = 0;
    MemoryStream::read(buffer, numBytes, &got);
    if (numBytesRead) *numBytesRead = got;
    return got < numBytes ? Steinberg::kResultFalse : Steinberg::kResultOk;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static presets_test::PresetTestPlugin plugin;
  const uint8_t mode = data[0];
  plugin.SetHostNumber(mode & 1 ? kHostWavelab : 0);
  std::vector<Steinberg::uint8> bytes(data + 1, data + size);
  int32_t bypass = 0;
  auto update = [&](int32_t word) { bypass = word; };
  if (mode & 2) {
    ShortReadErrorStream stream(bytes);
    ReadHostState(plugin, &stream, update);
  } else {
    Steinberg::MemoryStream stream(bytes);
    ReadHostState(plugin, &stream, update);
  }
  Steinberg::MemoryStream out;
  iplug::WriteHostState(plugin, &out, bypass != 0);
  plugin.ResetRecords();
  return 0;
}
