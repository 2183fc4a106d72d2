// The SDK-shaped helper classes: reference counts and interface answers, controller
// forwarding to the host's handler, parameter maths and lookups, units, program lists,
// note expressions and buses. Each group pins a fault a host would notice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sdk/vst3/helpers/note_expression.h"
#include "sdk/vst3/helpers/single_component_effect.h"
#include "tests/vst3/host_objects.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Reads up to the first zero, so the argument must be a terminated string. Copying into a
// u16string makes the expectations compare text instead of pointers and lets them measure length.
std::u16string str(const TChar* s) { return std::u16string(s); }

// Counts destructor runs. The counter is static because it is read after the object itself is
// gone.
struct Effect : SingleComponentEffect {
    static int destroyed;
    ~Effect() override { ++destroyed; }
};
int Effect::destroyed = 0;

TEST(SdkHelpers, ReferenceCountsAndInterfaceAnswers) {
    // The counter outlives a single run of the test, so a repeat in the same process would
    // otherwise start from 1.
    Effect::destroyed = 0;
    auto* e = new Effect;
    EXPECT_EQ(e->getRefCount(), 1);
    void* a = nullptr;
    void* b = nullptr;
    // COM identity rule: each query for FUnknown must yield the same address, even though the
    // object inherits FUnknown through several interfaces. Each successful query also adds a
    // reference, so the count goes from 1 to 3.
    ASSERT_EQ(e->queryInterface(FUnknown::iid, &a), kResultOk);
    ASSERT_EQ(e->queryInterface(FUnknown::iid, &b), kResultOk);
    EXPECT_EQ(a, b);
    EXPECT_EQ(e->getRefCount(), 3);

    const struct { const char* name; const TUID& iid; tresult expected; } cases[] = {
        {"IComponent", IComponent::iid, kResultOk},
        {"IAudioProcessor", IAudioProcessor::iid, kResultOk},
        {"IProcessContextRequirements", IProcessContextRequirements::iid, kResultOk},
        {"IUnitInfo", IUnitInfo::iid, kResultOk},
        {"IEditController", IEditController::iid, kResultOk},
        {"IEditController2", IEditController2::iid, kResultOk},
        {"IPluginBase", IPluginBase::iid, kResultOk},
        {"IConnectionPoint (one object: no peer)", IConnectionPoint::iid, kNoInterface},
        {"IMidiMapping (not offered by the base)", IMidiMapping::iid, kNoInterface},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null dummy so that a refusal has to write nullptr itself. An
        // implementation that merely returned kNoInterface would leave 1 here and fail below.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(e->queryInterface(c.iid, &obj), c.expected);
        if (c.expected == kResultOk) {
            EXPECT_NE(obj, nullptr);
            // Gives back the reference the query added; without this the count of 3 checked after
            // the loop would grow with each supported interface.
            static_cast<FUnknown*>(obj)->release();
        } else {
            EXPECT_EQ(obj, nullptr);
        }
    }
    EXPECT_EQ(e->getRefCount(), 3);
    // The IComponent and IEditController answers reach the same initialize.
    void* comp = nullptr;
    void* ctrl = nullptr;
    e->queryInterface(IComponent::iid, &comp);
    e->queryInterface(IEditController::iid, &ctrl);
    vh::Application app(u"Host");
    EXPECT_EQ(static_cast<IComponent*>(comp)->initialize(&app), kResultOk);
    EXPECT_EQ(static_cast<IEditController*>(ctrl)->initialize(&app), kResultFalse); // already initialised
    EXPECT_EQ(e->terminate(), kResultOk);
    static_cast<FUnknown*>(comp)->release();
    static_cast<FUnknown*>(ctrl)->release();
    EXPECT_EQ(app.refs.load(), 1); // the host context was released on terminate

    // Three references are left: the one from new and the two from the FUnknown queries. Two
    // releases must leave the object alive and the third destroys it, after which e, a and b all
    // dangle.
    e->release();
    e->release();
    EXPECT_EQ(Effect::destroyed, 0);
    e->release();
    EXPECT_EQ(Effect::destroyed, 1);
}

TEST(SdkHelpers, ControllerForwardsToTheHandler) {
    EditController c;
    // No handler: the edit calls fail, the handler2 calls are not implemented.
    EXPECT_EQ(c.beginEdit(1), kResultFalse);
    EXPECT_EQ(c.performEdit(1, 0.5), kResultFalse);
    EXPECT_EQ(c.endEdit(1), kResultFalse);
    EXPECT_EQ(c.setDirty(true), kNotImplemented);
    EXPECT_EQ(c.requestOpenEditor(), kNotImplemented);

    // This handler takes the edit calls but does not offer the second handler interface, so
    // setDirty still answers kNotImplemented with a handler set.
    vh::ComponentHandler plain;
    EXPECT_EQ(c.setComponentHandler(&plain), kResultTrue);
    EXPECT_EQ(c.beginEdit(1), kResultOk);
    EXPECT_EQ(c.performEdit(1, 0.25), kResultOk);
    EXPECT_EQ(c.endEdit(1), kResultOk);
    EXPECT_EQ(c.setDirty(true), kNotImplemented);
    const auto edits = plain.take();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[1], (vh::Edit{vh::Edit::Perform, 1, 0.25, {}}));

    vh::ComponentHandler2 two;
    EXPECT_EQ(c.setComponentHandler(&two), kResultTrue);
    EXPECT_EQ(plain.refs.load(), 1); // the previous handler was released
    EXPECT_EQ(c.setDirty(true), kResultOk);
    // Compared with a snapshot, not a fixed number: what matters is that setting the same handler
    // twice leaves the count where it was.
    const int refs = two.refs.load();
    EXPECT_EQ(c.setComponentHandler(&two), kResultTrue); // the same handler again: no new query
    EXPECT_EQ(two.refs.load(), refs);
    // Clearing the handler must return every reference. The controller is declared before both
    // handlers and so is destroyed after them; a reference it still held would then point at a
    // dead object.
    EXPECT_EQ(c.setComponentHandler(nullptr), kResultTrue);
    EXPECT_EQ(two.refs.load(), 1);
}

TEST(SdkHelpers, ParameterValuesAndTexts) {
    Parameter p(u"Gain", 3, u"dB", 0.5, 0);
    // The result tells whether the stored value changed. 1.7 is clamped to 1.0, which differs from
    // the default 0.5, so it is true; setting 1.0 again changes nothing and is false.
    EXPECT_TRUE(p.setNormalized(1.7));
    EXPECT_EQ(p.getNormalized(), 1.0);
    EXPECT_FALSE(p.setNormalized(1.0));
    EXPECT_TRUE(p.setNormalized(-0.2));
    EXPECT_EQ(p.getNormalized(), 0.0);

    String128 text{};
    p.toString(0.25, text);
    EXPECT_EQ(str(text), u"0.2500");
    p.setPrecision(4);
    // In fixed notation 1e300 has 301 digits before the point, while a String128 holds 127
    // characters and the terminator.
    p.toString(1e300, text); // far too wide for 127 characters: cut, not overrun
    EXPECT_LE(str(text).size(), 127u);
    // Starts outside the normalized range, so 0.75 can only come from the parse. The unit after
    // the number is ignored, but text without a number is refused.
    ParamValue v = -1;
    EXPECT_TRUE(p.fromString(u"0.75 dB", v));
    EXPECT_EQ(v, 0.75);
    EXPECT_FALSE(p.fromString(u"loud", v));

    // A step count of 1 makes this a two-state parameter. The switch lies just above the middle:
    // exactly 0.5 still reads Off.
    Parameter toggle(u"On", 4, nullptr, 0, 1);
    toggle.toString(0.5, text);
    EXPECT_EQ(str(text), u"Off");
    toggle.toString(0.51, text);
    EXPECT_EQ(str(text), u"On");

    EditController c;
    // For an unknown id the getter falls back to 0 and the setter fails, while both conversions
    // hand the input back as it came, even 7.0, which lies outside 0 to 1.
    EXPECT_EQ(c.getParamNormalized(99), 0.0);
    EXPECT_EQ(c.setParamNormalized(99, 0.5), kResultFalse);
    EXPECT_EQ(c.normalizedParamToPlain(99, 0.3), 0.3);
    EXPECT_EQ(c.plainParamToNormalized(99, 7.0), 7.0);
}

TEST(SdkHelpers, ContainerKeepsLookupsRightAfterRemoval) {
    ParameterContainer c;
    // The ids are deliberately unlike the indexes, so a lookup that mixed up the two would fail:
    // id 20 sits at index 1.
    for (ParamID id : {10u, 20u, 30u}) c.addParameter(u"P", nullptr, 0, 0, ParameterInfo::kCanAutomate, int32(id));
    EXPECT_EQ(c.getParameter(20), c.getParameterByIndex(1));
    EXPECT_EQ(c.getParameterByIndex(3), nullptr);
    EXPECT_EQ(c.getParameterByIndex(-1), nullptr);
    EXPECT_EQ(c.addParameter(nullptr, nullptr), nullptr);
    Parameter* untagged = c.addParameter(u"Q");
    EXPECT_EQ(untagged->getInfo().id, 3u); // the count when it was added

    // Removal shifts the later entries down: the order 10, 20, 30, 3 becomes 20, 30, 3. An id
    // lookup that kept old indexes would return id 3 when asked for 30, and find nothing at index
    // 3 when asked for id 3.
    EXPECT_TRUE(c.removeParameter(10));
    EXPECT_FALSE(c.removeParameter(10));
    ASSERT_NE(c.getParameter(30), nullptr);
    EXPECT_EQ(c.getParameter(30)->getInfo().id, 30u); // not the one that slid into its old place
    EXPECT_EQ(c.getParameter(3)->getInfo().id, 3u);
    c.removeAll();
    EXPECT_EQ(c.getParameterCount(), 0);
}

TEST(SdkHelpers, UnitsAndProgramLists) {
    EditControllerEx1 c;
    c.addUnit(new Unit(u"Root", kRootUnitId, kNoParentUnitId));
    UnitInfo info{};
    EXPECT_EQ(c.getUnitInfo(0, info), kResultTrue);
    EXPECT_EQ(info.parentUnitId, kNoParentUnitId);
    EXPECT_EQ(c.getUnitInfo(1, info), kResultFalse);
    EXPECT_EQ(c.getUnitInfo(-1, info), kResultFalse);

    // The controller takes the list over, so the test does not release it; the raw pointer stays
    // usable because c lives until the end of the test.
    auto* list = new ProgramList(u"Programs", 7, 0);
    list->addProgram(u"One");
    list->addProgram(u"Two");
    c.addProgramList(list);
    String128 name{};
    EXPECT_EQ(c.getProgramName(7, 1, name), kResultTrue);
    EXPECT_EQ(str(name), u"Two");
    EXPECT_EQ(c.getProgramName(7, 2, name), kResultFalse);
    EXPECT_EQ(c.getProgramName(8, 0, name), kResultFalse);
    ProgramListInfo li{};
    // This call takes an index, unlike getProgramName, which takes the list's id. With one list
    // only index 0 exists, though its id is 7.
    EXPECT_EQ(c.getProgramListInfo(1, li), kResultFalse);

    EXPECT_TRUE(list->setProgramInfo(0, "Style", u"Rock"));
    // Returns true although the text is not replaced, so the result does not tell a caller whether
    // its value was stored.
    EXPECT_TRUE(list->setProgramInfo(0, "Style", u"Jazz")); // the first value stays
    EXPECT_EQ(c.getProgramInfo(7, 0, "Style", name), kResultTrue);
    EXPECT_EQ(str(name), u"Rock");
    list->setProgramInfo(1, "Empty", u"");
    EXPECT_EQ(c.getProgramInfo(7, 1, "Empty", name), kResultFalse);

    ProgramList copy(*list); // attributes travel with a copy
    EXPECT_EQ(copy.getProgramInfo(0, "Style", name), kResultTrue);
}

TEST(SdkHelpers, NoteExpressionTypes) {
    NoteExpressionTypeContainer c;
    c.addNoteExpressionType(new NoteExpressionType(2, u"Tuning", u"Tun", u"st", 0, 0.5, 0.0, 1.0, 0));
    c.addNoteExpressionType(new NoteExpressionType(9, u"Steps", u"St", nullptr, 0, 0, 0, 1, 4));
    NoteExpressionTypeInfo info{};
    ASSERT_EQ(c.getNoteExpressionInfo(0, info), kResultTrue);
    EXPECT_EQ(str(info.shortTitle), u"Tun");
    EXPECT_EQ(str(info.units), u"st");
    // Info is looked up by index and the text conversions by type id. Index 2 is past the two
    // entries even though a type with id 2 exists.
    EXPECT_EQ(c.getNoteExpressionInfo(2, info), kInvalidArgument);

    String128 text{};
    EXPECT_EQ(c.getNoteExpressionStringByValue(2, 0.25, text), kResultTrue);
    EXPECT_EQ(str(text), u"0.2500");
    // With 4 steps the text is the step number, not the value: 0.5 is step 2.
    EXPECT_EQ(c.getNoteExpressionStringByValue(9, 0.5, text), kResultTrue);
    EXPECT_EQ(str(text), u"2");
    NoteExpressionValue v = -1;
    // A decimal comma is read like a point.
    EXPECT_EQ(c.getNoteExpressionValueByString(2, u"0,5", v), kResultTrue);
    EXPECT_EQ(v, 0.5);
    EXPECT_EQ(c.getNoteExpressionValueByString(2, u"none", v), kResultFalse); // nothing to scan
    EXPECT_EQ(c.getNoteExpressionValueByString(2, u"3", v), kResultFalse);    // out of range
    // The same text that type 2 refuses as out of range is a step number here: 3 of 4 steps gives
    // 0.75.
    EXPECT_EQ(c.getNoteExpressionValueByString(9, u"3", v), kResultTrue);
    EXPECT_EQ(v, 0.75);
    EXPECT_EQ(c.getNoteExpressionValueByString(5, u"0.1", v), kResultFalse);
    EXPECT_TRUE(c.removeNoteExpressionType(2));
    EXPECT_EQ(c.getNoteExpressionCount(), 1);
}

TEST(SdkHelpers, BusesAndArrangements) {
    SingleComponentEffect e;
    e.addAudioInput(u"In 1", 0x3);
    e.addAudioInput(u"In 2", 0x3);
    std::u16string longName(130, u'x');
    e.addAudioOutput(longName.c_str(), 0x80000);

    SpeakerArrangement mono = 0x80000, surround = 0x3F;
    // Each set bit is one speaker, so 0x3F means six channels. Only the first of the two inputs is
    // given, which is allowed; giving more arrangements than there are buses is refused below.
    EXPECT_EQ(e.setBusArrangements(&surround, 1, &mono, 1), kResultTrue);
    SpeakerArrangement arr = 0;
    EXPECT_EQ(e.getBusArrangement(kInput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, 0x3Fu);
    EXPECT_EQ(e.getBusArrangement(kInput, 1, arr), kResultTrue);
    EXPECT_EQ(arr, 0x3u); // beyond the given count: unchanged
    SpeakerArrangement three[3] = {1, 1, 1};
    EXPECT_EQ(e.setBusArrangements(three, 3, nullptr, 0), kResultFalse);
    EXPECT_EQ(e.setBusArrangements(three, -1, nullptr, 0), kInvalidArgument);

    BusInfo info{};
    // The channel count follows the arrangement set above, six, not the two channels the bus was
    // added with.
    ASSERT_EQ(e.getBusInfo(kAudio, kInput, 0, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 6);
    ASSERT_EQ(e.getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
    EXPECT_EQ(str(info.name).size(), 127u); // cut and terminated, never unterminated
    EXPECT_EQ(e.activateBus(kAudio, kInput, 0, true), kResultTrue);
    EXPECT_EQ(e.getBusInfo(kAudio, kInput, 0, info), kResultTrue);
    EXPECT_EQ(info.flags, BusInfo::kDefaultActive); // activation is not a flag
    // With two inputs, 2 is the first index past the end; -1 checks that a negative index is
    // caught as well.
    for (int32 bad : {-1, 2, 100}) {
        EXPECT_EQ(e.getBusInfo(kAudio, kInput, bad, info), kInvalidArgument);
        EXPECT_EQ(e.activateBus(kAudio, kInput, bad, true), kInvalidArgument);
        EXPECT_EQ(e.getBusArrangement(kInput, bad, arr), kInvalidArgument);
    }

    ProcessSetup good{kRealtime, kSample32, 256, 48000.0};
    EXPECT_EQ(e.setupProcessing(good), kResultOk);
    // The same base class that took the 32-bit setup turns this 64-bit one down with kResultFalse.
    ProcessSetup wide{kRealtime, kSample64, 64, 96000.0};
    EXPECT_EQ(e.setupProcessing(wide), kResultFalse);
}

} // namespace
