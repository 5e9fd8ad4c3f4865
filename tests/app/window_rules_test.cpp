#include "window_rules.h"

#include <gtest/gtest.h>

namespace brenk {
namespace {

TEST(WindowRules, Centring) {
    struct Case {
        Rect window, reference;
        int max_right, max_bottom;
        Point expected;
    } cases[] = {
        {{0, 0, 200, 100}, {100, 100, 500, 400}, 1280, 1000, {200, 200}},
        // Reference near the top-left: clamped to 0.
        {{0, 0, 400, 300}, {0, 0, 200, 100}, 1280, 1000, {0, 0}},
        // Reference near the bottom-right: moved back inside.
        {{0, 0, 400, 300}, {1100, 900, 1280, 1000}, 1280, 1000, {880, 700}},
        // Larger than the screen: top-left corner stays at 0 so the caption is reachable.
        {{0, 0, 1400, 1100}, {0, 0, 1280, 1000}, 1280, 1000, {0, 0}},
    };
    for (const auto& c : cases) {
        Point p = CentredPosition(c.window, c.reference, c.max_right, c.max_bottom);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

TEST(WindowRules, BrowserCommand) {
    const char* url = "http://example.invalid/a%20b";
    EXPECT_EQ(BrowserCommand("\"C:\\B\\b.exe\" -nohome \"%1\"", url),
              "\"C:\\B\\b.exe\" -nohome \"http://example.invalid/a%20b\"");
    EXPECT_EQ(BrowserCommand("C:\\B\\b.exe", url), "C:\\B\\b.exe http://example.invalid/a%20b");
    // Only the first "%1" is replaced; other percent signs are left as they are.
    EXPECT_EQ(BrowserCommand("b.exe %1 %1 %*", "u"), "b.exe u %1 %*");
}

}  // namespace
}  // namespace brenk
