// ClapAsVst3: the plug-in's audio ports as VST3 audio buses, and the host's bus
// arrangement requests carried to the plug-in's configurable audio ports.
#include <cstdio>
#include <cstring>
#include <vector>

#include "adapter/channelmap.h"
#include "adapter/host_text.h"
#include "adapter/wrapasvst3.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

// Maps one port to a VST3 speaker arrangement, from the most specific source to the least: the
// declared port type first, then the bare channel count. A typed port whose details don't hold up
// isn't refused but falls through to the last line. For example, a stereo port reporting 6
// channels gets the arrangement for 6 channels.
uint64_t ClapAsVst3::speakerArrangementFor(uint32_t index, const clap_audio_port_info_t& info, bool isInput) {
    if (info.port_type) {
        // A typed port without channels ends here with the empty arrangement, so the surround
        // branch never works on a zero-length map.
        if (info.channel_count == 0) return 0;
        if (!std::strcmp(info.port_type, CLAP_PORT_MONO) && info.channel_count == 1) return Clap::kArrMono;
        if (!std::strcmp(info.port_type, CLAP_PORT_STEREO) && info.channel_count == 2) return Clap::kArrStereo;
        if (!std::strcmp(info.port_type, CLAP_PORT_SURROUND)) {
            if (const clap_plugin_surround_t* surround = extSurround()) {
                std::vector<uint8_t> map(info.channel_count);
                // The map counts only if the plug-in filled in every channel: 4 entries for a
                // 6-channel port are dropped, and the channel count decides instead. A zero
                // arrangement from the conversion likewise means no match.
                if (surround->get_channel_map(plug(), isInput, index, map.data(), info.channel_count) ==
                    info.channel_count)
                    if (const uint64_t a = Clap::Vst3Channels::arrangementFromChannelMap(map.data(), info.channel_count))
                        return a;
            }
        }
        if (!std::strcmp(info.port_type, CLAP_PORT_AMBISONIC)) {
            if (const clap_plugin_ambisonic_t* ambisonic = extAmbisonic()) {
                clap_ambisonic_config_t config{};
                if (ambisonic->get_config(plug(), isInput, index, &config))
                    if (const uint64_t a = Clap::Vst3Channels::arrangementFromAmbisonicConfig(config, info.channel_count))
                        return a;
            }
        }
    }
    return Clap::arrangementForChannelCount(info.channel_count);
}

// Rebuilds both bus lists from the plug-in's current ports. It takes no lock itself;
// setBusArrangements calls it with stateMutex held and the main-thread guard in place.
void ClapAsVst3::setupAudioBusses(const clap_plugin_t* p, const clap_plugin_audio_ports_t* ports) {
    if (!ports) return;
    std::vector<bool> wasActiveIn, wasActiveOut;
    // Activation has to be read before removeAudioBusses, which discards the bus objects that hold
    // it.
    for (int32 i = 0; i < audioInputs.size(); ++i) wasActiveIn.push_back(audioInputs.at(i)->isActive());
    for (int32 i = 0; i < audioOutputs.size(); ++i) wasActiveOut.push_back(audioOutputs.at(i)->isActive());
    removeAudioBusses();

    const uint32_t numIns = ports->count(p, true);
    const uint32_t numOuts = ports->count(p, false);
    std::fprintf(stderr, "\tAUDIO in: %d, out: %d\n", static_cast<int>(numIns), static_cast<int>(numOuts));

    for (bool input : {true, false}) {
        const uint32_t n = input ? numIns : numOuts;
        for (uint32_t i = 0; i < n; ++i) {
            clap_audio_port_info_t info{};
            if (!ports->get(p, i, input, &info)) continue;
            char16_t name[256] = {};
            Clap::utf8_to_utf16l(info.name, name, 255); // BusInfo later cuts it to 127 units
            const uint64_t arrangement = speakerArrangementFor(i, info, input);
            if (input) {
                const BusType type = (info.flags & CLAP_AUDIO_PORT_IS_MAIN) ? kMain : kAux;
                addAudioInput(name, arrangement, type, BusInfo::kDefaultActive);
            } else {
                // Outputs are declared kMain whatever the port's flag says, and getBusInfo reports
                // them the same way. Only inputs can be kAux.
                addAudioOutput(name, arrangement, kMain, BusInfo::kDefaultActive);
            }
        }
    }
    // Buses that exist again at the same index keep the host's activation.
    for (int32 i = 0; i < audioInputs.size() && i < static_cast<int32>(wasActiveIn.size()); ++i)
        audioInputs.at(i)->setActive(wasActiveIn[static_cast<size_t>(i)]);
    // With 2 outputs before and 3 now, outputs 0 and 1 get their old state back and output 2 stays
    // as created. If there are fewer now, the surplus saved states are ignored.
    for (int32 i = 0; i < audioOutputs.size() && i < static_cast<int32>(wasActiveOut.size()); ++i)
        audioOutputs.at(i)->setActive(wasActiveOut[static_cast<size_t>(i)]);
}

// Audio buses are described by asking the plug-in afresh rather than from the SDK's bus list.
// Event buses, and a plug-in without audio ports, go to the base class.
tresult PLUGIN_API ClapAsVst3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    try {
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        const clap_plugin_audio_ports_t* ports = extAudioPorts();
        if (type != kAudio || !ports) return SingleComponentEffect::getBusInfo(type, dir, index, bus);
        // Must come before the cast below, where -1 would turn into port 4294967295. An index past
        // the last port is left to the plug-in's get, whose refusal becomes kResultFalse.
        if (index < 0) return kInvalidArgument;
        clap_audio_port_info_t info{};
        {
            auto main = proxy->AlwaysMainThread();
            if (!ports->get(plug(), static_cast<uint32_t>(index), dir == kInput, &info)) return kResultFalse;
        }
        bus.mediaType = kAudio;
        bus.direction = dir;
        bus.channelCount = static_cast<int32>(info.channel_count);
        Clap::utf8_to_utf16l(info.name, bus.name, 128);
        bus.busType = (dir == kInput && !(info.flags & CLAP_AUDIO_PORT_IS_MAIN)) ? kAux : kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API ClapAsVst3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    // The base class looks into the same bus lists that setupAudioBusses empties and refills,
    // hence the lock.
    std::lock_guard<std::recursive_mutex> lock(stateMutex);
    return SingleComponentEffect::activateBus(type, dir, index, state);
}

// Offers the host's layout to the plug-in's configurable ports if it has them, first with layout
// details, then without. If that is refused or unavailable, the request passes only when it fits
// the ports as they are.
tresult PLUGIN_API ClapAsVst3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) {
    try {
        std::lock_guard<std::recursive_mutex> lock(stateMutex);
        const clap_plugin_audio_ports_t* ports = extAudioPorts();
        if (!ports) return kResultFalse;
        // The running process adapter holds the current buses: they change only while inactive.
        if (active) return kResultFalse;
        if (numIns < 0 || numOuts < 0) return kInvalidArgument;
        // A null array is fine as long as its count is 0, because it is then never indexed.
        if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
        // Held to the end of the function, since both paths below call into the plug-in, including
        // through setupAudioBusses.
        auto main = proxy->AlwaysMainThread();

        if (const clap_plugin_configurable_audio_ports_t* cap = extConfigurablePorts()) {
            const size_t total = static_cast<size_t>(numIns) + static_cast<size_t>(numOuts);
            std::vector<clap_audio_port_configuration_request_t> basic(total), detailed(total);
            // These vectors get their full size up front and own what port_details points to. They
            // must not be resized or go out of scope before the last apply_configuration call.
            std::vector<std::vector<uint8_t>> maps(total);
            std::vector<clap_ambisonic_config_t> ambisonics(total);
            bool anyDetails = false;
            for (size_t k = 0; k < total; ++k) {
                const bool isInput = k < static_cast<size_t>(numIns);
                // Requests list the inputs, then the outputs, with the port index restarting per
                // direction. With 1 input and 2 outputs, k = 0, 1, 2 means input 0, output 0,
                // output 1.
                const uint32_t index = static_cast<uint32_t>(isInput ? k : k - static_cast<size_t>(numIns));
                const SpeakerArrangement arr = isInput ? inputs[index] : outputs[index];
                auto& r = basic[k];
                r.is_input = isInput;
                r.port_index = index;
                r.channel_count = Clap::channelCountOf(arr);
                r.port_type = arr == Clap::kArrMono ? CLAP_PORT_MONO : arr == Clap::kArrStereo ? CLAP_PORT_STEREO : nullptr;
                r.port_details = nullptr;
                detailed[k] = r;
                // Mono and stereo are fully described by their type, so both request lists stay
                // identical for them.
                if (r.port_type) continue;
                if (Clap::Vst3Channels::ambisonicConfigFromArrangement(arr, &ambisonics[k])) {
                    detailed[k].port_type = CLAP_PORT_AMBISONIC;
                    detailed[k].port_details = &ambisonics[k];
                    anyDetails = true;
                } else {
                    // The resize has to precede taking data(), as it may move the storage that
                    // port_details will point to.
                    maps[k].resize(r.channel_count);
                    if (r.channel_count > 0 && Clap::Vst3Channels::channelMapFromArrangement(arr, maps[k].data())) {
                        detailed[k].port_type = CLAP_PORT_SURROUND;
                        detailed[k].port_details = maps[k].data();
                        anyDetails = true;
                    }
                }
            }
            const auto n = static_cast<uint32_t>(total);
            bool accepted = cap->apply_configuration(plug(), detailed.data(), n);
            // Retries with only channel counts for the layouts that were detailed. Without any
            // details both lists are equal, so a second attempt would merely repeat the refused
            // one.
            if (!accepted && anyDetails) accepted = cap->apply_configuration(plug(), basic.data(), n);
            if (accepted) {
                // The buses are rebuilt first so that the base class applies the arrangements to
                // the newly configured ports, not the previous ones.
                setupAudioBusses(plug(), ports);
                return SingleComponentEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
            }
        }

        // Without a reconfiguration the request must match the ports exactly.
        if (ports->count(plug(), true) != static_cast<uint32_t>(numIns) ||
            ports->count(plug(), false) != static_cast<uint32_t>(numOuts))
            return kResultFalse;
        for (int32 k = 0; k < numIns + numOuts; ++k) {
            const bool isInput = k < numIns;
            const uint32_t index = static_cast<uint32_t>(isInput ? k : k - numIns);
            clap_audio_port_info_t info{};
            if (!ports->get(plug(), index, isInput, &info)) return kResultFalse;
            const SpeakerArrangement arr = isInput ? inputs[index] : outputs[index];
            // Only the number of channels is compared, not the speaker layout: a 6-channel port
            // accepts any 6-channel arrangement here.
            if (info.channel_count != Clap::channelCountOf(arr)) return kResultFalse;
        }
        return SingleComponentEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
    } catch (...) {
        return kInternalError;
    }
}
