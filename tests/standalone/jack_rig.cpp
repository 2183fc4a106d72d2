/*
 * Starts a jackd child process and runs JACK clients against it that play, record and send MIDI.
 * The test thread fills plain members first and then raises an atomic flag; the process callback
 * on JACK's thread does the work and flips the flag, which the test thread polls. Those members
 * must therefore be left alone while a run is pending. A client that fails to open or activate
 * leaves client_ null, so ok() comes before any other call.
 */
#include "tests/standalone/jack_rig.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <jack/midiport.h>

namespace {
// Keeps libjack's messages about failed probes out of the test output.
void quiet(const char*) {}
}  // namespace

JackServer::JackServer(const std::string& baseName, uint32_t period, const std::string& logFile) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    // Tries baseName0 to baseName3. If none answers, ready_ stays false.
    for (int slot = 0; slot < 4 && !ready_; ++slot) {
        name_ = baseName + std::to_string(slot);
        // The new child starts before the assignment destroys the previous one, which kills it if
        // it still runs.
        jackd_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/jackd", "--no-realtime", "--sync", "--timeout", "5000", "-n", name_,
                                     "-d", "dummy", "-r", "48000", "-p", std::to_string(period), "-C", "2", "-P", "2"},
            std::vector<std::string>{"JACK_NO_AUDIO_RESERVATION=1"}, logFile);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            jack_status_t st{};
            // Without JackNoStartServer the probe could launch a server of its own; JackServerName
            // makes libjack read the name passed last.
            const auto opts = jack_options_t(JackNoStartServer | JackServerName);
            if (jack_client_t* c = jack_client_open("probe", opts, &st, name_.c_str())) {
                jack_client_close(c);
                ready_ = true;
                break;
            }
            if (jackd_->wait(std::chrono::milliseconds(0)) >= 0) break;  // the name is taken: the next one
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

Loopback::Loopback(const std::string& server, uint32_t inputs, size_t recordFrames) {
    jack_status_t st{};
    client_ = jack_client_open("loopback", jack_options_t(JackNoStartServer | JackServerName), &st, server.c_str());
    if (!client_) return;
    play_ = jack_port_register(client_, "play", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    for (uint32_t k = 0; k < inputs; ++k)
        in_.push_back(jack_port_register(client_, ("rec_" + std::to_string(k + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                         JackPortIsInput, 0));
    // Sized before activation, because the callback may run from then on and must not allocate.
    rec_.assign(inputs, std::vector<float>(recordFrames, 0.0f));
    jack_set_process_callback(client_, onProcess, this);
    jack_set_xrun_callback(client_, [](void* self) { static_cast<Loopback*>(self)->xruns_.fetch_add(1); return 0; }, this);
    if (jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

Loopback::~Loopback() {
    if (client_) {
        // Deactivating first ends the callbacks that use this object's members.
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

bool Loopback::connect(const std::string& from, const std::string& to) {
    // Both are full "client:port" names, source first. An existing connection makes jack_connect
    // return EEXIST, so it counts as false.
    return jack_connect(client_, from.c_str(), to.c_str()) == 0;
}

void Loopback::start(const std::vector<float>& signal) {
    signal_ = signal;
    pos_ = 0;
    done_.store(false);
    // Raised last: the callback reads signal_ and pos_ only after seeing it, and done_ is already
    // cleared, so a quick finish is not lost.
    running_.store(true);
}

bool Loopback::waitDone(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done_.load()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int Loopback::onProcess(jack_nframes_t frames, void* arg) {
    auto& self = *static_cast<Loopback*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(self.play_, frames));
    // JACK does not clear output buffers, so this gives silence when idle and after the signal's
    // end.
    std::memset(out, 0, sizeof(float) * frames);
    if (!self.running_.load()) return 0;
    // The first recording sets the length for all, so at least one input is needed.
    const size_t total = self.rec_[0].size();
    for (jack_nframes_t i = 0; i < frames; ++i) {
        const size_t n = self.pos_ + i;
        if (n < self.signal_.size()) out[i] = self.signal_[n];
    }
    for (size_t k = 0; k < self.in_.size(); ++k) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self.in_[k], frames));
        for (jack_nframes_t i = 0; i < frames && self.pos_ + i < total; ++i) self.rec_[k][self.pos_ + i] = in[i];
    }
    self.pos_ += frames;
    // With 256-frame cycles and 1000 frames to record, the fourth cycle stores 232 and moves pos_
    // to 1024, which ends the run.
    if (self.pos_ >= total) {
        self.running_.store(false);
        self.done_.store(true);
    }
    return 0;
}

MidiSender::MidiSender(const std::string& server) {
    jack_status_t st{};
    client_ = jack_client_open("midisend", jack_options_t(JackNoStartServer | JackServerName), &st, server.c_str());
    if (!client_) return;
    out_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, onProcess, this);
    if (!out_ || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

MidiSender::~MidiSender() {
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

bool MidiSender::connect(const std::string& to) { return jack_connect(client_, "midisend:midi_out", to.c_str()) == 0; }

bool MidiSender::send(const std::vector<std::vector<uint8_t>>& messages, double seconds) {
    batch_ = messages;
    // Set after batch_ is filled, which hands the batch to the callback. Its clearing means the
    // events were written, not that a receiver has handled them.
    pending_.store(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pending_.load()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int MidiSender::onProcess(jack_nframes_t frames, void* arg) {
    auto& self = *static_cast<MidiSender*>(arg);
    void* buf = jack_port_get_buffer(self.out_, frames);
    // Needed in every cycle, even an idle one, or old events could go out again.
    jack_midi_clear_buffer(buf);
    if (!self.pending_.load()) return 0;
    // One message per frame keeps event times in rising order, so a batch must not hold more
    // messages than the period has frames.
    for (size_t i = 0; i < self.batch_.size() && i < frames; ++i)
        jack_midi_event_write(buf, jack_nframes_t(i), self.batch_[i].data(), self.batch_[i].size());
    self.pending_.store(false);
    return 0;
}
