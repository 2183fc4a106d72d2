// The standalone's MIDI input without a server: which messages become parameter events at
// which frames, what goes to the main thread, and how the foot switches keep their state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/hostkit/arg_reader.h"
#include "tools/sorvane-q729/midi_input.h"
#include "tools/sorvane-q729/midi_map.h"

namespace {

constexpr clap_id BYPASS = 17, BLEND = 16, LEVEL = 14;

MidiTargets targets() {
    MidiTargets t;
    t.bypass = BYPASS;
    t.blend = BLEND;
    t.blendMin = 0.0;
    t.blendMax = 100.0;
    t.level = LEVEL;
    t.levelMin = -36.0;
    t.levelMax = 24.0;
    return t;
}

struct Msg {
    uint32_t frame;
    std::vector<uint8_t> bytes;
};

struct Ev {
    uint32_t frame;
    clap_id id;
    double value;
    bool operator==(const Ev&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{frame " << e.frame << ", id " << e.id << ", " << e.value << "}";
}

/// One cycle: the events handed to the plug-in, through the list interface it reads.
std::vector<Ev> cycle(MidiInput& in, const std::vector<Msg>& msgs, bool delivered = true) {
    in.begin();
    for (const Msg& m : msgs) in.feed(m.frame, m.bytes.data(), m.bytes.size());
    std::vector<Ev> out;
    const clap_input_events_t* list = in.events();
    for (uint32_t i = 0; i < list->size(list); ++i) {
        const auto* h = list->get(list, i);
        EXPECT_EQ(h->type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ(h->space_id, CLAP_CORE_EVENT_SPACE_ID);
        EXPECT_EQ(h->size, sizeof(clap_event_param_value_t));
        const auto* ev = reinterpret_cast<const clap_event_param_value_t*>(h);
        out.push_back({h->time, ev->param_id, ev->value});
    }
    in.end(delivered);
    return out;
}

std::vector<std::pair<int, int>> actions(MidiInput& in) {
    std::vector<std::pair<int, int>> out;
    MidiAction a;
    while (in.popAction(a)) out.emplace_back(int(a.kind), int(a.value));
    return out;
}

TEST(MidiInput, MessagesBecomeEventsAtTheirFramesAndMainThreadActions) {
    MidiInput in(MidiMap{}, targets());
    const std::vector<Ev> got = cycle(in, {
        {0, {0xB0, 7, 0}},          // level: bottom of its range
        {5, {0xB3, 7, 127}},        // any channel by default: top of its range
        {9, {0xB0, 11, 127}},       // blend
        {9, {0xB0, 11, 0}},
        {10, {0xB0, 64, 127}},      // bypass pressed: on
        {11, {0xB0, 64, 0}},        // released: nothing
        {13, {0xB0, 69, 127}},      // tuner: to the main thread, press and release alike
        {14, {0xB0, 69, 0}},
        {15, {0xB0, 1, 100}},       // a controller not mapped
        {16, {0x90, 64, 100}},      // a note on the bypass's number
        {17, {0xB0, 7}},            // truncated
        {18, {0xF0, 0x7E, 0xF7}},   // system exclusive
        {19, {0xB0, 7, 0x80}},      // a data byte with the status bit
        {20, {0xB0, 7, 64}},
        {21, {0xC0, 5}},            // program change: to the main thread
    });
    const std::vector<Ev> want = {{0, LEVEL, -36.0}, {5, LEVEL, 24.0},  {9, BLEND, 100.0},
                                  {9, BLEND, 0.0},   {10, BYPASS, 1.0}, {20, LEVEL, -36.0 + 60.0 * 64 / 127}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(actions(in), (std::vector<std::pair<int, int>>{
                               {MidiAction::TUNER, 127}, {MidiAction::TUNER, 0}, {MidiAction::PROGRAM, 5}}));
    EXPECT_TRUE(cycle(in, {}).empty());  // nothing is carried into the next cycle
}

TEST(MidiInput, BypassSwitchKeepsItsStateAcrossCyclesAndTheEditor) {
    MidiInput in(MidiMap{}, targets());
    const Msg press{3, {0xB0, 64, 127}}, release{4, {0xB0, 64, 0}};
    EXPECT_EQ(cycle(in, {press, release, press}), (std::vector<Ev>{{3, BYPASS, 1.0}, {3, BYPASS, 0.0}}));
    EXPECT_EQ(cycle(in, {press}), (std::vector<Ev>{{3, BYPASS, 1.0}}));
    // A cycle the plug-in did not run (being reactivated): the press is lost, not half-kept.
    EXPECT_EQ(cycle(in, {press}, false), (std::vector<Ev>{{3, BYPASS, 0.0}}));
    EXPECT_EQ(cycle(in, {press}), (std::vector<Ev>{{3, BYPASS, 0.0}}));
    // The main thread's look at the plug-in's value, taken before it processed the press,
    // does not undo the press.
    in.noteBypass(false);
    EXPECT_EQ(cycle(in, {press}), (std::vector<Ev>{{3, BYPASS, 1.0}}));
    in.noteBypass(false);
    EXPECT_EQ(cycle(in, {press}), (std::vector<Ev>{{3, BYPASS, 0.0}}));
    // Switched on in the editor: the next press switches it off.
    in.noteBypass(true);
    EXPECT_EQ(cycle(in, {press}), (std::vector<Ev>{{3, BYPASS, 0.0}}));

    // A latching switch: the value is the state.
    MidiMap direct;
    direct.toggle = false;
    MidiInput latch(direct, targets());
    EXPECT_EQ(cycle(latch, {press, release, press, press}),
              (std::vector<Ev>{{3, BYPASS, 1.0}, {4, BYPASS, 0.0}, {3, BYPASS, 1.0}, {3, BYPASS, 1.0}}));
}

// A controller that sends a Program Change and then its level in one burst ends at its
// level, not at the preset's: moves after a Program Change wait until the preset is loaded.
TEST(MidiInput, MovesAfterAProgramChangeWaitForItsPreset) {
    MidiInput in(MidiMap{}, targets());
    EXPECT_EQ(cycle(in, {{0, {0xB0, 11, 127}}, {1, {0xC0, 3}}, {2, {0xB0, 7, 0}}, {3, {0xB0, 7, 127}},
                         {4, {0xB0, 64, 127}}}),
              (std::vector<Ev>{{0, BLEND, 100.0}, {4, BYPASS, 1.0}}));  // presets leave bypass alone
    EXPECT_TRUE(cycle(in, {}).empty());  // the main thread has not loaded it yet
    MidiAction a;
    ASSERT_TRUE(in.popAction(a));
    in.programServed();
    // Not delivered (the plug-in not running): kept for the next cycle.
    EXPECT_EQ(cycle(in, {}, false), (std::vector<Ev>{{0, LEVEL, 24.0}}));
    EXPECT_EQ(cycle(in, {{5, {0xB0, 11, 0}}}), (std::vector<Ev>{{0, LEVEL, 24.0}, {5, BLEND, 0.0}}));
    EXPECT_TRUE(cycle(in, {}).empty());
}

TEST(MidiInput, ChannelAndNumbersFollowTheMap) {
    MidiMap map;
    map.channel = 2;
    applyMidiCcs(map, "level=off,blend=7");
    MidiInput in(map, targets());
    EXPECT_EQ(cycle(in, {{0, {0xB0, 7, 127}}, {1, {0xB1, 7, 127}}, {2, {0xB1, 11, 127}}, {3, {0xC0, 1}}, {4, {0xC1, 2}}}),
              (std::vector<Ev>{{1, BLEND, 100.0}}));
    EXPECT_EQ(actions(in), (std::vector<std::pair<int, int>>{{MidiAction::PROGRAM, 2}}));

    // A plug-in without the parameter: nothing is sent for it.
    MidiTargets none = targets();
    none.bypass = CLAP_INVALID_ID;
    MidiInput without(MidiMap{}, none);
    EXPECT_TRUE(cycle(without, {{0, {0xB0, 64, 127}}}).empty());
}

TEST(MidiInput, FloodsAreBoundedAndCounted) {
    MidiInput in(MidiMap{}, targets());
    std::vector<Msg> many;
    for (uint32_t i = 0; i < MidiInput::MAX_EVENTS + 10; ++i) many.push_back({i, {0xB0, 7, uint8_t(i & 0x7F)}});
    for (uint8_t p = 0; p < 70; ++p) many.push_back({300, {0xC0, p}});
    EXPECT_EQ(cycle(in, many).size(), MidiInput::MAX_EVENTS);
    EXPECT_EQ(actions(in).size(), 64u);  // the ring's room; the main thread drains it each tick
    EXPECT_EQ(in.dropped(), 10u + 6u);
}

TEST(MidiMap, ControllerListsChangeOnlyWhatTheyName) {
    struct Case {
        const char* list;
        std::array<int, MC_COUNT> cc;  // bypass, tuner, blend, level
        const char* error;
    };
    const Case cases[] = {
        {"bypass=80", {80, 69, 11, 7}, nullptr},
        {"tuner=off,level=1", {64, MidiMap::OFF, 11, 1}, nullptr},
        {"blend=7,level=11", {64, 69, 7, 11}, nullptr},  // swapped in one list
        {"blend=64", {}, "puts bypass and blend on CC 64"},
        {"level=120", {}, "from 0 to 119"},
        {"volume=7", {}, "not 'volume=7'"},
        {"bypass", {}, "not 'bypass'"},
        {"bypass=80,", {}, "not ''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        MidiMap map;
        if (c.error) {
            try {
                applyMidiCcs(map, c.list);
                ADD_FAILURE() << "accepted";
            } catch (const UsageError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            EXPECT_EQ(map.cc, MidiMap{}.cc);  // a refused list changes nothing
        } else {
            applyMidiCcs(map, c.list);
            EXPECT_EQ(map.cc, c.cc);
        }
    }
}

}  // namespace
