// The factory bank through the loaded module: the discovery factory's listing, loading each
// preset by its key, what a load leaves alone, refusals, and the state's preset key.
#include <cmath>
#include <set>
#include <string>

#include "plugin/factory_presets.h"
#include "tests/clap/fixture.h"
#include "tools/hostkit/preset_catalog.h"

namespace {

using Presets = ct::Core;

const char* const PLUGIN = "com.brenlow.sorvane-q729-ii";

std::vector<PresetListing> listing() { return discoverPresets(ct::module().entry(), PLUGIN); }

const clap_plugin_preset_load& presetLoad(const th::Instance& plug) {
    return *plug.ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
}

// The calibration a player set before trying presets, and a bypass-like untouched control.
void calibrate(th::Instance& plug) { ASSERT_TRUE(plug.loadState("12=250\n15=1\n999=0.25\n")); }

TEST(PresetDiscovery, BothFactoryIdsAnswerOneProviderWithTheWholeBankInside) {
    const clap_plugin_entry* entry = ct::module().entry();
    const void* stable = entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID);
    ASSERT_NE(stable, nullptr);
    EXPECT_EQ(entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), stable);
    auto* f = static_cast<const clap_preset_discovery_factory*>(stable);
    EXPECT_EQ(f->count(f), 1u);
    EXPECT_EQ(f->get_descriptor(f, 1), nullptr);
    EXPECT_EQ(f->create(f, nullptr, f->get_descriptor(f, 0)->id), nullptr);

    const std::vector<PresetListing> all = listing();
    ASSERT_GE(all.size(), 16u);
    ASSERT_EQ(all.size(), size_t(factoryPresetCount()));
    std::set<std::string> names, keys, categories;
    for (const PresetListing& e : all) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.kind, uint32_t(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN));
        EXPECT_TRUE(e.location.empty());
        EXPECT_EQ(e.flags, uint32_t(CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT));
        EXPECT_FALSE(e.description.empty());
        EXPECT_FALSE(e.category.empty());
        EXPECT_TRUE(names.insert(e.name).second) << "name twice";
        EXPECT_TRUE(keys.insert(e.loadKey).second) << "key twice";
        categories.insert(e.category);
    }
    EXPECT_GE(categories.size(), 4u);
    // Another plug-in id sees none of them.
    EXPECT_TRUE(discoverPresets(entry, "com.example.other").empty());
}

TEST_F(Presets, EachPresetLoadsItsValuesTellsTheHostAndKeepsTheCalibration) {
    calibrate(*plug);
    int i = 0;
    for (const PresetListing& e : listing()) {
        SCOPED_TRACE(e.name);
        const int rescans = host.rescans;
        ASSERT_TRUE(presetLoad(*plug).from_location(p(), e.kind, nullptr, e.loadKey.c_str()));
        const FactoryPreset& want = *factoryPreset(factoryPresetByKey(e.loadKey.c_str()));
        EXPECT_STREQ(want.name, e.name.c_str());
        for (clap_id id = 0; id < clap_id(PD_COUNT); ++id) {
            double v = 0.0;
            if (presetValue(want, int32_t(id), v)) {
                EXPECT_EQ(plug->value(id), v) << "param " << id;
            }
        }
        EXPECT_EQ(plug->value(P_INSTRUMENT_LEVEL), 250.0);
        EXPECT_EQ(plug->value(P_INPUT_REF), 1.0);
        EXPECT_NE(plug->saveState().find("999=0.25\n"), std::string::npos);
        EXPECT_EQ(host.rescans, rescans + 1);
        EXPECT_EQ(host.lastRescanFlags, uint32_t(CLAP_PARAM_RESCAN_VALUES));
        ASSERT_EQ(host.presetLoads.size(), size_t(++i));
        EXPECT_EQ(host.presetLoads.back().key, e.loadKey);
        EXPECT_EQ(host.presetLoads.back().location, "(null)");
        EXPECT_EQ(host.markDirty, i);
    }
    EXPECT_TRUE(host.presetErrors.empty());
}

TEST_F(Presets, UnknownKeysAndFileLocationsAreRefusedWithNothingChanged) {
    ASSERT_TRUE(presetLoad(*plug).from_location(p(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "dub-sub"));
    const std::string before = plug->saveState();
    const int rescans = host.rescans;
    struct Case {
        uint32_t kind;
        const char* location;
        const char* key;
    } cases[] = {
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "no-such-preset"},
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr},
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "Dub-Sub"}, // keys are exact
        {CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "/tmp/x", "clean-studio"},
        {CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/clean-studio.preset", nullptr},
        {7, nullptr, "clean-studio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        EXPECT_FALSE(presetLoad(*plug).from_location(p(), c.kind, c.location, c.key));
    }
    EXPECT_EQ(host.presetErrors.size(), std::size(cases));
    EXPECT_EQ(plug->saveState(), before);
    EXPECT_EQ(host.rescans, rescans);
    EXPECT_EQ(host.presetLoads.size(), 1u);
}

TEST_F(Presets, AHostWithoutPresetOrParamsServicesStillLoads) {
    th::TestHost bare;
    for (const char* id : {CLAP_EXT_PRESET_LOAD, CLAP_EXT_PARAMS, CLAP_EXT_STATE}) bare.withhold(id);
    th::Instance other(ct::module(), bare);
    auto* load = other.ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD_COMPAT);
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load->from_location(other.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "modern-slap"));
    EXPECT_EQ(other.value(P_MIDDLE), 2.5);
    EXPECT_FALSE(load->from_location(other.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "nope"));
}

TEST_F(Presets, TheStateNamesTheLastPresetAndOlderStatesSoundTheSame) {
    const std::string fresh = plug->saveState();
    EXPECT_EQ(fresh.find("998="), std::string::npos); // a fresh instance writes what it always wrote
    ASSERT_TRUE(presetLoad(*plug).from_location(p(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "pick-rock"));
    const std::string saved = plug->saveState();
    const size_t at = saved.find("998=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(at, saved.find("999="));

    // Reopened: the same sound and the same preset name.
    th::TestHost host2;
    th::Instance reopened(ct::module(), host2);
    ASSERT_TRUE(reopened.loadState(saved));
    EXPECT_EQ(reopened.saveState(), saved);

    // The key is only a name: without it (what older versions keep) every value is the same,
    // and an unknown preset number names none without touching a value.
    std::string older = saved;
    older.erase(at, saved.find('\n', at) + 1 - at);
    for (const std::string& text : {older, std::string(saved).replace(at, 6, "998=77")}) {
        th::TestHost h;
        th::Instance other(ct::module(), h);
        ASSERT_TRUE(other.loadState(text));
        EXPECT_EQ(other.saveState(), older);
    }
    // Loading an older state over a preset forgets the preset.
    ASSERT_TRUE(plug->loadState(fresh));
    EXPECT_EQ(plug->saveState(), fresh);
}

// A state names a factory preset only while its values are that preset's: a host's own preset
// made from a changed sound (Ardour's "+"), or a state that names a preset it does not hold,
// shows no factory name in the editor.
TEST_F(Presets, AStateNamesAPresetOnlyWhileItsValuesAreThatPresets) {
    ASSERT_TRUE(presetLoad(*plug).from_location(p(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "pick-rock"));
    const std::string saved = plug->saveState();
    const size_t at = saved.find("998=");
    ASSERT_NE(at, std::string::npos);
    const std::string line = saved.substr(at, saved.find('\n', at) + 1 - at);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = saved;
        return t.replace(t.find(from), from.size(), to);
    };
    const std::string volume = saved.substr(saved.find("1="), saved.find('\n', saved.find("1=")) + 1 - saved.find("1="));
    const struct { const char* name; std::string text; bool named; } cases[] = {
        {"the preset's own values", saved, true},
        {"one value moved away from them", replaced(volume, "1=0.5\n"), false},
        {"another preset's number", replaced(line, "998=1\n"), false},
        {"a number that is no preset's", replaced(line, "998=-4\n"), false},
        {"no number at all", replaced(line, "998=nan\n"), false},
        {"a huge number", replaced(line, "998=1e300\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        th::TestHost h;
        th::Instance other(ct::module(), h);
        ASSERT_TRUE(other.loadState(c.text));
        EXPECT_EQ(other.saveState().find("998=") != std::string::npos, c.named);
    }
    // A control moved after the load: the next save (a host's preset, a project) names none,
    // and the instance forgets the name too.
    th::InputEvents in;
    in.addParam(P_VOLUME, 0.5);
    th::OutputEvents out;
    plug->ext<clap_plugin_params>(CLAP_EXT_PARAMS)->flush(p(), in.list(), out.list());
    EXPECT_EQ(plug->saveState().find("998="), std::string::npos);
    EXPECT_EQ(plug->saveState().find("998="), std::string::npos);
}

} // namespace
