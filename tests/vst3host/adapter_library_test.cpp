// Guards the hosted CLAP library and the factory built from it, with fake CLAP entries: init and
// deinit exactly once, entries that must not be used, VST3 overrides and the optional classes, the
// search roots from the environment and the fallback search.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "adapter/fsutil.h"
#include "tests/vst3host/vst3host.h"

using namespace vst3host;
namespace fs = std::filesystem;

namespace {

/// Counters of a fake entry loaded in its own module (dlopen keeps one copy per file).
struct Counts {
    // This handle is a second reference to the same loaded file, so the counters read here are
    // those the library under test changes. It also keeps them mapped after that library is
    // closed, when the deinit count is read.
    explicit Counts(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Counts() {
        if (handle) dlclose(handle);
    }
    // The symbol is the address of an exported int, looked up and read again on each call, so the
    // value is current. The handle must not be null.
    int init() const { return *static_cast<int*>(dlsym(handle, "fake_init_count")); }
    int deinit() const { return *static_cast<int*>(dlsym(handle, "fake_deinit_count")); }
    void* handle;
};

// Copies byte by byte into 16-bit units, which is correct for ASCII text such as the names used
// here.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

/// A temporary directory removed at the end of the test.
struct TempDir {
    TempDir() {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/q729-vst3host-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form reports failure without throwing, as a destructor needs. Symbolic
        // links are removed as links and not followed, so a link cycle inside the directory does
        // no harm.
        fs::remove_all(path, ec);
    }
    fs::path path;
};

/// Sets an environment variable for one scope.
struct ScopedEnv {
    ScopedEnv(const char* n, const std::string& v) : name(n) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag tells a variable that was unset from one that was set but empty.
        if (const char* old = std::getenv(n)) previous = old, had = true;
        setenv(n, v.c_str(), 1);
    }
    ~ScopedEnv() {
        // A variable that did not exist before is removed again, since an empty value is not the
        // same as none.
        if (had) setenv(name, previous.c_str(), 1);
        else unsetenv(name);
    }
    const char* name;
    std::string previous;
    bool had = false;
};

} // namespace

TEST(Library, InitialisesOnceAndSkipsVersionZeroDescriptors) {
    // Opened before the library and closed after it, so the deinit count can still be read once
    // the library is gone.
    Counts counts(FAKE_CLAP_FULL);
    ASSERT_NE(counts.handle, nullptr);
    {
        // The inner scope ends the library's life, and its destructor is what raises the deinit
        // count from 0 to 1.
        Clap::Library lib;
        ASSERT_TRUE(lib.load(FAKE_CLAP_FULL));
        EXPECT_FALSE(lib.load(FAKE_CLAP_FULL)); // one entry per library
        EXPECT_EQ(counts.init(), 1);
        ASSERT_NE(lib.pluginFactory, nullptr);
        ASSERT_EQ(lib.plugins.size(), 2u);
        EXPECT_STREQ(lib.plugins[0]->id, "test.fake.synth");
        EXPECT_STREQ(lib.plugins[1]->id, "test.fake.verb");
        EXPECT_TRUE(lib.vst3InfoV1);
        ASSERT_NE(lib.get_vst3_info(0), nullptr);
        // Having the override factory does not mean each plug-in has an override: index 0 has one,
        // index 1 gives null.
        EXPECT_EQ(lib.get_vst3_info(1), nullptr);
        EXPECT_NE(lib.get_vst3_compatibility(), nullptr);
        EXPECT_NE(lib.araFactory, nullptr);
        EXPECT_FALSE(lib.loadedFromSelf);
        EXPECT_EQ(counts.deinit(), 0);
    }
    EXPECT_EQ(counts.deinit(), 1);
}

TEST(Library, EntriesThatMustNotBeUsed) {
    {
        Counts counts(FAKE_CLAP_V0);
        Clap::Library lib;
        EXPECT_TRUE(lib.load(FAKE_CLAP_V0)); // the symbol is there...
        EXPECT_EQ(counts.init(), 0);         // ...but a version-0 entry is never initialised
        // load() returning true therefore does not promise a plug-in factory; callers have to look
        // at pluginFactory or plugins too.
        EXPECT_EQ(lib.pluginFactory, nullptr);
        EXPECT_TRUE(lib.plugins.empty());
    }
    {
        Counts counts(FAKE_CLAP_INIT_FAILS);
        {
            // Scoped so that the destructor has run before the deinit count is read.
            Clap::Library lib;
            EXPECT_TRUE(lib.load(FAKE_CLAP_INIT_FAILS));
            EXPECT_EQ(counts.init(), 1);
            EXPECT_TRUE(lib.plugins.empty());
        }
        EXPECT_EQ(counts.deinit(), 0); // a refused init is owed no deinit
    }
    Clap::Library lib;
    EXPECT_FALSE(lib.load("/nonexistent/none.clap"));
    // This file exists but is no shared object, so it fails in dlopen like the missing path above.
    // Neither attempt may leave an entry behind.
    EXPECT_FALSE(lib.load(Q729_SOURCE_DIR "/README.md"));
    EXPECT_EQ(lib.entry, nullptr);
}

TEST(Library, SearchRootsFromTheEnvironment) {
    using P = std::vector<fs::path>;
    // Both values come in as arguments, so this test needs no environment changes. A null home or
    // list adds no root.
    EXPECT_EQ(Clap::clapSearchRoots(nullptr, nullptr), (P{"/usr/lib/clap"}));
    // Splitting "a::b:" at the colons gives "a", "", "b" and ""; the empty pieces are dropped. The
    // order is system directory, home, then the list.
    EXPECT_EQ(Clap::clapSearchRoots("/home/u", "a::b:"), (P{"/usr/lib/clap", "/home/u/.clap", "a", "b"}));
    // An empty home counts as none; otherwise "/.clap" would become a root.
    EXPECT_EQ(Clap::clapSearchRoots("", ":/opt/clap"), (P{"/usr/lib/clap", "/opt/clap"}));
}

TEST(Library, WalkSurvivesLinkCyclesAndFindsNestedFiles) {
    // Declared before the environment guards, so destruction in reverse order restores the
    // variables first and deletes the directories afterwards.
    TempDir home, extra;
    fs::create_directories(extra.path / "deep/er");
    fs::create_directory_symlink(extra.path, extra.path / "deep/loop"); // a cycle back to the root
    fs::copy_file(FAKE_CLAP_FULL, extra.path / "deep/er/fake-search.clap");
    // HOME points at an empty directory so that the user's own plug-ins cannot affect the result.
    ScopedEnv h("HOME", home.path.string());
    ScopedEnv c("CLAP_PATH", extra.path.string());

    const std::vector<fs::path> paths = Clap::getValidCLAPSearchPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), extra.path / "deep/er"), paths.end());
    // An upper bound and not an exact count, because the system directory is a root as well and
    // its contents differ between machines.
    EXPECT_LT(paths.size(), 20u); // each directory once, the cycle not followed round

    Clap::Library lib;
    ASSERT_TRUE(Clap::findPlugin(lib, "fake-search.clap")); // found in a directory below a root
    EXPECT_EQ(lib.plugins.size(), 2u);
    Clap::Library other;
    EXPECT_FALSE(Clap::findPlugin(other, "../escape.clap"));
    EXPECT_FALSE(Clap::findPlugin(other, "absent.clap"));
}

TEST(FactoryFromEntry, OverridesOptionalClassesAndOneInitAcrossRequests) {
    Module m(FAKE_VST3_FULL);
    ASSERT_TRUE(m.loaded()) << m.error();
    // These point into the loaded module, so they are valid while m is alive and show later
    // changes without another lookup.
    auto* inits = static_cast<int*>(m.symbol("fake_init_count"));
    auto* deinits = static_cast<int*>(m.symbol("fake_deinit_count"));
    ASSERT_TRUE(inits && deinits);
    ASSERT_TRUE(m.entry());
    {
        // The scope makes the factory and the objects created from it go away before exit() is
        // called below.
        Ref f = m.factory();
        ASSERT_TRUE(f);
        Record fi(layout::PFactoryInfo::size);
        f.call<tresult>(slot::Factory::getFactoryInfo, fi.data());
        EXPECT_EQ(fi.text8(layout::PFactoryInfo::vendor, 64), "Fake Vendor");
        EXPECT_EQ(fi.text8(layout::PFactoryInfo::url, 256), "https://fake.example");
        EXPECT_EQ(fi.text8(layout::PFactoryInfo::email, 128), "");

        // synth, verb, compatibility, one ARA class (the second ARA id names no descriptor)
        ASSERT_EQ(f.call<int32_t>(slot::Factory::countClasses), 4);
        // The three interface versions describe the same classes under the same indexes, which the
        // loop relies on.
        Ref f2 = f.query(iid::IPluginFactory2);
        Ref f3 = f.query(iid::IPluginFactory3);
        ASSERT_TRUE(f2 && f3);
        struct Expected {
            const char* cid;
            const char* category;
            const char* name;
            const char* sub;
            const char* vendor;
            const char* version;
        };
        const Expected rows[] = {
            {"000102030405060708090A0B0C0D0E0F", "Audio Module Class", "Fake Synth", "Instrument|Synth|Mono",
             "Synth House", "0.9"},
            // derived ids: checked below against an independent tool
            {"", "Audio Module Class", "Fake Verb", "Fx|Reverb", "Verb Maker", ""},
            {"", "Plugin Compatibility Class", "Compatibility", "", "Fake Vendor", ""},
            {"", "ARA Main Factory Class", "Fake Verb", "", "", ""},
        };
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            Record c(layout::PClassInfo2::size);
            ASSERT_EQ(f2.call<tresult>(slot::Factory::getClassInfo2, i, c.data()), kResultOk);
            // An empty cid in the table means the id is not compared here.
            if (*rows[i].cid) {
                EXPECT_EQ(c.id(0).text(), rows[i].cid);
            }
            EXPECT_EQ(c.text8(layout::PClassInfo::category, 32), rows[i].category);
            EXPECT_EQ(c.text8(layout::PClassInfo::name, 64), rows[i].name);
            EXPECT_EQ(c.text8(layout::PClassInfo2::subCategories, 128), rows[i].sub);
            EXPECT_EQ(c.text8(layout::PClassInfo2::vendor, 64), rows[i].vendor);
            EXPECT_EQ(c.text8(layout::PClassInfo2::version, 64), rows[i].version);
            EXPECT_EQ(c.text8(layout::PClassInfo2::sdkVersion, 64), "VST 3.8.0");
            EXPECT_EQ(c.i32(layout::PClassInfo::cardinality), 0x7FFFFFFF);
            // The Unicode record must agree with the 8-bit one on id, name and vendor.
            Record w(layout::PClassInfoW::size);
            ASSERT_EQ(f3.call<tresult>(slot::Factory::getClassInfoUnicode, i, w.data()), kResultOk);
            EXPECT_EQ(w.id(0), c.id(0));
            EXPECT_EQ(w.text16(layout::PClassInfoW::name, 64), widen(rows[i].name));
            EXPECT_EQ(w.text16(layout::PClassInfoW::vendor, 64), widen(rows[i].vendor));
        }
        // Read again outside the loop because the compat and ara records also serve as class ids
        // for createInstance.
        Record verb(layout::PClassInfo2::size), compat(layout::PClassInfo2::size), ara(layout::PClassInfo2::size);
        f2.call<tresult>(slot::Factory::getClassInfo2, 1, verb.data());
        f2.call<tresult>(slot::Factory::getClassInfo2, 2, compat.data());
        f2.call<tresult>(slot::Factory::getClassInfo2, 3, ara.data());
        // Python: uuid.uuid5(uuid.NAMESPACE_DNS, name) for "test.fake.verb", "test.fake.synth-compatibility",
        // "test.fake.verb-ARA".
        EXPECT_EQ(verb.id(0).text(), "03FFAFEB399C55269986C24D92F1C3EE");
        EXPECT_EQ(compat.id(0).text(), "8A8DB9747036599E8842E33F62A3F766");
        EXPECT_EQ(ara.id(0).text(), "82F5745EE2CC5ECA8BB045CFBA3A912D");

        // The compatibility object writes the JSON through the host's stream.
        struct Sink : HostObject {
            std::string bytes;
            Sink() {
                // The functions stand in the stream's table order: read, write, seek, tell.
                // Position decides which one is called, so they must not be reordered; only write
                // does any work. The lambdas capture nothing and find their object through self.
                addInterface(iid::IBStream,
                             {fn([](void*, void*, int32_t, int32_t*) -> tresult { return kNotImplemented; }),
                              fn([](void* self, void* buf, int32_t n, int32_t* done) -> tresult {
                                  // Appending keeps the text whole even if it arrives in several
                                  // writes.
                                  ownerOf<Sink>(self)->bytes.append(static_cast<const char*>(buf), n);
                                  if (done) *done = n;
                                  return kResultOk;
                              }),
                              fn([](void*, int64_t, int32_t, int64_t*) -> tresult { return kNotImplemented; }),
                              fn([](void*, int64_t*) -> tresult { return kNotImplemented; })});
            }
        } sink;
        void* obj = nullptr;
        // The class id is the first field of the record, at offset 0, so the record's own address
        // serves as the id pointer.
        ASSERT_EQ(f.call<tresult>(slot::Factory::createInstance, compat.data(), iid::IPluginCompatibility.data(), &obj),
                  kResultOk);
        Ref json(obj);
        EXPECT_EQ(json.call<tresult>(slot::PluginCompatibility::getCompatibilityJSON, sink.facet(iid::IBStream)),
                  kResultOk);
        EXPECT_EQ(sink.bytes, "[{\"New\": \"00000000000000000000000000000001\", \"Old\": []}]");
        json.reset();
        // Back to the sink's own single reference: the compatibility object has not kept the
        // stream.
        EXPECT_EQ(sink.refCount(), 1);

        // Cleared so that a failed call cannot leave the address of the object released above.
        obj = nullptr;
        ASSERT_EQ(f.call<tresult>(slot::Factory::createInstance, ara.data(), iid::IMainFactory.data(), &obj), kResultOk);
        Ref mainFactory(obj);
        const void* araRecord = mainFactory.call<const void*>(slot::MainFactory::getFactory);
        ASSERT_NE(araRecord, nullptr);
        // The fake's record begins with the int 42, so reading it shows that the pointer came
        // through intact.
        EXPECT_EQ(*static_cast<const int*>(araRecord), 42);
    }
    for (int i = 0; i < 3; ++i) {
        // The reference is dropped at the end of each pass, so the next request starts with no
        // factory alive.
        Ref again = m.factory(); // rebuilt after the last release, never re-initialised
        EXPECT_TRUE(again);
    }
    EXPECT_EQ(*inits, 1);
    EXPECT_TRUE(m.exit());
    EXPECT_EQ(*deinits, 1);
    // The second exit has nothing left to end: it reports false and the deinit count stays at 1.
    EXPECT_FALSE(m.exit());
    EXPECT_EQ(*deinits, 1);
}

TEST(FactoryFromEntry, FallbackSearchFindsASeparateClapFile) {
    TempDir home, dir;
    // The module's own file name with ".clap": the entry it looks for when it has none itself.
    const std::string name = fs::path(NO_ENTRY_VST3).stem().string() + ".clap";
    fs::copy_file(FAKE_CLAP_FULL, dir.path / name);
    ScopedEnv h("HOME", home.path.string());
    {
        // The listed directory does not exist, so the search must cope with a missing root. Entry
        // and exit still succeed; the failure shows only as a null factory.
        ScopedEnv c("CLAP_PATH", (home.path / "nothing-here").string());
        Module m(NO_ENTRY_VST3);
        ASSERT_TRUE(m.loaded()) << m.error();
        ASSERT_TRUE(m.entry());
        EXPECT_FALSE(m.factory()); // nothing reachable: no factory
        EXPECT_TRUE(m.exit());
    }
    {
        ScopedEnv c("CLAP_PATH", dir.path.string());
        // Opened anew under the changed CLAP_PATH. The class count must equal that of the module
        // with its own entry.
        Module m(NO_ENTRY_VST3);
        ASSERT_TRUE(m.entry());
        Ref f = m.factory();
        ASSERT_TRUE(f);
        EXPECT_EQ(f.call<int32_t>(slot::Factory::countClasses), 4);
        // Without this, f would be released at the end of the scope, after exit().
        f.reset();
        EXPECT_TRUE(m.exit());
    }
}

TEST(FactoryFromEntry, NoFactoryForUnusableEntries) {
    // A version-0 entry and a refused init look the same to the host: the module loads and enters
    // normally, then offers no factory.
    for (const char* path : {FAKE_VST3_V0, FAKE_VST3_INIT_FAILS}) {
        Module m(path);
        ASSERT_TRUE(m.loaded()) << m.error();
        ASSERT_TRUE(m.entry());
        EXPECT_FALSE(m.factory()) << path;
        EXPECT_TRUE(m.exit());
    }
}
