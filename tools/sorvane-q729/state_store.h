// Where the application keeps the plug-in's settings between runs, and when it writes them:
// at exit, and a few seconds after they change. Every write is a temporary file renamed over
// the old one, so the file is always whole.
#pragma once

#include <chrono>
#include <string>

#include "tools/hostkit/hosted_plugin.h"

/// $XDG_CONFIG_HOME/sorvane-q729/state, or ~/.config/sorvane-q729/state. Throws HostError
/// when neither variable gives a place.
std::string defaultStatePath();

class StateStore {
public:
    using Clock = std::chrono::steady_clock;
    explicit StateStore(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }

    /// Loads the saved settings into the inactive plug-in. A missing file is a first run. A
    /// file that cannot be read or that the plug-in refuses is moved aside to "<path>.bad";
    /// the plug-in keeps its defaults and the returned text says what happened. Symbolic links
    /// are followed; a path that names anything but a regular file throws HostError.
    std::string load(HostedPlugin& plugin);

    /// Main thread, regularly: writes the settings once they have differed from the saved
    /// ones for `delay`. Returns an error text if the write failed.
    std::string poll(HostedPlugin& plugin, bool changeSignalled, Clock::duration delay);
    /// Writes the settings now. Throws HostError.
    void save(HostedPlugin& plugin);

private:
    std::string path_;
    std::string saved_;           // what the file holds (or the loaded defaults)
    Clock::time_point changed_{}; // when a difference was first seen; zero when none
    Clock::time_point lastCheck_{};
};
