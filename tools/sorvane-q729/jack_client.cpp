/*
 * Opens a client on a running JACK server, registers its ports, links them to other ports, and
 * passes each cycle's audio and MIDI to the bridge. The constructor installs the callbacks,
 * activate() starts them, and connect() comes after that because JACK links only the ports of an
 * active client. The callbacks for rate, buffer size, xruns and shutdown leave their news in
 * atomics and a reason text, which the main loop polls through the getters.
 */
#include "tools/sorvane-q729/jack_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <jack/midiport.h>

#include "tools/hostkit/host_error.h"

namespace {

// libjack's own complaints (a missing server, a lost socket) are replaced by ours.
void quiet(const char*) {}

/// The ports jack_get_ports finds, as strings.
std::vector<std::string> ports(jack_client_t* client, unsigned long flags, const char* type = JACK_DEFAULT_AUDIO_TYPE) {
    // JACK returns a null-terminated array, or null when no port matches, which gives an empty
    // vector here. The names are copied because the array itself has to be released with
    // jack_free.
    std::vector<std::string> names;
    const char** list = jack_get_ports(client, nullptr, type, flags);
    if (!list) return names;
    for (const char** p = list; *p; ++p) names.emplace_back(*p);
    jack_free(list);
    return names;
}

}  // namespace

JackClient::JackClient(const std::string& name, uint32_t outputs, AudioBridge& bridge, MidiInput* midi)
    : outputs_(outputs), bridge_(bridge), midi_(midi) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client_) {
        // An unreachable server gets its own exception type, which openJack catches to wait and
        // retry; any other refusal is a plain HostError and ends the start.
        if (status & JackServerFailed)
            throw JackServerMissing("no JACK server is running (start JACK, or PipeWire with its JACK support)");
        throw HostError("the JACK server refused the client '" + name + "' (status " +
                        std::to_string(unsigned(status)) + ")");
    }
    // Read here so that the main thread has a rate and size for the bridge's first activation,
    // before any callback has reported one.
    rate_.store(jack_get_sample_rate(client_));
    size_.store(jack_get_buffer_size(client_));
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    const char* outNames[2] = {outputs == 1 ? "out" : "out_l", "out_r"};
    for (uint32_t c = 0; c < outputs; ++c)
        out_[c] = jack_port_register(client_, outNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsTerminal, 0);
    if (midi_) midiIn_ = jack_port_register(client_, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!in_ || !out_[0] || (outputs == 2 && !out_[1]) || (midi_ && !midiIn_)) {
        // The destructor does not run when the constructor throws, so the client has to be closed
        // here.
        jack_client_close(client_);
        throw HostError("the JACK server refused to register the ports");
    }
    // JACK accepts these callbacks only while the client is inactive, so they are set before
    // activate().
    jack_set_process_callback(client_, onProcess, this);
    jack_set_sample_rate_callback(client_, onSampleRate, this);
    jack_set_buffer_size_callback(client_, onBufferSize, this);
    jack_set_xrun_callback(client_, onXrun, this);
    jack_on_info_shutdown(client_, onShutdown, this);
}

JackClient::~JackClient() {
    // A server that went away has already stopped the callbacks; closing frees the rest.
    if (!gone_.load()) jack_deactivate(client_);
    jack_client_close(client_);
}

void JackClient::activate() {
    if (jack_activate(client_) != 0) throw HostError("the JACK server did not start the client");
}

// The server may alter the requested name to make it unique, so full port names have to be built
// from this one.
std::string JackClient::name() const { return jack_get_client_name(client_); }

std::string JackClient::goneReason() const {
    const std::string r(reason_, strnlen(reason_, sizeof reason_));
    return r.empty() ? "no reason given" : r;
}

std::string JackClient::connect(bool automatic, const std::string& in, const std::vector<std::string>& outs,
                                const std::string& midiIn) {
    std::string warnings;
    auto link = [&](const std::string& from, const std::string& to) {
        // EEXIST means the link is already there, which is the wanted result and not worth a
        // warning.
        const int rc = jack_connect(client_, from.c_str(), to.c_str());
        if (rc != 0 && rc != EEXIST) warnings += "cannot connect " + from + " to " + to + "\n";
    };
    const std::string self = name();
    const std::string inPort = self + ":in";
    const std::string outPort[2] = {self + (outputs_ == 1 ? ":out" : ":out_l"), self + ":out_r"};

    std::string source = in;
    if (source.empty() && automatic) {
        // Directions are seen from JACK's side: a hardware capture port is an output, and a
        // playback port is an input.
        const auto capture = ports(client_, JackPortIsPhysical | JackPortIsOutput);
        if (capture.empty()) warnings += "no capture port to connect the input to\n";
        else source = capture[0];
    }
    if (!source.empty()) link(source, inPort);

    std::vector<std::string> sinks = outs;
    if (sinks.empty() && automatic) {
        sinks = ports(client_, JackPortIsPhysical | JackPortIsInput);
        if (sinks.empty()) warnings += "no playback port to connect the output to\n";
        // With eight playback ports the first two are kept; with a single one the list stays at
        // one, and a stereo client then links only out_l.
        sinks.resize(std::min<size_t>(sinks.size(), 2));
    }
    // A mono output feeds every named port; stereo outputs take them in order.
    for (size_t k = 0; k < sinks.size() && k < 2; ++k) link(outPort[outputs_ == 1 ? 0 : k], sinks[k]);

    if (midiIn_) {
        // A foot controller is usually the only MIDI device: every hardware source is heard.
        std::vector<std::string> sources;
        // A named source replaces the search even when `automatic` is set. Finding no MIDI source
        // gives no warning, unlike missing audio ports.
        if (!midiIn.empty()) sources.push_back(midiIn);
        else if (automatic) sources = ports(client_, JackPortIsPhysical | JackPortIsOutput, JACK_DEFAULT_MIDI_TYPE);
        for (const std::string& s : sources) link(s, self + ":midi_in");
    }
    return warnings;
}

int JackClient::onProcess(jack_nframes_t frames, void* arg) {
    auto& self = *static_cast<JackClient*>(arg);
    auto* in = static_cast<float*>(jack_port_get_buffer(self.in_, frames));
    float* out[2] = {};
    for (uint32_t c = 0; c < self.outputs_; ++c) out[c] = static_cast<float*>(jack_port_get_buffer(self.out_[c], frames));
    MidiInput* midi = self.midi_;
    if (!midi) {
        self.bridge_.cycle(in, out, frames);
        return 0;
    }
    // The order matters: begin() resets the event list before feed() fills it, cycle() reads that
    // list, and end() needs the result of cycle() to know whether the plug-in took the events.
    midi->begin();
    void* buf = jack_port_get_buffer(self.midiIn_, frames);
    const uint32_t n = jack_midi_get_event_count(buf);
    for (uint32_t i = 0; i < n; ++i) {
        jack_midi_event_t ev;
        if (jack_midi_event_get(&ev, buf, i) == 0) midi->feed(ev.time, ev.buffer, ev.size);
    }
    midi->end(self.bridge_.cycle(in, out, frames, midi->events()));
    return 0;
}

int JackClient::onSampleRate(jack_nframes_t rate, void* arg) {
    static_cast<JackClient*>(arg)->rate_.store(rate);
    return 0;
}

int JackClient::onBufferSize(jack_nframes_t frames, void* arg) {
    static_cast<JackClient*>(arg)->size_.store(frames);
    return 0;
}

int JackClient::onXrun(void* arg) {
    static_cast<JackClient*>(arg)->xruns_.fetch_add(1);
    return 0;
}

void JackClient::onShutdown(jack_status_t, const char* reason, void* arg) {
    auto& self = *static_cast<JackClient*>(arg);
    // At most 255 characters go into the zeroed 256-byte array, so its last byte stays zero. gone_
    // is set afterwards, so a main thread that sees it true also sees the finished text.
    if (reason) std::strncpy(self.reason_, reason, sizeof self.reason_ - 1);
    self.gone_.store(true);
}
