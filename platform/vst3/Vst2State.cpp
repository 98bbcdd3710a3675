/*
 * Parses a stored bank front to back in a single pass, turning big-endian fields into a State or
 * giving up at the first field that doesn't fit. Control runs from tryVst2StateLoad through the
 * optional wrapper header and the bank header, then either into one program record after another
 * or into one bank-wide chunk. The helpers share nothing but the stream position, so the order of
 * the reads is the file format: adding, dropping or swapping one shifts every field after it. A
 * failure anywhere discards what was gathered so far, and the caller gets no partial State.
 */
#include "platform/vst3/Vst2State.h"

#include <algorithm>
#include <cstring>

namespace Steinberg::Vst::VST2 {

namespace {

// Four-character codes as the big-endian numbers VST2 stores them as.
constexpr int32 FourCC(char a, char b, char c, char d) {
  // Each char goes through uint8 first, so a negative char cannot spread its sign bits over the
  // other bytes. 'CcnK' gives 0x43636E4B.
  return static_cast<int32>((static_cast<uint32>(static_cast<uint8>(a)) << 24) |
                            (static_cast<uint32>(static_cast<uint8>(b)) << 16) |
                            (static_cast<uint32>(static_cast<uint8>(c)) << 8) |
                            static_cast<uint8>(d));
}
constexpr int32 kWrapperMagic = FourCC('V', 's', 't', 'W');
constexpr int32 kChunkMagic = FourCC('C', 'c', 'n', 'K');
constexpr int32 kFloatBankMagic = FourCC('F', 'x', 'B', 'k');
constexpr int32 kOpaqueBankMagic = FourCC('F', 'B', 'C', 'h');
constexpr int32 kFloatProgramMagic = FourCC('F', 'x', 'C', 'k');
constexpr int32 kOpaqueProgramMagic = FourCC('F', 'P', 'C', 'h');
constexpr int32 kBankReservedBytes = 124;
constexpr int kProgramNameBytes = 28;
// Bytes read per call while a declared size is filled: memory grows only with data that
// actually arrives, so a damaged size cannot make us allocate gigabytes up front.
constexpr int32 kReadPiece = 64 * 1024;

// Reads exactly numBytes; any shortfall or error of the stream is a failure.
bool ReadExact(IBStream& stream, void* buffer, int32 numBytes) {
  if (numBytes == 0) return true;
  int32 got = 0;
  // got starts at 0, so a stream that reports success without setting the count still fails here.
  return stream.read(buffer, numBytes, &got) == kResultTrue && got == numBytes;
}

bool ReadInt32(IBStream& stream, int32& value) {
  uint8 bytes[4];
  if (!ReadExact(stream, bytes, 4)) return false;
  // The bytes are widened to uint32 before shifting; as a plain int, a first byte of 0x80 or more
  // would be shifted into the sign bit.
  value = static_cast<int32>((static_cast<uint32>(bytes[0]) << 24) |
                             (static_cast<uint32>(bytes[1]) << 16) |
                             (static_cast<uint32>(bytes[2]) << 8) | bytes[3]);
  return true;
}

bool ReadBytes(IBStream& stream, uint32 size, std::vector<uint8>& out) {
  out.clear();
  while (out.size() < size) {
    // The last piece is cut to what remains: 150000 bytes arrive as 65536, 65536 and 18928. The
    // cap also keeps the result within int32.
    const int32 piece = static_cast<int32>(std::min<uint64>(kReadPiece, size - out.size()));
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(piece));
    if (!ReadExact(stream, out.data() + at, piece)) return false;
  }
  return true;
}

bool ReadFloats(IBStream& stream, int32 count, std::vector<float>& out) {
  out.clear();
  for (int32 i = 0; i < count; ++i) {
    int32 bits = 0;
    if (!ReadInt32(stream, bits)) return false;
    float value = 0.0f;
    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0f, not
    // 1065353216.0f.
    std::memcpy(&value, &bits, sizeof(value));
    out.push_back(value);
  }
  return true;
}

// Without a vst2ID every ID passes. The bank and each program in it go through this same check.
bool IdAccepted(int32 id, const std::optional<int32>& vst2ID) { return !vst2ID || *vst2ID == id; }

// One program record ("CcnK" + "FxCk" or "FPCh").
bool ReadProgram(IBStream& stream, const std::optional<int32>& vst2ID, Program& program) {
  int32 magic = 0, byteSize = 0, fxMagic = 0, version = 0, numParams = 0;
  if (!ReadInt32(stream, magic) || magic != kChunkMagic) return false;
  if (!ReadInt32(stream, byteSize) || !ReadInt32(stream, fxMagic)) return false;
  if (fxMagic != kFloatProgramMagic && fxMagic != kOpaqueProgramMagic) return false;
  if (!ReadInt32(stream, version) || !ReadInt32(stream, program.fxUniqueID)) return false;
  if (!IdAccepted(program.fxUniqueID, vst2ID)) return false;
  if (!ReadInt32(stream, program.fxVersion) || !ReadInt32(stream, numParams) || numParams < 0)
    return false;
  // One byte longer than the stored field and zero-filled, so a name using all 28 bytes is still
  // terminated.
  char name[kProgramNameBytes + 1] = {};
  if (!ReadExact(stream, name, kProgramNameBytes)) return false;
  program.name = name;
  if (fxMagic == kFloatProgramMagic) return ReadFloats(stream, numParams, program.values);
  int32 chunkSize = 0;
  if (!ReadInt32(stream, chunkSize)) return false;
  // The size counts as unsigned, so a set top bit means a large chunk, not a negative one. Zero is
  // accepted here and leaves the chunk empty.
  return ReadBytes(stream, static_cast<uint32>(chunkSize), program.chunk);
}

}  // namespace

std::optional<State> tryVst2StateLoad(IBStream& stream, std::optional<int32> vst2ID) {
  State state;
  int32 magic = 0;
  if (!ReadInt32(stream, magic)) return std::nullopt;
  if (magic == kWrapperMagic) {
    int32 size = 0, version = 0, bypass = 0;
    if (!ReadInt32(stream, size) || !ReadInt32(stream, version) || !ReadInt32(stream, bypass))
      return std::nullopt;
    state.isBypassed = bypass != 0;
    // Replaces the wrapper's magic with the one that follows it, so the check below serves wrapped
    // and bare banks alike.
    if (!ReadInt32(stream, magic)) return std::nullopt;
  }
  if (magic != kChunkMagic) return std::nullopt;

  int32 byteSize = 0, fxMagic = 0, version = 0, numPrograms = 0;
  if (!ReadInt32(stream, byteSize) || !ReadInt32(stream, fxMagic)) return std::nullopt;
  if (fxMagic != kFloatBankMagic && fxMagic != kOpaqueBankMagic) return std::nullopt;
  // The ID, version and program count are there in every bank version; only the current
  // program and the reserved bytes came with version 1.
  if (!ReadInt32(stream, version)) return std::nullopt;
  if (!ReadInt32(stream, state.fxUniqueID) || !IdAccepted(state.fxUniqueID, vst2ID))
    return std::nullopt;
  if (!ReadInt32(stream, state.fxVersion)) return std::nullopt;
  if (!ReadInt32(stream, numPrograms) || numPrograms < 1) return std::nullopt;
  // Version 0 goes straight on to the data, and currentProgram keeps its default of 0.
  if (version >= 1) {
    if (!ReadInt32(stream, state.currentProgram)) return std::nullopt;
    if (stream.seek(kBankReservedBytes, IBStream::kIBSeekCur, nullptr) != kResultTrue)
      return std::nullopt;
  }

  if (fxMagic == kFloatBankMagic) {
    for (int32 i = 0; i < numPrograms; ++i) {
      Program program;
      if (!ReadProgram(stream, vst2ID, program)) return std::nullopt;
      state.programs.push_back(std::move(program));
    }
    return state;
  }
  int32 chunkSize = 0;
  // Unlike a program's chunk, an empty bank chunk is refused.
  if (!ReadInt32(stream, chunkSize) || static_cast<uint32>(chunkSize) == 0) return std::nullopt;
  if (!ReadBytes(stream, static_cast<uint32>(chunkSize), state.chunk)) return std::nullopt;
  return state;
}

}  // namespace Steinberg::Vst::VST2
