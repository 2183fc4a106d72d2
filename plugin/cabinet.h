// The cabinet impulse response of an instance: loading, what is loaded, and clearing.
// Main thread unless said otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Plugin;

/// What the editor and the tools show of the cabinet IR.
struct CabinetInfo {
    bool loaded = false;       // an IR is in the instance (from its file or a state's stored copy)
    bool loading = false;      // a load is under way on the worker
    std::string path;          // the file it came from, absolute; empty when none
    std::string name;          // the file's name without its folder
    double rate = 0.0;         // the file's own sample rate
    int64_t frames = 0;        // at the file's rate
    int32_t channels = 0;      // 1 or 2
    bool fileMissing = false;  // the stored file is missing or changed: the stored copy plays
    std::string error;         // the last refusal, one line; empty when the last load worked
    uint64_t serial = 0;       // grows with every change above, for repaint decisions
};

/// Starts loading the IR file at `path` on the worker; the sound in use keeps playing until
/// the new one is ready, then cross-fades to it. False (nothing queued) for an empty path.
/// A refused file (not audio, empty, silent, too long, unreadable) leaves the current IR and
/// sets CabinetInfo::error.
bool cabinetRequestLoad(Plugin& p, const std::string& path);

/// Drops the loaded IR (the cabinet choice falls back to the speaker model's sound).
void cabinetUnload(Plugin& p);

/// A copy of the current information. Any thread.
CabinetInfo cabinetInfo(const Plugin& p);

/// An IR as a state or preset keeps it: its file's path and its samples at the file's rate.
struct StoredIr {
    std::string path;
    double rate = 0.0;
    int32_t channels = 0;        // 0: no IR
    std::vector<float> samples;  // interleaved, frames * channels
};

/// The IR lines of a state or preset text for the loaded IR (each ending in a newline);
/// empty when none is loaded.
std::string storedIrLines(const Plugin& p);

/// Reads the IR lines out of a whole state or preset text. False when they are there but
/// corrupt (the caller then refuses the text); `ir.channels` stays 0 when the text has none.
bool parseStoredIr(const std::string& text, StoredIr& ir);

/// Plays `ir` from now on (prepared on the worker, cross-faded in); one with no channels
/// unloads the IR. The file at ir.path is compared with the stored samples, and
/// CabinetInfo::fileMissing tells the editor when it is missing or changed.
void cabinetAdopt(Plugin& p, StoredIr&& ir);
