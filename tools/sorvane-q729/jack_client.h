// The JACK side of the application: one client with an input, one or two outputs and a MIDI
// input, whose process callback runs the audio bridge with the cycle's MIDI and whose other
// callbacks only note what the server did, for the main thread to act on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <jack/jack.h>

#include "tools/hostkit/host_error.h"
#include "tools/sorvane-q729/audio_bridge.h"
#include "tools/sorvane-q729/midi_input.h"

/// No server to connect to: the one start-up problem that goes away by itself.
struct JackServerMissing : HostError {
    using HostError::HostError;
};

class JackClient {
public:
    /// Opens the client (never starting a server) and registers its ports: the MIDI input
    /// "midi_in" only with a `midi` to read it. Throws HostError.
    JackClient(const std::string& name, uint32_t outputs, AudioBridge& bridge, MidiInput* midi = nullptr);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    /// Starts the callbacks. Throws HostError.
    void activate();
    /// Connects the ports: to the named ports, or else (`automatic`) to the first physical
    /// capture and playback ports, and the MIDI input to every physical MIDI source. Problems
    /// are returned as warnings, one per line.
    std::string connect(bool automatic, const std::string& in, const std::vector<std::string>& outs,
                        const std::string& midiIn = "");

    std::string name() const;
    uint32_t sampleRate() const { return rate_.load(); }
    uint32_t bufferSize() const { return size_.load(); }
    uint32_t xruns() const { return xruns_.load(); }
    bool serverGone() const { return gone_.load(); }
    /// The server's last words, once serverGone().
    std::string goneReason() const;

private:
    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_[2] = {};
    jack_port_t* midiIn_ = nullptr;
    uint32_t outputs_;
    AudioBridge& bridge_;
    MidiInput* midi_;
    std::atomic<uint32_t> rate_{0};
    std::atomic<uint32_t> size_{0};
    std::atomic<uint32_t> xruns_{0};
    std::atomic<bool> gone_{false};
    char reason_[256] = {};

    static int onProcess(jack_nframes_t frames, void* self);
    static int onSampleRate(jack_nframes_t rate, void* self);
    static int onBufferSize(jack_nframes_t frames, void* self);
    static int onXrun(void* self);
    static void onShutdown(jack_status_t code, const char* reason, void* self);
};
