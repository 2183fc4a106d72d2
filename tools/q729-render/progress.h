// A one-line progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <chrono>
#include <cstdint>

class Progress {
public:
    /// Shown for renders of at least `minSeconds` of audio when stderr is a TTY.
    Progress(int64_t totalFrames, double sampleRate, bool allowed, double minSeconds = 20.0);
    ~Progress();  // clears the bar
    void update(int64_t doneFrames);

private:
    int64_t total_;
    bool shown_;
    std::chrono::steady_clock::time_point last_{};
};
