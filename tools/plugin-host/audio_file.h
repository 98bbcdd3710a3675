// Audio in and out of the test host, block by block: one reusable interleaved buffer per
// direction, de-interleaved straight into the host's channel buffers, so memory stays the
// same whatever the file's length.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

#include "tools/plugin-host/output_files.h"

namespace plugin_host {

enum class SampleFormat { kPcm16, kPcm24, kFloat32, kFloat64 };

// "pcm16", "pcm24", "float32", "float64".
bool ParseSampleFormat(const std::string& text, SampleFormat& format);
// libsndfile's SF_FORMAT_* subtype of `format`.
int SndfileSubtype(SampleFormat format);
// The format an output keeps from an input of libsndfile's `sndfileFormat`: 16-/24-bit PCM
// stays PCM, float stays float; anything a WAV cannot hold that way is written as float at
// the run's sample size.
SampleFormat OutputFormatFor(int sndfileFormat, bool float32);

// Where a pass takes its input from, one block at a time.
class BlockInput {
 public:
  virtual ~BlockInput() = default;
  virtual int Channels() const = 0;
  virtual double SampleRate() const = 0;
  // Frames the input holds, or -1 when it cannot tell before the end (a pipe).
  virtual long long Frames() const = 0;
  // Fills `channels[0..channelCount)` with the next `count` frames: file channel c into
  // channels[c], zeros past the file's channels and past its end. Returns the frames that
  // came from the input (fewer than `count` only at its end), or -1 with `error` set.
  virtual int Read(float* const* channels, int channelCount, int count, std::string& error) = 0;
  virtual int Read(double* const* channels, int channelCount, int count, std::string& error) = 0;
  // Back to the first frame, for a second pass; false for an input that cannot seek.
  virtual bool Rewind(std::string& error) = 0;
};

// Where a pass puts its output: frames [first, first + count) of each channel buffer.
class BlockOutput {
 public:
  virtual ~BlockOutput() = default;
  virtual bool Write(const float* const* channels, int first, int count, std::string& error) = 0;
  virtual bool Write(const double* const* channels, int first, int count, std::string& error) = 0;
};

// Any file libsndfile reads (or a pipe carrying one), streamed.
class AudioReader final : public BlockInput {
 public:
  AudioReader() = default;
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;
  ~AudioReader() override { Close(); }

  // False with `error` set for a missing or unreadable file, one that is not audio, or a WAV
  // whose data ends before its header says (a truncated file).
  bool Open(const std::string& path, std::string& error);
  void Close();

  int Channels() const override { return mInfo.channels; }
  double SampleRate() const override { return mInfo.samplerate; }
  long long Frames() const override {
    return mSeekable ? static_cast<long long>(mInfo.frames) : -1;
  }
  int Read(float* const* channels, int channelCount, int count, std::string& error) override;
  int Read(double* const* channels, int channelCount, int count, std::string& error) override;
  bool Rewind(std::string& error) override;

  bool Seekable() const { return mSeekable; }
  // libsndfile's SF_FORMAT_* of the input (container and sample format).
  int Format() const { return mInfo.format; }

 private:
  template <typename Sample>
  int ReadBlock(Sample* const* channels, int channelCount, int count, std::string& error);
  // Reads the next buffer's worth of frames from the file.
  bool Refill(std::string& error);

  SNDFILE* mFile = nullptr;
  SF_INFO mInfo{};
  bool mSeekable = false;
  std::string mPath;
  long long mFramesRead = 0;  // frames handed out since the start
  // Interleaved frames read ahead of the blocks that take them; read as doubles, which hold
  // every sample format libsndfile decodes exactly, and turned into floats for 32-bit runs.
  std::vector<double> mBuffer;
  int mBufferedFrames = 0;
  int mBufferPosition = 0;
  bool mEnded = false;
};

// A WAV file that replaces the output only at Commit (a ReplacementFile), so a run that fails
// leaves no partial file under the output's name. A device or FIFO gets a streamed WAV: its
// header cannot be written again at the end, so its sizes say "unknown".
class AudioWriter final : public BlockOutput {
 public:
  AudioWriter() = default;
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;
  ~AudioWriter() override { Abandon(); }

  bool Open(const OutputTarget& target, int channels, double sampleRate, SampleFormat format,
            std::string& error);
  // The same for the output `path`, found as ResolveOutput finds it.
  bool Open(const std::string& path, int channels, double sampleRate, SampleFormat format,
            std::string& error);
  bool Write(const float* const* channels, int first, int count, std::string& error) override;
  bool Write(const double* const* channels, int first, int count, std::string& error) override;
  // Finishes the file and gives it the output's name.
  bool Commit(std::string& error);
  // Closes and removes the temporary file (nothing when committed or never opened).
  void Abandon();

 private:
  template <typename Sample>
  bool WriteBlock(const Sample* const* channels, int first, int count, std::string& error);
  bool Flush(std::string& error);

  SNDFILE* mFile = nullptr;
  ReplacementFile mOutput;
  int mChannels = 0;
  std::string mPath;
  // Interleaved frames not yet written; floats become doubles exactly.
  std::vector<double> mBuffer;
  int mPendingFrames = 0;
};

}  // namespace plugin_host
