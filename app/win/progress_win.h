// The progress (busy) dialog of long operations (dialog 116): optional progress bar,
// looping animation, Cancel and Continue buttons whose presses the caller polls.
#pragma once

#include <windows.h>

namespace brenk::win {

enum ProgressButtons : unsigned {
    kProgressCancel = 0x1,    // shows Cancel (string 7)
    kProgressContinue = 0x2,  // shows Continue (string 8)
};

// Creates and shows the dialog; with `disable_owner` the owner is disabled until close.
// A non-zero `range` shows the bar (0..range), a non-zero `animation` resource plays in a
// loop beside the text. Then pauses `pause_ms` while dispatching messages.
HWND ProgressCreate(HWND owner, bool disable_owner, int range, UINT animation, unsigned buttons,
                    const char* text, unsigned pause_ms);
void ProgressSetPos(HWND dialog, int position);
// Sets the text beside the animation or the plain text, repaints, then pauses.
void ProgressSetText(HWND dialog, const char* text, unsigned pause_ms);
// What the user asked for: kProgressCancelPressed, kProgressContinuePressed (window_rules.h).
unsigned ProgressRequests(HWND dialog);
// Pauses, re-enables the owner, destroys the dialog and yields once.
void ProgressClose(HWND dialog, unsigned pause_ms);

}  // namespace brenk::win
