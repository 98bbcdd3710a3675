/*
 * Reads audio through libsndfile into one block per channel and writes such blocks out as WAV,
 * with an interleaved buffer of doubles between the two layouts. On the reading side, opening
 * checks a regular WAV's declared length first, and ReadBlock then serves callers from a buffer
 * that Refill tops up. On the writing side, WriteBlock gathers frames and Flush passes them on, so
 * frames may still be waiting when the last write returns: an output is complete only after
 * Commit, and Abandon drops it. Failures leave their reason in the error argument.
 */
#include "tools/plugin-host/audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/plugin-host/input_files.h"

namespace plugin_host {

namespace {

// The format names of --output-format, in SampleFormat's order.
constexpr const char* kSampleFormatNames[] = {"pcm16", "pcm24", "float32", "float64"};
// Indexed by SampleFormat like the names above. A new format needs an entry at the same place in
// both tables and a higher count in ParseSampleFormat.
constexpr int kSampleFormatSubtypes[] = {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT,
                                         SF_FORMAT_DOUBLE};
// A RIFF size field of all ones: the writer did not know the length (a streamed WAV).
constexpr uint32_t kUnknownRiffSize = 0xFFFFFFFFu;
// A pipe's WAV header that declares this much audio or more holds a writer's placeholder.
constexpr unsigned long long kPlaceholderDataBytes = 1ull << 31;
// Samples (frames times channels) the interleaved buffer of each direction holds.
constexpr int kIoSamples = 1 << 15;
// Chunks a WAV header walk looks at before it gives up finding "data".
constexpr int kMaxHeaderChunks = 256;

// Frames per read or write of the file: large enough that system calls cost nothing beside the
// samples, small enough to stay in the cache whatever the channel count.
int IoFrames(int channels) { return std::max(1, kIoSamples / channels); }

int BytesPerSample(int sndfileFormat) {
  switch (sndfileFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    // Compressed and other formats have no fixed size. The 0 makes the declared byte count in
    // Refill 0 as well, so a cut stream of such a format is still judged by its frames.
    default: return 0;
  }
}

uint32_t Le32(const unsigned char* bytes) {
  // Put together byte by byte, so the result does not depend on the host's byte order. The casts
  // come before the shifts to keep the top byte out of a signed int.
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}
uint64_t Le64(const unsigned char* bytes) {
  return uint64_t(Le32(bytes)) | uint64_t(Le32(bytes + 4)) << 32;
}

// libsndfile reads a WAV whose data was cut short as a shorter file without a word: compare
// the data chunk's declared length with what the file holds. Not a WAV: nothing to check here.
bool CheckWavLength(int fd, long long fileBytes, const std::string& path, std::string& error) {
  unsigned char header[12];
  // pread leaves the descriptor's position alone, so libsndfile later starts at the first byte.
  // Fewer than 12 bytes cannot be a WAV, and true passes the verdict on to libsndfile.
  if (pread(fd, header, sizeof(header), 0) != static_cast<ssize_t>(sizeof(header))) return true;
  const bool rf64 = std::memcmp(header, "RF64", 4) == 0;
  if ((!rf64 && std::memcmp(header, "RIFF", 4) != 0) || std::memcmp(header + 8, "WAVE", 4) != 0)
    return true;
  uint64_t rf64DataBytes = 0;
  long long offset = 12;
  for (int chunk = 0; chunk < kMaxHeaderChunks && offset + 8 <= fileBytes; ++chunk) {
    // Eight bytes of chunk header and the first 16 of its content, enough to reach the 64-bit data
    // size in a "ds64" chunk, which follows the 8-byte RIFF size.
    unsigned char chunkHeader[8 + 16];
    const ssize_t got = pread(fd, chunkHeader, sizeof(chunkHeader), offset);
    if (got < 8) return true;
    const uint32_t size = Le32(chunkHeader + 4);
    if (rf64 && std::memcmp(chunkHeader, "ds64", 4) == 0 && got >= 24)
      rf64DataBytes = Le64(chunkHeader + 16);
    if (std::memcmp(chunkHeader, "data", 4) == 0) {
      // An RF64 file marks its 32-bit size with all ones and keeps the real one in "ds64"; in a
      // plain WAV the same mark means an unknown length, and there is nothing to compare.
      uint64_t declared = size;
      if (rf64 && size == kUnknownRiffSize)
        declared = rf64DataBytes;
      else if (size == kUnknownRiffSize)
        return true;
      // With the chunk at offset 36 of a 1044-byte file, 1044 - 36 - 8 = 1000 bytes are present.
      // The loop condition keeps this from going negative. More bytes than declared are fine, as
      // other chunks may follow.
      const uint64_t present = static_cast<uint64_t>(fileBytes - offset - 8);
      if (declared > present) {
        error = "'" + path + "' is truncated: its header declares " + std::to_string(declared) +
                " bytes of audio, the file holds " + std::to_string(present);
        return false;
      }
      return true;
    }
    // Chunks start at even offsets: one of 5 bytes takes 8 + 5 + 1 = 14. The sum is 64-bit, so a
    // huge size moves the offset past the end of the file and ends the loop instead of wrapping.
    offset += 8 + static_cast<long long>(size) + (size & 1u);
  }
  return true;
}

void PutLe16(std::string& bytes, uint32_t value) {
  bytes.push_back(static_cast<char>(value & 0xFF));
  bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void PutLe32(std::string& bytes, uint32_t value) {
  PutLe16(bytes, value & 0xFFFF);
  PutLe16(bytes, value >> 16);
}

// The header of a WAV streamed to where it cannot be rewritten: the RIFF and data sizes are
// all ones, which readers (ours among them) take as "up to the end of the stream".
std::string StreamedWavHeader(int channels, int sampleRate, SampleFormat format) {
  constexpr uint32_t kPcm = 1;
  constexpr uint32_t kIeeeFloat = 3;
  const bool isFloat = format == SampleFormat::kFloat32 || format == SampleFormat::kFloat64;
  const uint32_t bytesPerSample = static_cast<uint32_t>(BytesPerSample(SndfileSubtype(format)));
  // For stereo 16-bit audio at 48000 Hz this is 2 * 2 = 4 bytes per frame, which gives 192000
  // bytes per second below. The finished header is 44 bytes long, and the samples must follow it
  // directly.
  const uint32_t blockAlign = static_cast<uint32_t>(channels) * bytesPerSample;
  std::string header = "RIFF";
  PutLe32(header, kUnknownRiffSize);
  header += "WAVEfmt ";
  PutLe32(header, 16);
  PutLe16(header, isFloat ? kIeeeFloat : kPcm);
  PutLe16(header, static_cast<uint32_t>(channels));
  PutLe32(header, static_cast<uint32_t>(sampleRate));
  PutLe32(header, static_cast<uint32_t>(sampleRate) * blockAlign);
  PutLe16(header, blockAlign);
  PutLe16(header, bytesPerSample * 8);
  header += "data";
  PutLe32(header, kUnknownRiffSize);
  return header;
}

}  // namespace

bool ParseSampleFormat(const std::string& text, SampleFormat& format) {
  // An exact match, with case. When no name fits, format keeps the value it had.
  for (int i = 0; i < 4; ++i) {
    if (text == kSampleFormatNames[i]) {
      format = static_cast<SampleFormat>(i);
      return true;
    }
  }
  return false;
}

int SndfileSubtype(SampleFormat format) { return kSampleFormatSubtypes[static_cast<int>(format)]; }

// Keeps the input's own format where it is one of the four; others, such as 8-bit or 32-bit
// integers, become a float format chosen by the flag.
SampleFormat OutputFormatFor(int sndfileFormat, bool float32) {
  switch (sndfileFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: return SampleFormat::kPcm16;
    case SF_FORMAT_PCM_24: return SampleFormat::kPcm24;
    case SF_FORMAT_FLOAT: return SampleFormat::kFloat32;
    case SF_FORMAT_DOUBLE: return SampleFormat::kFloat64;
    default: return float32 ? SampleFormat::kFloat32 : SampleFormat::kFloat64;
  }
}

// ---- AudioReader

bool AudioReader::Open(const std::string& path, std::string& error) {
  Close();
  mPath = path;
  bool isPipe = false;
  long long fileBytes = 0;
  const int fd = OpenAudioInput(path, isPipe, fileBytes, error);
  if (fd < 0) return false;
  // The check needs reads at given offsets, which a pipe does not allow; Refill makes up for it at
  // the end of the stream. The descriptor is closed here because libsndfile has not taken it over
  // yet.
  if (!isPipe && !CheckWavLength(fd, fileBytes, path, error)) {
    close(fd);
    return false;
  }
  mInfo = {};
  // SF_TRUE hands the descriptor to libsndfile, so Close needs no more than sf_close.
  mFile = sf_open_fd(fd, SFM_READ, &mInfo, SF_TRUE);
  if (mFile == nullptr) {
    error = "cannot read '" + path + "' as audio: " + sf_strerror(nullptr);
    return false;
  }
  if (mInfo.channels < 1 || mInfo.samplerate < 1) {
    error = "'" + path + "' has no audio channels";
    Close();
    return false;
  }
  mSeekable = !isPipe && mInfo.seekable != 0;
  mFramesRead = 0;
  // Equal buffer count and position mean "empty", so the first read goes through Refill.
  mBufferedFrames = 0;
  mBufferPosition = 0;
  mEnded = false;
  return true;
}

void AudioReader::Close() {
  if (mFile != nullptr) sf_close(mFile);
  mFile = nullptr;
}

bool AudioReader::Refill(std::string& error) {
  const int fileChannels = mInfo.channels;
  const int capacity = IoFrames(fileChannels);
  mBuffer.resize(static_cast<size_t>(capacity) * fileChannels);
  sf_count_t got = 0;
  // A pipe may deliver less than asked for, so the loop goes on until the buffer is full or
  // nothing more comes. Only then does a short count mean the end.
  while (got < capacity) {
    const sf_count_t more =
        sf_readf_double(mFile, mBuffer.data() + got * fileChannels, capacity - got);
    if (more <= 0) break;
    got += more;
  }
  // A count of zero can be the end or a failure, and libsndfile's error state tells which.
  const int status = sf_error(mFile);
  if (status != SF_ERR_NO_ERROR) {
    error = "error while reading '" + mPath + "' after " + std::to_string(mFramesRead) +
            " frames: " + sf_error_number(status);
    return false;
  }
  // Audio that ends exactly at a full buffer is not noticed here. The next call then gets 0
  // frames, which ReadBlock treats as the end.
  mEnded = got < capacity;
  // A pipe has no size to check beforehand: a header that promised more than came is a cut stream.
  const unsigned long long declaredBytes =
      static_cast<unsigned long long>(mInfo.frames) * fileChannels * BytesPerSample(mInfo.format);
  // All earlier frames have been handed out when a refill happens, so mFramesRead + got is the
  // whole count so far. If a header declares 1000 frames and the pipe ends after 600, this reports
  // an error. Declared sizes from 2^31 bytes on are taken as placeholders and not checked.
  if (mEnded && !mSeekable && mFramesRead + got < mInfo.frames &&
      (mInfo.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
      declaredBytes < kPlaceholderDataBytes) {
    error = "'" + mPath + "' ended after " + std::to_string(mFramesRead + got) + " of the " +
            std::to_string(mInfo.frames) + " frames its header declares";
    return false;
  }
  mBufferedFrames = static_cast<int>(got);
  mBufferPosition = 0;
  return true;
}

// Returns the frames delivered, or -1 on an error. Fewer than count means that the audio ended,
// and the rest of the block is silence. File channels beyond channelCount are dropped, and
// requested channels the file lacks are zeroed: a mono file read as stereo fills the first channel
// and leaves the second silent.
template <typename Sample>
int AudioReader::ReadBlock(Sample* const* channels, int channelCount, int count,
                           std::string& error) {
  const int fileChannels = mInfo.channels;
  const int shared = std::min(channelCount, fileChannels);
  int done = 0;
  while (done < count) {
    if (mBufferPosition == mBufferedFrames) {
      if (mEnded) break;
      if (!Refill(error)) return -1;
      if (mBufferedFrames == 0) break;
    }
    const int take = std::min(count - done, mBufferedFrames - mBufferPosition);
    const double* in = mBuffer.data() + static_cast<size_t>(mBufferPosition) * fileChannels;
    for (int c = 0; c < shared; ++c) {
      Sample* out = channels[c] + done;
      // Picks every fileChannels-th sample, starting at c, out of the interleaved frames.
      for (int f = 0; f < take; ++f) out[f] = static_cast<Sample>(in[f * fileChannels + c]);
    }
    done += take;
    mBufferPosition += take;
    mFramesRead += take;
  }
  for (int c = 0; c < shared; ++c) std::fill(channels[c] + done, channels[c] + count, Sample(0));
  for (int c = shared; c < channelCount; ++c)
    std::fill(channels[c], channels[c] + count, Sample(0));
  return done;
}

int AudioReader::Read(float* const* channels, int channelCount, int count, std::string& error) {
  return ReadBlock(channels, channelCount, count, error);
}

int AudioReader::Read(double* const* channels, int channelCount, int count, std::string& error) {
  return ReadBlock(channels, channelCount, count, error);
}

bool AudioReader::Rewind(std::string& error) {
  if (!mSeekable) {
    error = "cannot go back to the start of '" + mPath + "': it is a pipe, not a file";
    return false;
  }
  // sf_seek returns the new position, so 0 is success and -1 a failure.
  if (sf_seek(mFile, 0, SEEK_SET) != 0) {
    error = "cannot go back to the start of '" + mPath + "': " + sf_strerror(mFile);
    return false;
  }
  mFramesRead = 0;
  // Frames buffered from the old position must go, or they would be played before the start of the
  // file.
  mBufferedFrames = 0;
  mBufferPosition = 0;
  mEnded = false;
  return true;
}

// ---- AudioWriter

bool AudioWriter::Open(const std::string& path, int channels, double sampleRate,
                       SampleFormat format, std::string& error) {
  OutputTarget target;
  return ResolveOutput(path, "output", FileIdentity{}, target, error) &&
         Open(target, channels, sampleRate, format, error);
}

bool AudioWriter::Open(const OutputTarget& target, int channels, double sampleRate,
                       SampleFormat format, std::string& error) {
  // Opening again drops an earlier output that was not committed.
  Abandon();
  if (!mOutput.Open(target, error)) return false;
  SF_INFO info{};
  info.channels = channels;
  // The header holds whole numbers, so a fraction is cut off: 44100.5 becomes 44100.
  info.samplerate = static_cast<int>(sampleRate);
  if (mOutput.InPlace()) {
    // libsndfile writes no WAV it cannot seek back into: the header is ours, the samples its.
    const std::string header = StreamedWavHeader(channels, info.samplerate, format);
    if (!mOutput.WriteAll(header.data(), header.size(), error)) {
      Abandon();
      return false;
    }
    // Raw mode makes libsndfile write bare samples behind the header above. The byte order is
    // stated because WAV data is little-endian whatever the host.
    info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | SndfileSubtype(format);
  } else {
    // RF64 that turns itself into a plain WAV at close when the audio fits in one (under 4 GiB).
    info.format = SF_FORMAT_RF64 | SndfileSubtype(format);
  }
  // SF_FALSE leaves the descriptor with mOutput, which still needs it after sf_close to finish or
  // drop the output.
  mFile = sf_open_fd(mOutput.Descriptor(), SFM_WRITE, &info, SF_FALSE);
  if (mFile == nullptr) {
    error = "cannot write '" + target.mPath + "': " + sf_strerror(nullptr);
    Abandon();
    return false;
  }
  if (!mOutput.InPlace()) sf_command(mFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  // Integer formats are clipped rather than wrapped when a sample exceeds full scale.
  sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  mChannels = channels;
  mPendingFrames = 0;
  mPath = target.mPath;
  return true;
}

template <typename Sample>
bool AudioWriter::WriteBlock(const Sample* const* channels, int first, int count,
                             std::string& error) {
  const int capacity = IoFrames(mChannels);
  // The channel count is fixed while an output is open, so later calls do not change the size, and
  // frames still pending from earlier calls survive.
  mBuffer.resize(static_cast<size_t>(capacity) * mChannels);
  int done = 0;
  while (done < count) {
    const int take = std::min(count - done, capacity - mPendingFrames);
    double* out = mBuffer.data() + static_cast<size_t>(mPendingFrames) * mChannels;
    for (int c = 0; c < mChannels; ++c) {
      const Sample* in = channels[c] + first + done;
      for (int f = 0; f < take; ++f) out[f * mChannels + c] = static_cast<double>(in[f]);
    }
    done += take;
    mPendingFrames += take;
    // Only a full buffer is written; a remainder stays for the next call or for Commit.
    if (mPendingFrames == capacity && !Flush(error)) return false;
  }
  return true;
}

bool AudioWriter::Flush(std::string& error) {
  if (mPendingFrames > 0 &&
      sf_writef_double(mFile, mBuffer.data(), mPendingFrames) != mPendingFrames) {
    error = "error while writing '" + mPath + "': " + sf_strerror(mFile);
    return false;
  }
  mPendingFrames = 0;
  return true;
}

bool AudioWriter::Write(const float* const* channels, int first, int count, std::string& error) {
  return WriteBlock(channels, first, count, error);
}

bool AudioWriter::Write(const double* const* channels, int first, int count, std::string& error) {
  return WriteBlock(channels, first, count, error);
}

// The order matters: the pending frames are flushed, sf_close completes the file's header, and
// only then is the output itself committed.
bool AudioWriter::Commit(std::string& error) {
  if (mFile == nullptr) {
    error = "no output open to finish";
    return false;
  }
  if (!Flush(error)) {
    Abandon();
    return false;
  }
  const int closed = sf_close(mFile);
  // Cleared before the result is looked at, because Abandon would otherwise close the same handle
  // a second time.
  mFile = nullptr;
  if (closed != 0) {
    error = "error while finishing '" + mPath + "': " + sf_error_number(closed);
    Abandon();
    return false;
  }
  return mOutput.Commit(error);
}

void AudioWriter::Abandon() {
  // libsndfile goes first, as closing may still write through the descriptor that mOutput gives up
  // next. With nothing open this step is skipped, so Open can call Abandon at any time.
  if (mFile != nullptr) sf_close(mFile);
  mFile = nullptr;
  mOutput.Abandon();
}

}  // namespace plugin_host
