// Guards the editor/host event exchange: the order of what reaches the host, clamping of
// incoming values, and the drain semantics. The editor callbacks are internal to the module,
// so this binary links the core layers and drives an instance through its own tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin/events.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"
#include "tests/host/clap_test_host.h"

namespace {

// Feeds edits in through the editor functions and host values in through event lists, then reads
// back what the host would receive. Editor edits are queued in the instance and the host is asked
// for a flush; the queue leaves through the parameter flush or through process, and OutputEvents
// turns it into text such as "begin 4, value 4=7, end 4". The tests also watch the state both
// sides share: the parameter values, the dirty flag and gestureParam, which holds the id of the
// open drag or -1. A drained event must not appear a second time, so many tests end with an empty
// flush.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The member order matters: host is built before p because createPlugin takes it. The destructor
// body destroys the plugin before the members go, so the host outlives it.
class Events : public ::testing::Test {
protected:
    th::TestHost host;
    Plugin* p = createPlugin(host.host());
    th::OutputEvents out;

    ~Events() override { p->plugin.destroy(&p->plugin); }

    std::string flush(const th::InputEvents* in = nullptr) {
        // Clearing first makes the returned text describe this call alone, so an empty string
        // means that nothing was delivered.
        out.clear();
        EXT_PARAMS.flush(&p->plugin, in ? in->list() : nullptr, out.list());
        return out.describe();
    }
};

TEST_F(Events, OneEditOutsideADragIsAWholeGesture) {
    setFromEditor(*p, P_BASS, 7.0);
    EXPECT_EQ(p->params[P_BASS].load(), 7.0);
    EXPECT_TRUE(p->paramsDirty.load());
    // Three events are queued for the edit, yet the host is asked to flush once.
    EXPECT_EQ(host.flushRequests, 1);
    EXPECT_EQ(flush(), "begin 4, value 4=7, end 4");
    const th::OutEvent& v = out.events()[1];
    // The sizes are those of the CLAP structs on a 64-bit build: 56 bytes for a value event with
    // its padding, and 20 for a gesture, which is a 16-byte header plus a 4-byte parameter id.
    EXPECT_EQ(v.size, 56u);
    EXPECT_EQ(v.time, 0u);
    EXPECT_EQ(v.space, 0u);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(v.cookie, nullptr);
    // In CLAP, -1 is the wildcard for note, port, channel and key, so the value addresses the
    // whole plugin and not a single voice.
    EXPECT_EQ(v.noteId, -1);
    EXPECT_EQ(v.port, -1);
    EXPECT_EQ(v.channel, -1);
    EXPECT_EQ(v.key, -1);
    EXPECT_EQ(out.events()[0].size, 20u);
    EXPECT_EQ(out.events()[2].size, 20u);
    EXPECT_EQ(flush(), ""); // drained
}

TEST_F(Events, SameValueMakesNoEventAndNoFlushRequest) {
    // Volume already starts at 5, so this queues nothing. The next call stores 10 after clamping,
    // and the third finds 10 in place, which leaves one gesture and one request.
    setFromEditor(*p, P_VOLUME, 5.0);
    setFromEditor(*p, P_VOLUME, 11.0); // clamps to 10
    setFromEditor(*p, P_VOLUME, 10.0);
    EXPECT_EQ(host.flushRequests, 1);
    EXPECT_EQ(flush(), "begin 1, value 1=10, end 1");
}

TEST_F(Events, DragOrdering) {
    struct Step {
        char op; // b: begin, e: end, s: set
        int32_t id;
        double v;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* want;
        // The expected gestureParam once all steps have run; -1 means no drag is open.
        int32_t openAfter;
    };
    // In the third row, control 3 is edited while 2 is being dragged: it gets its own begin and
    // end, whereas the later edit of 2 is a bare value because its begin was already sent. Drag 2
    // stays open afterwards.
    const Case cases[] = {
        {"drag", {{'b', 4, 0}, {'s', 4, 6}, {'s', 4, 7}, {'e', 4, 0}}, "begin 4, value 4=6, value 4=7, end 4", -1},
        {"ending another control's gesture does nothing", {{'b', 4, 0}, {'e', 3, 0}}, "begin 4", 4},
        {"edit on B inside A's drag", {{'b', 2, 0}, {'s', 3, 8}, {'s', 2, 1}},
         "begin 2, begin 3, value 3=8, end 3, value 2=1", 2},
        {"new drag closes the open one", {{'b', 2, 0}, {'b', 3, 0}}, "begin 2, end 2, begin 3", 3},
        {"unknown ids are ignored", {{'b', PD_COUNT, 0}, {'e', PD_COUNT, 0}, {'b', -1, 0}}, "", -1},
    };
    for (const Case& c : cases) {
        // Each row gets a new host and instance, since some rows leave a drag open that would
        // change the next row's events.
        th::TestHost h;
        Plugin* q = createPlugin(h.host());
        for (const Step& s : c.steps) {
            if (s.op == 's') setFromEditor(*q, s.id, s.v);
            else gestureFromEditor(*q, s.id, s.op == 'b');
        }
        th::OutputEvents o;
        EXT_PARAMS.flush(&q->plugin, nullptr, o.list());
        EXPECT_EQ(o.describe(), c.want) << c.name;
        EXPECT_EQ(q->gestureParam, c.openAfter) << c.name;
        q->plugin.destroy(&q->plugin);
    }
}

TEST_F(Events, FlushRequestsOnlyWhenSomethingWasQueued) {
    gestureFromEditor(*p, 4, false); // not open: nothing
    EXPECT_EQ(host.flushRequests, 0);
    gestureFromEditor(*p, 4, true);
    gestureFromEditor(*p, 4, false);
    // Begin and end each queue an event and each make a request, even with no value between them.
    EXPECT_EQ(host.flushRequests, 2);
    gestureFromEditor(*p, 99, true);
    EXPECT_EQ(host.flushRequests, 2);
}

TEST_F(Events, ClosingTheEditorMidDragDeliversTheMissingEnd) {
    gestureFromEditor(*p, 6, true);
    setFromEditor(*p, 6, 2.0);
    // The flush empties the queue but leaves the drag open, which is why closing it later yields a
    // lone end.
    EXPECT_EQ(flush(), "begin 6, value 6=2");
    closeGestureFromEditor(*p);
    EXPECT_EQ(p->gestureParam, -1);
    // One request each for the begin, the value and the close.
    EXPECT_EQ(host.flushRequests, 3);
    EXPECT_EQ(flush(), "end 6");
    closeGestureFromEditor(*p); // nothing open: nothing
    EXPECT_EQ(host.flushRequests, 3);
    EXPECT_EQ(flush(), "");
}

TEST_F(Events, WithoutHostParamsEditsWaitForProcess) {
    th::TestHost bare;
    bare.withhold(CLAP_EXT_PARAMS);
    Plugin* q = createPlugin(bare.host());
    setFromEditor(*q, 2, 9.0);
    // Without the params extension there is nothing to ask, so the edit stays queued until process
    // offers an output list.
    EXPECT_EQ(bare.flushRequests, 0);
    th::Audio audio({{2, 32}}, {{2, 32}}, 64);
    th::OutputEvents o;
    clap_process pr{};
    pr.frames_count = 0; // a call with no frames still reports the edits
    pr.audio_inputs = audio.inputs();
    pr.audio_outputs = audio.outputs();
    pr.audio_inputs_count = pr.audio_outputs_count = 1;
    pr.out_events = o.list();
    audio.fillOut(0.5);
    EXPECT_EQ(q->plugin.process(&q->plugin, &pr), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(o.describe(), "begin 2, value 2=9, end 2");
    q->plugin.destroy(&q->plugin);
}

TEST_F(Events, NullOutputListDiscardsTheQueue) {
    setFromEditor(*p, 1, 3.0);
    th::Audio audio({{2, 32}}, {{2, 32}}, 64);
    clap_process pr{};
    pr.frames_count = 16;
    pr.audio_inputs = audio.inputs();
    pr.audio_outputs = audio.outputs();
    pr.audio_inputs_count = pr.audio_outputs_count = 1;
    pr.out_events = nullptr;
    EXPECT_EQ(p->plugin.process(&p->plugin, &pr), CLAP_PROCESS_CONTINUE);
    // The earlier process call already emptied the queue, so nothing is left to deliver; the
    // edited value itself survives.
    EXPECT_EQ(flush(), "");
    EXPECT_EQ(p->params[1].load(), 3.0);
}

TEST_F(Events, HostValuesAreClampedAndFiltered) {
    th::InputEvents in;
    in.addParam(1, 99);           // clamped to 10
    in.addParam(16, 3);           // unknown id
    in.addParam(2, NaN);          // non-finite values are ignored
    in.addParam(3, INF);
    in.addParam(5, -INF);
    in.addParam(4, 2);
    in.addParam(4, 3);            // the later one wins
    clap_event_param_value other{};
    // The header fields run size, time, space id, type, flags. The space id of 1 is the sole
    // reason this otherwise valid value event is skipped.
    other.header = {sizeof other, 0, 1, CLAP_EVENT_PARAM_VALUE, 0}; // not the core space
    other.param_id = 6;
    other.value = 4;
    in.addRaw(&other.header);
    clap_event_param_mod mod{};
    // This one is in the core space but is a modulation, so parameter 7 must keep its stored value
    // of 0.
    mod.header = {sizeof mod, 0, 0, CLAP_EVENT_PARAM_MOD, 0};
    mod.param_id = 7;
    mod.amount = 4;
    in.addRaw(&mod.header);
    clap_event_param_gesture g{{20, 0, 0, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0}, 8};
    in.addRaw(&g.header);
    // Cleared so that the check below proves the host's values set the flag again.
    p->paramsDirty.store(false);
    // Values that come from the host are not echoed back to it, and they cause no flush request
    // either.
    EXPECT_EQ(flush(&in), "");
    EXPECT_EQ(p->params[1].load(), 10.0);
    EXPECT_EQ(p->params[2].load(), 5.0);
    EXPECT_EQ(p->params[3].load(), 5.0);
    EXPECT_EQ(p->params[5].load(), 0.0);
    EXPECT_EQ(p->params[4].load(), 3.0);
    EXPECT_EQ(p->params[6].load(), 0.0);
    EXPECT_EQ(p->params[7].load(), 0.0);
    EXPECT_TRUE(p->paramsDirty.load());
    EXPECT_EQ(host.flushRequests, 0);
}

TEST_F(Events, EditorValuesAreClampedAndNonFiniteOnesIgnored) {
    setFromEditor(*p, P_EQ60, 9.0);
    EXPECT_EQ(p->params[P_EQ60].load(), 5.0);
    setFromEditor(*p, P_INSTRUMENT_LEVEL, 0.0);
    EXPECT_EQ(p->params[P_INSTRUMENT_LEVEL].load(), 1.0);
    // Empties the queue of the two finite edits, so that the last flush can show only what the
    // non-finite ones added.
    flush();
    p->paramsDirty.store(false);
    for (double v : {NaN, INF, -INF}) {
        setFromEditor(*p, P_OUTPUT_LEVEL, v);
        setFromEditor(*p, P_VOLUME, v);
    }
    EXPECT_EQ(p->params[P_OUTPUT_LEVEL].load(), PD[P_OUTPUT_LEVEL].def);
    // Infinity is ignored, not clamped: clamping would have moved the volume to 10 or 0 instead of
    // leaving it at 5.
    EXPECT_EQ(p->params[P_VOLUME].load(), 5.0);
    EXPECT_FALSE(p->paramsDirty.load());
    EXPECT_EQ(host.flushRequests, 2);
    EXPECT_EQ(flush(), "");
}

TEST_F(Events, PeakResetFromEditor) {
    p->inPeak.store(0.7);
    resetPeakFromEditor(*p);
    // The reset clears the stored peak at once and also raises a flag.
    EXPECT_EQ(p->inPeak.load(), 0.0);
    EXPECT_TRUE(p->peakReset.load());
}

TEST_F(Events, FlushToleratesNullLists) {
    setFromEditor(*p, 0, 1.0);
    EXT_PARAMS.flush(&p->plugin, nullptr, nullptr); // drops the queue
    EXPECT_EQ(flush(), "");
    out.refuse = true; // a host that cannot take events: they are dropped, not kept
    // The value has to differ from the 1.0 set above; an equal one would queue nothing and the
    // refusal would go untested.
    setFromEditor(*p, 0, 0.0);
    flush();
    out.refuse = false;
    EXPECT_EQ(flush(), "");
}

} // namespace
