/*
 * Replaces files through a temporary one in the same folder and reads small ones whole.
 * writeFileAtomically resolves links, refuses special files, fills and syncs the temporary file
 * and then renames it over the target. The order matters: the old content stays in place until the
 * rename, and a failed write or sync removes the temporary file.
 */
#include "tools/hostkit/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/hostkit/host_error.h"

namespace {

// Must be called before any other system call can change errno; the callers below keep the text
// before they close or unlink.
std::string errnoText() { return std::strerror(errno); }

/// Refuses an output that is a directory.
void checkOutputPath(const std::string& path) {
    if (fileKind(path) == FileKind::Directory) throw HostError("cannot write '" + path + "': it is a directory");
}

constexpr int MAX_LINKS = 40;  // as the kernel's own limit on a path's links

}  // namespace

std::string followLinks(const std::string& path) {
    std::string p = path;
    for (int i = 0; i < MAX_LINKS; ++i) {
        struct stat st{};
        // A path that does not exist ends the walk as well, which is how the missing target of a
        // link is returned.
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        // Some links, such as those in /proc, report a size of 0, so a fixed size stands in for
        // it.
        std::string target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = readlink(p.c_str(), target.data(), target.size());
        if (n <= 0) return p;
        target.resize(size_t(n));
        const size_t slash = p.find_last_of('/');
        // A relative target counts from the link's own folder: "a/b" pointing to "c" becomes
        // "a/c". An absolute target replaces the whole path.
        p = target[0] == '/' || slash == std::string::npos ? target : p.substr(0, slash + 1) + target;
    }
    throw HostError("cannot write '" + path + "': too many levels of symbolic links");
}

FileKind fileKind(const std::string& path) {
    struct stat st{};
    // Any failure of stat gives Missing, a folder that may not be searched included.
    if (stat(path.c_str(), &st) != 0) return FileKind::Missing;
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    if (S_ISDIR(st.st_mode)) return FileKind::Directory;
    if (S_ISCHR(st.st_mode)) return FileKind::CharDevice;
    return FileKind::Other;
}

const char* kindName(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return "missing";
    if (S_ISREG(st.st_mode)) return "a file";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

int makeTempBeside(const std::string& path, std::string& temp) {
    checkOutputPath(path);
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The file goes into the target's folder because rename cannot cross file systems. mkstemp
    // needs the six X at the end and overwrites them in place, so temp then holds the real name.
    temp = dir + "." + base + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        const std::string why = errnoText();
        temp.clear();
        throw HostError("cannot write '" + path + "': " + why);
    }
    // mkstemp makes the file 0600; give it the usual mode under the user's umask.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

void moveInto(const std::string& temp, const std::string& path) {
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = errnoText();
        unlink(temp.c_str());
        throw HostError("cannot write '" + path + "': " + why);
    }
}

void writeFileAtomically(const std::string& given, const std::string& bytes) {
    const std::string path = followLinks(given);
    if (const FileKind k = fileKind(path); k != FileKind::Regular && k != FileKind::Missing)
        throw HostError("cannot write '" + given + "': it is " + kindName(path) + ", not a regular file");
    std::string temp;
    const int fd = makeTempBeside(path, temp);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal before any byte was written is no error. A short write is continued from done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = errnoText();
            close(fd);
            unlink(temp.c_str());
            throw HostError("cannot write '" + path + "': " + why);
        }
        done += static_cast<size_t>(n);
    }
    // On disk before the rename, so that even a power cut leaves the old file or the new one.
    const bool synced = fsync(fd) == 0;
    if (close(fd) != 0 || !synced) {
        const std::string why = errnoText();
        unlink(temp.c_str());
        throw HostError("cannot write '" + path + "': " + why);
    }
    moveInto(temp, path);
}

std::string readSmallFile(const std::string& path, size_t limit) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) throw HostError("cannot open '" + path + "': " + errnoText());
    // Checked before opening, since opening a FIFO with no writer would block.
    if (!S_ISREG(st.st_mode)) throw HostError("cannot read '" + path + "': not a regular file");
    if (static_cast<uint64_t>(st.st_size) > limit)
        throw HostError("'" + path + "' is too large to be a state (" + std::to_string(st.st_size) + " bytes)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError("cannot open '" + path + "': " + errnoText());
    std::ostringstream text;
    text << in.rdbuf();
    // in is tested rather than text: an empty file inserts no characters, which marks text as
    // failed, yet it is a valid file and returns an empty string.
    if (in.bad()) throw HostError("cannot read '" + path + "'");
    return text.str();
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    // A missing path equals nothing, not even itself. The device is compared as well because inode
    // numbers are unique within one file system.
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
