#!/usr/bin/env python3
"""Dry sampled bass lines for the level tests: small MIDI files written here, rendered with
fluidsynth through Debian's General MIDI soundfont (fluid-soundfont-gm) without reverb or
chorus. Each line is a few seconds of one playing style on one GM bass program.

  bass_material.py OUTDIR [--soundfont SF2] [--fluidsynth BIN]

writes OUTDIR/bass_lines.mid (every line in turn) and OUTDIR/<name>.wav (48 kHz, 16-bit
mono) for every line.
"""
import argparse
import array
import os
import struct
import subprocess
import sys
import wave

TICKS = 480  # per quarter note
RATE = 48000

# name, GM program as the General MIDI list numbers them (1-based: 34 Electric Bass (finger),
# 35 (pick), 36 Fretless Bass, 37 and 38 Slap Bass 1 and 2; the program-change byte is one
# less), tempo (bpm),
# notes as (start in sixteenths, length in sixteenths, MIDI key, velocity).
E1, F1, FS1, G1, A1, B1, C2, D2, E2, FS2, G2, A2, B0 = 28, 29, 30, 31, 33, 35, 36, 38, 40, 42, 43, 45, 23


def seq(pattern, step=4):
    """Notes one after another: (key, length in sixteenths, velocity); key None rests."""
    at, notes = 0, []
    for key, length, vel in pattern:
        if key is not None:
            notes.append((at, max(1, length - (1 if length > 1 else 0)), key, vel))
        at += length
    return notes


LINES = [
    # Fingerstyle walking line in E, quarter notes, soft to firm.
    ("finger", 34, 120, seq([(E1, 4, 92), (G1, 4, 78), (A1, 4, 84), (B1, 4, 70),
                             (C2, 4, 96), (B1, 4, 74), (E2, 4, 80), (E1, 4, 100)])),
    # Picked rock eighths on A and D, accents on the beat.
    ("pick", 35, 132, seq([(A1, 2, 110), (A1, 2, 84), (A1, 2, 100), (A1, 2, 84),
                           (C2, 2, 96), (D2, 2, 90), (D2, 2, 110), (D2, 2, 84),
                           (E2, 2, 104), (D2, 2, 88), (C2, 2, 92), (A1, 2, 100),
                           (G1, 2, 106), (A1, 6, 112)])),
    # Fretless: long singing notes, legato, down to a low B for the five-string range.
    ("fretless", 36, 100, seq([(D2, 6, 80), (F1 + 12, 2, 72), (E2, 4, 76),
                               (A1, 6, 86), (G1, 2, 70), (B0, 8, 90)])),
    # Slap: thumbed low octaves and popped high octaves, sixteenth ghost notes between.
    ("slap", 37, 100, seq([(E1, 2, 122), (None, 1, 0), (E2, 1, 110), (E1, 1, 60), (E1, 1, 118),
                           (E2, 2, 116), (G1, 2, 120), (G2, 2, 112), (A1, 1, 64), (A1, 1, 124),
                           (A2, 2, 118), (E1, 2, 122), (E2, 2, 108), (D2, 2, 114), (E2, 4, 120)])),
    # Second slap patch: syncopated sixteenths in A.
    ("slap2", 38, 104, seq([(A1, 3, 124), (A2, 1, 112), (None, 2, 0), (A1, 1, 70), (G1, 1, 116),
                            (A1, 2, 122), (C2 + 12, 2, 110), (D2, 2, 118), (E2, 2, 104),
                            (A1, 3, 126), (A2, 1, 114), (A1, 6, 120)])),
]
GAP_S = 1.0  # silence between the lines in the one rendering, longer than any release


def varlen(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def midi_file(lines):
    """One format-0 file with every line in turn, each on its own channel with its program
    and tempo and a gap of silence before the next: one fluidsynth run renders them all.
    Returns the file and each line's (start, end) in seconds."""
    events = []  # (time in s, order, bytes); note-offs sort before note-ons at one time
    spans = []
    at = 0.0
    for ch, (name, program, bpm, notes) in enumerate(lines):
        sixteenth = 60.0 / bpm / 4
        events.append((at, 0, bytes([0xC0 | ch, program - 1])))
        end = at
        for start, length, key, vel in notes:
            events.append((at + start * sixteenth, 2, bytes([0x90 | ch, key, vel])))
            events.append((at + (start + length) * sixteenth, 1, bytes([0x80 | ch, key, 0])))
            end = max(end, at + (start + length) * sixteenth)
        spans.append((at, end + 0.4))  # the release after the last note-off
        at = end + GAP_S
    events.sort()
    usec = 500000  # 120 bpm: one tick = 1/960 s
    track = bytearray()
    track += varlen(0) + b"\xff\x51\x03" + usec.to_bytes(3, "big")
    now = 0
    for t, _, data in events:
        tick = int(round(t * 2 * TICKS))
        track += varlen(tick - now) + data
        now = tick
    track += varlen(TICKS) + b"\xff\x2f\x00"
    smf = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS) + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)
    return smf, spans


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--soundfont", default="/usr/share/sounds/sf2/FluidR3_GM.sf2")
    ap.add_argument("--fluidsynth", default="fluidsynth")
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    if not os.path.exists(args.soundfont):
        sys.exit("no soundfont at %s (Debian: fluid-soundfont-gm)" % args.soundfont)
    smf, spans = midi_file(LINES)
    mid = os.path.join(args.outdir, "bass_lines.mid")
    with open(mid, "wb") as f:
        f.write(smf)
    whole = os.path.join(args.outdir, "bass_lines.part.wav")
    cmd = [args.fluidsynth, "-q", "-ni", "-R", "0", "-C", "0", "-g", "0.5", "-r", str(RATE),
           "-O", "s16", "-T", "wav", "-F", whole, args.soundfont, mid]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    if r.returncode != 0 or not os.path.exists(whole):
        sys.exit("fluidsynth failed: %s" % r.stdout.decode(errors="replace"))
    with wave.open(whole, "rb") as w:
        channels, width, frames = w.getnchannels(), w.getsampwidth(), w.getnframes()
        data = w.readframes(frames)
    os.remove(whole)
    if width != 2:
        sys.exit("fluidsynth wrote %d-byte samples, not 16-bit" % width)
    samples = array.array("h", data)
    for (name, program, _, notes), (start, end) in zip(LINES, spans):
        a, b = int(start * RATE), min(frames, int(end * RATE))
        # The bass sits in the middle: the left channel is the line, mono.
        mono = samples[a * channels:b * channels:channels].tobytes()
        wav = os.path.join(args.outdir, name + ".wav")
        with wave.open(wav + ".part", "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(width)
            w.setframerate(RATE)
            w.writeframes(mono)
        os.replace(wav + ".part", wav)
        print("%s: GM program %d, %d notes, %.2f s -> %s" % (name, program, len(notes), (b - a) / RATE, wav))


if __name__ == "__main__":
    main()
