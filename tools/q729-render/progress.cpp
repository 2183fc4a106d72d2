/*
 * Redraws a single stderr line in place: update() returns to its start with a carriage return, and
 * the destructor erases it. The constructor decides once whether anything is shown.
 */
#include "tools/q729-render/progress.h"

#include <unistd.h>

#include <cstdio>

Progress::Progress(int64_t totalFrames, double sampleRate, bool allowed, double minSeconds)
    : total_(totalFrames),
      shown_(allowed && totalFrames > 0 && totalFrames >= minSeconds * sampleRate && isatty(STDERR_FILENO)) {}

Progress::~Progress() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::update(int64_t done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // The final count is exempt from the limit, so the bar can reach 100%.
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;  // ten redraws a second
    last_ = now;
    constexpr int WIDTH = 40;
    const double f = total_ > 0 ? static_cast<double>(done) / static_cast<double>(total_) : 1.0;
    // Rounds to the nearest mark: 0.49 gives 20 of 40.
    const int filled = static_cast<int>(f * WIDTH + 0.5);
    char bar[WIDTH + 1];
    for (int i = 0; i < WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
    bar[WIDTH] = 0;
    std::fprintf(stderr, "\rrendering [%s] %3d%%", bar, static_cast<int>(f * 100.0 + 0.5));
    std::fflush(stderr);
}
