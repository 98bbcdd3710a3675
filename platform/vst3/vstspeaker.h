// Speaker bits and the standard arrangements. Channels in a bus are ordered
// by ascending speaker bit.
#pragma once

#include <bit>

#include "platform/vst3/vsttypes.h"

namespace Steinberg::Vst {

// Each speaker is one bit of a 64-bit mask, so arrangements are built with | and channels counted
// by counting bits. The ull suffix is needed, since bits from 32 up do not fit a 32-bit shift.
inline constexpr Speaker kSpeakerL = 1ull << 0;
inline constexpr Speaker kSpeakerR = 1ull << 1;
inline constexpr Speaker kSpeakerC = 1ull << 2;
inline constexpr Speaker kSpeakerLfe = 1ull << 3;
inline constexpr Speaker kSpeakerLs = 1ull << 4;
inline constexpr Speaker kSpeakerRs = 1ull << 5;
inline constexpr Speaker kSpeakerLc = 1ull << 6;
inline constexpr Speaker kSpeakerRc = 1ull << 7;
inline constexpr Speaker kSpeakerS = 1ull << 8;
// A second name for bit 8, not another speaker: an arrangement that combines both names still has
// one channel there.
inline constexpr Speaker kSpeakerCs = kSpeakerS;
inline constexpr Speaker kSpeakerSl = 1ull << 9;
inline constexpr Speaker kSpeakerSr = 1ull << 10;
inline constexpr Speaker kSpeakerTc = 1ull << 11;
inline constexpr Speaker kSpeakerTfl = 1ull << 12;
inline constexpr Speaker kSpeakerTfc = 1ull << 13;
inline constexpr Speaker kSpeakerTfr = 1ull << 14;
inline constexpr Speaker kSpeakerTrl = 1ull << 15;
inline constexpr Speaker kSpeakerTrc = 1ull << 16;
inline constexpr Speaker kSpeakerTrr = 1ull << 17;
inline constexpr Speaker kSpeakerLfe2 = 1ull << 18;
inline constexpr Speaker kSpeakerM = 1ull << 19;
// The first four ACN channels have bits 20 to 23; the later ones continue at bit 38, because the
// bits between belong to other speakers.
inline constexpr Speaker kSpeakerACN0 = 1ull << 20;
inline constexpr Speaker kSpeakerACN1 = 1ull << 21;
inline constexpr Speaker kSpeakerACN2 = 1ull << 22;
inline constexpr Speaker kSpeakerACN3 = 1ull << 23;
inline constexpr Speaker kSpeakerTsl = 1ull << 24;
inline constexpr Speaker kSpeakerTsr = 1ull << 25;
inline constexpr Speaker kSpeakerLcs = 1ull << 26;
inline constexpr Speaker kSpeakerRcs = 1ull << 27;
inline constexpr Speaker kSpeakerBfl = 1ull << 28;
inline constexpr Speaker kSpeakerBfc = 1ull << 29;
inline constexpr Speaker kSpeakerBfr = 1ull << 30;
inline constexpr Speaker kSpeakerPl = 1ull << 31;
inline constexpr Speaker kSpeakerPr = 1ull << 32;
inline constexpr Speaker kSpeakerBsl = 1ull << 33;
inline constexpr Speaker kSpeakerBsr = 1ull << 34;
inline constexpr Speaker kSpeakerBrl = 1ull << 35;
inline constexpr Speaker kSpeakerBrc = 1ull << 36;
inline constexpr Speaker kSpeakerBrr = 1ull << 37;
// Bits 59 and 60 come straight after the ACN block, which ends at 58.
inline constexpr Speaker kSpeakerLw = 1ull << 59;
inline constexpr Speaker kSpeakerRw = 1ull << 60;
// ACN4..ACN24 sit at bits 38..58.
constexpr Speaker SpeakerACN(int n) { return n < 4 ? (1ull << (20 + n)) : (1ull << (n + 34)); }

namespace SpeakerArr {

inline constexpr SpeakerArrangement kEmpty = 0;
// Mono is its own speaker, bit 19. An arrangement of kSpeakerL alone also has one channel but does
// not compare equal to kMono.
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
inline constexpr SpeakerArrangement k30Cine = kStereo | kSpeakerC;
inline constexpr SpeakerArrangement k40Music = kStereo | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement k50 = k30Cine | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement k51 = k50 | kSpeakerLfe;
inline constexpr SpeakerArrangement k70Music = k50 | kSpeakerSl | kSpeakerSr;
// Same channel count as k71Music but different speakers: Lc and Rc (bits 6 and 7) here, Sl and Sr
// (bits 9 and 10) there. Compare masks, not counts, to tell them apart.
inline constexpr SpeakerArrangement k71Cine = k51 | kSpeakerLc | kSpeakerRc;
inline constexpr SpeakerArrangement k71Music = k51 | kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement k71_2 = k71Music | kSpeakerTsl | kSpeakerTsr;
inline constexpr SpeakerArrangement k91Atmos = k71_2;
// Six channels of k51 plus four top speakers make 10; the top bits 12, 14, 15 and 17 add 0x2D000
// to 0x3F.
inline constexpr SpeakerArrangement k51_4 =
    k51 | kSpeakerTfl | kSpeakerTfr | kSpeakerTrl | kSpeakerTrr;
inline constexpr SpeakerArrangement k91 = k51_4;
inline constexpr SpeakerArrangement k71_4 =
    k71Music | kSpeakerTfl | kSpeakerTfr | kSpeakerTrl | kSpeakerTrr;
inline constexpr SpeakerArrangement kAmbi1stOrderACN = 0xF00000ull;
// Order N has (N + 1) squared channels. Here that is 9: bits 20 to 23 plus bits 38 to 42.
inline constexpr SpeakerArrangement kAmbi2cdOrderACN = 0x7C000F00000ull;
inline constexpr SpeakerArrangement kAmbi3rdOrderACN = 0x3FFC000F00000ull;
inline constexpr SpeakerArrangement kAmbi4thOrderACN = 0x7FFFFC000F00000ull;
// From the fifth order on, the mask is a plain run from bit 0: 36, 49 and 64 bits. These runs
// overlap the ordinary speaker bits, so a membership test for kSpeakerL succeeds, and SpeakerACN
// does not give the channel position in them.
inline constexpr SpeakerArrangement kAmbi5thOrderACN = 0x000FFFFFFFFFull;
inline constexpr SpeakerArrangement kAmbi6thOrderACN = 0x0001FFFFFFFFFFFFull;
inline constexpr SpeakerArrangement kAmbi7thOrderACN = 0xFFFFFFFFFFFFFFFFull;

static_assert(k51 == 0x3F && k70Music == 0x637 && k71Cine == 0xFF && k71Music == 0x63F);
static_assert(k71_2 == 0x300063F && k51_4 == 0x2D03F && k71_4 == 0x2D63F);

constexpr int32 getChannelCount(SpeakerArrangement arr) { return std::popcount(arr); }

// Position of `speaker` inside `arr`, -1 when it is not a member.
constexpr int32 getSpeakerIndex(SpeakerArrangement arr, Speaker speaker) {
  // A speaker of 0 also ends here, before the subtraction below could wrap around.
  if ((arr & speaker) == 0) return -1;
  // Subtracting 1 from a single bit masks all lower bits, and the members among them are the
  // channels that come first. For kSpeakerSl in k71Music, 0x63F & 0x1FF is 0x3F, so the index is 6
  // although the bit number is 9. Pass exactly one speaker bit.
  return std::popcount(arr & (speaker - 1));
}

}  // namespace SpeakerArr
}  // namespace Steinberg::Vst
