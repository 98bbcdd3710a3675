#include "plugin/HostState.h"

#include <climits>
#include <cstring>

#include "platform/iplug/IByteChunk.h"
#include "platform/vst3/Vst2State.h"
#include "presets/XmlPresetChunk.h"

using namespace Steinberg;

namespace {

// The four-character code "pfft" as the VST2 edition stored it: a little-endian 32-bit number.
constexpr int32_t kVst2ChunkCode = 0x70666674;
constexpr int32 kStateReadBlock = 128;

// These hosts' state streams report read errors while still delivering the state.
bool IsWavelab(int host) { return host == kHostWavelab || host == kHostWavelabElements; }

// Where the XmlPresetChunk starts in a VST2 opaque chunk: behind the optional code and
// version, the name length and name, and one spare byte. -1 when the chunk is too short.
int Vst2ChunkStart(const iplug::IByteChunk& chunk) {
  const int64_t n = chunk.Size();
  int64_t namePos = 0;
  int32_t code = 0;
  if (n >= 4 && chunk.Get(&code, 0) > 0 && code == kVst2ChunkCode) namePos = n < 8 ? -1 : 8;
  int64_t nameEnd = -1;
  if (namePos >= 0 && namePos + 4 <= n) {
    int32_t nameLength = 0;
    chunk.Get(&nameLength, static_cast<int>(namePos));
    nameEnd = namePos + 4 + nameLength;  // the name itself is not used
  }
  return nameEnd >= 0 && nameEnd < n ? static_cast<int>(nameEnd + 1) : -1;
}

tresult SetVst2State(iplug::IPluginBase& plugin, const Vst::VST2::State& state) {
  iplug::IByteChunk chunk;
  if (state.chunk.size() > static_cast<size_t>(INT_MAX)) return kResultFalse;
  chunk.PutBytes(state.chunk.data(), static_cast<int>(state.chunk.size()));
  const int start = Vst2ChunkStart(chunk);
  return plugin.UnserializeState(chunk, start) != start ? kResultOk : kResultFalse;
}

// The whole stream from position 0 in blocks. A read that reports an error ends the reading,
// its bytes dropped; WaveLab's streams report errors while still delivering the state.
void ReadWholeStream(IBStream& stream, bool keepBytesOnError, iplug::IByteChunk& chunk) {
  uint8 block[kStateReadBlock];
  for (;;) {
    int32 got = 0;
    const tresult result = stream.read(block, kStateReadBlock, &got);
    got = got < 0 ? 0 : (got > kStateReadBlock ? kStateReadBlock : got);
    if (result != kResultOk && !keepBytesOnError) return;
    if (got == 0) return;
    // IByteChunk positions are 32-bit; a stream longer than that cannot be a state of ours.
    if (chunk.Size() > INT_MAX - kStateReadBlock) return;
    chunk.PutBytes(block, got);
  }
}

}  // namespace

tresult ReadHostState(iplug::IPluginBase& plugin, IBStream* stream,
                      const std::function<void(int32_t bypass)>& updateControllerParams) {
  if (!stream) return kInvalidArgument;
  // A bank of float programs has no opaque chunk: its empty chunk is refused like a short one.
  if (std::optional<Vst::VST2::State> vst2 = Vst::VST2::tryVst2StateLoad(*stream))
    return SetVst2State(plugin, *vst2);

  stream->seek(0, IBStream::kIBSeekSet, nullptr);
  iplug::IByteChunk chunk;
  ReadWholeStream(*stream, IsWavelab(plugin.GetHost()), chunk);
  // The bypass word behind the block is read before anything is applied, and the block applies
  // only as a whole: a state that fails anywhere is refused with nothing changed.
  const int pos = StateXmlBlockEnd(chunk, 0);
  if (pos <= 0) return kResultFalse;
  stream->seek(pos, IBStream::kIBSeekSet, nullptr);
  int32_t bypass = 0;
  int32 got = 0;
  if (stream->read(&bypass, sizeof(bypass), &got) != kResultOk) return kResultFalse;
  if (got != static_cast<int32>(sizeof(bypass))) bypass = 0;
  if (plugin.UnserializeState(chunk, 0) != pos) return kResultFalse;

  if (updateControllerParams) updateControllerParams(bypass);
  plugin.OnRestoreState();
  return kResultOk;
}
