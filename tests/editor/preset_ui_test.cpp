// The preset name field's editing and the open list's User group, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/editor/layout.h"
#include "plugin/editor/preset_bar.h"
#include "plugin/editor/text_field.h"
#include "plugin/factory_presets.h"

namespace {

TEST(PresetNameField, KeepsValidPrintableUtf8AndEditsWholeCharacters) {
    hgui::TextField f;
    // Control characters, a stray continuation byte, a truncated sequence and an overlong
    // encoding of "/" are dropped; the rest is kept.
    f.set(std::string("a\tb\x80" "c\xc3" "d\xc0\xaf" "e\n\xc3\xa9\xe2\x99\xab"));
    EXPECT_EQ(f.text, "abcde\u00e9\u266b");
    EXPECT_EQ(f.caret, f.text.size());
    EXPECT_TRUE(f.backspace());
    EXPECT_EQ(f.text, "abcde\u00e9");
    EXPECT_TRUE(f.left());
    EXPECT_EQ(f.caret, 5u); // before the two-byte character, not inside it
    EXPECT_TRUE(f.erase());
    EXPECT_EQ(f.text, "abcde");
    EXPECT_TRUE(f.home());
    EXPECT_FALSE(f.left());
    EXPECT_FALSE(f.backspace());
    EXPECT_TRUE(f.insert("\u00c5"));
    EXPECT_EQ(f.text, "\u00c5abcde");
    EXPECT_EQ(f.caret, 2u);

    // Full: a character that would not fit whole is not inserted in part.
    f.set(std::string(hgui::TextField::MAX_BYTES - 1, 'x'));
    EXPECT_FALSE(f.insert("\u00e9"));
    EXPECT_TRUE(f.insert("y"));
    EXPECT_EQ(f.text.size(), hgui::TextField::MAX_BYTES);
}

TEST(PresetNameField, KeysymsTypeTheirCharacter) {
    EXPECT_EQ(hgui::keysymText(0x41), "A");
    EXPECT_EQ(hgui::keysymText(0xe9), "\u00e9");                // Latin-1 eacute
    EXPECT_EQ(hgui::keysymText(0x1000000 + 0x0436), "\u0436");  // Unicode keysym
    EXPECT_EQ(hgui::keysymText(0xff0d), "");                    // Return types nothing
    EXPECT_EQ(hgui::keysymText(0x1000000 + 0x07), "");          // nor a control character
}

TEST(PresetList, UserPresetsComeAfterTheFactoryBankAndScrollWhenMany) {
    const int32_t n = factoryPresetCount();
    const double grow = 1.0;
    // None yet: the group is there with a hint, and nothing in it loads.
    std::vector<hgui::PresetListRow> rows = hgui::presetListRows(grow);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_STREQ(rows[rows.size() - 2].text, hgui::USER_GROUP);
    EXPECT_TRUE(rows.back().note);
    EXPECT_EQ(rows.back().preset, -1);

    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) names.push_back("Preset " + std::to_string(100 + i));
    const int32_t shown = hgui::userRowsShown(grow);
    ASSERT_LT(shown, 60);
    for (const int32_t scroll : {0, 10, 1000}) {
        rows = hgui::presetListRows(grow, names, scroll);
        std::vector<int32_t> user;
        for (const auto& r : rows) {
            EXPECT_LE(r.y + r.h, hgui::LOWER_H) << r.text;  // inside the editor
            EXPECT_LE(r.x + r.w, hgui::LOWER_W) << r.text;
            if (r.preset >= n) user.push_back(r.preset - n);
        }
        ASSERT_EQ(int32_t(user.size()), shown);
        const int32_t first = std::min(scroll, 60 - shown); // scrolled no further than the last
        EXPECT_EQ(user.front(), first);
        for (size_t i = 1; i < user.size(); ++i) EXPECT_EQ(user[i], user[i - 1] + 1);
        // The rows that scroll are live only where there is more to see.
        const auto kind = [&](int32_t k) { return std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.preset == k; }); };
        EXPECT_EQ(kind(hgui::LIST_SCROLL_UP), first > 0 ? 1 : 0);
        EXPECT_EQ(kind(hgui::LIST_SCROLL_DOWN), first + shown < 60 ? 1 : 0);
    }
}

} // namespace
