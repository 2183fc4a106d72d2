// The preset index crawling the scriptable plug-in's preset-discovery factory: file and
// plug-in locations, the plug-in filter, failed reads, flags, names, lookups, completion and
// an early stop when the index goes away mid-crawl.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "adapter/preset_index.h"
#include "tests/vst3/fake_plugin.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clap::PresetIndex;

struct PresetIndexTest : ::testing::Test {
    // The process id in the path keeps parallel runs of this binary out of each other's files.
    fs::path dir = fs::temp_directory_path() / "q729-presets" / std::to_string(getpid());
    // A reference to shared state, not a copy: what a test sets here is what the fake factory
    // serves, and it outlives the fixture. That is why SetUp resets it first.
    fake::Control& c = fake::control();

    void SetUp() override {
        fake::reset();
        // A killed run can leave files behind under a process id that comes round again, and the
        // crawl would pick them up as extra presets.
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
    }
    void TearDown() override {
        fs::remove_all(dir);
        std::error_code ec;
        // fs::remove refuses a directory that still has entries, and the error_code overload
        // reports that instead of throwing, so a parallel run keeps its files and this test still
        // passes.
        fs::remove(dir.parent_path(), ec); // only when no other run uses it
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // crawl can start. A subdirectory in the path must already exist.
    void write(const fs::path& file, const std::string& text) { std::ofstream(dir / file) << text; }
};

// Builds one of each kind of location, crawls them once and compares the whole result: order,
// names, flags, reverse lookup and grouping.
TEST_F(PresetIndexTest, CrawlsFileAndPluginLocationsForThisPlugin) {
    write("a.fkp", "Clean\n");
    write("sub/b.fkp", "|\n");                                // no name: the file's stem
    write("c.fkp", "Low|low\nHigh|high\nOther|o|other.plugin\n"); // a container
    // The valid line comes before the failure on purpose: "Gone" has already been read when the
    // file fails, and it must still be missing from the result.
    write("bad.fkp", "Gone|g\n!fail\n");                       // a failed read keeps nothing
    write("notes.txt", "Nope\n");                              // not a declared file type
    c.presetLocations = {
        {"User", CLAP_PRESET_DISCOVERY_LOCATION_FILE, dir.string(), CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, {}},
        {"Factory", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "", CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT,
         {{"Warm", "warm", "test.fake", CLAP_PRESET_DISCOVERY_IS_FAVORITE, true},
          {"Anybody", "any", "", 0, false},          // names no plug-in: offered to every one
          {"Theirs", "t", "other.plugin", 0, false}}}, // for another plug-in
        {"Bogus", CLAP_PRESET_DISCOVERY_LOCATION_FILE, "", 0, {}}, // refused by the indexer: no path
    };

    PresetIndex index(&fake::presetFactory, "test.fake");
    int early = 0, late = 0;
    // The crawl may finish before or after this call, and the count must be 1 either way. The
    // counter is a plain int read right after the wait, so the listener has to have run by the
    // time waitUntilComplete returns.
    index.addCompletionListener([&] { ++early; });
    ASSERT_TRUE(index.waitUntilComplete(5s));
    index.addCompletionListener([&] { ++late; }); // already complete: called at once
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 1);
    EXPECT_EQ(c.providersAlive.load(), 0);

    // The position in this table is the expected index. Files come in path order (a, c, sub/b)
    // although directory iteration promises no order, and presets of one container keep their line
    // order. Warm carries flags of its own, which replace those of its location; Anybody has none
    // and takes the location's.
    const struct { const char* display; uint32_t kind; fs::path file; const char* key; uint32_t flags; } want[] = {
        {"User / Clean", CLAP_PRESET_DISCOVERY_LOCATION_FILE, "a.fkp", "", CLAP_PRESET_DISCOVERY_IS_USER_CONTENT},
        {"User / Low", CLAP_PRESET_DISCOVERY_LOCATION_FILE, "c.fkp", "low", CLAP_PRESET_DISCOVERY_IS_USER_CONTENT},
        {"User / High", CLAP_PRESET_DISCOVERY_LOCATION_FILE, "c.fkp", "high", CLAP_PRESET_DISCOVERY_IS_USER_CONTENT},
        {"User / b", CLAP_PRESET_DISCOVERY_LOCATION_FILE, "sub/b.fkp", "", CLAP_PRESET_DISCOVERY_IS_USER_CONTENT},
        {"Factory / Warm", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "", "warm", CLAP_PRESET_DISCOVERY_IS_FAVORITE},
        {"Factory / Anybody", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "", "any", CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT},
    };
    ASSERT_EQ(index.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const Clap::PresetEntry* e = index.presetAt(i);
        ASSERT_NE(e, nullptr);
        // Joining an empty path to dir would give dir with a trailing separator, so plug-in
        // locations are kept apart as an empty string.
        const std::string location = want[i].file.empty() ? "" : (dir / want[i].file).string();
        EXPECT_EQ(index.displayName(i), want[i].display) << i;
        EXPECT_EQ(e->kind, want[i].kind) << i;
        EXPECT_EQ(e->location, location) << i;
        EXPECT_EQ(e->loadKey, want[i].key) << i;
        EXPECT_EQ(e->flags, want[i].flags) << i;
        EXPECT_EQ(index.indexOf(want[i].kind, location.empty() ? nullptr : location.c_str(),
                                *want[i].key ? want[i].key : nullptr),
                  int64_t(i));
    }
    // Six presets take indices 0 to 5, so 6 is the first one past the end.
    EXPECT_EQ(index.presetAt(6), nullptr);
    EXPECT_EQ(index.displayName(6), "");
    EXPECT_EQ(index.indexOf(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "", "warm"), 4); // empty and null are alike
    // "t" was declared for other.plugin and filtered out; in the next lookup the key exists, but
    // under the other location kind.
    EXPECT_EQ(index.indexOf(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "t"), -1);
    EXPECT_EQ(index.indexOf(CLAP_PRESET_DISCOVERY_LOCATION_FILE, nullptr, "warm"), -1);

    // Each collection is a consecutive range of the flat list: 0 to 3 for User, then 4 and 5 for
    // Factory. The refused location leaves no empty group behind.
    const auto& groups = index.collections();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, "User");
    EXPECT_EQ(groups[0].provider, "Fake Presets");
    EXPECT_EQ(groups[0].first, 0u);
    EXPECT_EQ(groups[0].count, 4u);
    EXPECT_EQ(groups[1].name, "Factory");
    EXPECT_EQ(groups[1].first, 4u);
    EXPECT_EQ(groups[1].count, 2u);
}

// Both locations become collections, but just one holds a preset, so the name is "Solo" and not
// "Mine / Solo": the prefix depends on the collections with content, not on their number.
TEST_F(PresetIndexTest, OneCollectionGivesPlainNamesAndAFileLocationMayBeOneFile) {
    write("solo.fkp", "Solo|s\n");
    c.presetLocations = {{"Mine", CLAP_PRESET_DISCOVERY_LOCATION_FILE, (dir / "solo.fkp").string(), 0, {}},
                         {"Empty", CLAP_PRESET_DISCOVERY_LOCATION_FILE, (dir / "sub").string(), 0, {}}};
    PresetIndex index(&fake::presetFactory, "test.fake");
    ASSERT_TRUE(index.waitUntilComplete(5s));
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.displayName(0), "Solo");
    EXPECT_EQ(index.collections().size(), 2u);
}

TEST_F(PresetIndexTest, GoingAwayMidCrawlStopsEarly) {
    for (int i = 0; i < 20; ++i) write(fs::path(std::to_string(100 + i)).replace_extension("fkp"), "P\n");
    c.presetLocations = {{"User", CLAP_PRESET_DISCOVERY_LOCATION_FILE, dir.string(), 0, {}}};
    c.metadataDelayMs = 50;
    // Declared outside the inner scope because the listener captures it by reference and the index
    // must not outlive it.
    bool called = false;
    {
        PresetIndex index(&fake::presetFactory, "test.fake");
        const uint64_t id = index.addCompletionListener([&] { called = true; });
        while (c.metadataCalls.load() == 0) std::this_thread::sleep_for(1ms);
        index.removeCompletionListener(id);
        EXPECT_EQ(index.size(), 0u); // nothing is visible before completion
    }
    // One read is under way when the loop above sees the count change, and a second may begin
    // before the destructor asks for the stop. Without the early stop all 20 files would be read.
    EXPECT_LE(c.metadataCalls.load(), 2);
    // Checked right after the scope ends, so the destructor has to wait until the crawl has let go
    // of its provider.
    EXPECT_EQ(c.providersAlive.load(), 0);
    EXPECT_FALSE(called); // removed listeners are never called
}

TEST_F(PresetIndexTest, InstancesOfOnePluginShareTheirIndex) {
    c.presetLocations = {{"Factory", CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "", 0, {{"A", "a"}}}};
    const clap_plugin_factory_t* plugins =
        static_cast<const clap_plugin_factory_t*>(fake::entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_descriptor_t* desc = plugins->get_plugin_descriptor(plugins, 0);
    auto a = PresetIndex::forPlugin(&fake::presetFactory, desc);
    auto b = PresetIndex::forPlugin(&fake::presetFactory, desc);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(PresetIndex::forPlugin(nullptr, desc), nullptr);
    EXPECT_EQ(PresetIndex::forPlugin(&fake::presetFactory, nullptr), nullptr);
    // Lets the first crawl finish, so the count taken next is final and a later increase can come
    // just from a new crawl.
    a->waitUntilComplete(5s);
    const int crawls = c.metadataCalls.load();
    // Both owners must let go. If forPlugin kept the index alive by itself, the next call would
    // return the old one and the count would not move.
    a.reset();
    b.reset();
    auto again = PresetIndex::forPlugin(&fake::presetFactory, desc);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->waitUntilComplete(5s));
    EXPECT_GT(c.metadataCalls.load(), crawls); // a fresh crawl once nobody held the old one
}

} // namespace
