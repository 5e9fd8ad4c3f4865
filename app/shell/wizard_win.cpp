/*
 * Builds the property sheet from its page objects and runs it again for as long as a language
 * switch is requested. WizardSheet creates the pages and their descriptions together, and Header
 * ties them to the caption and bitmaps just before PropertySheetA is called. RunWizard shares one
 * context across the rounds: a round leaves its wishes there, the sheet is destroyed, and only
 * then is the language library exchanged. StandInPage serves the page numbers that have no class
 * of their own in MakeWizardPage.
 */
#include "wizard_win.h"

#include "data_page_win.h"
#include "finish_page_win.h"
#include "languages_win.h"
#include "message_box_win.h"
#include "progress_win.h"
#include "recording_page_win.h"
#include "resource.h"
#include "texts_win.h"
#include "welcome_page_win.h"
#include "wizard_rules.h"

namespace brenk::win {
namespace {

// A page whose own behaviour is not built yet: it shows its template under a header from
// its hidden labels and takes part in the navigation.
class StandInPage : public WizardPage {
  public:
    using WizardPage::WizardPage;

  protected:
    LRESULT OnSetActive() override {
        if (dialog_id() == kRecordingPage) {
            SetHeader(WindowText(IDC_OPERATION_TITLE) + "...", DriveLine(context()->drive()));
            // Nothing is recorded here: no way on to a finish page that would claim
            // success; Cancel ends the wizard.
            SetWizardButtons(0);
            return 0;
        }
        // Index 0 is the welcome page, the first entry of kWizardPages, and its task buttons
        // supply the header titles. The buffer starts zeroed, so a caption that cannot be read
        // gives an empty title.
        const HWND welcome = PropSheet_IndexToHwnd(Sheet(), 0);
        const int task = dialog_id() == kPhotoPage                         ? IDC_TASK_PHOTOS
                         : dialog_id() == kAudioPage                       ? IDC_TASK_MUSIC
                         : context()->chosen_task == IDC_TASK_MY_DOCUMENTS ? IDC_TASK_MY_DOCUMENTS
                                                                           : IDC_TASK_DATA;
        char caption[256] = {};
        GetDlgItemTextA(welcome, task, caption, sizeof caption);
        const int hint = dialog_id() == kPhotoPage                         ? IDC_HINT_PHOTO
                         : dialog_id() == kAudioPage                       ? IDC_HINT_AUDIO
                         : context()->chosen_task == IDC_TASK_MY_DOCUMENTS ? IDC_HINT_MY_DOCUMENTS
                                                                           : IDC_HINT_DATA;
        SetHeader(CleanHeaderTitle(caption), WindowText(hint));
        SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        return 0;
    }
    // Describe asks for this before the page has a window, so the label is read from the template;
    // once the page is active, WindowText reads it from the live control instead.
    std::string InitialSubtitle(HMODULE module) const override {
        if (dialog_id() == kRecordingPage) return DriveLine(context()->drive());
        return TemplateItemText(module, dialog_id(), HintControl());
    }
    LRESULT OnWizNext() override {
        // The sheet takes -1 as "stay on this page" and a dialog number as the page to jump to.
        // The photo and audio pages therefore go straight to 164 and skip the pages that lie
        // between them in sheet order.
        return dialog_id() == kRecordingPage ? -1
                                             : static_cast<LRESULT>(NextPageAfter(dialog_id()));
    }
    LRESULT OnWizBack() override { return BackPageFrom(dialog_id()); }

  private:
    // The hidden label whose text is the header subtitle.
    int HintControl() const {
        if (dialog_id() == kPhotoPage) return IDC_HINT_PHOTO;
        if (dialog_id() == kAudioPage) return IDC_HINT_AUDIO;
        return context()->chosen_task == IDC_TASK_MY_DOCUMENTS ? IDC_HINT_MY_DOCUMENTS
                                                               : IDC_HINT_DATA;
    }
    std::string WindowText(int id) const {
        char text[512] = {};
        GetDlgItemTextA(hwnd(), id, text, sizeof text);
        return text;
    }
};

}  // namespace

std::unique_ptr<WizardPage> MakeWizardPage(unsigned dialog_id, WizardContext* context) {
    switch (dialog_id) {
        case kWelcomePage:
            return std::make_unique<WelcomePage>(context);
        case kFinishPage:
            return std::make_unique<FinishPage>(context);
        case kDataPage:
            return std::make_unique<DataPage>(context);
        case kRecordingPage:
            return std::make_unique<RecordingPage>(context);
        default:
            return std::make_unique<StandInPage>(context, dialog_id);
    }
}

WizardSheet::WizardSheet(WizardContext* context) : context_(context) {
    // Both vectors follow the order of kWizardPages. Each description keeps a raw pointer to its
    // page object and to that page's subtitle; the pages sit behind unique_ptr, so their addresses
    // hold while pages_ grows.
    for (unsigned id : kWizardPages) {
        pages_.push_back(MakeWizardPage(id, context));
        descriptions_.push_back(pages_.back()->Describe(DialogModule(id)));
    }
}

WizardSheet::~WizardSheet() {
    // The sheet only borrows this handle through hbmHeader, so it is released here, and it must
    // not go while a sheet is still showing it.
    if (header_bitmap_) DeleteObject(header_bitmap_);
}

// The returned structure holds pointers into context_->title and descriptions_, so both must stay
// unchanged while PropertySheetA reads them. The bitmap is loaded once and reused if Header is
// called again.
PROPSHEETHEADERA WizardSheet::Header(bool modeless) {
    const SheetBitmaps bitmaps = ChooseSheetBitmaps(context_->startup->colours);
    PROPSHEETHEADERA h = {};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_WATERMARK | PSH_HEADER | PSH_WIZARD97 | PSH_NOCONTEXTHELP;
    if (modeless) h.dwFlags |= PSH_MODELESS;
    h.hwndParent = nullptr;
    h.hInstance = ProgramModule();
    h.pszCaption = context_->title.c_str();
    h.nPages = static_cast<UINT>(descriptions_.size());
    h.nStartPage = 0;
    h.ppsp = descriptions_.data();
    h.pszbmWatermark = MAKEINTRESOURCEA(bitmaps.watermark);
    // The header bitmap is handed over loaded: some sheet implementations draw the header
    // picture only from a bitmap handle, and the picture looks the same either way.
    if (!header_bitmap_)
        header_bitmap_ = static_cast<HBITMAP>(
            LoadImageA(ProgramModule(), MAKEINTRESOURCEA(bitmaps.header), IMAGE_BITMAP, 0, 0, 0));
    if (header_bitmap_) {
        h.dwFlags |= PSH_USEHBMHEADER;
        h.hbmHeader = header_bitmap_;
    } else {
        // When loading fails, the sheet gets the resource number instead, and PSH_USEHBMHEADER
        // must stay unset because the two header fields share a union.
        h.pszbmHeader = MAKEINTRESOURCEA(bitmaps.header);
    }
    return h;
}

INT_PTR WizardSheet::RunModal() {
    PROPSHEETHEADERA h = Header(false);
    return PropertySheetA(&h);
}

HWND WizardSheet::CreateModeless() {
    PROPSHEETHEADERA h = Header(true);
    return reinterpret_cast<HWND>(PropertySheetA(&h));
}

void RunWizard(WizardContext* context) {
    context->drive_count = 1;
    // The start-up data must already hold a current drive, since the value is dereferenced without
    // a test.
    context->drive_index = *context->startup->current_drive;
    context->title = kProductName;
    for (;;) {
        {
            // The inner block destroys the sheet and its pages before the language changes. Switch
            // can free the library that the page templates came from, so no sheet may still be
            // using it.
            WizardSheet sheet(context);
            sheet.RunModal();
        }
        // Both handles belong to windows that no longer exist, and the context outlives them into
        // the next round.
        context->sheet = nullptr;
        context->current_page = nullptr;
        if (!context->language_switch_requested) return;
        const HWND progress =
            ProgressCreate(nullptr, false, 0, 0, 0, TextDots(IDS_SWITCHING_LANGUAGE).c_str(), 500);
        ProgressClose(progress, 250);
        // Cleared before the next round; otherwise closing the new sheet would count as another
        // request and the loop would not end.
        context->language_switch_requested = false;
        context->languages->Switch(context->requested_language, context->settings);
    }
}

}  // namespace brenk::win
