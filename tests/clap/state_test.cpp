// Guards the stored state text: exact bytes, bit-exact round trips, the tolerant loader, stream
// faults and independence from the process locale.
#include <clocale>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <string>

#include "tests/clap/fixture.h"

namespace {

using State = ct::Core;

const char FRESH[] =
    "0=0\n1=5\n2=5\n3=5\n4=5\n5=0\n6=0\n7=0\n8=0\n9=0\n10=0\n11=0\n12=100\n13=0\n14=17\n15=0\n16=100\n17=0\n18=0\n19=0\n20=20\n21=20000\n997=1\n999=0\n";

double peakOf(const th::Instance& plug) {
    const std::string s = plug.saveState();
    const size_t at = s.find("999=");
    return std::strtod(s.c_str() + at + 4, nullptr);
}

TEST_F(State, FreshInstanceSavesTheDefaultLines) { EXPECT_EQ(plug->saveState(), FRESH); }

// Key 997 marks the level-true power amp. A state without it (any older version's) keeps the
// old output scale: saved again it still has no mark, and an Output level it leaves out is the
// 0 dB those versions started with. A factory preset brings the mark.
TEST_F(State, GainStructureMark) {
    const std::string older = "11=1\n13=1\n15=0\n999=0.5\n";
    ASSERT_TRUE(plug->loadState(older));
    std::string saved = plug->saveState();
    EXPECT_EQ(saved.find("997="), std::string::npos) << saved;
    EXPECT_EQ(plug->value(P_OUTPUT_LEVEL), 0.0);
    ASSERT_TRUE(plug->loadState("11=1\n15=0\n997=1\n"));
    EXPECT_NE(plug->saveState().find("\n997=1\n"), std::string::npos);
    EXPECT_EQ(plug->value(P_OUTPUT_LEVEL), 0.0); // not mentioned: kept
    ASSERT_TRUE(plug->loadState(older + "14=-3\n"));
    EXPECT_EQ(plug->value(P_OUTPUT_LEVEL), -3.0);
    auto* load = plug->ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    ASSERT_TRUE(load && load->from_location(p(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "dub-sub"));
    saved = plug->saveState();
    EXPECT_NE(saved.find("\n997=1\n"), std::string::npos) << saved;
    th::TestHost h2;
    th::Instance other(ct::module(), h2);
    ASSERT_TRUE(other.loadState(saved));
    EXPECT_EQ(other.saveState(), saved);
}

TEST_F(State, RoundTripIsBitExact) {
    th::InputEvents in;
    const double odd[PD_COUNT] = {1, 0.1, 1.0 / 3.0, 9.999999999999998, 4.9406564584124654e-324, -4.999, 5,
                                  std::nextafter(0.0, 1.0), -0.0, 2.5e-7, 2, 1, 4999.123456789012, 1, -35.99999, 1,
                                  33.300000000000004, 1, 1, -23.999999999999996, 20.000000000000004, 19999.5};
    for (clap_id i = 0; i < PD_COUNT; ++i) in.addParam(i, odd[i]);
    params().flush(p(), in.list(), nullptr);
    ASSERT_TRUE(plug->loadState(plug->saveState() + "999=0.30000000000000004\n"));
    const std::string saved = plug->saveState();
    EXPECT_NE(saved.find("1=0.10000000000000001\n"), std::string::npos);

    th::TestHost host2;
    th::Instance other(ct::module(), host2);
    ASSERT_TRUE(other.loadState(saved));
    for (clap_id i = 0; i < PD_COUNT; ++i) {
        const double a = plug->value(i), b = other.value(i);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "param " << i;
    }
    EXPECT_EQ(peakOf(other), 0.30000000000000004);
    EXPECT_EQ(other.saveState(), saved);
}

TEST_F(State, TolerantLoader) {
    struct Case {
        const char* name;
        std::string text;
        clap_id id;
        double want;
    };
    const Case cases[] = {
        {"volume is clamped", "1=12", 1, 10},
        {"no key 15 means fixed reference", "1=12", 15, 1},
        {"legacy state keeps what it does not mention", "1=12", 2, 5},
        {"key 15 kept", "15=0", 15, 0},
        {"nan for key 15 counts as absent", "4=1\n15=nan", 15, 1},
        {"text key skipped, not read as 0", "schema=2\n15=0", 0, 0},
        {"text key does not reset key 0", "0=1\npreset=Bright\n15=0", 0, 1},
        {"key with leading digits reads as today", "4x=3\n15=0", 4, 3},
        {"blanks are skipped", " 3 = 7\n15=0", 3, 7},
        {"last line without newline", "15=0\n4=2.5", 4, 2.5},
        {"line without '=' skipped", "4 2\n15=0", 4, 5},
        {"unknown key skipped", "99=3\n-1=3\n15=0", 0, 0},
        {"blend kept", "16=40\n17=1\n15=0\n", 16, 40},
        {"bypass kept", "16=40\n17=1\n15=0\n", 17, 1},
        {"blend clamped", "16=140\n15=0", 16, 100},
        {"infinite value skipped", "2=inf\n15=0", 2, 5},
        {"negative infinity skipped", "2=-inf\n15=0", 2, 5},
        {"value text without number reads 0", "4=abc\n15=0", 4, 0},
        {"eq clamped low", "5=-99\n15=0", 5, -5},
        {"later line wins", "4=1\n4=2\n15=0", 4, 2},
        {"carriage returns are harmless", "4=3\r\n15=0\r\n", 4, 3},
        {"embedded NUL ends the value", std::string("4=6\0" "9\n15=0", 10), 4, 6},
    };
    for (const Case& c : cases) {
        th::TestHost h;
        th::Instance fresh(ct::module(), h);
        ASSERT_TRUE(fresh.loadState(c.text)) << c.name;
        EXPECT_EQ(fresh.value(c.id), c.want) << c.name;
    }
}

TEST_F(State, TrackedPeak) {
    struct Case {
        const char* text;
        double peak;
    };
    const Case cases[] = {{"999=-3", 0}, {"999=inf", 0}, {"999=nan", 0}, {"999=2500", 1000}, {"999=0.25", 0.25}};
    for (const Case& c : cases) {
        ASSERT_TRUE(plug->loadState("999=0.5"));
        ASSERT_TRUE(plug->loadState(c.text));
        EXPECT_EQ(peakOf(*plug), c.peak) << c.text;
    }
    ASSERT_TRUE(plug->loadState("999=0.5"));
    ASSERT_TRUE(plug->loadState("4=1")); // a state without key 999 forgets the peak
    EXPECT_EQ(peakOf(*plug), 0.0);
}

TEST_F(State, OversizedStateFailsAndChangesNothing) {
    ASSERT_TRUE(plug->loadState("4=2\n15=0\n999=0.5\n"));
    const std::string before = plug->saveState();
    // The limit leaves room for the parameters and the longest stored cabinet IR.
    const size_t limit = 65536 + 4096000 + 65536;
    std::string big = "4=9\n15=1\n999=7\n";
    big.resize(limit + 1, '\n');
    EXPECT_FALSE(plug->loadState(big));
    EXPECT_EQ(plug->saveState(), before);
    std::string edge = "4=3\n15=0\n";
    edge.resize(limit, ' '); // exactly the limit is still accepted
    EXPECT_TRUE(plug->loadState(edge));
    EXPECT_EQ(plug->value(P_BASS), 3.0);
}

TEST_F(State, StreamFaults) {
    const clap_plugin_state* st = plug->state();
    {   // short writes are continued
        th::MemOStream os({7, -1, -1});
        EXPECT_TRUE(st->save(p(), os.stream()));
        EXPECT_EQ(os.data, FRESH);
        EXPECT_GT(os.calls, 10);
    }
    for (int64_t bad : {0, -1}) { // a write that moves nothing fails the save at once
        th::MemOStream os({10, 2, bad});
        EXPECT_FALSE(st->save(p(), os.stream()));
        EXPECT_EQ(os.data, std::string(FRESH).substr(0, 20));
        EXPECT_EQ(os.calls, 3);
    }
    {   // short reads are gathered
        th::MemIStream is("4=1\n15=0\n999=0.125\n", {3, -1, -1});
        EXPECT_TRUE(st->load(p(), is.stream()));
        EXPECT_EQ(plug->value(P_BASS), 1.0);
        EXPECT_EQ(plug->value(P_INPUT_REF), 0.0);
    }
    {   // a read that ends at once is the end of the data: an empty text, refused
        th::MemIStream is("", {});
        EXPECT_FALSE(st->load(p(), is.stream()));
    }
    ASSERT_TRUE(plug->loadState("4=1\n15=0\n999=0.125\n"));
    const std::string before = plug->saveState();
    for (int failAt : {0, 1}) { // a read error loads nothing, wherever it comes
        th::MemIStream is("4=2\n15=1\n3=8\n", {6, failAt, -1});
        EXPECT_FALSE(st->load(p(), is.stream())) << failAt;
        EXPECT_EQ(plug->saveState(), before) << failAt;
    }
    EXPECT_EQ(host.rescans, 1); // only the good load above changed anything
    EXPECT_FALSE(st->save(p(), nullptr));
    EXPECT_FALSE(st->load(p(), nullptr));
}

// Text that holds no line the loader uses is no state: refused, the instance unchanged
// (tracked peak included), and the host is not told of a change.
TEST_F(State, TextWithoutOneUsableLineIsRefused) {
    ASSERT_TRUE(plug->loadState("0=1\n4=2\n15=0\n999=0.5\n"));
    const std::string before = plug->saveState();
    const int rescans = host.rescans;
    const char* const texts[] = {"", "\n\n", "garbage", "x=1", "schema=2\npreset=Bright", "=4", "99=3\n-1=2",
                                 "15=nan\n4=inf"};
    for (const char* text : texts) {
        EXPECT_FALSE(plug->loadState(text)) << "'" << text << "'";
        EXPECT_EQ(plug->saveState(), before) << "'" << text << "'";
    }
    EXPECT_EQ(host.rescans, rescans);
}

// After a load that changed parameter values the host re-reads them (CLAP's values rescan);
// a load that changed none, or only the tracked peak, does not disturb it.
TEST_F(State, HostIsToldWhenALoadChangesValues) {
    struct Step {
        const char* text;
        int rescans; // total after the step
    };
    const Step steps[] = {
        {"4=2\n15=0\n", 1},
        {"4=2\n15=0\n", 1},             // the same values again
        {"4=2\n15=0\n999=0.5\n", 1},   // only the peak
        {"4=2\n", 2},                    // legacy text: Input reference becomes fixed
        {"1=5\n15=1\n", 2},             // Volume already 5, reference already fixed
        {"1=3\n", 3},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(plug->loadState(s.text)) << s.text;
        EXPECT_EQ(host.rescans, s.rescans) << s.text;
        EXPECT_EQ(host.lastRescanFlags, uint32_t(CLAP_PARAM_RESCAN_VALUES)) << s.text;
    }

    th::TestHost quiet; // a host without the params extension still loads
    quiet.withhold(CLAP_EXT_PARAMS);
    th::Instance other(ct::module(), quiet);
    EXPECT_TRUE(other.loadState("4=7\n"));
    EXPECT_EQ(other.value(P_BASS), 7.0);
    EXPECT_EQ(quiet.rescans, 0);
}

// A host running with a comma-decimal locale must still write and read the C form.
TEST_F(State, IndependentOfTheProcessLocale) {
    const char* loc = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!loc) GTEST_SKIP() << "de_DE.UTF-8 not available (LOCPATH=" << (getenv("LOCPATH") ? getenv("LOCPATH") : "")
                           << ")";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5"); // the locale really is active
    th::InputEvents in;
    in.addParam(P_VOLUME, 0.1);
    params().flush(p(), in.list(), nullptr);
    const std::string saved = plug->saveState();
    const bool loaded = plug->loadState("4=5.5\n15=0\n999=0.75\n");
    char text[64] = "";
    params().value_to_text(p(), P_EQ60, 2.5, text, sizeof text);
    double back = 0;
    params().text_to_value(p(), P_OUTPUT_LEVEL, "-20.5 dB", &back);
    std::setlocale(LC_ALL, "C");
    EXPECT_NE(saved.find("1=0.10000000000000001\n"), std::string::npos) << saved;
    EXPECT_TRUE(loaded);
    EXPECT_EQ(plug->value(P_BASS), 5.5);
    EXPECT_EQ(peakOf(*plug), 0.75);
    EXPECT_STREQ(text, "+2.5");
    EXPECT_EQ(back, -20.5);
}

} // namespace
