// A minimal single-threaded CLAP host for the preview tool: loads the module, offers timer
// support and params flush requests, and processes a synthetic bass line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sdk/clap/clap.h"

namespace preview {

class Host {
  public:
    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host();

    /// Loads the module and creates its first plug-in; false with a message in error().
    bool load(const std::string& path);
    const std::string& error() const { return error_; }
    const clap_plugin* plugin() const { return plugin_; }
    const clap_plugin_gui* gui() const;

    /// Activates at 48 kHz and starts processing.
    bool start();
    /// Queues a parameter value for the next process call.
    void set(clap_id id, double value) { pending_.emplace_back(id, value); }
    /// Processes `frames` frames of the synthetic input (in blocks of at most 512).
    void run(uint32_t frames);
    /// Calls on_timer for every registered timer.
    void fireTimers();

  private:
    static const void* getExtension(const clap_host* h, const char* id);
    static Host& of(const clap_host* h) { return *static_cast<Host*>(h->host_data); }

    void* module_ = nullptr;
    const clap_plugin_entry* entry_ = nullptr;
    const clap_plugin* plugin_ = nullptr;
    clap_host host_{};
    clap_host_timer_support timers_{};
    clap_host_params params_{};
    std::vector<std::pair<clap_id, uint32_t>> timerList_;
    clap_id nextTimer_ = 1;
    bool active_ = false;
    bool processing_ = false;
    bool flushWanted_ = false;
    std::vector<std::pair<clap_id, double>> pending_;
    std::vector<float> in_[2], out_[2];
    uint64_t phase_ = 0;
    std::string error_;
};

} // namespace preview
