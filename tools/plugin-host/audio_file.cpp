#include "tools/plugin-host/audio_file.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plugin_host {

namespace {

constexpr sf_count_t kChunkFrames = 4096;

}  // namespace

bool ReadAudioFile(const std::string& path, AudioData& audio, std::string& error) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    error = "cannot open input file '" + path + "': " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "input '" + path + "' is not a regular file";
    return false;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    error = "cannot read '" + path + "' as audio: " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(file);
    error = "'" + path + "' has no audio channels";
    return false;
  }
  audio.sampleRate = info.samplerate;
  audio.channels.assign(info.channels, {});
  std::vector<double> interleaved(static_cast<size_t>(kChunkFrames) * info.channels);
  while (true) {
    const sf_count_t got = sf_readf_double(file, interleaved.data(), kChunkFrames);
    if (got <= 0) break;
    for (int c = 0; c < info.channels; ++c) {
      std::vector<double>& channel = audio.channels[c];
      for (sf_count_t f = 0; f < got; ++f) channel.push_back(interleaved[f * info.channels + c]);
    }
  }
  const int status_code = sf_error(file);
  sf_close(file);
  if (status_code != SF_ERR_NO_ERROR) {
    error = "error while reading '" + path + "': " + sf_error_number(status_code);
    return false;
  }
  return true;
}

bool WriteAudioFile(const std::string& path, const AudioData& audio, SampleFormat format, std::string& error) {
  if (audio.ChannelCount() < 1 || audio.sampleRate < 1.0) {
    error = "nothing to write to '" + path + "'";
    return false;
  }
  SF_INFO info{};
  info.channels = audio.ChannelCount();
  info.samplerate = static_cast<int>(audio.sampleRate);
  int subtype = SF_FORMAT_FLOAT;
  switch (format) {
    case SampleFormat::kFloat32: subtype = SF_FORMAT_FLOAT; break;
    case SampleFormat::kFloat64: subtype = SF_FORMAT_DOUBLE; break;
    case SampleFormat::kPcm16: subtype = SF_FORMAT_PCM_16; break;
    case SampleFormat::kPcm24: subtype = SF_FORMAT_PCM_24; break;
  }
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    error = "cannot write '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  // Integer formats are clipped rather than wrapped when a sample exceeds full scale.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const long long frames = audio.FrameCount();
  std::vector<double> interleaved(static_cast<size_t>(kChunkFrames) * info.channels);
  for (long long start = 0; start < frames; start += kChunkFrames) {
    const long long count = std::min<long long>(kChunkFrames, frames - start);
    for (long long f = 0; f < count; ++f)
      for (int c = 0; c < info.channels; ++c) interleaved[f * info.channels + c] = audio.channels[c][start + f];
    if (sf_writef_double(file, interleaved.data(), count) != count) {
      error = "error while writing '" + path + "': " + sf_strerror(file);
      sf_close(file);
      return false;
    }
  }
  if (sf_close(file) != 0) {
    error = "error while closing '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace plugin_host
