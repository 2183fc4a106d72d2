// Guards the parameter table as hosts see it: info, values and texts both ways through
// "clap.params" of the loaded module.
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/clap/fixture.h"

namespace {

using Params = ct::Core;

struct Row {
    const char* name;
    double min, max, def;
    uint32_t flags;
};

constexpr uint32_t ENUM = 0x10021, CONT = 0x20, BYPASS = ENUM | 0x10;

const Row ROWS[] = {
    {"Input jack", 0, 1, 0, ENUM},
    {"Volume", 0, 10, 5, CONT},
    {"Treble", 0, 10, 5, CONT},
    {"Middle", 0, 10, 5, CONT},
    {"Bass", 0, 10, 5, CONT},
    {"EQ 60 Hz", -5, 5, 0, CONT},
    {"EQ 150 Hz", -5, 5, 0, CONT},
    {"EQ 320 Hz", -5, 5, 0, CONT},
    {"EQ 640 Hz", -5, 5, 0, CONT},
    {"EQ 1250 Hz", -5, 5, 0, CONT},
    {"Pot taper (volume, tone)", 0, 2, 0, ENUM},
    {"Power amp (MA board, clipping at 42 V)", 0, 1, 0, ENUM},
    {"Instrument level (mV peak)", 1, 5000, 100, CONT},
    {"Speaker (15\" CB158, Portaflex-size vented box)", 0, 1, 0, ENUM},
    {"Output level (dB)", -36, 24, 17, CONT},
    {"Input reference", 0, 1, 0, ENUM},
    {"Blend (DI / amp)", 0, 100, 100, CONT},
    {"Bypass", 0, 1, 0, BYPASS},
    {"Cabinet", 0, 1, 0, ENUM},
    {"IR level (dB)", -24, 12, 0, CONT},
    {"IR low cut (Hz)", 20, 500, 20, CONT},
    {"IR high cut (Hz)", 1000, 20000, 20000, CONT},
};
static_assert(std::size(ROWS) == PD_COUNT);

TEST_F(Params, RowsAsPublished) {
    ASSERT_EQ(params().count(p()), uint32_t(PD_COUNT));
    for (uint32_t i = 0; i < PD_COUNT; ++i) {
        SCOPED_TRACE(i);
        clap_param_info info;
        std::memset(&info, 0xAB, sizeof info); // the plug-in must clear what it does not set
        ASSERT_TRUE(params().get_info(p(), i, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.flags, ROWS[i].flags);
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_STREQ(info.name, ROWS[i].name);
        EXPECT_STREQ(info.module, "Sorvane Q729-II");
        EXPECT_EQ(info.name[255], 0);
        EXPECT_EQ(info.module[1023], 0);
        EXPECT_EQ(info.min_value, ROWS[i].min);
        EXPECT_EQ(info.max_value, ROWS[i].max);
        EXPECT_EQ(info.default_value, ROWS[i].def);
        EXPECT_EQ(plug->value(i), ROWS[i].def);
    }
}

TEST_F(Params, UnknownIdsAndNullArgumentsAreRefused) {
    clap_param_info info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_FALSE(params().get_info(p(), PD_COUNT, &info));
    EXPECT_EQ(info.id, 0x5A5A5A5Au); // untouched
    EXPECT_FALSE(params().get_info(p(), 0, nullptr));
    double v = 42;
    char buf[64] = "x";
    for (clap_id id : {uint32_t(PD_COUNT), 999u, CLAP_INVALID_ID}) {
        EXPECT_FALSE(params().get_value(p(), id, &v));
        EXPECT_FALSE(params().value_to_text(p(), id, 1.0, buf, sizeof buf));
        EXPECT_FALSE(params().text_to_value(p(), id, "1", &v));
    }
    EXPECT_EQ(v, 42.0);
    EXPECT_FALSE(params().get_value(p(), 0, nullptr));
    EXPECT_FALSE(params().value_to_text(p(), 0, 1.0, nullptr, 10));
    EXPECT_FALSE(params().value_to_text(p(), 0, 1.0, buf, 0));
    EXPECT_FALSE(params().text_to_value(p(), 0, nullptr, &v));
    EXPECT_FALSE(params().text_to_value(p(), 0, "1", nullptr));
    EXPECT_EQ(p()->get_extension(p(), nullptr), nullptr);
    EXPECT_EQ(p()->get_extension(p(), ""), nullptr);
}

TEST_F(Params, ValueToText) {
    struct Case {
        clap_id id;
        double v;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "HIGH"},
        {0, 1, "LOW (-12 dB)"},
        {0, 0.5, "HIGH"}, // the jack switches only above the middle
        {10, 2.7, "Linear"},      // rounds to 3, clamps to 2
        {10, -0.4, "Log 15 %"},
        {10, 1, "Log 10 %"},
        {10, std::numeric_limits<double>::quiet_NaN(), "Log 15 %"},
        {11, 1, "On"},
        {13, 0, "Off"},
        {15, 0, "Peak of your playing (auto)"},
        {15, 1, "0 dBFS (fixed, before this version)"},
        {14, 0, "+0.0 dB"},
        {14, -20, "-20.0 dB"},
        {5, -5, "-5.0"},
        {9, 2.25, "+2.2"},
        {1, 5, "5.0"},
        {4, 10, "10.0"},
        {12, 1, "1 mV (-60.8 dBu)"},
        {12, 100, "100 mV (-20.8 dBu)"},
        {12, 775, "775 mV (-3.0 dBu)"},
        {12, 5000, "5000 mV (+13.2 dBu)"},
        {12, 0, "0 mV (-180.8 dBu)"}, // below 1 uV the dBu floor applies
        {12, 152.48, "152 mV (-17.2 dBu)"}, // the dBu of the millivolts shown
        {16, 100, "100 % amp"},
        {16, 0, "0 % amp"},
        {16, 37.5, "38 % amp"},
        {17, 0, "Off"},
        {17, 1, "On"},
        {17, 0.5, "On"}, // a host's bypass switch is on from the middle up
        {17, 0.49, "Off"},
    };
    for (const Case& c : cases) {
        char buf[256];
        ASSERT_TRUE(params().value_to_text(p(), c.id, c.v, buf, sizeof buf));
        EXPECT_STREQ(buf, c.text) << "id " << c.id << " value " << c.v;
    }
    char small[4];
    ASSERT_TRUE(params().value_to_text(p(), 15, 1, small, sizeof small));
    EXPECT_STREQ(small, "0 d"); // truncated, terminated
}

TEST_F(Params, TextToValue) {
    struct Case {
        clap_id id;
        const char* text;
        double v;
    };
    const Case cases[] = {
        {0, "LOW (-12 dB)", 1},
        {0, "LOW", 1}, // a choice's own words, any case, whole or an unambiguous start
        {0, "low", 1},
        {0, " l ", 1},
        {0, "-12 dB", 1},
        {0, "high", 0},
        {0, "HIGH and more", 0}, // a whole choice text at the start, as before
        {11, "on", 1},
        {11, "ON", 1},
        {11, "of", 0},
        {13, "Off", 0},
        {10, "linear", 2},
        {10, "lin", 2},
        {10, "log 10", 1},
        {10, "15 %", 0},
        {15, "fixed", 1},
        {15, "auto", 0},
        {15, "(auto)", 0},
        {15, "peak", 0},
        {15, "0 dBFS (fixed, before this version)", 1}, // the choice wins over its leading "0"
        {15, "0 dBFS", 1},
        {15, "0", 0}, // plain numbers keep working
        {15, "1", 1},
        {15, " 1.0 ", 1},
        {10, "2", 2},
        {11, "1 (on)", 1}, // no choice: the leading number
        {12, "100 mV (-20.8 dBu)", 100},
        {14, "-20.0 dB", -20},
        {1, "99", 99}, // not clamped here
        {5, "+2.5", 2.5},
        {2, "  7.25", 7.25},
        {16, "50 % amp", 50},
        {16, "12.5", 12.5},
        {17, "on", 1},
        {17, "Off", 0},
        {17, "1", 1},
    };
    for (const Case& c : cases) {
        double v = -1234;
        ASSERT_TRUE(params().text_to_value(p(), c.id, c.text, &v)) << c.text;
        EXPECT_EQ(v, c.v) << "id " << c.id << " text '" << c.text << "'";
    }
    // Neither a choice nor a number: refused, so a host does not apply a made-up value.
    const struct {
        clap_id id;
        const char* text;
    } refused[] = {
        {0, "medium"}, {11, "o"}, {17, "bypassed"}, {16, "% amp"}, {11, "yes"}, {10, "log"}, {10, "%"}, {15, ""}, {12, "abc"}, {3, ""},
        {3, "   "},    {14, "nan"}, {14, "inf dB"}, {1, "1e999"},
    };
    for (const auto& c : refused) {
        double v = -1234;
        EXPECT_FALSE(params().text_to_value(p(), c.id, c.text, &v)) << "id " << c.id << " '" << c.text << "'";
        EXPECT_EQ(v, -1234) << c.text;
    }
}

TEST_F(Params, EveryTextReadsBackToItsValue) {
    for (uint32_t id = 0; id < PD_COUNT; ++id) {
        const double v = id == 12 ? 250.0 : ROWS[id].max;
        char buf[256];
        ASSERT_TRUE(params().value_to_text(p(), id, v, buf, sizeof buf));
        double back = -1;
        ASSERT_TRUE(params().text_to_value(p(), id, buf, &back));
        EXPECT_EQ(back, v) << id << " " << buf;
    }
}

// Every text a host shows reads back to a value that shows the same text, across each
// row's range (and for the choices, between them).
TEST_F(Params, EveryTextReadsBackToItself) {
    for (uint32_t id = 0; id < PD_COUNT; ++id) {
        const Row& r = ROWS[id];
        std::vector<double> values = {r.min, r.max, r.def, 152.48, 0.05, 0.15, 0.25, 0.45, 2.449999, 999.5, 1000.5};
        for (int k = 0; k <= 997; ++k) values.push_back(r.min + (r.max - r.min) * k / 997.0);
        for (double v : values) {
            char text[256], again[256];
            ASSERT_TRUE(params().value_to_text(p(), id, v, text, sizeof text));
            double back = -1;
            ASSERT_TRUE(params().text_to_value(p(), id, text, &back)) << id << " " << text;
            ASSERT_TRUE(params().value_to_text(p(), id, back, again, sizeof again));
            EXPECT_STREQ(again, text) << "id " << id << " value " << v;
        }
    }
}

/// Output of the first channel for a 110 Hz sine at -6 dBFS into a fresh instance whose
/// parameter `id` holds `v` (the others as in `base`).
std::vector<float> renderWith(const char* base, clap_id id, double v) {
    th::TestHost host;
    th::Instance plug(ct::module(), host);
    EXPECT_TRUE(plug.loadState(base));
    th::InputEvents in;
    in.addParam(id, v);
    plug.params()->flush(plug.plugin(), in.list(), nullptr);
    plug.activate(48000, 1, 512);
    plug.start();
    th::Audio audio({{2, 32}}, {{2, 32}}, 512);
    std::vector<float> out;
    for (uint32_t b = 0; b < 20; ++b) {
        for (uint32_t i = 0; i < 512; ++i) {
            const double s = 0.5 * std::sin(2.0 * 3.141592653589793 * 110.0 * double(b * 512 + i) / 48000.0);
            audio.setIn(0, 0, i, s);
            audio.setIn(0, 1, i, s);
        }
        plug.process(audio, 512);
        for (uint32_t i = 0; i < 512; ++i) out.push_back(float(audio.out(0, 0, i)));
    }
    return out;
}

// A value exactly between two choices is shown as the choice the amp plays with it.
TEST_F(Params, TextBetweenTwoChoicesNamesTheOneThatPlays) {
    const char* loud = "1=10\n12=5000\n15=1\n"; // drives the power amp into clipping
    const struct {
        clap_id id;
        double lo, hi;
        const char* base;
    } cases[] = {
        {0, 0, 1, "15=1\n"}, {11, 0, 1, loud}, {13, 0, 1, "15=1\n"}, {10, 0, 1, "15=1\n"}, {10, 1, 2, "15=1\n"},
        {15, 0, 1, "1=10\n11=1\n12=1000\n15=0\n"}, // the reference sets the power amp's drive
        {17, 0, 1, "15=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " between " << c.lo << " and " << c.hi);
        const double mid = (c.lo + c.hi) / 2;
        const std::vector<float> lo = renderWith(c.base, c.id, c.lo), hi = renderWith(c.base, c.id, c.hi);
        const std::vector<float> atMid = renderWith(c.base, c.id, mid);
        ASSERT_NE(lo, hi); // the choice is audible here
        ASSERT_TRUE(atMid == lo || atMid == hi);
        char text[256], want[256];
        ASSERT_TRUE(params().value_to_text(p(), c.id, mid, text, sizeof text));
        ASSERT_TRUE(params().value_to_text(p(), c.id, atMid == lo ? c.lo : c.hi, want, sizeof want));
        EXPECT_STREQ(text, want);
    }
}

} // namespace
