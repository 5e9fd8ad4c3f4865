/*
 * Turns a message style into an icon, three button slots, a focus slot and an Escape result, and
 * works out how the text fits. The style is read as separate hex digits: the lowest picks the
 * buttons, the next the icon, the third the default button, so the choices combine freely. Buttons
 * are packed to the last slots, and the unused ones before them are hidden.
 */
#include "message_rules.h"

#include <algorithm>

namespace brenk {

MessageIcon IconForStyle(std::uint32_t style) {
    switch (style & 0xF0) {
        case kStyleIconError:
            return MessageIcon::kError;
        case kStyleIconQuestion:
            return MessageIcon::kQuestion;
        case kStyleIconWarning:
            return MessageIcon::kWarning;
        default:
            return MessageIcon::kInformation;
    }
}

namespace {

// String numbers of the button texts.
constexpr unsigned kYes = 4, kNo = 5, kOk = 6, kCancel = 7, kContinue = 8, kRetry = 9;

constexpr MessageButton Hidden() {
    return {};
}
constexpr MessageButton Plain(unsigned id, int result) {
    return {true, id, false, result};
}
constexpr MessageButton Accel(unsigned id, int result) {
    return {true, id, true, result};
}

}  // namespace

MessageButtons ButtonsForStyle(std::uint32_t style) {
    MessageButtons b;
    // Each case gives Escape the result of a button that is visible: Cancel where there is one, No
    // for yes/no, OK for the single button. Unlisted values get OK alone.
    switch (style & 0x0F) {
        case kStyleOkCancel:
            b.slots = {Hidden(), Plain(kOk, kResultOk), Plain(kCancel, kResultCancel)};
            b.escape_result = kResultCancel;
            break;
        case kStyleYesNoCancel:
            b.slots = {Accel(kYes, kResultYes), Accel(kNo, kResultNo),
                       Plain(kCancel, kResultCancel)};
            b.escape_result = kResultCancel;
            break;
        case kStyleYesNo:
            b.slots = {Hidden(), Accel(kYes, kResultYes), Accel(kNo, kResultNo)};
            b.escape_result = kResultNo;
            break;
        case kStyleRetryCancel:
            b.slots = {Hidden(), Accel(kRetry, kResultRetry), Plain(kCancel, kResultCancel)};
            b.escape_result = kResultCancel;
            break;
        case kStyleContinueCancel:
            b.slots = {Hidden(), Accel(kContinue, kResultContinue), Plain(kCancel, kResultCancel)};
            b.escape_result = kResultCancel;
            break;
        default:
            b.slots = {Hidden(), Hidden(), Plain(kOk, kResultOk)};
            b.escape_result = kResultOk;
            break;
    }
    // The first visible button has the focus; with the second-default style the second
    // visible one (when there is one).
    int visible_seen = 0;
    const int wanted = (style & 0xF00) == kStyleDefaultSecond ? 2 : 1;
    for (int i = 0; i < 3; ++i) {
        if (!b.slots[i].visible) continue;
        // The first visible slot takes the focus whatever the style asks, so a single-button box
        // still has one. For yes/no with the second-default style, slot 1 is set first and slot 2
        // then replaces it.
        if (++visible_seen == 1) b.focus_slot = i;
        if (visible_seen == wanted) b.focus_slot = i;
    }
    return b;
}

MessageTextLayout LayoutMessageText(int measured, int available, int current) {
    MessageTextLayout layout;
    // Text exactly as high as the space still fits. Otherwise only use_edit is set and the height
    // and delta keep their defaults.
    if (measured > available) {
        layout.use_edit = true;
        return layout;
    }
    // A measured height of 20 is raised to 50 and becomes 55. With a current height of 40 the
    // delta is 15; with 80 it is -25, so callers must handle shrinking too.
    layout.text_height = std::max(measured, 50) + 5;
    layout.delta = layout.text_height - current;
    return layout;
}

}  // namespace brenk
