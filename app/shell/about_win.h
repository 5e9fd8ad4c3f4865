// The splash (dialog 108) and the about box (dialog 107): one dialog procedure that fills
// the version, engine and description lines and, on palette displays, the picture.
#pragma once

#include <windows.h>

#include <string>

#include "about.h"
#include "dialog.h"

namespace brenk::win {

class AboutDialog : public Dialog {
  public:
    // `colours` is the display's colour count (NUMCOLORS; -1 without a palette).
    AboutDialog(const AboutFacts& facts, int colours) : facts_(facts), colours_(colours) {}

    // The description line; the splash shows the copy in progress there.
    void SetDescription(const std::string& text);

  protected:
    BOOL OnInit() override;
    BOOL OnCommand(int id, int code, HWND control) override;
    BOOL OnMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR* result) override;

  private:
    const AboutFacts& facts_;
    int colours_;
    HBITMAP picture_ = nullptr;
};

// The modeless splash with no owner, and when it appeared.
class Splash {
  public:
    Splash(const AboutFacts& facts, int colours) : dialog_(facts, colours) {}
    Splash(const Splash&) = delete;
    Splash& operator=(const Splash&) = delete;
    ~Splash() { Close(0); }

    // Shows it (once) and notes the time.
    void Show();
    bool Shown() const { return dialog_.hwnd() != nullptr; }
    void SetDescription(const std::string& text);
    // Destroys it, after it has been on screen for at least `minimum_ms`.
    void Close(DWORD minimum_ms);

  private:
    AboutDialog dialog_;
    DWORD shown_at_ = 0;
};

}  // namespace brenk::win
