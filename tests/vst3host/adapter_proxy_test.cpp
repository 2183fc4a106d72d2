// Guards the hosted-plug-in proxy: creation through the library against the real plug-in, the
// extensions it finds, the host record and its extension tables, thread identity with the
// overrides, silent logging, and a plug-in whose init fails or whose editor is not X11.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "adapter/clap_proxy.h"
#include "adapter/fsutil.h"
#include "tests/vst3host/recording_host.h"
#include "tests/vst3host/vst3host.h"

namespace {

// Tests the proxy that stands between a receiver on the VST3 side and a CLAP plug-in. Most tests
// share a fixture that makes a proxy from the real plug-in and a recording receiver, then drive it
// both ways: down through the proxy's methods into the plug-in, and up through its clap_host_t
// record and the static Clap::HostExt tables. Upward calls end as text in host.calls, which is
// cleared before a step so that the compared list holds that step's calls in order. The last test
// swaps in a hand-built plug-in whose answers it sets through static fields.
struct Bytes {
    std::string data;
    // Moves on reads only. Writes append and leave it at 0, so a buffer just filled is read back
    // from its start.
    size_t pos = 0;
};

// The record keeps a bare pointer to the buffer, so the buffer must outlive it. A lambda without
// captures converts to the C function pointer, which is why the buffer travels in ctx.
clap_ostream_t writer(Bytes& b) {
    return {&b, [](const clap_ostream_t* s, const void* buf, uint64_t n) -> int64_t {
                static_cast<Bytes*>(s->ctx)->data.append(static_cast<const char*>(buf), n);
                // Reports the full size as taken, so the plug-in meets no short writes here.
                return static_cast<int64_t>(n);
            }};
}
clap_istream_t reader(Bytes& b) {
    return {&b, [](const clap_istream_t* s, void* buf, uint64_t n) -> int64_t {
                auto* bytes = static_cast<Bytes*>(s->ctx);
                // Hands out no more than is left: with 10 bytes stored and pos at 8, a request for
                // 4 gets 2 and the next one gets 0, which CLAP takes as the end of the stream.
                const size_t k = std::min<size_t>(n, bytes->data.size() - bytes->pos);
                std::memcpy(buf, bytes->data.data() + bytes->pos, k);
                bytes->pos += k;
                return static_cast<int64_t>(k);
            }};
}

class ProxyOnRealPlugin : public ::testing::Test {
protected:
    // Each assert guards the lines after it, and a fatal failure here makes gtest skip the test
    // body, so the tests use proxy and its plug-in without checking again.
    void SetUp() override {
        vst3host::pinSystemLibraries();
        ASSERT_TRUE(lib.load(Q729_CLAP_PATH));
        ASSERT_EQ(lib.plugins.size(), 1u);
        proxy = Clap::Plugin::createInstance(lib, 0, &host);
        ASSERT_TRUE(proxy);
        // A proxy can exist with no plug-in behind it, as after a refused init, so a non-null
        // proxy alone proves too little.
        ASSERT_NE(proxy->plugin, nullptr);
    }
    // Keep the proxy declared last: members are destroyed in reverse order, so the fixture lets go
    // of it while the receiver and the loaded library still exist.
    Clap::Library lib;
    RecordingHost host;
    std::shared_ptr<Clap::Plugin> proxy;
};

} // namespace

TEST_F(ProxyOnRealPlugin, FindsExactlyThePluginsExtensions) {
    const Clap::PluginExtensions& e = proxy->ext;
    EXPECT_NE(e.state, nullptr);
    EXPECT_NE(e.params, nullptr);
    EXPECT_NE(e.audioports, nullptr);
    EXPECT_NE(e.configurableAudioPorts, nullptr);
    EXPECT_NE(e.latency, nullptr);
    EXPECT_NE(e.gui, nullptr); // X11 is supported
    EXPECT_NE(e.timer, nullptr);
    EXPECT_NE(e.presetLoad, nullptr); // the factory presets
    // The extension pointers have different types; as const void* they fit into one loop.
    const void* absent[] = {e.surround, e.ambisonic, e.audioPortsActivation, e.noteports, e.render, e.tail,
                            e.trackinfo, e.ara, e.contextmenu, e.gainAdjustmentMetering,
                            e.auv2ParamOrdering, e.standaloneFeatures, e.posixfd};
    for (const void* p : absent) EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(proxy->loadPresetFromLocation(0, "x", nullptr)); // a file: the presets are built in
    // A built-in preset has no path, so the location is null and the load key alone selects it.
    EXPECT_TRUE(proxy->loadPresetFromLocation(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "clean-studio"));
}

TEST_F(ProxyOnRealPlugin, HostRecordAndInitialize) {
    const clap_host_t& h = proxy->host;
    EXPECT_EQ(h.clap_version.major, 1u);
    EXPECT_EQ(h.clap_version.minor, 2u);
    EXPECT_EQ(h.clap_version.revision, 10u);
    // The record's way back to its owner: a C callback that is given only the clap_host_t can find
    // the proxy through this pointer.
    EXPECT_EQ(h.host_data, proxy.get());
    // The receiver's name plus a suffix that marks the wrapper. The bare name stays available
    // through underlying_host_name, checked in HostExtensionsAsTabled.
    EXPECT_STREQ(h.name, "Test Host (CLAP-as-VST3)");
    EXPECT_STREQ(h.vendor, "The Tandrel Team");
    EXPECT_STREQ(h.version, "0.17.0");
    EXPECT_NE(h.url, nullptr);
    // Starting values: nothing has called setSampleRate or setBlockSizes yet.
    EXPECT_DOUBLE_EQ(proxy->sampleRate, 44100.0);
    EXPECT_EQ(proxy->minFrames, 0u);
    EXPECT_EQ(proxy->maxFrames, 0u);

    host.calls.clear();
    EXPECT_TRUE(proxy->initialize());
    // Comparing the whole vector fixes the order too, and shows that initialize makes no further
    // recorded calls.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"setupWrapperSpecifics", "setupAudioBusses", "setupParameters"}));

    host.calls.clear();
    h.request_restart(&h);
    h.request_process(&h);
    h.request_callback(&h);
    // The receiver's name for a restart differs from CLAP's: request_restart arrives as
    // restartPlugin.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"restartPlugin", "request_process", "request_callback"}));
}

TEST_F(ProxyOnRealPlugin, LifecycleAndStateRoundTrip) {
    // Rate and block sizes come before activate, because CLAP passes all three to the plug-in in
    // that one call.
    proxy->setSampleRate(48000);
    proxy->setBlockSizes(1, 512);
    ASSERT_TRUE(proxy->activate());
    // Processing may start only while the plug-in is active, so the calls below unwind in reverse:
    // stop_processing first, then deactivate.
    EXPECT_TRUE(proxy->start_processing());
    proxy->reset();
    proxy->stop_processing();
    proxy->deactivate();
    proxy->setBusActivation(true, 0, false); // no activation extension: nothing happens

    Bytes saved;
    const clap_ostream_t out = writer(saved);
    // Fatal on failure, because the load below reads what this call wrote.
    ASSERT_TRUE(proxy->save(&out));
    EXPECT_FALSE(saved.data.empty());
    const clap_istream_t in = reader(saved);
    EXPECT_TRUE(proxy->load(&in));

    // Gives up the plug-in but not the proxy: later calls find the null pointer and answer false.
    proxy->terminate();
    EXPECT_EQ(proxy->plugin, nullptr);
    EXPECT_FALSE(proxy->activate());
    EXPECT_FALSE(proxy->save(&out));
}

TEST_F(ProxyOnRealPlugin, HostExtensionsAsTabled) {
    const clap_host_t* h = &proxy->host;
    struct Row {
        const char* id;
        const void* table;
    };
    // The expected values are addresses of static tables, so the check is for identity and not for
    // equal contents. Two preset-load ids share one table.
    const Row rows[] = {
        {"clap.log", &Clap::HostExt::log},
        {"clap.params", &Clap::HostExt::params},
        {"clap.track-info/1", &Clap::HostExt::trackinfo},
        {"clap.thread-check", &Clap::HostExt::threadcheck},
        {"clap.gui", &Clap::HostExt::hostgui},
        {"clap.timer-support", &Clap::HostExt::hosttimer},
        {"clap.latency", &Clap::HostExt::latency},
        {"clap.tail", &Clap::HostExt::tail},
        {"clap.state", &Clap::HostExt::state},
        {"clap.context-menu/1", &Clap::HostExt::context_menu},
        {"clap.preset-load/2", &Clap::HostExt::preset_load},
        {"clap.preset-load.draft/2", &Clap::HostExt::preset_load},
        {"tandrel.host-information/0", &Clap::HostExt::wrapper_host_information},
        {"clap.posix-fd-support", &Clap::HostExt::hostposixfd},
        {"tandrel.standalone-features.draft/5", nullptr}, // the receiver keeps the base answer
        {"clap.context-menu.draft/0", nullptr},
        {"clap.track-info.draft/1", nullptr},
        {"clap.audio-ports", nullptr},
        {"", nullptr},
    };
    for (const Row& r : rows) EXPECT_EQ(h->get_extension(h, r.id), r.table) << r.id;
    // A null id is answered like an unknown one.
    EXPECT_EQ(h->get_extension(h, nullptr), nullptr);

    host.calls.clear();
    Clap::HostExt::params.rescan(h, 4);
    Clap::HostExt::params.clear(h, 3, 1); // changes nothing
    Clap::HostExt::params.request_flush(h);
    // Three calls, two entries: the rescan flags arrive unchanged as 4, and clear leaves no trace.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"param_rescan 4", "param_request_flush"}));

    host.calls.clear();
    // Starts at 0, so the 1000 below must have been written by register_timer. The same id then
    // returns in the recorded unregister_timer.
    clap_id timer = 0;
    EXPECT_TRUE(Clap::HostExt::hosttimer.register_timer(h, 33, &timer));
    EXPECT_EQ(timer, 1000u);
    EXPECT_TRUE(Clap::HostExt::hosttimer.unregister_timer(h, timer));
    EXPECT_TRUE(Clap::HostExt::hostgui.request_resize(h, 640, 480));
    EXPECT_TRUE(Clap::HostExt::hostgui.request_show(h));
    EXPECT_FALSE(Clap::HostExt::hostgui.request_hide(h)); // never forwarded
    // This call and closed leave no entry in the list compared below.
    Clap::HostExt::hostgui.resize_hints_changed(h);
    Clap::HostExt::hostgui.closed(h, true);
    Clap::HostExt::latency.changed(h);
    Clap::HostExt::tail.changed(h);
    Clap::HostExt::state.mark_dirty(h);
    clap_track_info_t info{};
    // The false is an answer from the receiver and not a missing route: track_info_get is recorded
    // all the same.
    EXPECT_FALSE(Clap::HostExt::trackinfo.get(h, &info));
    EXPECT_TRUE(Clap::HostExt::hostposixfd.register_fd(h, 7, 1));
    // The recorded text holds the descriptor but not the flags, so a wrong flag value would pass
    // unnoticed here.
    EXPECT_TRUE(Clap::HostExt::hostposixfd.modify_fd(h, 7, 2));
    EXPECT_TRUE(Clap::HostExt::hostposixfd.unregister_fd(h, 7));
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"register_timer 33", "unregister_timer 1000", "gui_request_resize 640x480",
                                        "gui_request_show", "latency_changed", "tail_changed", "mark_dirty",
                                        "track_info_get", "register_fd 7", "modify_fd 7", "unregister_fd 7"}));

    EXPECT_STREQ(Clap::HostExt::wrapper_host_information.wrapper_flavor(h), "vst3");
    EXPECT_STREQ(Clap::HostExt::wrapper_host_information.underlying_host_name(h), "Test Host");

    // Context menus: without support, populate answers true without asking, and nothing pops up.
    host.calls.clear();
    clap_context_menu_target_t target{};
    EXPECT_TRUE(Clap::HostExt::context_menu.populate(h, &target, nullptr));
    EXPECT_FALSE(Clap::HostExt::context_menu.can_popup(h));
    host.contextMenus = true;
    // With support switched on, the receiver is asked and its false is passed on. The list was not
    // cleared after the two unsupported calls, so the comparison below also shows that they
    // recorded nothing.
    EXPECT_FALSE(Clap::HostExt::context_menu.populate(h, &target, nullptr));
    EXPECT_TRUE(Clap::HostExt::context_menu.can_popup(h));
    EXPECT_TRUE(Clap::HostExt::context_menu.perform(h, &target, 5));
    EXPECT_TRUE(Clap::HostExt::context_menu.popup(h, &target, 0, 10, 20));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"context_menu_populate", "context_menu_perform 5",
                                                    "context_menu_popup 10,20"}));
    // Preset callbacks reach the receiver's (here: base) handlers without effect.
    Clap::HostExt::preset_load.loaded(h, 0, "file", nullptr);
    Clap::HostExt::preset_load.on_error(h, 0, "file", nullptr, 2, "missing");
}

TEST_F(ProxyOnRealPlugin, LogCallsProduceNoOutput) {
    const clap_host_t* h = &proxy->host;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // 0 to 6 spans CLAP's severities, from debug to plug-in misbehaviour.
    for (clap_log_severity level = 0; level <= 6; ++level) Clap::HostExt::log.log(h, level, "something happened");
    Clap::HostExt::log.log(h, 2, nullptr);
    proxy->log(CLAP_LOG_ERROR, "again");
    // Fetching the text also ends the capture, so each stream is read once, after the last log
    // call.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ProxyOnRealPlugin, ThreadIdentityWithOverrides) {
    const clap_host_t* h = &proxy->host;
    const auto& tc = Clap::HostExt::threadcheck;
    // SetUp made the proxy on this same thread, which therefore counts as the main one.
    EXPECT_TRUE(tc.is_main_thread(h));
    EXPECT_FALSE(tc.is_audio_thread(h));
    {
        // The override lasts as long as the returned object, so it needs a name; an unnamed
        // temporary would end it within the same statement.
        auto audio = Clap::Plugin::AlwaysAudioThread();
        EXPECT_TRUE(tc.is_main_thread(h)); // both at once
        EXPECT_TRUE(tc.is_audio_thread(h));
        {
            // Guards must nest: a plain flag that the inner guard cleared would fail the check
            // after this block.
            auto nested = Clap::Plugin::AlwaysAudioThread();
            EXPECT_TRUE(tc.is_audio_thread(h));
        }
        EXPECT_TRUE(tc.is_audio_thread(h)); // the outer guard still holds
    }
    EXPECT_FALSE(tc.is_audio_thread(h));

    // Each flag starts at the opposite of its expected value, so one that a thread failed to set
    // shows up as a failure.
    bool otherMain = true, otherAudio = false, forcedMain = false, afterGuard = true, mainSeesOverride = true;
    std::thread other([&] {
        otherMain = tc.is_main_thread(h);
        // Taken before any override on this thread: a thread that is not the main one counts as an
        // audio thread by itself.
        otherAudio = tc.is_audio_thread(h);
        auto main = Clap::Plugin::AlwaysMainThread();
        forcedMain = tc.is_main_thread(h);
        mainSeesOverride = false;
    });
    // The join must come before the flags are read, since they are plain bools written by the
    // other thread.
    other.join();
    // A new thread without a guard shows that the first thread's main override did not outlast it.
    std::thread later([&] { afterGuard = tc.is_main_thread(h); });
    later.join();
    EXPECT_FALSE(otherMain);
    EXPECT_TRUE(otherAudio);
    EXPECT_TRUE(forcedMain);
    EXPECT_FALSE(afterGuard);
    EXPECT_FALSE(tc.is_audio_thread(h)); // another thread's override never leaks here
    EXPECT_FALSE(mainSeesOverride);
}

namespace {
// A minimal plug-in whose behaviour the test sets.
struct Fake {
    // Static, so that the captureless callbacks below can read them. Set them before
    // createInstance, which already calls init and looks for the editor.
    static inline bool initResult = true;
    static inline bool x11 = true;
    // Runs on through the whole test, so the expected counts build on each other: 1 after the
    // first proxy, 2 after the second.
    static inline int destroyed = 0;
    static inline clap_plugin_gui_t gui{};
};
} // namespace

// Each proxy lives in its own block, so that leaving the block runs its destructor and the destroy
// count can be checked next.
TEST(ProxyCreation, RefusedInitAndNonX11EditorAndBadIndex) {
    Fake::gui.is_api_supported = [](const clap_plugin_t*, const char* api, bool floating) {
        return Fake::x11 && std::strcmp(api, "x11") == 0 && !floating;
    };
    static clap_plugin_descriptor_t desc{};
    desc.clap_version = {1, 2, 10};
    desc.id = "test.fake";
    desc.name = "Fake";
    // Callbacks not assigned below stay null; a test step that makes the proxy use another one,
    // such as activate, has to set it first.
    static clap_plugin_t plugin{};
    plugin.desc = &desc;
    plugin.init = [](const clap_plugin_t*) { return Fake::initResult; };
    plugin.destroy = [](const clap_plugin_t*) { ++Fake::destroyed; };
    plugin.get_extension = [](const clap_plugin_t*, const char* id) -> const void* {
        return std::strcmp(id, "clap.gui") == 0 ? &Fake::gui : nullptr;
    };
    static clap_plugin_factory_t factory{};
    factory.get_plugin_count = [](const clap_plugin_factory_t*) -> uint32_t { return 1; };
    factory.get_plugin_descriptor = [](const clap_plugin_factory_t*, uint32_t i) -> const clap_plugin_descriptor_t* {
        return i == 0 ? &desc : nullptr;
    };
    factory.create_plugin = [](const clap_plugin_factory_t*, const clap_host_t*, const char* id) -> const clap_plugin_t* {
        return std::strcmp(id, "test.fake") == 0 ? &plugin : nullptr;
    };

    RecordingHost host;
    {
        Fake::initResult = false;
        // The type of the second argument picks the lookup: size_t goes by index, std::string by
        // plug-in id.
        auto proxy = Clap::Plugin::createInstance(&factory, size_t{0}, &host);
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->plugin, nullptr); // destroyed at once
        EXPECT_EQ(Fake::destroyed, 1);
        EXPECT_FALSE(proxy->initialize());
    }
    EXPECT_EQ(Fake::destroyed, 1); // and not again by the destructor
    {
        Fake::initResult = true;
        // Refuses the editor only: the proxy keeps its plug-in, which is destroyed when the block
        // ends.
        Fake::x11 = false;
        auto proxy = Clap::Plugin::createInstance(&factory, std::string("test.fake"), &host);
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->ext.gui, nullptr); // no embedded X11 editor: no editor at all
    }
    EXPECT_EQ(Fake::destroyed, 2);
    {
        Fake::x11 = true;
        auto proxy = Clap::Plugin::createInstance(&factory, size_t{0}, &host);
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->ext.gui, &Fake::gui);
    }
    // The factory counts one plug-in, so 1 is the first index out of range. Here no proxy comes
    // back at all, unlike after a refused init.
    EXPECT_EQ(Clap::Plugin::createInstance(&factory, size_t{1}, &host), nullptr);
    EXPECT_EQ(Clap::Plugin::createInstance(&factory, std::string("other.id"), &host), nullptr);
    Clap::Library empty; // nothing found in a test executable
    EXPECT_EQ(Clap::Plugin::createInstance(empty, 0, &host), nullptr);
}
