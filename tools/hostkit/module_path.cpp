/*
 * Tries a path derived from the running executable first and one under HOME second, and returns
 * the first that can be read. Each path that fails is added to a text, so the final exception can
 * say where the search went.
 */
#include "tools/hostkit/module_path.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include "tools/hostkit/host_error.h"

namespace {

constexpr const char* MODULE_FILE = "Sorvane-Q729-II.clap";

std::string programDir() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminator, so the count alone bounds the string. An empty result makes
    // findModule skip the install location.
    if (n <= 0) return "";
    const std::string exe(buf, size_t(n));
    return exe.substr(0, exe.find_last_of('/'));
}

}  // namespace

std::string findModule() {
    std::string tried;
    if (const std::string dir = programDir(); !dir.empty()) {
        // <prefix>/bin -> <prefix>/lib/clap, written without "..", as the --verbose line shows it.
        const std::string prefix = dir.substr(0, dir.find_last_of('/'));
        // A program in /bin gives an empty prefix, and the path is then /lib/clap/ plus the file
        // name.
        const std::string beside = prefix + "/lib/clap/" + MODULE_FILE;
        if (access(beside.c_str(), R_OK) == 0) return beside;
        tried = beside;
    }
    const char* home = std::getenv("HOME");
    if (home && *home) {
        const std::string user = std::string(home) + "/.clap/" + MODULE_FILE;
        if (access(user.c_str(), R_OK) == 0) return user;
        tried += (tried.empty() ? "" : " or ") + user;
    }
    throw HostError("the plug-in module is not installed (looked for " + tried + "); name it with --plugin FILE");
}
