/*
 * Offers the tasks and languages and watches the disc while the user decides. OnInit prepares the
 * page and also the sheet around it; OnSetActive restores the Next button and the timer when the
 * page is shown again. OnWizNext turns the checked radio button into the next page or opens a web
 * page and stays. A lost disc and a language switch both end the sheet through its Cancel button,
 * and flags in the shared context mark the switch.
 */
#include "welcome_page_win.h"

#include <shellapi.h>

#include "about_win.h"
#include "languages_win.h"
#include "message_box_win.h"
#include "resource.h"
#include "rvkit.h"
#include "settings.h"
#include "texts_win.h"
#include "window_util_win.h"
#include "wizard_rules.h"

namespace brenk::win {
namespace {

// The about box with the caption and OK text the welcome page gives it.
class AboutBox : public AboutDialog {
  public:
    AboutBox(const AboutFacts& facts, int colours, std::string caption)
        : AboutDialog(facts, colours), caption_(std::move(caption)) {}

  protected:
    // The base class sets the dialog up first, so the caption and button text given here are the
    // ones that stay.
    BOOL OnInit() override {
        const BOOL r = AboutDialog::OnInit();
        SetWindowTextA(hwnd(), caption_.c_str());
        SetDlgItemTextA(hwnd(), IDOK, RawText(IDS_OK).c_str());
        return r;
    }

  private:
    std::string caption_;
};

constexpr int kTaskRadios[] = {IDC_TASK_PHOTOS, IDC_TASK_MUSIC, IDC_TASK_MY_DOCUMENTS,
                               IDC_TASK_DATA,   IDC_LEARN_MORE, IDC_DOWNLOAD_MUSIC};

}  // namespace

WelcomePage::WelcomePage(WizardContext* context) : WizardPage(context, IDD_WELCOME) {}

BOOL WelcomePage::OnInit() {
    const HWND sheet = Sheet();
    context()->sheet = sheet;
    CentreWindow(sheet, nullptr);
    SetWindowLongA(sheet, GWL_EXSTYLE, GetWindowLongA(sheet, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);

    // The title control's own text is the format, so it is read before the finished title replaces
    // it.
    char format[256] = {};
    GetDlgItemTextA(hwnd(), IDC_WELCOME_TITLE, format, sizeof format);
    SetDlgItemTextA(hwnd(), IDC_WELCOME_TITLE, Format(format, kProductName).c_str());
    // Kept in a member because the control does not own its font: it has to exist as long as the
    // title is drawn with it.
    title_font_ = CreateBoldTitleFont();
    SendDlgItemMessageA(hwnd(), IDC_WELCOME_TITLE, WM_SETFONT,
                        reinterpret_cast<WPARAM>(title_font_.get()), TRUE);

    const ToolbarButton buttons[] = {
        {IDS_CMD_EXPLORE_DISC, IMG_EXPLORE_DISC, TBSTATE_ENABLED,
         BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT},
        {IDS_CMD_ABOUT, IMG_ABOUT, TBSTATE_ENABLED, BTNS_BUTTON | BTNS_AUTOSIZE},
    };
    CreatePageToolbar(hwnd(), IDC_TOOLBAR_PLACE, buttons, 2, *context());

    if (context()->languages) {
        context()->languages->FillCombo(Item(IDC_LANGUAGE));
        language_selection_ = static_cast<int>(context()->languages->current());
    }

    // The drive line sits on the sheet, left of the buttons, in the sheet's font.
    RECT client;
    GetClientRect(sheet, &client);
    // A child of the sheet, not of this page, so it is not hidden along with the page.
    const HWND line =
        CreateWindowExA(0, "Static", DriveLine(context()->drive()).c_str(),
                        WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, client.bottom - 28, 300, 16, sheet,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_DRIVE_LINE)),
                        GetModuleHandleA(nullptr), nullptr);
    SendMessageA(line, WM_SETFONT, SendMessageA(sheet, WM_GETFONT, 0, 0), TRUE);

    // Without settings the stored task counts as 0.
    const int stored = context()->settings ? context()->settings->LastTask() : 0;
    CheckRadioButton(hwnd(), IDC_TASK_MY_DOCUMENTS, IDC_DOWNLOAD_MUSIC, InitialTaskRadio(stored));

    // Remembered because OnWizNext gives the button another text; OnSetActive puts this one back.
    next_text_ = SheetButtonText(kSheetNextButton);
    const HICON icon = LoadIconA(ProgramModule(), MAKEINTRESOURCEA(IDI_BRENK));
    SendMessageA(sheet, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(sheet, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageA(sheet, PSM_SETTITLEA, 0, reinterpret_cast<LPARAM>(context()->title.c_str()));
    // OnSetActive sets the same timer again. The same window and identifier replace the running
    // timer, so there are never two.
    SetTimer(hwnd(), kReadyTimer, kReadyPeriodMs, nullptr);
    return TRUE;
}

LRESULT WelcomePage::OnSetActive() {
    MoveToBottomRight(IDC_BOTTOM_HINT, 10, 12);
    SetWizardButtons(PSWIZB_NEXT);
    if (!next_text_.empty()) SetSheetButtonText(kSheetNextButton, next_text_);
    // Back on this page the disc is watched again.
    SetTimer(hwnd(), kReadyTimer, kReadyPeriodMs, nullptr);
    return 0;
}

int WelcomePage::CheckedRadio() const {
    for (int id : kTaskRadios)
        if (IsDlgButtonChecked(hwnd(), id) == BST_CHECKED) return id;
    return IDC_TASK_MY_DOCUMENTS;
}

LRESULT WelcomePage::OnWizNext() {
    // The watch belongs to this page only and stops before another page takes over.
    KillTimer(hwnd(), kReadyTimer);
    const int radio = CheckedRadio();
    const TaskChoice choice = ChooseTask(radio);
    // Stored for web choices too, before it is known whether the wizard moves on.
    if (context()->settings) context()->settings->SetLastTask(choice.stored_task);
    // Page 0 means the choice opens a web page. Returning -1 keeps the sheet on this page, so the
    // watch has to start again first.
    if (choice.next_page == 0) {
        const bool english = !context()->languages || context()->languages->current() == 0;
        OpenWebPage(WebAddressFor(choice.open, english));
        SetTimer(hwnd(), kReadyTimer, kReadyPeriodMs, nullptr);
        return -1;
    }
    context()->chosen_task = radio;
    SetSheetButtonText(kSheetNextButton, RawText(IDS_RECORD_BUTTON));
    return choice.next_page;
}

BOOL WelcomePage::OnCommand(int id, int code) {
    switch (id) {
        case IDS_CMD_EXPLORE_DISC:
            ExploreDisc();
            return TRUE;
        case IDS_CMD_ABOUT:
            ShowAbout();
            return TRUE;
        case IDC_LANGUAGE: {
            // The combo box reports other events as well; they are left unhandled.
            if (code != CBN_SELCHANGE || !context()->languages) return FALSE;
            const int selection =
                static_cast<int>(SendDlgItemMessageA(hwnd(), IDC_LANGUAGE, CB_GETCURSEL, 0, 0));
            if (!LanguageSwitchWanted(selection, context()->languages->current())) return TRUE;
            // The request is recorded before Cancel is pressed, so it is in place when the sheet
            // closes.
            language_selection_ = selection;
            context()->requested_language = static_cast<std::size_t>(selection);
            context()->language_switch_requested = true;
            PressButton(PSBTN_CANCEL);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

void WelcomePage::ExploreDisc() const {
    const DriveEntry& drive = context()->drive();
    if (drive.disc.track_count > 2) {
        const std::string root = drive.device + "\\";
        ShellExecuteA(hwnd(), "open", root.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } else {
        AppMessageBox(hwnd(), Text(IDS_MSG_DISC_EMPTY, kProductName).c_str(), kProductName,
                      MB_OK | MB_ICONINFORMATION);
    }
}

void WelcomePage::ShowAbout() const {
    const std::string caption = Format("%s %s", RawText(IDS_CMD_ABOUT).c_str(), kProductName);
    AboutBox box(context()->startup->facts, context()->startup->colours, caption);
    box.RunModal(ProgramModule(), IDD_ABOUT, Sheet());
}

void WelcomePage::OnTimer(UINT_PTR id) {
    if (id != kReadyTimer) return;
    if (RvGetReadyStatus(context()->drive().handle) == RV_OK) return;
    // The disc was removed or the drive failed: the wizard ends in order.
    KillTimer(hwnd(), kReadyTimer);
    PressButton(PSBTN_CANCEL);
}

void WelcomePage::OnDestroy() {
    KillTimer(hwnd(), kReadyTimer);
    title_font_.reset();
}

}  // namespace brenk::win
