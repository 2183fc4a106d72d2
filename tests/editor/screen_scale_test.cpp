// The editor's scale from the desktop's settings: GDK_SCALE before Xft.dpi, the rounding to
// half steps (ties down), the limits, and settings that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin/editor/screen_scale.h"

namespace {

struct ScaleCase {
    const char* gdkScale;
    const char* xftDpi;
    double expected;
};

TEST(ScreenScale, FromGdkScaleOrXftDpiInHalfSteps) {
    const ScaleCase cases[] = {
        {nullptr, nullptr, 1.0},  {nullptr, "96", 1.0},   {nullptr, "120", 1.0},  // 1.25: a tie, down
        {nullptr, "121", 1.5},    {nullptr, "144", 1.5},  {nullptr, "168", 1.5},  // 1.75: a tie, down
        {nullptr, "169", 2.0},    {nullptr, "192", 2.0},  {nullptr, "192.0", 2.0},
        {nullptr, "240", 2.5},    {nullptr, "288", 3.0},  {nullptr, "72", 1.0},   // never below 1
        {nullptr, "1000", 4.0},                                                   // nor above 4
        {"2", nullptr, 2.0},      {"2", "96", 2.0},       {"1", "192", 1.0},      // GDK_SCALE wins
        {"3", "192", 3.0},        {"1.5", nullptr, 1.5},
        {"0", "192", 2.0},        {"", "192", 2.0},       {"two", "192", 2.0},    // not a scale: Xft.dpi
        {nullptr, "high", 1.0},   {nullptr, "-192", 1.0}, {nullptr, "192dpi", 1.0}, {nullptr, "nan", 1.0},
    };
    for (const ScaleCase& c : cases)
        EXPECT_DOUBLE_EQ(hgui::scaleFromSettings(c.gdkScale, c.xftDpi), c.expected)
            << "GDK_SCALE=" << (c.gdkScale ? c.gdkScale : "(unset)")
            << " Xft.dpi=" << (c.xftDpi ? c.xftDpi : "(unset)");
    EXPECT_DOUBLE_EQ(hgui::roundScale(std::numeric_limits<double>::infinity()), 1.0);
}

} // namespace
