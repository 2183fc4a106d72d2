// Drives the built VST3 bundle as a host would (dlopen, raw vtable slots, record offsets from the
// facts sheet): exports, factory and class information, reference counts, module exit misuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/vst3host/vst3host.h"

using namespace vst3host;

namespace {

// uuid.uuid5(uuid.NAMESPACE_DNS, "com.brenlow.sorvane-q729-ii") = 41693e75-176c-5888-9cc9-886434d87889
const Iid kClassId = Iid::hex("41693E75176C58889CC9886434D87889");

// Turns each char into one UTF-16 unit without decoding, so it fits ASCII text only.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

} // namespace

TEST(Vst3Module, ExportsOnlyTheEntrySymbols) {
    for (const char* path : {Q729_VST3_PATH, Q729_CLAP_PATH}) {
        // The option -D lists the dynamic symbols and --defined-only drops the imported ones. The
        // single quotes keep a path with spaces in one piece.
        const std::string cmd = std::string("nm -D --defined-only '") + path + "'";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::set<std::string> names;
        char line[512];
        while (std::fgets(line, sizeof line, p)) {
            // Each buffer is one byte larger than its width in the sscanf format (63, 7, 399),
            // which leaves room for the terminator.
            char addr[64], type[8], name[400];
            if (std::sscanf(line, "%63s %7s %399s", addr, type, name) == 3) names.insert(name);
        }
        // Also catches an nm that is missing or fails.
        EXPECT_EQ(pclose(p), 0);
        // Equality works both ways: a missing entry point fails as much as an extra symbol. Both
        // binaries must export all four names.
        EXPECT_EQ(names, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit", "clap_entry"}))
            << path;
    }
}

// Reads the factory through its first interface and then the two later ones, creates a component,
// and returns every reference before asking for the factory again. The blocks matter: each Ref
// gives its reference back at the end of its scope, and the counts and the final exit depend on
// that.
TEST(Vst3Module, FactoryAndClassInfoAsAHostReadsThem) {
    Module m(Q729_VST3_PATH);
    ASSERT_TRUE(m.loaded()) << m.error();
    ASSERT_TRUE(m.entry());
    {
        Ref factory = m.factory();
        ASSERT_TRUE(factory);
        EXPECT_EQ(factory.refCount(), 1u);
        {
            // A second request returns the same object with one more reference, which the end of
            // this block gives back.
            Ref again = m.factory();
            EXPECT_EQ(again.get(), factory.get());
            EXPECT_EQ(factory.refCount(), 2u);
        }
        EXPECT_EQ(factory.refCount(), 1u);

        Record fi(layout::PFactoryInfo::size);
        EXPECT_EQ(factory.call<tresult>(slot::Factory::getFactoryInfo, fi.data()), kResultOk);
        EXPECT_EQ(fi.text8(layout::PFactoryInfo::vendor, 64), "brenlow");
        EXPECT_EQ(fi.text8(layout::PFactoryInfo::url, 256), "");
        EXPECT_EQ(fi.text8(layout::PFactoryInfo::email, 128), "");
        EXPECT_EQ(fi.i32(layout::PFactoryInfo::flags), 16);

        ASSERT_EQ(factory.call<int32_t>(slot::Factory::countClasses), 1);
        Record ci(layout::PClassInfo::size);
        ASSERT_EQ(factory.call<tresult>(slot::Factory::getClassInfo, 0, ci.data()), kResultOk);
        EXPECT_EQ(ci.id(layout::PClassInfo::cid), kClassId) << ci.id(0).text();
        EXPECT_EQ(ci.i32(layout::PClassInfo::cardinality), 0x7FFFFFFF);
        EXPECT_EQ(ci.text8(layout::PClassInfo::category, 32), "Audio Module Class");
        EXPECT_EQ(ci.text8(layout::PClassInfo::name, 64), "Sorvane Q729-II Bass Amp");
        // With one class, 0 is the only valid index. The argument is signed, so both sides are
        // tried: 1 above and -1 below.
        EXPECT_EQ(factory.call<tresult>(slot::Factory::getClassInfo, 1, ci.data()), kInvalidArgument);
        EXPECT_EQ(factory.call<tresult>(slot::Factory::getClassInfo, -1, ci.data()), kInvalidArgument);

        Ref f2 = factory.query(iid::IPluginFactory2);
        ASSERT_TRUE(f2);
        // The newer interface shares the factory's count: the reference held by f2 raises it from
        // 1 to 2.
        EXPECT_EQ(factory.refCount(), 2u);
        Record c2(layout::PClassInfo2::size);
        ASSERT_EQ(f2.call<tresult>(slot::Factory::getClassInfo2, 0, c2.data()), kResultOk);
        EXPECT_EQ(c2.id(0), kClassId);
        EXPECT_EQ(c2.text8(layout::PClassInfo::category, 32), "Audio Module Class");
        EXPECT_EQ(c2.u32(layout::PClassInfo2::classFlags), 0u);
        EXPECT_EQ(c2.text8(layout::PClassInfo2::subCategories, 128), "Fx|Distortion");
        EXPECT_EQ(c2.text8(layout::PClassInfo2::vendor, 64), "brenlow");
        EXPECT_EQ(c2.text8(layout::PClassInfo2::version, 64), Q729_VERSION);
        EXPECT_EQ(c2.text8(layout::PClassInfo2::sdkVersion, 64), "VST 3.8.0");

        Ref f3 = factory.query(iid::IPluginFactory3);
        ASSERT_TRUE(f3);
        Record cw(layout::PClassInfoW::size);
        ASSERT_EQ(f3.call<tresult>(slot::Factory::getClassInfoUnicode, 0, cw.data()), kResultOk);
        EXPECT_EQ(cw.id(0), kClassId);
        EXPECT_EQ(cw.i32(layout::PClassInfo::cardinality), 0x7FFFFFFF);
        EXPECT_EQ(cw.text8(layout::PClassInfo::category, 32), "Audio Module Class");
        // Compared with the 8-bit name read through f2, so the two records must agree with each
        // other.
        EXPECT_EQ(cw.text16(layout::PClassInfoW::name, 64), widen(c2.text8(layout::PClassInfo::name, 64)));
        EXPECT_EQ(cw.u32(layout::PClassInfoW::classFlags), 0u);
        EXPECT_EQ(cw.text8(layout::PClassInfoW::subCategories, 128), "Fx|Distortion");
        EXPECT_EQ(cw.text16(layout::PClassInfoW::vendor, 64), u"brenlow");
        EXPECT_EQ(cw.text16(layout::PClassInfoW::version, 64), widen(Q729_VERSION));
        EXPECT_EQ(cw.text16(layout::PClassInfoW::sdkVersion, 64), u"VST 3.8.0");
        EXPECT_EQ(f3.call<tresult>(slot::Factory::setHostContext, nullptr), kResultOk);

        // The class id creates the single-component object; the caller holds its only reference.
        void* created = nullptr;
        // Fatal on failure, because the lines below call through the returned pointer.
        ASSERT_EQ(factory.call<tresult>(slot::Factory::createInstance, kClassId.data(), iid::IComponent.data(),
                                        &created),
                  kResultOk);
        // Takes over the reference that createInstance handed out and adds none, hence the count
        // of 1.
        Ref component(created);
        EXPECT_EQ(component.refCount(), 1u);
        // The queried interface is held by a temporary and released at the end of the statement,
        // as in the next line.
        EXPECT_TRUE(component.query(iid::IEditController));
        EXPECT_TRUE(component.query(iid::IAudioProcessor));
        component.reset();

        // Unknown class ids get no object and a cleared out pointer.
        const Iid unknown = Iid::hex("00112233445566778899AABBCCDDEEFF");
        // Starts as a non-null address, so a null afterwards must have been written by the call.
        void* obj = &obj;
        EXPECT_EQ(factory.call<tresult>(slot::Factory::createInstance, unknown.data(), iid::IComponent.data(), &obj),
                  kNoInterface);
        EXPECT_EQ(obj, nullptr);

        // Interfaces a factory does not have are refused with a cleared out pointer.
        tresult r = kResultOk;
        // The result starts as kResultOk, so the kNoInterface checked next must come from this
        // query.
        EXPECT_FALSE(factory.query(iid::IComponent, &r));
        EXPECT_EQ(r, kNoInterface);
        Ref unknownIface = factory.query(iid::FUnknown);
        // Asking for FUnknown must lead back to the same pointer, the rule by which COM-style
        // objects are told apart.
        EXPECT_EQ(unknownIface.get(), factory.get());
    }
    // Every reference given back: the next request builds the factory again, with the same classes.
    {
        Ref rebuilt = m.factory();
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(rebuilt.refCount(), 1u);
        EXPECT_EQ(rebuilt.call<int32_t>(slot::Factory::countClasses), 1);
        Record fi(layout::PFactoryInfo::size);
        EXPECT_EQ(rebuilt.call<tresult>(slot::Factory::getFactoryInfo, fi.data()), kResultOk);
        EXPECT_EQ(fi.text8(layout::PFactoryInfo::vendor, 64), "brenlow");
    }
    // Stands outside the blocks so that no Ref is still held when the module exits.
    EXPECT_TRUE(m.exit());
}

// Follows the module's entry count: two entries make 2, the exits bring it to 1 and then 0, and
// two more exits are refused. They must not push the count below 0, or the single entry that
// follows would not be enough to make the module work again.
TEST(Vst3Module, EntriesAndExitsBalanceAndExtraExitsAreRefused) {
    Module m(Q729_VST3_PATH);
    ASSERT_TRUE(m.loaded()) << m.error();
    EXPECT_TRUE(m.entry());
    EXPECT_TRUE(m.entry());
    { EXPECT_TRUE(m.factory()); }
    EXPECT_TRUE(m.exit());
    { EXPECT_TRUE(m.factory()); } // still entered once
    EXPECT_TRUE(m.exit());
    EXPECT_FALSE(m.exit());
    EXPECT_FALSE(m.exit());
    // A fresh entry after the misuse initialises again and works.
    EXPECT_TRUE(m.entry());
    {
        Ref f = m.factory();
        ASSERT_TRUE(f);
        EXPECT_EQ(f.call<int32_t>(slot::Factory::countClasses), 1);
    }
    EXPECT_TRUE(m.exit());
}
