// Whole-file audio I/O through libsndfile, deinterleaved into 64-bit channels.
#pragma once

#include <string>
#include <vector>

namespace plugin_host {

struct AudioData {
  double sampleRate = 0.0;
  std::vector<std::vector<double>> channels;  // one buffer per channel, all the same length

  int ChannelCount() const { return static_cast<int>(channels.size()); }
  long long FrameCount() const { return channels.empty() ? 0 : static_cast<long long>(channels[0].size()); }
};

enum class SampleFormat { kFloat32, kFloat64, kPcm16, kPcm24 };

// Reads any file libsndfile understands; false with `error` set for a missing, unreadable or non-audio file.
bool ReadAudioFile(const std::string& path, AudioData& audio, std::string& error);

// Writes a WAV file in the given sample format.
bool WriteAudioFile(const std::string& path, const AudioData& audio, SampleFormat format, std::string& error);

}  // namespace plugin_host
