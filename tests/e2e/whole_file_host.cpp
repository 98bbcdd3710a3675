// The reference that plugin-host's streamed output is checked against: the same run, on the
// same command line and through the same plug-in calls, with the whole input read into memory
// before the first block and the whole output kept until the last, then written in one go.
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/plugin-host/command_line.h"
#include "tools/plugin-host/host_session.h"

namespace {

using plugin_host::BlockInput;
using plugin_host::BlockOutput;

struct WholeAudio {
  double mSampleRate = 0.0;
  int mFormat = 0;
  std::vector<std::vector<double>> mChannels;
  long long Frames() const { return mChannels.empty() ? 0 : static_cast<long long>(mChannels[0].size()); }
};

bool ReadWhole(const std::string& path, WholeAudio& audio) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  std::vector<double> interleaved(static_cast<size_t>(info.frames) * info.channels);
  const sf_count_t got = sf_readf_double(file, interleaved.data(), info.frames);
  sf_close(file);
  audio.mSampleRate = info.samplerate;
  audio.mFormat = info.format;
  audio.mChannels.assign(info.channels, std::vector<double>(static_cast<size_t>(got)));
  for (sf_count_t f = 0; f < got; ++f)
    for (int c = 0; c < info.channels; ++c) audio.mChannels[c][f] = interleaved[f * info.channels + c];
  return got == info.frames;
}

// Frames by index into the whole input.
class WholeInput final : public BlockInput {
 public:
  explicit WholeInput(const WholeAudio& audio) : mAudio(audio) {}
  int Channels() const override { return static_cast<int>(mAudio.mChannels.size()); }
  double SampleRate() const override { return mAudio.mSampleRate; }
  long long Frames() const override { return mAudio.Frames(); }
  int Read(float* const* channels, int channelCount, int count, std::string&) override {
    return Copy(channels, channelCount, count);
  }
  int Read(double* const* channels, int channelCount, int count, std::string&) override {
    return Copy(channels, channelCount, count);
  }
  bool Rewind(std::string&) override {
    mPosition = 0;
    return true;
  }

 private:
  template <typename Sample>
  int Copy(Sample* const* channels, int channelCount, int count) {
    for (int c = 0; c < channelCount; ++c)
      for (int f = 0; f < count; ++f) {
        const long long frame = mPosition + f;
        channels[c][f] = c < Channels() && frame < Frames() ? static_cast<Sample>(mAudio.mChannels[c][frame]) : 0;
      }
    const long long given = std::min<long long>(count, Frames() - mPosition);
    mPosition += given;
    return static_cast<int>(given);
  }
  const WholeAudio& mAudio;
  long long mPosition = 0;
};

// Every frame the host hands over, kept in memory.
class WholeOutput final : public BlockOutput {
 public:
  explicit WholeOutput(int channels) : mChannels(channels) {}
  bool Write(const float* const* channels, int first, int count, std::string&) override {
    return Append(channels, first, count);
  }
  bool Write(const double* const* channels, int first, int count, std::string&) override {
    return Append(channels, first, count);
  }
  const std::vector<std::vector<double>>& Channels() const { return mChannels; }

 private:
  template <typename Sample>
  bool Append(const Sample* const* channels, int first, int count) {
    for (size_t c = 0; c < mChannels.size(); ++c)
      for (int f = 0; f < count; ++f) mChannels[c].push_back(static_cast<double>(channels[c][first + f]));
    return true;
  }
  std::vector<std::vector<double>> mChannels;
};

bool WriteWhole(const std::string& path, const std::vector<std::vector<double>>& channels, double rate,
                plugin_host::SampleFormat format) {
  constexpr int kSubtypes[] = {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE};
  SF_INFO info{};
  info.channels = static_cast<int>(channels.size());
  info.samplerate = static_cast<int>(rate);
  info.format = SF_FORMAT_WAV | kSubtypes[static_cast<int>(format)];
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const size_t frames = channels.empty() ? 0 : channels[0].size();
  std::vector<double> interleaved(frames * info.channels);
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < info.channels; ++c) interleaved[f * info.channels + c] = channels[c][f];
  const bool written = sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(frames)) ==
                       static_cast<sf_count_t>(frames);
  return sf_close(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  plugin_host::HostOptions options;
  std::string error;
  if (!plugin_host::ParseCommandLine(argc, argv, options, error) || options.mInputPath.empty()) {
    std::fprintf(stderr, "whole-file-host: %s (usage: as plugin-host, with an input file)\n", error.c_str());
    return 2;
  }
  WholeAudio input;
  if (!ReadWhole(options.mInputPath, input)) {
    std::fprintf(stderr, "whole-file-host: cannot read '%s'\n", options.mInputPath.c_str());
    return 2;
  }
  WholeInput source(input);
  WholeOutput sink(source.Channels());
  const bool haveOutput = !options.mOutputPath.empty();
  plugin_host::HostSession session(options);
  const int status = session.Run(&source, haveOutput ? &sink : nullptr);
  if (status != 0 || !haveOutput) return status;
  const plugin_host::SampleFormat format =
      options.mHasOutputFormat ? options.mOutputFormat : plugin_host::OutputFormatFor(input.mFormat, options.mFloat32);
  if (!WriteWhole(options.mOutputPath, sink.Channels(), input.mSampleRate, format)) {
    std::fprintf(stderr, "whole-file-host: cannot write '%s'\n", options.mOutputPath.c_str());
    return 1;
  }
  return 0;
}
