// A minimal LV2 host for one mono convolver plug-in that takes its impulse response as a
// file through a patch:Set message (the plug-in's first writable atom:Path parameter), such
// as LSP's Impulse Responses Mono. Enough for a benchmark: urid map/unmap, the worker run on
// the host's thread between calls, block-length options; control inputs at their defaults.
#pragma once

#include <memory>
#include <string>

class Lv2FileConvolver {
public:
    Lv2FileConvolver();
    ~Lv2FileConvolver();
    Lv2FileConvolver(const Lv2FileConvolver&) = delete;
    Lv2FileConvolver& operator=(const Lv2FileConvolver&) = delete;

    /// Instantiates the plug-in at `uri` for `rate` and calls of up to `maxBlock` frames, and
    /// activates it. False (with the reason in error()) when it is not installed or refuses.
    bool open(const std::string& uri, double rate, int maxBlock);

    /// Sets the control input with this symbol; false if there is none.
    bool setControl(const std::string& symbol, float value);

    /// Sends the file and runs silent calls until the plug-in reports it loaded (its output
    /// control named "ifl", the loaded length, above zero) or `timeoutMs` passes.
    bool load(const std::string& path, int timeoutMs = 10000);

    /// One call of n frames, then the worker's pending jobs and replies.
    void run(const float* in, float* out, int n);

    /// The plug-in's reported latency (output control "out_latency", or 0 if it has none).
    float latency() const;

    const std::string& error() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};
