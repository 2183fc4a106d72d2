// Reading an impulse response file (WAV, AIFF, FLAC, ... whatever libsndfile reads).
#pragma once

#include <string>

#include "plugin/cabinet.h"

/// Reads `path` into `ir` (its own rate, interleaved float samples). False with a one-line
/// message when the file is not taken: unreadable, not audio, more than two channels, a rate
/// outside 22.05..192 kHz, empty, silent, longer than IR_MAX_SECONDS, or not finite. Not on
/// the audio thread.
bool readIrFile(const std::string& path, StoredIr& ir, std::string& error);
