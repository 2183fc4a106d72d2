// File-system steps of the user preset folder, on plain POSIX calls.
#include "plugin/user_preset_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Creates folders, reads files under a size limit and moves finished files into place, with
// failures reported as one-line messages. The two public readers share readFile and differ only in
// whether a long file is refused or cut. writeFileAtomic fills a temporary file beside the target,
// moves it with rename or link, then calls syncFolderOf. Messages from why depend on errno, so it
// must run before another system call can change that value.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string why(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::string& text) noexcept {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the data, so each round continues at the first byte not yet
        // written.
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop could spin without progress.
        if (w <= 0) return false;
        done += size_t(w);
    }
    return true;
}

} // namespace

bool makeFolder(const std::string& folder, std::string& error) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = folder + " is not a folder";
        return false;
    }
    const std::string parent = folderOf(folder);
    // The parent of "/" is "/" and that of a bare name is ".", whose parent is again "."; the
    // comparison ends the recursion there.
    if (parent != folder && !makeFolder(parent, error)) return false;
    // EEXIST is accepted because another process may create the folder after the stat above.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        error = why("cannot create", folder);
        return false;
    }
    return true;
}

namespace {

// With head set, max is where reading stops; otherwise it is a limit that makes the read fail.
// After a failure text may hold a part of the file, so callers must go by the return value.
bool readFile(const std::string& path, size_t max, bool head, std::string& text, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a FIFO must not block us
    if (fd < 0) {
        error = why("cannot open", path);
        return false;
    }
    struct stat st {};
    // Asking the open descriptor rather than the path means that the type and size belong to the
    // file being read.
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) error = why("cannot read", path);
    else if (!S_ISREG(st.st_mode)) error = path + " is not a regular file";
    else if (!head && size_t(st.st_size) > max) error = path + " is too long for a preset";
    ok = ok && S_ISREG(st.st_mode) && (head || size_t(st.st_size) <= max);
    text.clear();
    if (ok) {
        std::vector<char> buf(64 * 1024);
        for (;;) {
            const ssize_t r = ::read(fd, buf.data(), buf.size());
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                error = why("cannot read", path);
                ok = false;
                break;
            }
            if (r == 0) break;
            text.append(buf.data(), size_t(r));
            if (head && text.size() >= max) {
                text.resize(max);
                break;
            }
            if (text.size() > max) { // grew while we read it
                error = path + " is too long for a preset";
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

bool readWholeFile(const std::string& path, size_t max, std::string& text, std::string& error) {
    return readFile(path, max, false, text, error);
}

bool readFileHead(const std::string& path, size_t max, std::string& text, std::string& error) {
    return readFile(path, max, true, text, error);
}

void syncFolderOf(const std::string& path) noexcept {
    const int dfd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

bool pathExists(const std::string& path) noexcept {
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a missing target still counts as
    // existing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool writeFileAtomic(const std::string& path, const std::string& text, bool replace, std::string& error) {
    // The temporary name starts with a dot and has no preset extension: a listing never sees it.
    std::string tmp = folderOf(path) + "/.q729-save-XXXXXX";
    // mkostemp writes the chosen name into tmp, which the later calls use. It creates the file
    // readable by its owner only, hence the change to 0644.
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = why("cannot write in", folderOf(path));
        return false;
    }
    ::fchmod(fd, 0644);
    // The data is flushed before the move, so that after a power cut the final name does not lead
    // to a file with missing contents.
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    if (!written) error = why("cannot write", path);
    ::close(fd);
    if (!written) {
        ::unlink(tmp.c_str());
        return false;
    }
    bool moved;
    if (replace) {
        moved = ::rename(tmp.c_str(), path.c_str()) == 0;
    } else {
        // link fails if the name exists, so two savers racing for one name cannot both win.
        moved = ::link(tmp.c_str(), path.c_str()) == 0;
        // unlink may overwrite errno, and the EEXIST test below needs the value left by link.
        const int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
    }
    if (!moved) {
        error = errno == EEXIST ? path + " exists" : why("cannot write", path);
        // The link branch has already removed the temporary name.
        if (replace) ::unlink(tmp.c_str());
        return false;
    }
    syncFolderOf(path);
    return true;
}
