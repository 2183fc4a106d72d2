#include "tools/sorvane-q729/state_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/hostkit/host_error.h"
#include "tools/hostkit/small_file.h"

namespace {

constexpr size_t STATE_FILE_LIMIT = 8u << 20;  // above any real state, a stored cabinet IR included
constexpr auto CHECK_PERIOD = std::chrono::milliseconds(500);

/// Creates the folders leading to `path`.
void makeParents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            throw HostError("cannot create the folder '" + dir + "': " + std::strerror(errno));
    }
}

}  // namespace

std::string defaultStatePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/sorvane-q729/state";
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw HostError("neither XDG_CONFIG_HOME nor HOME is set: name a file with --state FILE");
    return std::string(home) + "/.config/sorvane-q729/state";
}

std::string StateStore::load(HostedPlugin& plugin) {
    // A symbolic link is the user's way to keep the file elsewhere: read and write its target.
    const std::string file = followLinks(path_);
    struct stat st{};
    if (stat(file.c_str(), &st) != 0 && errno == ENOENT) {
        saved_ = plugin.saveState();
        return "";
    }
    // Not ours to read, move or replace: a folder, a FIFO, a device.
    if (!S_ISREG(st.st_mode))
        throw HostError("the settings path '" + path_ + "' is " + kindName(file) +
                        ", not a settings file; it is left as it is (name a file with --state FILE)");
    std::string problem;
    try {
        plugin.loadState(readSmallFile(path_, STATE_FILE_LIMIT));
    } catch (const HostError& e) {
        problem = e.what();
    }
    if (problem.empty()) {
        saved_ = plugin.saveState();
        return "";
    }
    // The plug-in refuses a state whole, so it still holds its defaults.
    saved_ = "";  // write the defaults at the first chance, so the next start is clean
    const std::string bad = file + ".bad";
    std::string report = "the settings in '" + path_ + "' could not be used (" + problem + "); starting from the defaults";
    if (std::rename(file.c_str(), bad.c_str()) == 0) report += ", the file is kept as '" + bad + "'";
    else report += "; the file could not be moved aside (" + std::string(std::strerror(errno)) + ")";
    return report;
}

void StateStore::save(HostedPlugin& plugin) {
    const std::string now = plugin.saveState();
    makeParents(followLinks(path_));
    writeFileAtomically(path_, now);
    saved_ = now;
    changed_ = {};
}

std::string StateStore::poll(HostedPlugin& plugin, bool changeSignalled, Clock::duration delay) {
    const auto now = Clock::now();
    if (changeSignalled || now - lastCheck_ >= CHECK_PERIOD) {
        lastCheck_ = now;
        const bool differs = plugin.saveState() != saved_;
        if (!differs) changed_ = {};
        else if (changed_ == Clock::time_point{}) changed_ = now;
    }
    if (changed_ == Clock::time_point{} || now - changed_ < delay) return "";
    try {
        save(plugin);
    } catch (const HostError& e) {
        changed_ = now;  // try again after another delay
        return e.what();
    }
    return "";
}
