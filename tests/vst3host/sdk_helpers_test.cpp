// Guards the VST3 helper classes: reference counts and queries, FUID texts, the factory's class
// table and creation, the module entry's counter and priority lists, and the UTF-8/UTF-16 helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/vst3/helpers/fobject.h"
#include "sdk/vst3/helpers/moduleinit.h"
#include "sdk/vst3/helpers/pluginfactory.h"
#include "sdk/vst3/helpers/smartpointer.h"
#include "sdk/vst3/helpers/stringconvert.h"
#include "sdk/vst3/helpers/ustring.h"
#include "sdk/vst3/vst3.h"

// Drives the helper layer through its public calls and checks results, reference counts and buffer
// contents. Handler is the counted object shared by the object, smart pointer and factory tests;
// its destructor bumps a global counter that those tests reset before relying on it. The factory
// test creates handlers through makeHandler, which also reports the new object back to the test.
// The module entry test depends on initialisers and terminators registered during static
// initialisation, and on entry and exit calls being balanced when it ends. The string tests use
// small buffers to pin down truncation and termination.
extern "C" bool ModuleEntry(void*) noexcept;
extern "C" bool ModuleExit() noexcept;

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

int destroyed = 0;

// Combines the counted base with one real interface, so queries for FUnknown, for
// IComponentHandler and for an unsupported interface can all be tried on it.
struct Handler : FObject, IComponentHandler {
    ~Handler() override { ++destroyed; }
    tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
    OBJ_METHODS(Handler, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(IComponentHandler)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)
};

} // namespace

TEST(FObject, CountsQueriesAndDeletesOnce) {
    destroyed = 0;
    auto* h = new Handler;
    EXPECT_EQ(h->getRefCount(), 1);
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(h->queryInterface(FUnknown::iid, &a), kResultOk);
    ASSERT_EQ(h->queryInterface(FUnknown::iid, &b), kResultOk);
    // COM identity rule: asking one object for FUnknown must give the same address each time,
    // because callers compare these pointers to recognise an object.
    EXPECT_EQ(a, b);
    EXPECT_EQ(h->getRefCount(), 3);
    void* c = nullptr;
    ASSERT_EQ(h->queryInterface(IComponentHandler::iid, &c), kResultOk);
    // With two base classes the interface part may sit at another address than the object, so the
    // expected value needs the cast.
    EXPECT_EQ(c, static_cast<IComponentHandler*>(h));
    // Starts non-null so the check below proves that a failed query clears the pointer.
    void* none = &a;
    EXPECT_EQ(h->queryInterface(IEditController::iid, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(h->getRefCount(), 4);
    EXPECT_TRUE(h->isTypeOf("Handler"));
    EXPECT_TRUE(h->isTypeOf("FObject"));
    EXPECT_FALSE(h->isTypeOf("FObject", false));
    // One creation reference plus three successful queries make 4; three releases leave 1, and the
    // fourth destroys the object.
    for (int i = 0; i < 3; ++i) h->release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(h->release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(SmartPointer, AssignmentAdoptionAndQueriesKeepCountsRight) {
    destroyed = 0;
    auto* h = new Handler; // 1
    {
        IPtr<Handler> p = h;  // 2
        p = h;                // same pointer: unchanged
        EXPECT_EQ(h->getRefCount(), 2);
        IPtr<Handler> q = shared(h); // 3
        // The move hands over q's reference, so the count stays at 3.
        IPtr<Handler> moved = std::move(q);
        EXPECT_EQ(q.get(), nullptr);
        EXPECT_EQ(h->getRefCount(), 3);
        FUnknownPtr<IComponentHandler> handler(h->unknownCast()); // 4
        EXPECT_TRUE(handler);
        EXPECT_EQ(h->getRefCount(), 4);
        FUnknownPtr<IEditController> none(h->unknownCast());
        EXPECT_FALSE(none);
        EXPECT_EQ(h->getRefCount(), 4);
        IPtr<Handler> adopted;
        // Takes no new reference. At the closing brace p, moved, handler and adopted release one
        // each, which matches the count of 4, so the object dies exactly once.
        adopted.reset(h); // adopts the creation reference
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Fuid, WordsBytesAndTexts) {
    const FUID id(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210);
    // Each word is stored high byte first, whatever the byte order of the machine: 0x01234567
    // becomes 01 23 45 67.
    const unsigned char expected[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                        0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    EXPECT_EQ(std::memcmp(id.data, expected, 16), 0);
    EXPECT_EQ(id.getLong3(), 0xFEDCBA98u);
    char text[33];
    id.toString(text);
    EXPECT_STREQ(text, "0123456789ABCDEFFEDCBA9876543210");
    // 32 digits, 4 hyphens, 2 braces and the terminator make 39.
    char reg[39];
    id.toRegistryString(reg);
    EXPECT_STREQ(reg, "{01234567-89AB-CDEF-FEDC-BA9876543210}");
    char line[100];
    id.print(FUID::kFUID, line, sizeof line);
    EXPECT_STREQ(line, "FUID (0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210)");
    id.print(FUID::kCLASS_UID, line, sizeof line);
    EXPECT_STREQ(line, "DECLARE_CLASS_IID (Interface, 0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210)");
    FUID back;
    EXPECT_TRUE(back.fromString(text));
    EXPECT_EQ(back, id);
    // Only 31 digits, so the text is refused.
    EXPECT_FALSE(back.fromString("0123456789ABCDEFFEDCBA987654321"));
    FUID fromReg;
    EXPECT_TRUE(fromReg.fromRegistryString(reg));
    EXPECT_EQ(fromReg, id);
    EXPECT_FALSE(FUID().isValid());
    FUID random;
    EXPECT_TRUE(random.generate());
    EXPECT_TRUE(random.isValid());
    EXPECT_TRUE(FUID(0, 0, 0, 1) < FUID(0, 0, 0, 2));
}

namespace {

int created = 0;
// The returned object carries its creation reference, which the factory has to give up after its
// query. A non-null context must point to a Handler pointer; it receives a borrowed pointer that
// dangles once the object is released.
FUnknown* makeHandler(void* context) {
    ++created;
    if (context) *static_cast<Handler**>(context) = nullptr;
    auto* h = new Handler;
    if (context) *static_cast<Handler**>(context) = h;
    return h->unknownCast();
}

// The record starts zeroed, so fields not set here stay empty. strcpy has no bound: name must fit
// its 64-byte field, terminator included.
PClassInfo2 info2(const FUID& cid, const char* name) {
    PClassInfo2 i{};
    std::memcpy(i.cid, cid.data, 16);
    i.cardinality = PClassInfo::kManyInstances;
    std::strcpy(i.category, kVstAudioEffectClass);
    std::strcpy(i.name, name);
    std::strcpy(i.vendor, "Véndor"); // UTF-8
    std::strcpy(i.subCategories, "Fx|EQ");
    std::strcpy(i.version, "1.25");
    std::strcpy(i.sdkVersion, "VST 3.7.14");
    return i;
}

} // namespace

TEST(PluginFactory, ClassTableInfoAndCreation) {
    PFactoryInfo fi{};
    std::strcpy(fi.vendor, "brenlow");
    fi.flags = PFactoryInfo::kUnicode;
    auto* f = new CPluginFactory(fi);
    gPluginFactory = f;

    const FUID a(1, 2, 3, 4), b(5, 6, 7, 8), unknown(9, 9, 9, 9);
    Handler* last = nullptr;
    const PClassInfo2 ia = info2(a, "Amp");
    ASSERT_TRUE(f->registerClass(&ia, makeHandler, &last));
    PClassInfoW ib{};
    std::memcpy(ib.cid, b.data, 16);
    std::u16string wide = u"Wide";
    std::copy(wide.begin(), wide.end(), ib.name);
    ASSERT_TRUE(f->registerClass(&ib, makeHandler, &last));
    EXPECT_FALSE(f->registerClass(static_cast<const PClassInfo2*>(nullptr), makeHandler));
    EXPECT_FALSE(f->registerClass(&ia, nullptr));
    EXPECT_TRUE(f->isClassRegistered(b));
    EXPECT_EQ(f->countClasses(), 2);

    PFactoryInfo got{};
    EXPECT_EQ(f->getFactoryInfo(&got), kResultOk);
    EXPECT_STREQ(got.vendor, "brenlow");
    // A null record is accepted here, whereas getClassInfo below reports kInvalidArgument for one.
    EXPECT_EQ(f->getFactoryInfo(nullptr), kResultOk);

    PClassInfo2 c2{};
    EXPECT_EQ(f->getClassInfo2(0, &c2), kResultOk);
    EXPECT_STREQ(c2.name, "Amp");
    PClassInfo c1{};
    EXPECT_EQ(f->getClassInfo(0, &c1), kResultOk);
    EXPECT_STREQ(c1.category, "Audio Module Class");
    // Dirties the record so the next call is seen to clear it even though it fails.
    c2.name[0] = 'x';
    EXPECT_EQ(f->getClassInfo2(1, &c2), kResultFalse); // registered as Unicode only
    EXPECT_EQ(c2.name[0], 0);
    EXPECT_EQ(f->getClassInfo2(2, &c2), kInvalidArgument);
    EXPECT_EQ(f->getClassInfo2(-1, &c2), kInvalidArgument);
    EXPECT_EQ(f->getClassInfo(0, nullptr), kInvalidArgument);
    PClassInfoW w{};
    EXPECT_EQ(f->getClassInfoUnicode(0, &w), kResultOk);
    EXPECT_EQ(std::u16string(w.name), u"Amp");
    EXPECT_EQ(std::u16string(w.vendor), u"Véndor");
    EXPECT_STREQ(w.subCategories, "Fx|EQ");

    destroyed = 0;
    void* obj = nullptr;
    // The new object has 1 reference, the query makes it 2, and the factory's own release brings
    // it back to 1.
    ASSERT_EQ(f->createInstance(a.data, IComponentHandler::iid.data, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(last->getRefCount(), 1); // the caller holds the only reference
    static_cast<IComponentHandler*>(obj)->release();
    EXPECT_EQ(destroyed, 1);
    obj = &obj;
    // The class is known, so an object is created before the query fails; the factory must then
    // release it.
    EXPECT_EQ(f->createInstance(a.data, IEditController::iid.data, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(destroyed, 2); // the unwanted instance is gone
    // Staying at zero shows that an unknown class id does not reach the creator function.
    created = 0;
    EXPECT_EQ(f->createInstance(unknown.data, FUnknown::iid.data, &obj), kNoInterface);
    EXPECT_EQ(created, 0);

    IPluginFactory3* f3 = nullptr;
    ASSERT_EQ(f->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&f3)), kResultOk);
    EXPECT_EQ(static_cast<IPluginFactory*>(f3), static_cast<IPluginFactory*>(f));
    EXPECT_EQ(f3->setHostContext(nullptr), kResultTrue);
    EXPECT_EQ(f->getHostRunLoop(), nullptr);
    f3->release();
    EXPECT_EQ(f->release(), 0u);
    EXPECT_EQ(gPluginFactory, nullptr);
}

namespace {
std::vector<int> order;
void* deliberatelyWrongHandle = reinterpret_cast<void*>(0x1234);
// Registered as 5, 1, 3 and, for the terminators, 9, 2, so a list run in registration order would
// fail the test. The terminators push negative numbers to tell the two lists apart.
const ModuleInitializer init5([] { order.push_back(5); }, 5);
const ModuleInitializer init1([] { order.push_back(1); }, 1);
const ModuleInitializer init3([] { order.push_back(3); }, 3);
const ModuleTerminator term9([] { order.push_back(-9); }, 9);
const ModuleTerminator term2([] { order.push_back(-2); }, 2);
} // namespace

// The first entry runs the initialisers and stores the handle; the second only raises the counter
// to 2. The first exit lowers it to 1 and runs nothing, and the second reaches 0, runs the
// terminators and clears the handle.
TEST(ModuleEntry, CountsEntriesAndRunsListsInPriorityOrder) {
    order.clear();
    EXPECT_TRUE(ModuleEntry(deliberatelyWrongHandle));
    EXPECT_TRUE(ModuleEntry(nullptr));
    EXPECT_EQ(getPlatformModuleHandle(), deliberatelyWrongHandle);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(ModuleExit());
    EXPECT_EQ(order.size(), 3u);
    EXPECT_TRUE(ModuleExit());
    EXPECT_EQ(getPlatformModuleHandle(), nullptr);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 5, -2, -9}));
    EXPECT_FALSE(ModuleExit()); // more exits than entries
    EXPECT_EQ(order.size(), 5u);
    EXPECT_TRUE(ModuleEntry(nullptr)); // the counter did not go negative: this initialises again
    EXPECT_EQ(order.size(), 8u);
    // Balances the last entry, so the module is left uninitialised for whatever test runs next.
    EXPECT_TRUE(ModuleExit());
}

TEST(StringConvert, FixedBufferIsAllOrNothing) {
    String128 buf;
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_TRUE(StringConvert::convert("Bass", buf));
    EXPECT_EQ(std::u16string(buf), u"Bass");
    EXPECT_TRUE(StringConvert::convert(std::string(127, 'a'), buf));
    EXPECT_EQ(std::u16string(buf).size(), 127u);
    buf[0] = u'#';
    EXPECT_FALSE(StringConvert::convert(std::string(128, 'b'), buf));
    EXPECT_EQ(buf[0], u'#'); // untouched
    EXPECT_FALSE(StringConvert::convert("\xF0\x9F\x8E\xB8" + std::string(126, 'c'), buf)); // 2 + 126 units
    // 2 + 125 = 127 units, which leaves the last of the 128 for the terminator.
    EXPECT_TRUE(StringConvert::convert("\xF0\x9F\x8E\xB8" + std::string(125, 'c'), buf));
    // U+1F3B8 minus 0x10000 is 0xF3B8: the top ten bits 0x3C give 0xD83C and the low ten bits
    // 0x3B8 give 0xDFB8.
    EXPECT_EQ(buf[0], 0xD83C);
    EXPECT_EQ(buf[1], 0xDFB8);
}

// In these cases each rejected byte yields one U+FFFD, so the cut-off E2 82 gives two, and
// decoding resumes at the next byte.
TEST(StringConvert, MalformedTextBecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"plain", "Gain dB", u"Gain dB"},
        {"two-byte", "\xC2\xB5s", u"\u00B5s"},
        {"astral", "\xF0\x9F\x8E\xB8", u"\U0001F3B8"},
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated sequence", "a\xE2\x82", u"a\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(StringConvert::convert(c.utf8), c.utf16) << c.name;

    EXPECT_EQ(StringConvert::convert(std::u16string(u"x\xD800y")), "x\xEF\xBF\xBDy"); // lone surrogate
    const char16 pair[] = u"\U0001F3B8!";
    EXPECT_EQ(StringConvert::convert(pair, 128), "\xF0\x9F\x8E\xB8!"); // pairs survive the bounded form
    EXPECT_EQ(StringConvert::convert(static_cast<const TChar*>(nullptr), 10), "");
    EXPECT_EQ(StringConvert::convert("abcdef", 3), "abc");
    EXPECT_EQ(StringConvert::toString(42), u"42");

    // Room for 3 units and a terminator. "ab" uses 2 and the pair needs 2 more, so the copy stops
    // at 2.
    char16 small[4];
    EXPECT_EQ(StringConvert::utf8ToUtf16Truncated("ab\xF0\x9F\x8E\xB8", 6, small, 4), 2u); // never half a pair
    EXPECT_EQ(std::u16string(small), u"ab");
    // Room for 4 bytes and a terminator: 'a' and one two-byte character make 3, and a second would
    // make 5.
    char narrow[5];
    EXPECT_EQ(StringConvert::utf16ToUtf8Truncated(u"a\u00B5\u00B5", 10, narrow, 5), 3u);
    EXPECT_STREQ(narrow, "a\xC2\xB5");
}

TEST(UString, CopiesStayTerminatedAndNumbersStayInTheBuffer) {
    String128 s;
    std::u16string longText(130, u'n');
    UString(s, 128).assign(longText.c_str());
    EXPECT_EQ(std::u16string(s).size(), 127u);

    UString128 num;
    ASSERT_TRUE(num.printFloat(0.25));
    EXPECT_EQ(std::u16string(num.data()), u"0.2500");
    ASSERT_TRUE(num.printFloat(1e300, 4)); // 301 digits: cut at 127 units, not past the buffer
    EXPECT_EQ(std::u16string(num.data()).size(), 127u);
    ASSERT_TRUE(num.printInt(-123456789012345));
    EXPECT_EQ(std::u16string(num.data()), u"-123456789012345");

    struct Scan {
        const char16* text;
        bool ok;
        double value;
    };
    // Leading spaces, a sign and trailing text are accepted; text without a number reports
    // failure.
    const Scan scans[] = {{u"  -3.5 dB", true, -3.5}, {u"+2", true, 2.0}, {u"dB", false, 0}, {u"", false, 0}};
    for (const Scan& c : scans) {
        double v = 0;
        EXPECT_EQ(UString128(c.text).scanFloat(v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    int64 i = 0;
    EXPECT_TRUE(UString128(u"17 Hz").scanInt(i));
    EXPECT_EQ(i, 17);

    char16 dst[5];
    // The size counts the terminator, so 5 units hold four characters.
    str8ToStr16(dst, "Bass amp", 5);
    EXPECT_EQ(std::u16string(dst), u"Bass");
    char8 field[4];
    strncpy8(field, "ab", 4);
    EXPECT_EQ(field[3], 0);
}
