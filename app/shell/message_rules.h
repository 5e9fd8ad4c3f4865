// Decisions of the program's own message box: icon, buttons, initial focus and the
// choice between the sized static text and the scrolling edit control.
#pragma once

#include <array>
#include <cstdint>

namespace brenk {

// Button results, the same numbers as the system message box uses.
enum MessageResult : int {
    kResultOk = 1,
    kResultCancel = 2,
    kResultRetry = 4,
    kResultYes = 6,
    kResultNo = 7,
    kResultContinue = 11,
};

// Style bits understood (the system message box's values).
enum MessageStyle : std::uint32_t {
    kStyleOk = 0x0,
    kStyleOkCancel = 0x1,
    kStyleYesNoCancel = 0x3,
    kStyleYesNo = 0x4,
    kStyleRetryCancel = 0x5,
    kStyleContinueCancel = 0xC,
    kStyleIconError = 0x10,
    kStyleIconQuestion = 0x20,
    kStyleIconWarning = 0x30,
    kStyleIconInformation = 0x40,
    kStyleDefaultSecond = 0x100,
};

enum class MessageIcon { kError, kQuestion, kWarning, kInformation };

MessageIcon IconForStyle(std::uint32_t style);

struct MessageButton {
    bool visible = false;
    unsigned text_id = 0;      // string number of the button's text
    bool accelerator = false;  // the text gets a leading "&"
    int result = 0;
};

// The three button slots from left to right: controls 4, 3 and 1309.
inline constexpr std::array<int, 3> kMessageButtonControls = {4, 3, 1309};

struct MessageButtons {
    std::array<MessageButton, 3> slots;
    int escape_result = kResultOk;  // Esc or closing the box
    int focus_slot = 0;             // slot that gets the initial focus (and the default)
};

MessageButtons ButtonsForStyle(std::uint32_t style);

struct MessageTextLayout {
    bool use_edit = false;  // the text is too tall: show it in the scrolling edit control
    int text_height = 0;    // new height of the static text (when !use_edit)
    int delta = 0;          // how far the buttons move and the dialog grows (negative: shrinks)
};

// `measured` is the text's height at the static control's width, `available` the height
// the template gives the text, `current` the static control's height in the template.
MessageTextLayout LayoutMessageText(int measured, int available, int current);

}  // namespace brenk
