// Small files written so that a reader never sees half of one: a temporary file beside the
// target, then a rename. Errors throw HostError with a one-line message.
#pragma once

#include <cstddef>
#include <string>

/// The file a path finally names: symbolic links followed, also to a target that does not exist
/// yet, so that a write replaces the target and keeps the link.
std::string followLinks(const std::string& path);

enum class FileKind { Missing, Regular, Directory, CharDevice, Other };  // Other: FIFO, socket, block device
/// What `path` names, links followed.
FileKind fileKind(const std::string& path);
/// "a folder", "a FIFO", ... for messages.
const char* kindName(const std::string& path);

/// A new, private temporary file beside `path` ("dir/.name.XXXXXX"); returns its descriptor
/// and its name in `temp`.
int makeTempBeside(const std::string& path, std::string& temp);
/// Renames `temp` over `path`; removes `temp` if that fails.
void moveInto(const std::string& temp, const std::string& path);

/// Writes bytes to `path` through a temporary file and a rename, beside a symbolic link's
/// target. Anything but a regular file or a missing one is refused and left alone.
void writeFileAtomically(const std::string& path, const std::string& bytes);
/// Reads a whole small file (at most `limit` bytes).
std::string readSmallFile(const std::string& path, size_t limit);

/// True when both paths name the same existing file (same device and inode), so that
/// links, "./" and symlinks are seen through.
bool sameFile(const std::string& a, const std::string& b);
