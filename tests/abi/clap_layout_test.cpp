// Guards our hand-written CLAP declarations against the measured ABI of CLAP 1.2.10: every
// record's size and alignment, every field's offset and size, every constant and id string.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/clap/clap.h"
#include "sdk/clap/ext/ara_plugin_extension.h"
#include "sdk/clap/ext/draft/gain_adjustment_metering.h"

namespace {

struct Layout {
    const char* what;
    size_t got;
    size_t want;
};

std::vector<Layout> layoutTable() {
    std::vector<Layout> t;
#define RECORD(T, size, align)                                  \
    t.push_back({#T " size", sizeof(T), size});                 \
    t.push_back({#T " align", alignof(T), align});
#define FIELD(T, f, offset, size)                               \
    t.push_back({#T "." #f " offset", offsetof(T, f), offset}); \
    t.push_back({#T "." #f " size", sizeof(T::f), size});
#include "tests/abi/clap_layout_table.inc"
#undef RECORD
#undef FIELD
    return t;
}

TEST(ClapAbi, RecordsMatchMeasuredLayout) {
    const std::vector<Layout> table = layoutTable();
    ASSERT_EQ(table.size(), 2u * (98 + 359)); // every record and field of the sheet is checked
    for (const Layout& l : table) EXPECT_EQ(l.got, l.want) << l.what;
}

TEST(ClapAbi, ConstantsAndIdsMatchMeasuredValues) {
    int checked = 0;
#define INT_CONST(name, value) \
    ++checked;                 \
    EXPECT_EQ(static_cast<long long>(name), value) << #name;
#define STR_CONST(name, value) \
    ++checked;                 \
    EXPECT_STREQ(name, value) << #name;
#include "tests/abi/clap_constant_table.inc"
#undef INT_CONST
#undef STR_CONST
    EXPECT_EQ(checked, 244);
}

// ARA's CLAP extension is not in the measured sheet: two function pointers, factory then binding.
TEST(ClapAbi, AraPluginExtension) {
    EXPECT_STREQ(CLAP_EXT_ARA_PLUGINEXTENSION, "org.ara-audio.ara.pluginextension/2");
    EXPECT_EQ(sizeof(clap_ara_plugin_extension_t), 16u);
    EXPECT_EQ(alignof(clap_ara_plugin_extension_t), 8u);
    EXPECT_EQ(offsetof(clap_ara_plugin_extension_t, get_factory), 0u);
    EXPECT_EQ(offsetof(clap_ara_plugin_extension_t, bind_to_document_controller), 8u);
}

TEST(ClapAbi, VersionRecordAndHelpers) {
    EXPECT_EQ(CLAP_VERSION.major, 1u);
    EXPECT_EQ(CLAP_VERSION.minor, 2u);
    EXPECT_EQ(CLAP_VERSION.revision, 10u);
    EXPECT_TRUE(clap_version_is_compatible(clap_version_t{1, 0, 0}));
    EXPECT_FALSE(clap_version_is_compatible(clap_version_t{0, 9, 9}));
    EXPECT_TRUE(CLAP_VERSION_GE(1, 2, 10));
    EXPECT_TRUE(CLAP_VERSION_LT(1, 3, 0));
    EXPECT_TRUE(CLAP_VERSION_EQ(1, 2, 10));
    EXPECT_EQ(CLAP_COLOR_TRANSPARENT.alpha, 0);
}

} // namespace
