/*
 * Checks how a message box is laid out from its style number and the height of its text. The style
 * holds independent parts: the low hex digit selects the buttons, the next the icon, and the third
 * the default button. Each function reads only its own part, so the cases mix parts to show that
 * they do not disturb each other.
 */
#include "message_rules.h"

#include <gtest/gtest.h>

namespace brenk {
namespace {

// Only the second hex digit counts: 0x24 is a question whatever its 4 says, and 0x130 is a warning
// despite the 0x100. Zero and unknown values such as 0x70 fall back to information.
TEST(MessageRules, IconByStyle) {
    EXPECT_EQ(IconForStyle(0x10), MessageIcon::kError);
    EXPECT_EQ(IconForStyle(0x24), MessageIcon::kQuestion);
    EXPECT_EQ(IconForStyle(0x130), MessageIcon::kWarning);
    EXPECT_EQ(IconForStyle(0x40), MessageIcon::kInformation);
    EXPECT_EQ(IconForStyle(0x00), MessageIcon::kInformation);
    EXPECT_EQ(IconForStyle(0x70), MessageIcon::kInformation);
}

// One row: the three slots (control 4, 3, 1309) as "text id/result" or "-" when hidden.
struct ButtonRow {
    std::uint32_t style;
    int ids[3];  // 0 = hidden
    bool accel[3];
    int results[3];
    int escape;
    int focus;  // slot index
};

// Buttons fill the slots from the right, so a lone OK sits in slot 2. Focus goes to the first
// visible slot, or the one after it when 0x100 is set: 0x4 focuses slot 1 and 0x104 slot 2. Escape
// gives the Cancel result 2 where that button exists, else No (7) or OK (1).
TEST(MessageRules, ButtonSets) {
    const ButtonRow rows[] = {
        {0x0, {0, 0, 6}, {false, false, false}, {0, 0, 1}, 1, 2},
        {0x1, {0, 6, 7}, {false, false, false}, {0, 1, 2}, 2, 1},
        {0x3, {4, 5, 7}, {true, true, false}, {6, 7, 2}, 2, 0},
        {0x4, {0, 4, 5}, {false, true, true}, {0, 6, 7}, 7, 1},
        {0x5, {0, 9, 7}, {false, true, false}, {0, 4, 2}, 2, 1},
        {0xC, {0, 8, 7}, {false, true, false}, {0, 11, 2}, 2, 1},
        {0x2, {0, 0, 6}, {false, false, false}, {0, 0, 1}, 1, 2},  // other styles: OK
        {0x6, {0, 0, 6}, {false, false, false}, {0, 0, 1}, 1, 2},
        // Second button default.
        {0x104, {0, 4, 5}, {false, true, true}, {0, 6, 7}, 7, 2},
        {0x123, {4, 5, 7}, {true, true, false}, {6, 7, 2}, 2, 1},
        {0x101, {0, 6, 7}, {false, false, false}, {0, 1, 2}, 2, 2},
        {0x100, {0, 0, 6}, {false, false, false}, {0, 0, 1}, 1, 2},  // only one button
        {0x204, {0, 4, 5}, {false, true, true}, {0, 6, 7}, 7, 1},    // third default: ignored
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << r.style);
        MessageButtons b = ButtonsForStyle(r.style);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(b.slots[i].visible, r.ids[i] != 0) << i;
            // For a hidden slot only its visibility is checked; its other fields are left open.
            if (!r.ids[i]) continue;
            EXPECT_EQ(b.slots[i].text_id, static_cast<unsigned>(r.ids[i])) << i;
            EXPECT_EQ(b.slots[i].accelerator, r.accel[i]) << i;
            EXPECT_EQ(b.slots[i].result, r.results[i]) << i;
        }
        EXPECT_EQ(b.escape_result, r.escape);
        EXPECT_EQ(b.focus_slot, r.focus);
    }
}

// The arguments are the text's height, the height available and the control's present height. The
// first case gives 50 + 5 = 55 and 55 - 200 = -145. The limit is tested before the 5 is added, so
// a text of 200 still fits in 200.
TEST(MessageRules, TextLayout) {
    // Short text: at least 50 pixels plus 5; the box shrinks by the difference.
    MessageTextLayout a = LayoutMessageText(13, 200, 200);
    EXPECT_FALSE(a.use_edit);
    EXPECT_EQ(a.text_height, 55);
    EXPECT_EQ(a.delta, -145);
    MessageTextLayout b = LayoutMessageText(120, 200, 100);
    EXPECT_EQ(b.text_height, 125);
    EXPECT_EQ(b.delta, 25);
    // Exactly the available height still fits; one pixel more scrolls.
    EXPECT_FALSE(LayoutMessageText(200, 200, 200).use_edit);
    EXPECT_TRUE(LayoutMessageText(201, 200, 200).use_edit);
}

}  // namespace
}  // namespace brenk
