// File-system steps of the user preset folder: where it is, creating it, reading a file
// whole, and replacing a file atomically. Any thread.
#pragma once

#include <string>

/// Creates `folder` and its missing parents (mode 0755). False with a reason.
bool makeFolder(const std::string& folder, std::string& error);

/// Reads a regular file of at most `max` bytes. False with a reason (missing, unreadable,
/// not a regular file, too long).
bool readWholeFile(const std::string& path, size_t max, std::string& text, std::string& error);

/// The first `max` bytes of a regular file (all of it when shorter); a file of any length is
/// accepted. False with a reason as readWholeFile.
bool readFileHead(const std::string& path, size_t max, std::string& text, std::string& error);

/// Writes `text` to `path` so that a reader sees the old file or the new one, never a part:
/// a temporary file in the same folder, fsync, rename over `path`, fsync of the folder.
/// With `replace` false an existing `path` is left alone and the write fails.
bool writeFileAtomic(const std::string& path, const std::string& text, bool replace, std::string& error);

/// fsync of the folder holding `path`, so a rename or unlink in it survives a power cut.
void syncFolderOf(const std::string& path) noexcept;

/// True when `path` names an existing file (or anything else) on disk.
bool pathExists(const std::string& path) noexcept;
