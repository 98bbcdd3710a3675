// The reference that plugin-host's streamed output is checked against: the same run, on the
// same command line and through the same plug-in calls, with the whole input read into memory
// before the first block and the whole output kept until the last, then written in one go.
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tools/plugin-host/command_line.h"
#include "tools/plugin-host/host_session.h"

namespace {

using plugin_host::BlockInput;
using plugin_host::BlockOutput;

// The input's sample format as libsndfile names it, 0 when it cannot be read.
int FormatOf(const std::string& path) {
  // libsndfile expects a zeroed SF_INFO when opening for reading. An opened file has a nonzero
  // format, which leaves 0 free to mean failure.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return 0;
  sf_close(file);
  return info.format;
}

// Frames by index into the whole input.
class WholeInput final : public BlockInput {
 public:
  // Only a reference is kept, so the audio must outlive this object.
  explicit WholeInput(const e2e::Audio& audio) : mAudio(audio) {}
  int Channels() const override { return static_cast<int>(mAudio.channels.size()); }
  double SampleRate() const override { return mAudio.sampleRate; }
  long long Frames() const override { return mAudio.Frames(); }
  int Read(float* const* channels, int channelCount, int count, std::string&) override {
    return Copy(channels, channelCount, count);
  }
  int Read(double* const* channels, int channelCount, int count, std::string&) override {
    return Copy(channels, channelCount, count);
  }
  // The next Read starts again from the first frame.
  bool Rewind(std::string&) override {
    mPosition = 0;
    return true;
  }

 private:
  // Fills all count frames of each requested channel, with silence past the end and in channels
  // the input lacks, but returns only the real frames. With 1000 frames, position 896 and count
  // 256, it copies 104, writes 152 zeros and returns 104; the next call returns 0.
  template <typename Sample>
  int Copy(Sample* const* channels, int channelCount, int count) {
    for (int c = 0; c < channelCount; ++c)
      for (int f = 0; f < count; ++f) {
        const long long frame = mPosition + f;
        channels[c][f] =
            c < Channels() && frame < Frames() ? static_cast<Sample>(mAudio.channels[c][frame]) : 0;
      }
    // mPosition never passes Frames(), so this cannot go negative for a count of 0 or more.
    const long long given = std::min<long long>(count, Frames() - mPosition);
    mPosition += given;
    return static_cast<int>(given);
  }
  const e2e::Audio& mAudio;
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
  // Takes count samples starting at index first of the block, so the caller can leave out leading
  // ones: first 32 and count 96 keep samples 32 to 127. channels must hold at least as many
  // pointers as mChannels has entries; further ones are not read.
  template <typename Sample>
  bool Append(const Sample* const* channels, int first, int count) {
    for (size_t c = 0; c < mChannels.size(); ++c)
      for (int f = 0; f < count; ++f)
        mChannels[c].push_back(static_cast<double>(channels[c][first + f]));
    return true;
  }
  std::vector<std::vector<double>> mChannels;
};

}  // namespace

// Returns 2 for a bad command line or unreadable input, 1 when the output cannot be written, and
// otherwise the session's own status.
int main(int argc, char** argv) {
  plugin_host::HostOptions options;
  std::string error;
  if (!plugin_host::ParseCommandLine(argc, argv, options, error) || options.mInputPath.empty()) {
    std::fprintf(stderr, "whole-file-host: %s (usage: as plugin-host, with an input file)\n",
                 error.c_str());
    return 2;
  }
  e2e::Audio input;
  const int inputFormat = FormatOf(options.mInputPath);
  if (inputFormat == 0 || !e2e::ReadWav(options.mInputPath, input)) {
    std::fprintf(stderr, "whole-file-host: cannot read '%s'\n", options.mInputPath.c_str());
    return 2;
  }
  WholeInput source(input);
  // The output gets as many channels as the input.
  WholeOutput sink(source.Channels());
  const bool haveOutput = !options.mOutputPath.empty();
  plugin_host::HostSession session(options);
  // Without an output path the run still happens, with no sink, and its status is the result.
  const int status = session.Run(&source, haveOutput ? &sink : nullptr);
  // A failed run leaves the output path untouched.
  if (status != 0 || !haveOutput) return status;
  // A format given on the command line wins; otherwise it is derived from the input file's format
  // and the 32-bit float option.
  const plugin_host::SampleFormat format =
      options.mHasOutputFormat ? options.mOutputFormat
                               : plugin_host::OutputFormatFor(inputFormat, options.mFloat32);
  e2e::Audio output;
  output.sampleRate = input.sampleRate;
  output.channels = sink.Channels();
  if (!e2e::WriteWavAs(options.mOutputPath, output, plugin_host::SndfileSubtype(format))) {
    std::fprintf(stderr, "whole-file-host: cannot write '%s'\n", options.mOutputPath.c_str());
    return 1;
  }
  return 0;
}
