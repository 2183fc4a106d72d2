// Folder listings, places and the remembered folder for the editor's IR choice.
#include "plugin/editor/ir_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace hgui {

namespace {

// Folds case byte by byte. The cast matters because std::tolower is undefined for negative values,
// which a plain char can hold for bytes above 127.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A variable that is set but empty counts as unset and yields the fallback.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

std::string home() { return envOr("HOME", ""); }

// Empty when neither XDG_CONFIG_HOME nor HOME is set; lastFolderFile passes that on, and nothing
// is then loaded or saved.
std::string configDir() {
    const std::string h = home();
    return envOr("XDG_CONFIG_HOME", h.empty() ? std::string() : h + "/.config");
}

std::string lastFolderFile() {
    const std::string c = configDir();
    return c.empty() ? std::string() : c + "/sorvane-q729/last-ir-folder";
}

// XDG_MUSIC_DIR="$HOME/Music" in user-dirs.dirs: quoted, $HOME the only expansion.
std::string musicFolder() {
    std::string dir = envOr("XDG_MUSIC_DIR", "");
    if (dir.empty()) {
        std::ifstream in(configDir() + "/user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            const std::string key = "XDG_MUSIC_DIR=";
            // Matching at the first non-blank character allows indented lines and passes over
            // commented ones, which start with '#'. With several matches the last one wins.
            const size_t at = line.find_first_not_of(" \t");
            if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
            std::string v = line.substr(at + key.size());
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            dir = v;
        }
    }
    // rfind from position 0 is a prefix test; 5 is the length of "$HOME". With HOME=/home/u,
    // "$HOME/Music" becomes "/home/u/Music".
    if (dir.rfind("$HOME", 0) == 0) dir = home() + dir.substr(5);
    // The user-dirs convention: a music folder equal to home means "not set".
    return dir == home() ? std::string() : dir;
}

// Value of one hex digit in either case, or -1 for any other character, which pathsOfUriList takes
// as a broken escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

bool isIrFileName(const std::string& name) {
    static const char* const EXT[] = {".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac"};
    const std::string l = lower(name);
    for (const char* e : EXT) {
        const size_t n = std::strlen(e);
        // Strictly longer than the extension, so a bare ".wav" with no stem is refused.
        if (l.size() > n && l.compare(l.size() - n, n, e) == 0) return true;
    }
    return false;
}

bool nameBefore(const std::string& a, const std::string& b) {
    const std::string la = lower(a), lb = lower(b);
    // Names differing only in case fall back to byte order, so "A.wav" comes before "a.wav" and
    // the sort has one possible result.
    return la != lb ? la < lb : a < b;
}

// stat follows symbolic links, so a link to a folder counts as one. An empty path is never a
// folder.
bool isFolder(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool listFolder(const std::string& dir, std::vector<FolderEntry>& out, std::string& error) {
    // Opened before `out` is touched, so a failure leaves the caller's previous listing intact.
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        error = std::strerror(errno);
        return false;
    }
    out.clear();
    const std::string base = dir == "/" ? dir : dir + "/";
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        bool folder = e->d_type == DT_DIR;
        // Some file systems report no type, and a link's own type says nothing of its target; both
        // need a stat of the full path.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) folder = isFolder(base + name);
        // A folder is listed whatever its name, so one called "x.wav" appears as a folder and
        // steppedIrFile skips it.
        if (folder || isIrFileName(name)) out.push_back({name, folder});
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return a.folder != b.folder ? a.folder : nameBefore(a.name, b.name);
    });
    error.clear();
    return true;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/a/b.wav" gives "/a"; "/b.wav" gives "/", where a plain substr would give an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string parentFolder(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // With trailing slashes gone, "/a/b/" leads to "/a"; left in place, they would give "/a/b"
    // again.
    const std::string up = folderOf(d);
    return up.empty() ? "/" : up;
}

std::string steppedIrFile(const std::string& path, int delta) {
    const std::string dir = folderOf(path);
    if (dir.empty() || delta == 0) return {};
    std::vector<FolderEntry> all;
    std::string error;
    if (!listFolder(dir, all, error)) return {};
    std::vector<std::string> files;
    for (const FolderEntry& e : all)
        if (!e.folder) files.push_back(e.name);
    if (files.empty()) return {};
    const std::string name = path.substr(path.rfind('/') + 1);
    const auto it = std::find(files.begin(), files.end(), name);
    const long n = long(files.size());
    long at;
    if (it == files.end()) {
        // Not listed (a folder given, or the file gone): the nearest in name order.
        const auto after = std::upper_bound(files.begin(), files.end(), name, nameBefore);
        const long pos = long(after - files.begin());
        // Only the sign of delta counts here. With 3 files and a name sorting after all of them,
        // pos is 3: forward wraps to 0, backward gives 2.
        at = delta > 0 ? pos % n : (pos - 1 + n) % n;
    } else {
        // The remainder keeps the sign of a negative sum, hence the second wrap: index 0, delta
        // -4, n 3 gives -1, then 2.
        at = ((long(it - files.begin()) + delta) % n + n) % n;
    }
    return (dir == "/" ? dir : dir + "/") + files[size_t(at)];
}

std::vector<Place> places() {
    std::vector<Place> out;
    // Paths are compared as exact strings and the first label wins, so a last folder equal to the
    // music folder shows only as "Music".
    const auto add = [&](const char* label, const std::string& path) {
        if (!isFolder(path)) return;
        for (const Place& p : out)
            if (p.path == path) return;
        out.push_back({label, path});
    };
    add("Home", home());
    add("Music", musicFolder());
    add("Last folder", lastIrFolder());
    add("Computer", "/");
    return out;
}

std::string lastIrFolder() {
    const std::string file = lastFolderFile();
    if (file.empty()) return {};
    std::ifstream in(file);
    std::string dir;
    // If the file can't be opened, dir stays empty and isFolder turns it down.
    std::getline(in, dir);
    return isFolder(dir) ? dir : std::string();
}

void rememberIrFolder(const std::string& dir) {
    const std::string file = lastFolderFile();
    if (file.empty() || dir.empty()) return;
    // Made as needed; written whole to a temporary name, then renamed over the old one,
    // so two editors saving at once never leave half a line.
    const std::string c = configDir();
    ::mkdir(c.c_str(), 0755);
    ::mkdir(folderOf(file).c_str(), 0755);
    // The process id keeps two processes off the same temporary file, and sharing the target's
    // folder keeps the rename within one directory.
    const std::string tmp = file + "." + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << dir << '\n';
        // Also catches a failed open, since the stream stays in its failed state. The old file is
        // replaced only after a complete write.
        if (!out.flush()) {
            ::unlink(tmp.c_str());
            return;
        }
    }
    if (::rename(tmp.c_str(), file.c_str()) != 0) ::unlink(tmp.c_str());
}

std::vector<std::string> pathsOfUriList(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack a newline; pos then passes the end and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.compare(0, 7, "file://") != 0) continue;
        std::string rest = line.substr(7);
        // file:///path, or file://host/path where the host is this machine's.
        const size_t slash = rest.find('/');
        if (slash == std::string::npos) continue;
        const std::string host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") {
            // Zero-filled and offered one byte short, so the name stays terminated even if
            // gethostname truncates it.
            char self[256] = {};
            if (::gethostname(self, sizeof self - 1) != 0 || host != self) continue;
        }
        rest = rest.substr(slash);
        std::string path;
        bool bad = false;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != '%') {
                path += rest[i];
                continue;
            }
            // Both digits must lie inside the string; hi is -1 otherwise, which also keeps lo from
            // reading past the end.
            const int hi = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
            const int lo = hi >= 0 ? hexValue(rest[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                bad = true;
                break;
            }
            // "%20" gives 2 * 16 + 0 = 32, a space. Multi-byte characters are rebuilt one byte at
            // a time.
            path += char(hi * 16 + lo);
            i += 2;
        }
        // A broken escape drops just this entry. So does a decoded "%00", because a C call would
        // take the path as ending there.
        if (!bad && path.find('\0') == std::string::npos) out.push_back(path);
    }
    return out;
}

} // namespace hgui
