// Text toward the VST3 host: bounded UTF-8 to UTF-16 that stops cleanly at malformed input,
// and the way back within a byte budget.
#include <gtest/gtest.h>

#include <string>

#include "adapter/host_text.h"

namespace {

std::u16string convert(const char* text, uint32_t capacity) {
    char16_t buf[300];
    for (auto& c : buf) c = u'#';
    Clap::utf8_to_utf16l(text, buf, capacity);
    return std::u16string(buf);
}

TEST(HostText, Utf8ToUtf16) {
    const struct { const char* name; const char* in; uint32_t capacity; std::u16string out; } cases[] = {
        {"ascii", "Bass", 128, u"Bass"},
        {"two-byte", "\xC3\xA9t\xC3\xA9", 128, u"\u00E9t\u00E9"},
        {"three-byte", "\xE2\x82\xAC", 128, u"\u20AC"},
        {"four-byte becomes a pair", "a\xF0\x9F\x8E\xB8", 128, u"a\U0001F3B8"},
        {"capacity 2 is empty", "Bass", 2, u""},
        {"capacity 5 holds 3", "Bass", 5, u"Bas"},
        {"pair needs three units of room", "ab\xF0\x9F\x8E\xB8", 4, u"ab"},
        {"bad lead byte stops", "ab\xFFz", 128, u"ab"},
        {"text ending inside a sequence", "ab\xE2\x82", 128, u"ab"},
        {"broken continuation stops", "ab\xC3(z", 128, u"ab"},
        {"encoded surrogate stops", "a\xED\xA0\x80z", 128, u"a"},
        {"above U+10FFFF stops", "a\xF4\x90\x80\x80z", 128, u"a"},
        {"null text", nullptr, 128, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.in, c.capacity), c.out);
    }
    // 128 units of room hold 126 characters and the terminator.
    const std::string longText(300, 'x');
    EXPECT_EQ(convert(longText.c_str(), 128).size(), 126u);
}

TEST(HostText, Utf16ToUtf8) {
    EXPECT_EQ(Clap::utf16_to_utf8(u"Bass", 128), "Bass");
    EXPECT_EQ(Clap::utf16_to_utf8(u"\u00E9\U0001F3B8", 128), "\xC3\xA9\xF0\x9F\x8E\xB8");
    EXPECT_EQ(Clap::utf16_to_utf8(u"ab\u00E9", 3), "ab");          // the two-byte one does not fit
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(Clap::utf16_to_utf8(lone, 128), "a");
    EXPECT_EQ(Clap::utf16_to_utf8(nullptr, 128), "");
}

} // namespace
