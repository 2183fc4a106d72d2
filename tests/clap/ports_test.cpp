// Guards the audio-port reports, configurable ports, latency and the extension lookup.
#include <cstring>

#include "tests/clap/fixture.h"

namespace {

using Ports = ct::Core;

// Reads the port layout through the audio-ports extension, changes it through the
// configurable-ports extension and reads it again, so each request is judged by what a host would
// see. expectPort does the full field check for one direction and is called before and after a
// change to show which side moved. Input and output are configured independently, starting from
// stereo on both. The remaining tests cover the reported latency and the lookup of extensions by
// exact id.
const clap_plugin_configurable_audio_ports* capOf(const th::Instance& plug) {
    return plug.ext<clap_plugin_configurable_audio_ports>(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
}

void expectPort(const th::Instance& plug, bool input, uint32_t channels) {
    clap_audio_port_info info;
    // The struct is filled with a non-zero pattern first, so a field that get leaves unset shows
    // up as a mismatch instead of passing as zero.
    std::memset(&info, 0xCD, sizeof info);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_TRUE(plug.ports()->get(plug.plugin(), 0, input, &info));
    EXPECT_EQ(info.id, 0u);
    EXPECT_STREQ(info.name, input ? "Input" : "Output");
    EXPECT_EQ(info.flags, uint32_t(CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS));
    EXPECT_EQ(info.channel_count, channels);
    EXPECT_STREQ(info.port_type, channels == 1 ? "mono" : "stereo");
    // The invalid id means the port offers no in-place pairing, so the host is not told that input
    // and output may share a buffer.
    EXPECT_EQ(info.in_place_pair, CLAP_INVALID_ID);
}

TEST_F(Ports, FreshInstanceIsStereoInStereoOut) {
    EXPECT_EQ(plug->ports()->count(p(), true), 1u);
    EXPECT_EQ(plug->ports()->count(p(), false), 1u);
    expectPort(*plug, true, 2);
    expectPort(*plug, false, 2);
    clap_audio_port_info info;
    std::memset(&info, 0x11, sizeof info);
    EXPECT_FALSE(plug->ports()->get(p(), 1, true, &info));
    // A refused call must not write: all four bytes of the id still hold the 0x11 fill.
    EXPECT_EQ(info.id, 0x11111111u);
    EXPECT_FALSE(plug->ports()->get(p(), 0, true, nullptr));
}

TEST_F(Ports, ConfigurationRequests) {
    using Req = clap_audio_port_configuration_request;
    struct Case {
        const char* name;
        Req req;
        bool ok;
    };
    // Each request lists direction, port index, channel count, port type and details. A null type
    // leaves the channel count to decide, while a given type must agree with it: 1 for "mono", 2
    // for "stereo".
    const Case cases[] = {
        {"mono input", {true, 0, 1, "mono", nullptr}, true},
        {"stereo output, no type", {false, 0, 2, nullptr, nullptr}, true},
        {"stereo typed", {false, 0, 2, "stereo", nullptr}, true},
        {"three channels", {true, 0, 3, nullptr, nullptr}, false},
        {"zero channels", {true, 0, 0, nullptr, nullptr}, false},
        {"port index 1", {true, 1, 2, nullptr, nullptr}, false},
        {"1 channel called stereo", {true, 0, 1, "stereo", nullptr}, false},
        {"2 channels called mono", {true, 0, 2, "mono", nullptr}, false},
        {"surround", {true, 0, 2, "surround", nullptr}, false},
    };
    const auto* cap = capOf(*plug);
    ASSERT_NE(cap, nullptr);
    // can_apply_configuration is only a query, so every row is judged against the same fresh
    // instance.
    for (const Case& c : cases) EXPECT_EQ(cap->can_apply_configuration(p(), &c.req, 1), c.ok) << c.name;
    // An empty request list is accepted even with a null pointer; a null pointer with a count of 1
    // is refused.
    EXPECT_TRUE(cap->can_apply_configuration(p(), nullptr, 0));
    EXPECT_TRUE(cap->apply_configuration(p(), nullptr, 0));
    EXPECT_FALSE(cap->can_apply_configuration(p(), nullptr, 1));
}

TEST_F(Ports, ApplyIsAllOrNothingAndLaterRequestsWin) {
    using Req = clap_audio_port_configuration_request;
    const auto* cap = capOf(*plug);
    const Req monoIn{true, 0, 1, "mono", nullptr};
    ASSERT_TRUE(cap->apply_configuration(p(), &monoIn, 1));
    expectPort(*plug, true, 1);
    expectPort(*plug, false, 2);

    // The first request would be valid alone, but the second asks for 3 channels. Output still
    // reporting 2 channels shows that the first was not applied before the refusal.
    const Req mixed[2] = {{false, 0, 1, "mono", nullptr}, {true, 0, 3, nullptr, nullptr}};
    EXPECT_FALSE(cap->apply_configuration(p(), mixed, 2));
    expectPort(*plug, true, 1);
    expectPort(*plug, false, 2);

    // Both requests target the output port, 1 channel and then 2; the list is accepted and the
    // port ends at 2.
    const Req twice[2] = {{false, 0, 1, nullptr, nullptr}, {false, 0, 2, nullptr, nullptr}};
    EXPECT_TRUE(cap->apply_configuration(p(), twice, 2));
    expectPort(*plug, false, 2);
    EXPECT_EQ(host.callsBesidesQueries(), 0); // no rescan request
}

TEST_F(Ports, LatencyIsZero) {
    auto* lat = plug->ext<clap_plugin_latency>(CLAP_EXT_LATENCY);
    ASSERT_NE(lat, nullptr);
    EXPECT_EQ(lat->get(p()), 0u);
    // Latency is read again after activation, at another sample rate and a larger block limit,
    // because it must not depend on either.
    ASSERT_TRUE(plug->activate(96000, 32, 4096));
    EXPECT_EQ(lat->get(p()), 0u);
}

TEST_F(Ports, ExtensionLookup) {
    // The draft id and the final id must give the same pointer; the loop below shows that it is
    // not null.
    EXPECT_EQ(p()->get_extension(p(), "clap.configurable-audio-ports.draft1"),
              p()->get_extension(p(), "clap.configurable-audio-ports/1"));
    for (const char* id : {"clap.gui", "clap.timer-support", "clap.latency", "clap.params", "clap.audio-ports",
                           "clap.configurable-audio-ports/1", "clap.state"})
        EXPECT_NE(p()->get_extension(p(), id), nullptr) << id;
    // Besides extensions that are not offered, the list holds a wrong-case id and one with a
    // trailing space, so the lookup has to compare whole strings exactly.
    for (const char* id : {"clap.note-ports", "clap.render", "clap.tail", "clap.thread-check", "clap.state-context/2",
                           "clap.audio-ports-activation/2", "CLAP.PARAMS", "clap.params "})
        EXPECT_EQ(p()->get_extension(p(), id), nullptr) << id;
}

} // namespace
