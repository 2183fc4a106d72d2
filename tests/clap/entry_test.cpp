// Guards the front door: entry, factory, descriptor and instance creation through dlopen.
#include <cstring>
#include <string>
#include <vector>

#include "tests/clap/fixture.h"

namespace {

// Checks what a host reaches before any audio runs, in the order a host would: the entry record
// hands out the plugin factory, the factory hands out the descriptor, and the descriptor's exact
// id creates instances. Lookups have to match exactly, so near misses in case, spacing or index
// must come back null. The last test drives two live instances side by side to show that
// parameters, state and port layout belong to one instance.
TEST(Entry, EntryRecordAndFactories) {
    const clap_plugin_entry* e = ct::module().entry();
    EXPECT_EQ(e->clap_version.major, 1u);
    EXPECT_EQ(e->clap_version.minor, 2u);
    EXPECT_EQ(e->clap_version.revision, 10u);
    EXPECT_TRUE(e->init("/anywhere")); // repeated init is harmless
    e->deinit();
    EXPECT_NE(e->get_factory("clap.plugin-factory"), nullptr);
    for (const char* id : {"clap.plugin-factory ", "CLAP.PLUGIN-FACTORY", "", "clap.plugin-invalidation-factory/1",
                           "clap.preset-discovery-factory/3"})
        EXPECT_EQ(e->get_factory(id), nullptr) << id;
    EXPECT_EQ(e->get_factory(nullptr), nullptr);
}

TEST(Entry, DescriptorFields) {
    const clap_plugin_factory* f = ct::module().factory();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->get_plugin_count(f), 1u);
    EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
    // With a count of 1, index 0 is the sole valid one; the largest unsigned value catches a
    // bounds check that does arithmetic on the index or treats it as signed.
    EXPECT_EQ(f->get_plugin_descriptor(f, UINT32_MAX), nullptr);
    const clap_plugin_descriptor* d = f->get_plugin_descriptor(f, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 2u);
    EXPECT_STREQ(d->id, "com.brenlow.sorvane-q729-ii");
    EXPECT_STREQ(d->name, "Sorvane Q729-II Bass Amp");
    EXPECT_STREQ(d->vendor, "brenlow");
    // The three link fields must be present but empty: a null pointer fails here, any text fails
    // below.
    ASSERT_NE(d->url, nullptr);
    ASSERT_NE(d->manual_url, nullptr);
    ASSERT_NE(d->support_url, nullptr);
    EXPECT_STREQ(d->url, "");
    EXPECT_STREQ(d->manual_url, "");
    EXPECT_STREQ(d->support_url, "");
    EXPECT_STREQ(d->version, Q729_VERSION);
    EXPECT_STREQ(d->description,
                 "PA board (tone controls, volume, 5-band EQ) from the 1979 service manual, with MA board power "
                 "amp clipping and 15\" speaker");
    std::vector<std::string> features;
    // The feature list has no count; a null pointer ends it, and the order is compared too.
    for (const char* const* f2 = d->features; *f2; ++f2) features.emplace_back(*f2);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "distortion", "mono", "stereo"}));
}

TEST(Entry, CreateAcceptsOnlyTheExactId) {
    const clap_plugin_factory* f = ct::module().factory();
    th::TestHost host;
    for (const char* id : {"COM.BRENLOW.SORVANE-Q729-II", "com.brenlow.sorvane-q729-ii ", "com.brenlow", ""}) {
        EXPECT_EQ(f->create_plugin(f, host.host(), id), nullptr) << id;
    }
    EXPECT_EQ(f->create_plugin(f, host.host(), nullptr), nullptr);
    EXPECT_TRUE(host.queries.empty()); // no host call during create
    const clap_plugin* p = f->create_plugin(f, host.host(), "com.brenlow.sorvane-q729-ii");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(host.queries.empty());
    // This compares addresses, not contents: the instance must point at the very descriptor the
    // factory returns.
    EXPECT_EQ(p->desc, f->get_plugin_descriptor(f, 0));
    EXPECT_EQ(f->get_plugin_count(f), 1u); // also while an instance exists
    EXPECT_TRUE(p->init(p));
    p->destroy(p);
}

TEST(Entry, TwoInstancesShareNothing) {
    th::TestHost host;
    th::Instance a(ct::module(), host), b(ct::module(), host);
    th::InputEvents in;
    in.addParam(P_BASS, 9.0);
    in.addParam(P_EQ320, -2.5);
    a.params()->flush(a.plugin(), in.list(), nullptr);
    EXPECT_EQ(a.value(P_BASS), 9.0);
    EXPECT_EQ(b.value(P_BASS), 5.0);
    EXPECT_EQ(b.value(P_EQ320), 0.0);
    // Id 4 is the bass control, so b goes from 5 to 1 while a keeps its 9. The unknown id 999 does
    // not make the load fail.
    EXPECT_TRUE(b.loadState("4=1\n15=0\n999=0.5\n"));
    EXPECT_EQ(a.value(P_BASS), 9.0);
    EXPECT_EQ(b.value(P_BASS), 1.0);
    EXPECT_NE(a.saveState(), b.saveState());
    const clap_audio_port_configuration_request mono{true, 0, 1, "mono", nullptr};
    auto* cap = a.ext<clap_plugin_configurable_audio_ports>(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
    ASSERT_TRUE(cap->apply_configuration(a.plugin(), &mono, 1));
    clap_audio_port_info info{};
    // Only a was switched to mono input, so b must still report 2 channels on the same port.
    ASSERT_TRUE(b.ports()->get(b.plugin(), 0, true, &info));
    EXPECT_EQ(info.channel_count, 2u);
}

} // namespace
