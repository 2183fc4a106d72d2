// The transport and timing record the host passes with each process call.
#pragma once

#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst {

/// 4 bytes. chordMask bit n: an interval of n+1 semitones above the key note.
struct Chord {
    enum Masks { kChordMask = 0x0FFF, kReservedMask = 0xF000 };
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

/// 8 bytes.
struct FrameRate {
    enum FrameRateFlags { kPullDownRate = 1 << 0, kDropRate = 1 << 1 };
    uint32 framesPerSecond;
    uint32 flags;
};

/// 112 bytes. Only sampleRate and projectTimeSamples are always valid; the rest follow `state`.
struct ProcessContext {
    enum StatesAndFlags : uint32 {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kContTimeValid = 1 << 17,
        kProjectTimeMusicValid = 1 << 9,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTempoValid = 1 << 10,
        kTimeSigValid = 1 << 13,
        kChordValid = 1 << 18,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
    };

    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples; // the SDK's spelling
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

} // namespace Steinberg::Vst
