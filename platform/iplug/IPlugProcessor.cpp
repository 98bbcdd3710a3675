/*
 * Turns the configuration text into channel tables and carries each block between host buffers and
 * ProcessBlock. The constructor fixes the number of channels, and AllocateBuffers gives each one
 * its own storage. For a block, connections are set first, then host buffers attached, then
 * AttachOwnBuffers fills the gaps and gathers the pointers that ProcessBuffers hands on. An attach
 * made after that gathering would not reach ProcessBlock.
 */
#include "platform/iplug/IPlugProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace iplug {

int IOConfig::NChannels(ERoute direction) const {
  int total = 0;
  for (int n : mBusChannels[direction]) total += n;
  return total;
}

int IOConfig::NChansOnBus(ERoute direction, int bus) const {
  return bus >= 0 && bus < NBuses(direction) ? mBusChannels[direction][static_cast<size_t>(bus)]
                                             : 0;
}

// Malformed items are dropped whole and the others kept: "1.2-2 x-2 2" gives one configuration,
// inputs {1, 2} and outputs {2}, because "x" is no number and the last item has no dash.
std::vector<IOConfig> IPlugProcessor::ParseChannelIOStr(const char* text) {
  std::vector<IOConfig> configs;
  if (!text) return configs;
  const std::string all(text);
  size_t pos = 0;
  while (pos < all.size()) {
    while (pos < all.size() && all[pos] == ' ') ++pos;
    size_t end = all.find(' ', pos);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(pos, end - pos);
    pos = end;
    const size_t dash = item.find('-');
    if (item.empty() || dash == std::string::npos) continue;
    IOConfig config;
    bool valid = true;
    auto parseBuses = [&valid](const std::string& part, std::vector<int>& buses) {
      size_t start = 0;
      // The <= lets a trailing dot yield one more, empty number, which is rejected: "2." fails at
      // start = 2. An empty side fails the same way, while "0-2" passes with one input bus of 0
      // channels.
      while (start <= part.size()) {
        size_t dot = part.find('.', start);
        if (dot == std::string::npos) dot = part.size();
        const std::string number = part.substr(start, dot - start);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
          valid = false;
          return;
        }
        buses.push_back(std::atoi(number.c_str()));
        start = dot + 1;
      }
    };
    parseBuses(item.substr(0, dash), config.mBusChannels[kInput]);
    parseBuses(item.substr(dash + 1), config.mBusChannels[kOutput]);
    if (valid) configs.push_back(std::move(config));
  }
  return configs;
}

// MaxNChannels reads mIOConfigs, so the parsing has to come first. The pointer arrays get the same
// length as the channel tables, and AttachOwnBuffers relies on that when it indexes both with c.
IPlugProcessor::IPlugProcessor(const Config& config)
    : mLatency(config.latency), mIOConfigs(ParseChannelIOStr(config.channelIOStr)) {
  for (ERoute direction : {kInput, kOutput}) {
    mChannels[direction].resize(static_cast<size_t>(MaxNChannels(direction)));
    mBlockPointers[direction].resize(mChannels[direction].size(), nullptr);
  }
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::ProcessBlock(sample** inputs, sample** outputs, int nFrames) {
  const int nIn = MaxNChannels(kInput);
  for (int c = 0; c < MaxNChannels(kOutput); ++c) {
    // Equal pointers mean in-place processing, with nothing to copy; memmove also copes with
    // buffers that partly overlap. Outputs without an input of the same index become silent: with
    // 1 in and 2 out, output 1 is zeroed.
    if (c < nIn && inputs[c] != outputs[c])
      std::memmove(outputs[c], inputs[c], sizeof(sample) * static_cast<size_t>(nFrames));
    else if (c >= nIn)
      std::fill(outputs[c], outputs[c] + nFrames, 0.0);
  }
}

const IOConfig* IPlugProcessor::GetIOConfig(int index) const {
  return index >= 0 && index < NIOConfigs() ? &mIOConfigs[static_cast<size_t>(index)] : nullptr;
}

// Each direction takes its own maximum, possibly from different configurations: "1-2 2-1" gives 2
// inputs and 2 outputs. Without configurations the result is 0.
int IPlugProcessor::MaxNChannels(ERoute direction) const {
  int most = 0;
  for (const IOConfig& config : mIOConfigs) most = std::max(most, config.NChannels(direction));
  return most;
}

int IPlugProcessor::NInChansConnected() const {
  int n = 0;
  for (const ChannelData& channel : mChannels[kInput]) n += channel.mConnected ? 1 : 0;
  return n;
}

int IPlugProcessor::NOutChansConnected() const {
  int n = 0;
  for (const ChannelData& channel : mChannels[kOutput]) n += channel.mConnected ? 1 : 0;
  return n;
}

bool IPlugProcessor::IsChannelConnected(ERoute direction, int channel) const {
  const auto& channels = mChannels[direction];
  return channel >= 0 && channel < static_cast<int>(channels.size()) &&
         channels[static_cast<size_t>(channel)].mConnected;
}

bool IPlugProcessor::AllocateBuffers(int maxFrames) {
  const int frames = std::clamp(maxFrames, 1, kMaxBufferFrames);
  // Only an equal size keeps the storage; a smaller request reallocates too.
  if (frames == mBufferCapacity) return true;
  const size_t nChannels =
      std::max<size_t>(mChannels[kInput].size() + mChannels[kOutput].size(), 1);
  // One allocation, without exceptions: a host under a memory limit gets a failure, not a crash.
  std::unique_ptr<sample[]> storage(new (std::nothrow)
                                        sample[nChannels * static_cast<size_t>(frames)]());
  if (!storage) return false;
  sample* next = storage.get();
  // With 2 inputs, 2 outputs and 512 frames, the channels start at samples 0, 512, 1024 and 1536.
  // mBuffer is moved as well, since the old storage is freed below; mBlockPointers keeps its old
  // addresses until the next AttachOwnBuffers.
  for (auto& channels : mChannels) {
    for (ChannelData& channel : channels) {
      channel.mOwn = next;
      channel.mBuffer = next;
      next += frames;
    }
  }
  mOwnStorage = std::move(storage);
  mBufferCapacity = frames;
  return true;
}

// The range is clipped to the table, so callers may pass one that runs past the end, as the
// wrapper does to disconnect all remaining channels.
void IPlugProcessor::SetChannelConnections(ERoute direction, int firstChannel, int count,
                                           bool connected) {
  auto& channels = mChannels[direction];
  for (int c = std::max(firstChannel, 0);
       c < firstChannel + count && c < static_cast<int>(channels.size()); ++c)
    channels[static_cast<size_t>(c)].mConnected = connected;
}

IPlugProcessor::ChannelData* IPlugProcessor::ChannelForHostBuffer(ERoute direction, int channel,
                                                                  bool hasBuffer) {
  auto& channels = mChannels[direction];
  if (channel < 0 || channel >= static_cast<int>(channels.size())) return nullptr;
  ChannelData& data = channels[static_cast<size_t>(channel)];
  // Cleared before any return, so ProcessBuffers cannot write to a host address left from an
  // earlier block.
  data.mHostFloat = nullptr;
  if (!data.mConnected) return nullptr;
  if (!hasBuffer) {
    data.mConnected = false;  // a host that gives no buffer gets our own
    return nullptr;
  }
  return &data;
}

void IPlugProcessor::AttachBuffers(ERoute direction, int firstChannel, int count, sample** buffers,
                                   int frameOffset, int /*nFrames*/) {
  for (int i = 0; i < count; ++i) {
    ChannelData* channel = ChannelForHostBuffer(direction, firstChannel + i, buffers && buffers[i]);
    // 64-bit host buffers are used directly, without a copy.
    if (channel) channel->mBuffer = buffers[i] + frameOffset;
  }
}

void IPlugProcessor::AttachBuffers(ERoute direction, int firstChannel, int count, float** buffers,
                                   int frameOffset, int nFrames) {
  for (int i = 0; i < count; ++i) {
    ChannelData* channel = ChannelForHostBuffer(direction, firstChannel + i, buffers && buffers[i]);
    if (!channel) continue;
    // 32-bit host buffers go through our double buffers: inputs converted now, outputs after the
    // block.
    channel->mBuffer = channel->mOwn;
    if (direction == kInput) {
      // nFrames beyond the capacity would run into the next channel's part of mOwnStorage.
      for (int s = 0; s < nFrames; ++s) channel->mOwn[s] = buffers[i][frameOffset + s];
    } else {
      channel->mHostFloat = buffers[i] + frameOffset;
    }
  }
}

void IPlugProcessor::AttachOwnBuffers(int nFrames) {
  for (ERoute direction : {kInput, kOutput}) {
    auto& channels = mChannels[direction];
    for (size_t c = 0; c < channels.size(); ++c) {
      ChannelData& channel = channels[c];
      if (!channel.mConnected) {
        channel.mBuffer = channel.mOwn;
        channel.mHostFloat = nullptr;
        // Silenced again for each block, because mOwn may still hold converted input from when the
        // channel was connected, or whatever ProcessBlock wrote there.
        if (direction == kInput) std::fill_n(channel.mOwn, nFrames, 0.0);
      }
      mBlockPointers[direction][c] = channel.mBuffer;
    }
  }
}

void IPlugProcessor::ProcessBuffers(int nFrames, bool passThrough) {
  sample** inputs = mBlockPointers[kInput].data();
  sample** outputs = mBlockPointers[kOutput].data();
  // The qualified call skips virtual dispatch, so bypass runs the plain copy even when the plug-in
  // overrides ProcessBlock.
  if (passThrough)
    IPlugProcessor::ProcessBlock(inputs, outputs, nFrames);
  else
    ProcessBlock(inputs, outputs, nFrames);
  for (ChannelData& channel : mChannels[kOutput]) {
    // Set only for connected 32-bit outputs, whose mBuffer is mOwn; 64-bit outputs were already
    // written in place.
    if (!channel.mHostFloat) continue;
    for (int s = 0; s < nFrames; ++s)
      channel.mHostFloat[s] = static_cast<float>(channel.mBuffer[s]);
  }
}

}  // namespace iplug
