// The preview tool's audio: a synthetic bass line through the hosted plug-in at 48 kHz, so
// that the editor's meters move.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/hostkit/hosted_plugin.h"

namespace preview {

class BassFeed {
  public:
    explicit BassFeed(HostedPlugin& plugin) : plugin_(plugin) {}
    /// Activates at 48 kHz and starts processing.
    void start();
    /// Processes `frames` frames of the bass line (in blocks of at most 512).
    void run(uint32_t frames);

  private:
    HostedPlugin& plugin_;
    std::vector<float> in_[2], out_[2];
    uint64_t phase_ = 0;
};

} // namespace preview
