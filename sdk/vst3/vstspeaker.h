// Speaker bits and the common speaker arrangements.
#pragma once

#include <bit>

#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

// An arrangement is a 64-bit set with one bit per speaker. Channels are numbered by ascending bit
// position, so the order in which speakers are written in an expression has no effect. The bit
// positions are therefore a fixed contract with the host, and moving one would reorder audio
// channels. The helpers at the end derive channel count and index from the set alone.
inline constexpr Speaker kSpeakerL = 1ull << 0;
inline constexpr Speaker kSpeakerR = 1ull << 1;
inline constexpr Speaker kSpeakerC = 1ull << 2;
inline constexpr Speaker kSpeakerLfe = 1ull << 3;
inline constexpr Speaker kSpeakerLs = 1ull << 4;
inline constexpr Speaker kSpeakerRs = 1ull << 5;
inline constexpr Speaker kSpeakerLc = 1ull << 6;
inline constexpr Speaker kSpeakerRc = 1ull << 7;
inline constexpr Speaker kSpeakerS = 1ull << 8;
// A second name for the same bit, so combining both still gives one channel.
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
// Mono has a bit of its own and is neither left nor center.
inline constexpr Speaker kSpeakerM = 1ull << 19;
// The first four ambisonic channels use bits 20 to 23, that is, n + 20.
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
// From here on the bits need a 64-bit constant, which is what the ull suffix ensures.
inline constexpr Speaker kSpeakerPr = 1ull << 32;
inline constexpr Speaker kSpeakerBsl = 1ull << 33;
inline constexpr Speaker kSpeakerBsr = 1ull << 34;
inline constexpr Speaker kSpeakerBrl = 1ull << 35;
inline constexpr Speaker kSpeakerBrc = 1ull << 36;
inline constexpr Speaker kSpeakerBrr = 1ull << 37;
// The ambisonic numbering resumes here at n + 34, since bits 24 to 37 were taken: channel 4 is bit
// 38 and channel 24 is bit 58. One shift formula can't cover both ranges.
inline constexpr Speaker kSpeakerACN4 = 1ull << 38;
inline constexpr Speaker kSpeakerACN5 = 1ull << 39;
inline constexpr Speaker kSpeakerACN6 = 1ull << 40;
inline constexpr Speaker kSpeakerACN7 = 1ull << 41;
inline constexpr Speaker kSpeakerACN8 = 1ull << 42;
inline constexpr Speaker kSpeakerACN9 = 1ull << 43;
inline constexpr Speaker kSpeakerACN10 = 1ull << 44;
inline constexpr Speaker kSpeakerACN11 = 1ull << 45;
inline constexpr Speaker kSpeakerACN12 = 1ull << 46;
inline constexpr Speaker kSpeakerACN13 = 1ull << 47;
inline constexpr Speaker kSpeakerACN14 = 1ull << 48;
inline constexpr Speaker kSpeakerACN15 = 1ull << 49;
inline constexpr Speaker kSpeakerACN16 = 1ull << 50;
inline constexpr Speaker kSpeakerACN17 = 1ull << 51;
inline constexpr Speaker kSpeakerACN18 = 1ull << 52;
inline constexpr Speaker kSpeakerACN19 = 1ull << 53;
inline constexpr Speaker kSpeakerACN20 = 1ull << 54;
inline constexpr Speaker kSpeakerACN21 = 1ull << 55;
inline constexpr Speaker kSpeakerACN22 = 1ull << 56;
inline constexpr Speaker kSpeakerACN23 = 1ull << 57;
inline constexpr Speaker kSpeakerACN24 = 1ull << 58;
inline constexpr Speaker kSpeakerLw = 1ull << 59;
inline constexpr Speaker kSpeakerRw = 1ull << 60;

namespace SpeakerArr {
// No bits set, so the channel count is 0.
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
inline constexpr SpeakerArrangement kStereoWide = kSpeakerLw | kSpeakerRw;
inline constexpr SpeakerArrangement kStereoSurround = kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement kStereoCenter = kSpeakerLc | kSpeakerRc;
inline constexpr SpeakerArrangement kStereoSide = kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement kStereoCLfe = kSpeakerC | kSpeakerLfe;
inline constexpr SpeakerArrangement k30Cine = kSpeakerL | kSpeakerR | kSpeakerC;
// Differs from k30Cine only in the third speaker. Both have three channels, so a channel count
// does not identify an arrangement.
inline constexpr SpeakerArrangement k30Music = kSpeakerL | kSpeakerR | kSpeakerS;
inline constexpr SpeakerArrangement k31Cine = k30Cine | kSpeakerLfe;
// The Lfe bit lies below the S bit, so Lfe is channel 2 and S moves to channel 3.
inline constexpr SpeakerArrangement k31Music = k30Music | kSpeakerLfe;
inline constexpr SpeakerArrangement k40Cine = k30Cine | kSpeakerS;
inline constexpr SpeakerArrangement k40Music = kStereo | kSpeakerLs | kSpeakerRs;
inline constexpr SpeakerArrangement k41Cine = k40Cine | kSpeakerLfe;
inline constexpr SpeakerArrangement k41Music = k40Music | kSpeakerLfe;
inline constexpr SpeakerArrangement k50 = k30Cine | kSpeakerLs | kSpeakerRs;
// Adding Lfe shifts what follows: Ls is channel 3 in k50 but channel 4 here.
inline constexpr SpeakerArrangement k51 = k50 | kSpeakerLfe;
inline constexpr SpeakerArrangement k60Cine = k50 | kSpeakerS;
inline constexpr SpeakerArrangement k60Music = k40Music | kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement k61Cine = k60Cine | kSpeakerLfe;
inline constexpr SpeakerArrangement k61Music = k60Music | kSpeakerLfe;
inline constexpr SpeakerArrangement k70Cine = k50 | kSpeakerLc | kSpeakerRc;
// Cine adds Lc and Rc where Music adds Sl and Sr. Both pairs end up as channels 5 and 6, so code
// must check the speaker bits and not just the index.
inline constexpr SpeakerArrangement k70Music = k50 | kSpeakerSl | kSpeakerSr;
inline constexpr SpeakerArrangement k71Cine = k70Cine | kSpeakerLfe;
inline constexpr SpeakerArrangement k71Music = k70Music | kSpeakerLfe;
inline constexpr SpeakerArrangement k80Cine = k70Cine | kSpeakerS;
// S is written last but has a lower bit than Sl and Sr, so the order is L, R, C, Ls, Rs, S, Sl, Sr
// and S is channel 5.
inline constexpr SpeakerArrangement k80Music = k70Music | kSpeakerS;
inline constexpr SpeakerArrangement k81Cine = k80Cine | kSpeakerLfe;
inline constexpr SpeakerArrangement k81Music = k80Music | kSpeakerLfe;
inline constexpr SpeakerArrangement k51_2 = k51 | kSpeakerTfl | kSpeakerTfr;
// The two height channels here are Tsl and Tsr, whereas k51_2 uses Tfl and Tfr.
inline constexpr SpeakerArrangement k71_2 = k71Music | kSpeakerTsl | kSpeakerTsr;
// Twelve channels: the eight of k71Music, then Tfl, Tfr, Trl and Trr as 8 to 11.
inline constexpr SpeakerArrangement k71_4 = k71Music | kSpeakerTfl | kSpeakerTfr | kSpeakerTrl | kSpeakerTrr;
inline constexpr SpeakerArrangement kAmbi1stOrderACN = kSpeakerACN0 | kSpeakerACN1 | kSpeakerACN2 | kSpeakerACN3;

/// The channel count of an arrangement is its number of speaker bits.
constexpr int32 getChannelCount(SpeakerArrangement arr) noexcept { return std::popcount(arr); }

/// Channel index of a speaker inside an arrangement: the number of set bits below it; -1 if absent.
constexpr int32 getSpeakerIndex(Speaker speaker, SpeakerArrangement arr) noexcept {
    // Rejects speakers that are absent, zero, or made of several bits. kStereo inside kStereo
    // passes the first test but has two bits, so the result is -1. The subtraction below relies on
    // exactly one bit being set.
    if ((arr & speaker) == 0 || std::popcount(speaker) != 1) return -1;
    // Subtracting 1 from a single bit gives a mask of the bits below it. For kSpeakerLs, 16 - 1 =
    // 15: in k51 (0x3F) four of those bits are set, so the index is 4; in k40Music (0x33) only two
    // are, so it is 2.
    return std::popcount(arr & (speaker - 1));
}
} // namespace SpeakerArr

} // namespace Steinberg::Vst
