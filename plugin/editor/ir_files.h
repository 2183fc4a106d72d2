// Files and folders of the cabinet IR as the editor offers them: which names are IR files,
// a folder's listing, stepping through a folder, the places to start from, and the folder
// remembered across runs. Main thread, at the user's action (never while painting).
#pragma once

#include <string>
#include <vector>

namespace hgui {

/// True for names ending in .wav .wave .aif .aiff .aifc .flac, in any case.
bool isIrFileName(const std::string& name);

/// Name order of the listings: case-insensitive, then byte order to keep it total.
bool nameBefore(const std::string& a, const std::string& b);

struct FolderEntry {
    std::string name;
    bool folder = false;
};

/// Folders, then IR files, each in name order; hidden names (leading dot) left out. False
/// with `error` set when the folder cannot be read.
bool listFolder(const std::string& dir, std::vector<FolderEntry>& out, std::string& error);

/// The IR file `delta` places after (negative: before) `path`'s name in its folder, wrapping
/// round; where `path` is not in the folder, the first (delta > 0) or the last. Empty when the
/// folder holds no IR file.
std::string steppedIrFile(const std::string& path, int delta);

/// The folder part of a path ("/" for a file at the root); empty without a slash.
std::string folderOf(const std::string& path);
/// One level up ("/" stays "/").
std::string parentFolder(const std::string& dir);
bool isFolder(const std::string& path);

struct Place {
    std::string label;
    std::string path;
};
/// Home, the XDG music folder (XDG_MUSIC_DIR, else user-dirs.dirs), the last folder used and
/// the file system root; those that exist, each once.
std::vector<Place> places();

/// The folder of the last IR chosen in any editor, kept in $XDG_CONFIG_HOME/sorvane-q729/
/// (~/.config/... without it); empty when none is kept or it is gone.
std::string lastIrFolder();
void rememberIrFolder(const std::string& dir);

/// The local paths of a text/uri-list (file:// URIs, percent-decoded), in order; comments,
/// other schemes and other hosts are left out.
std::vector<std::string> pathsOfUriList(const std::string& text);

} // namespace hgui
