// The text form of a stored impulse response: the lines a state or preset carries.
#pragma once

#include <string>

#include "plugin/cabinet.h"

/// Longest IR kept, in seconds at the file's own rate.
inline constexpr double IR_MAX_SECONDS = 2.0;
/// The file rates taken, Hz.
inline constexpr double IR_RATE_MIN = 22050.0;
inline constexpr double IR_RATE_MAX = 192000.0;
/// The longest IR text there can be (2 s at 192 kHz, stereo, plus a long path): the state's
/// size limit leaves room for it.
inline constexpr size_t IR_TEXT_MAX = 4096000 + 65536;

/// Lines "3001=path" .. "3006=checksum", each ending in a newline; empty for no channels.
std::string irText(const StoredIr& ir);

/// Parses the IR lines of a whole text: false when some are there but the set is corrupt.
bool irFromText(const std::string& text, StoredIr& ir);

/// A path as a line may hold it: bytes outside printable ASCII, and '%', as %XX.
std::string escapePath(const std::string& path);
/// The inverse; false for a malformed escape.
bool unescapePath(const std::string& text, std::string& path);
