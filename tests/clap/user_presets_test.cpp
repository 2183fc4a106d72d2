// The player's own presets through the loaded module: saving through the plug-in's own
// extension, the file on disk, the preset-discovery listing of the user folder, loading by
// path, renaming and deleting, and what broken, foreign and hostile files and names do.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "plugin/ext_user_presets.h"
#include "tests/clap/fixture.h"
#include "tools/hostkit/preset_catalog.h"

namespace fs = std::filesystem;

namespace {

const char* const PLUGIN = "com.brenlow.sorvane-q729-ii";

/// Every test gets an empty XDG_DATA_HOME of its own, so nothing touches the real home.
class UserPresets : public ct::Core {
protected:
    fs::path home;
    fs::path folder;

    void SetUp() override {
        char tmpl[] = "/tmp/q729-up-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        home = tmpl;
        folder = home / "sorvane-q729" / "presets";
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(home); }

    const q729_plugin_user_presets& up() const {
        return *plug->ext<q729_plugin_user_presets>(CLAP_EXT_Q729_USER_PRESETS);
    }
    bool save(const char* name, bool overwrite = false, std::string* why = nullptr) const {
        char error[256] = "";
        const bool ok = up().save(p(), name, overwrite, error, sizeof error);
        if (why) *why = error;
        return ok;
    }
    bool loadFile(const fs::path& path) const {
        auto* load = plug->ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
        return load->from_location(p(), CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr);
    }
    std::vector<PresetListing> users() const {
        std::vector<PresetListing> out;
        for (const PresetListing& e : discoverPresets(ct::module().entry(), PLUGIN))
            if (e.kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE) out.push_back(e);
        return out;
    }
    void write(const fs::path& path, const std::string& text) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    /// A host's automation moving one control.
    void set(clap_id id, double v) const {
        th::InputEvents in;
        in.addParam(id, v);
        params().flush(p(), in.list(), nullptr);
    }
    std::string current() const {
        char path[512] = "?";
        EXPECT_TRUE(up().current(p(), path, sizeof path));
        return path;
    }
};

TEST_F(UserPresets, SaveListLoadRoundTripKeepsToneNotCalibration) {
    EXPECT_FALSE(fs::exists(folder)); // created on the first save, not before
    ASSERT_TRUE(plug->loadState("1=7.25\n2=3.5\n6=-4\n14=-3\n16=80\n12=250\n15=1\n17=0\n"));
    ASSERT_TRUE(save("Sunday gig"));
    const fs::path file = folder / "Sunday gig.q729preset";
    ASSERT_TRUE(fs::exists(file));
    // The host's preset browser hears that the sound is now this file (CLAP has no notice of
    // a folder's change; an indexer finds new files when it crawls the declared folder).
    ASSERT_FALSE(host.presetLoads.empty());
    EXPECT_EQ(host.presetLoads.back().location, file.string());
    EXPECT_EQ(host.presetLoads.back().kind, uint32_t(CLAP_PRESET_DISCOVERY_LOCATION_FILE));
    const std::string text = read(file);
    EXPECT_EQ(text.rfind("Sorvane Q729-II preset 1\nname=Sunday gig\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n1=7.25\n"), std::string::npos);
    for (const char* never : {"\n12=", "\n15=", "\n17=", "\n999="}) EXPECT_EQ(text.find(never), std::string::npos) << never;

    const std::vector<PresetListing> listed = users();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Sunday gig");
    EXPECT_EQ(listed[0].category, "User");
    EXPECT_EQ(listed[0].location, file.string());
    EXPECT_EQ(listed[0].flags, uint32_t(CLAP_PRESET_DISCOVERY_IS_USER_CONTENT));

    EXPECT_EQ(current(), file.string());
    // The state names it while the values are the preset's, so a reloaded session shows it.
    const std::string named = plug->saveState();
    EXPECT_NE(named.find("\n2101=" + file.string() + "\n2102=Sunday gig\n"), std::string::npos) << named;
    set(2, 9.0); // moved away: no longer the preset, and the state no longer names it
    EXPECT_EQ(current(), "");
    EXPECT_EQ(plug->saveState().find("2101="), std::string::npos);
    ASSERT_TRUE(plug->loadState(named));
    EXPECT_EQ(current(), file.string());
    ASSERT_TRUE(plug->loadState("1=5\n"));
    EXPECT_EQ(current(), ""); // a state naming none

    // A fresh instance with another calibration loads the tone and keeps its calibration.
    th::Instance other(ct::module(), host);
    ASSERT_TRUE(other.loadState("1=2\n12=100\n15=0\n"));
    auto* load = other.ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    const size_t loads = host.presetLoads.size();
    ASSERT_TRUE(load->from_location(other.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(), nullptr));
    for (const auto& [id, v] : std::vector<std::pair<clap_id, double>>{{1, 7.25}, {2, 3.5}, {6, -4}, {14, -3}, {16, 80}, {12, 100}, {15, 0}})
        EXPECT_EQ(other.value(id), v) << "param " << id;
    ASSERT_EQ(host.presetLoads.size(), loads + 1);
    EXPECT_EQ(host.presetLoads.back().location, file.string());
    char path[512];
    auto* ext = other.ext<q729_plugin_user_presets>(CLAP_EXT_Q729_USER_PRESETS);
    ASSERT_TRUE(ext->current(other.plugin(), path, sizeof path));
    EXPECT_EQ(std::string(path), file.string());
    // A factory preset takes over the name.
    ASSERT_TRUE(load->from_location(other.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "dub-sub"));
    ASSERT_TRUE(ext->current(other.plugin(), path, sizeof path));
    EXPECT_STREQ(path, "");
}

TEST_F(UserPresets, OverwriteRenameAndDeleteFollowTheFolder) {
    std::string why;
    ASSERT_TRUE(save("Gig"));
    EXPECT_FALSE(save("Gig", false, &why));
    EXPECT_NE(why.find("exists"), std::string::npos) << why;
    set(3, 8.0);
    ASSERT_TRUE(save("Gig", true));
    EXPECT_NE(read(folder / "Gig.q729preset").find("\n3=8\n"), std::string::npos);

    ASSERT_TRUE(save("Other"));
    char error[256] = "";
    const std::string gig = (folder / "Gig.q729preset").string();
    EXPECT_FALSE(up().rename(p(), gig.c_str(), "Other", error, sizeof error)); // taken
    ASSERT_TRUE(up().rename(p(), gig.c_str(), "Gig 2024", error, sizeof error)) << error;
    EXPECT_FALSE(fs::exists(gig));
    std::vector<PresetListing> listed = users();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Gig 2024");
    EXPECT_EQ(listed[1].name, "Other");
    ASSERT_TRUE(loadFile(folder / "Gig 2024.q729preset"));
    EXPECT_EQ(plug->value(3), 8.0);

    const std::string renamed = (folder / "Gig 2024.q729preset").string();
    ASSERT_TRUE(up().remove(p(), renamed.c_str(), error, sizeof error)) << error;
    EXPECT_FALSE(up().remove(p(), renamed.c_str(), error, sizeof error));
    listed = users();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Other");
    EXPECT_EQ(current(), ""); // the deleted preset is no longer current
}

TEST_F(UserPresets, HostileNamesStayInTheFolderAndCollisionsAreCaught) {
    struct Case {
        const char* name;
        const char* file; // expected file name, null: refused
    } cases[] = {
        {"../../escape", "_.-..-escape.q729preset"},
        {".hidden", "_hidden.q729preset"},
        {"a/b", "a-b.q729preset"},
        {"back\\slash", "back-slash.q729preset"},
        {"tab\there\nnewline", "tabherenewline.q729preset"},
        {"  padded  ", "padded.q729preset"},
        {"Bässe ünd ☂", "Bässe ünd ☂.q729preset"},
        {"", nullptr},
        {" \t\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(save(c.name), c.file != nullptr);
        if (c.file) {
            EXPECT_TRUE(fs::exists(folder / c.file));
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1); // only sorvane-q729/
    std::string why;
    EXPECT_FALSE(save("a-b", true, &why)); // maps to the file of "a/b": never overwritten
    EXPECT_NE(why.find("a/b"), std::string::npos) << why;
    // A long name is cut on a character boundary, and the file still loads under it.
    const std::string longName(100, 'x');
    ASSERT_TRUE(save((longName + "ééééééééééééé").c_str()));
    bool found = false;
    for (const PresetListing& e : users()) found |= e.name.rfind(longName, 0) == 0 && e.name.size() <= 120;
    EXPECT_TRUE(found);
    // Names read back as saved, control bytes dropped, a backslash kept.
    std::set<std::string> names;
    for (const PresetListing& e : users()) names.insert(e.name);
    for (const char* name : {"../../escape", ".hidden", "a/b", "back\\slash", "tabherenewline", "padded", "Bässe ünd ☂"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

TEST_F(UserPresets, BrokenForeignAndLaterFilesChangeNothingElse) {
    ASSERT_TRUE(save("Good"));
    write(folder / "corrupt.q729preset", "\x01\x02garbage\n1=3\n");
    write(folder / "empty.q729preset", "");
    write(folder / "novalues.q729preset", "Sorvane Q729-II preset 1\nname=Nothing\n");
    write(folder / "notes.txt", "Sorvane Q729-II preset 1\nname=Text\n1=2\n");
    write(folder / ".hidden.q729preset", "Sorvane Q729-II preset 1\nname=Hidden\n1=2\n");
    fs::create_directories(folder / "dir.q729preset");
    write(folder / "unreadable.q729preset", "Sorvane Q729-II preset 1\nname=Locked\n1=2\n");
    ::chmod((folder / "unreadable.q729preset").c_str(), 0);
    const bool root = ::access((folder / "unreadable.q729preset").c_str(), R_OK) == 0;
    // From a later version: unknown keys and lines, a CRLF line end; what this version knows loads.
    write(folder / "later.q729preset",
          "Sorvane Q729-II preset 7\r\nname=From the future\r\ncategory=Live\n"
          "description=Two\\nlines, a \\\\ and \\x41\\q\nmood=dark\n1=6.5\n88=1\n4001=zzz\n2=bogus\n");

    // A long tail (a stored impulse response) does not stop it being listed.
    write(folder / "big.q729preset", "Sorvane Q729-II preset 1\nname=Big\n1=2\n" + std::string(200000, 'x') + "\n");

    const std::vector<PresetListing> listed = users();
    ASSERT_EQ(listed.size(), root ? 4u : 3u);
    EXPECT_EQ(listed[0].name, "Big");
    EXPECT_EQ(listed[1].name, "From the future");
    EXPECT_EQ(listed[1].category, "Live");
    EXPECT_EQ(listed[1].description, "Two\nlines, a \\ and Aq"); // escapes read back; an unknown one keeps its letter
    EXPECT_EQ(listed[2].name, "Good");

    const std::string before = plug->saveState();
    for (const char* bad : {"corrupt.q729preset", "empty.q729preset", "novalues.q729preset", "dir.q729preset", "missing.q729preset"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(loadFile(folder / bad));
        EXPECT_EQ(plug->saveState(), before);
    }
    ASSERT_TRUE(loadFile(folder / "later.q729preset"));
    EXPECT_EQ(plug->value(1), 6.5);
    // Saving over a file that is not a preset is refused, and it stays as it was.
    std::string why;
    EXPECT_FALSE(save("corrupt", true, &why));
    EXPECT_EQ(read(folder / "corrupt.q729preset"), "\x01\x02garbage\n1=3\n");
}

} // namespace
