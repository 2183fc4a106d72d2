// A private JACK server on the dummy backend, a test client that plays a signal into a port
// and records other ports from the same cycle on, and one that sends MIDI.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/standalone/child_process.h"

/// jackd -n NAME -d dummy, synchronous (clients are waited for, so a slow moment on a busy
/// machine delays a cycle instead of losing it) and without realtime scheduling. NAME is the
/// first free one of a few fixed names: libjack keeps a machine-wide table of at most eight
/// servers, and only reclaims the entry of a server that died when its name is used again.
class JackServer {
public:
    JackServer(const std::string& baseName, uint32_t period, const std::string& logFile);
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    std::string env() const { return "JACK_DEFAULT_SERVER=" + name_; }
    Child& process() { return *jackd_; }

private:
    std::string name_;
    std::unique_ptr<Child> jackd_;
    bool ready_ = false;
};

/// Plays `signal` from its port "play" and records `inputs` ports ("rec_1", ...) into buffers
/// of `recordFrames`, both starting in the same cycle once start() was called.
class Loopback {
public:
    Loopback(const std::string& server, uint32_t inputs, size_t recordFrames);
    ~Loopback();
    bool ok() const { return client_ != nullptr; }
    bool connect(const std::string& from, const std::string& to);
    void start(const std::vector<float>& signal);
    /// Waits until the recording is full; false after `seconds`.
    bool waitDone(double seconds);
    const std::vector<float>& recorded(uint32_t k) const { return rec_[k]; }
    uint32_t xruns() const { return xruns_.load(); }
    jack_client_t* client() const { return client_; }

private:
    jack_client_t* client_ = nullptr;
    jack_port_t* play_ = nullptr;
    std::vector<jack_port_t*> in_;
    std::vector<float> signal_;
    std::vector<std::vector<float>> rec_;
    size_t pos_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> done_{false};
    std::atomic<uint32_t> xruns_{0};

    static int onProcess(jack_nframes_t frames, void* self);
};

/// Sends MIDI from its port "midi_out", as a foot controller behind a MIDI interface does.
class MidiSender {
public:
    explicit MidiSender(const std::string& server);
    ~MidiSender();
    bool ok() const { return client_ != nullptr; }
    bool connect(const std::string& to);
    /// Sends `messages` in the next cycle, at frames 0, 1, 2, ...; false if that cycle has
    /// not come within `seconds`.
    bool send(const std::vector<std::vector<uint8_t>>& messages, double seconds = 5.0);

private:
    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::vector<std::vector<uint8_t>> batch_;
    std::atomic<bool> pending_{false};

    static int onProcess(jack_nframes_t frames, void* self);
};
