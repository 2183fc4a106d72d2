// One audio input and one audio output, mono or stereo each: "clap.audio-ports",
// "clap.configurable-audio-ports" and "clap.latency". Main thread.
#include <cstring>

#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"

namespace {

// Describes one input and one output port whose widths live in inChannels and outChannels. ap_get
// reports the current widths, and cap_apply changes them once cap_can has passed the whole request
// list. The directions are independent, so mono in with stereo out is possible.
uint32_t ap_count(const clap_plugin*, bool) noexcept { return 1; }

bool ap_get(const clap_plugin* plugin, uint32_t index, bool isInput, clap_audio_port_info* info) noexcept {
    Plugin* p = self(plugin);
    if (!p || !info || index != 0) return false;
    std::memset(info, 0, sizeof *info);
    // Loaded once, so the channel count and the port type below cannot disagree.
    const int32_t channels = isInput ? p->inChannels.load() : p->outChannels.load();
    info->id = 0;
    std::snprintf(info->name, sizeof info->name, "%s", isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS; // converted at the edge of the engines
    info->channel_count = uint32_t(channels);
    info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // No pairing is declared, so the host is not told that input and output may share a buffer.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}

// The type may be left out, but if given it must fit the count: 2 channels named mono are refused.
bool acceptable(const clap_audio_port_configuration_request& r) noexcept {
    if (r.port_index != 0 || (r.channel_count != 1 && r.channel_count != 2)) return false;
    if (!r.port_type) return true;
    return std::strcmp(r.port_type, r.channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO) == 0;
}

bool cap_can(const clap_plugin*, const clap_audio_port_configuration_request* requests, uint32_t count) noexcept {
    // An empty list passes, even with a null pointer; cap_apply then succeeds and changes nothing.
    if (count > 0 && !requests) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!acceptable(requests[i])) return false;
    return true;
}

bool cap_apply(const clap_plugin* plugin, const clap_audio_port_configuration_request* requests,
               uint32_t count) noexcept {
    Plugin* p = self(plugin);
    if (!p || !cap_can(plugin, requests, count)) return false; // all or nothing
    // Applied in order, so of two requests for the same direction the later one stands.
    for (uint32_t i = 0; i < count; ++i)
        (requests[i].is_input ? p->inChannels : p->outChannels).exchange(int32_t(requests[i].channel_count));
    return true;
}

uint32_t g_latency(const clap_plugin*) noexcept { return 0; }

} // namespace

const clap_plugin_audio_ports EXT_PORTS = {ap_count, ap_get};
const clap_plugin_configurable_audio_ports EXT_CAP = {cap_can, cap_apply};
const clap_plugin_latency EXT_LATENCY = {g_latency};
