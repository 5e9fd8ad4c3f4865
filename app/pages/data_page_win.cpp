/*
 * Runs the wizard page on which files and folders are gathered into a compile list. DataPage
 * receives the frame's events and hands them to DataPageView, which it creates in OnInit and which
 * drives the CompileList, then shows the status line and command states again. Counting files
 * pumps window messages, so further events can arrive in the middle of an operation; busy_ marks
 * that time. The compile state belongs to the wizard context and is changed here through a
 * pointer. OnCreate has to run before the handlers that use the list, because it builds it.
 */
#include "data_page_win.h"

#include <commctrl.h>
#include <objbase.h>
#include <prsht.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "about_win.h"
#include "data_page.h"
#include "message_box_win.h"
#include "progress_win.h"
#include "resource.h"
#include "texts_win.h"
#include "wizard_rules.h"

namespace brenk::win {

namespace {

// Identifies the timer that OnSetActive starts and OnTimer stops; it is an id, not the delay,
// which is given separately to SetTimer.
constexpr UINT_PTR kMyDocumentsTimer = 100;

// The data page's toolbar, in order; the two outer buttons show their text.
constexpr ToolbarButton kDataPageToolbar[] = {
    {IDS_CMD_ADD_FILES, IMG_ADD_FILES, TBSTATE_ENABLED,
     BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT},
    {IDS_CMD_REMOVE, IMG_REMOVE, 0, BTNS_BUTTON | BTNS_AUTOSIZE},
    {0, 0, 0, BTNS_SEP},
    {IDS_CMD_REFRESH, IMG_REFRESH, TBSTATE_ENABLED, BTNS_BUTTON | BTNS_AUTOSIZE},
    {0, 0, 0, BTNS_SEP},
    {IDS_CMD_EXPLORE_DISC, IMG_EXPLORE_DISC, TBSTATE_ENABLED,
     BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT},
};

// Text longer than 511 characters is cut to fit the buffer, and a control that does not exist
// gives an empty string because the buffer starts zeroed.
std::string ItemText(HWND dialog, int id) {
    char text[512] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Starts the folder chooser in the folder last used.
int CALLBACK ChooserCallback(HWND window, UINT msg, LPARAM, LPARAM data) {
    // The chooser accepts a selection only once it is initialized. TRUE says that `data` is a path
    // string, not an item id list; `data` is 0 when no folder has been kept.
    if (msg == BFFM_INITIALIZED && data != 0) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

}  // namespace

// env.compile must not be null, since it is dereferenced here. hooks_ reads it from env_, which is
// declared earlier and so already filled, and not from the moved-from parameter. The callback
// keeps `this`, which fits a class that cannot be copied.
DataPageView::DataPageView(DataPageEnv env)
    : env_(std::move(env)),
      hooks_(*env_.compile,
             [this] {
                 // During long operations the page is painted with every status shown.
                 ShowStatusLine();
                 UpdateWindow(page_);
             }),
      search_(MakeEngineFileSearch()) {}

Task DataPageView::CurrentTask() const {
    return env_.task ? static_cast<Task>(env_.task()) : Task::kData;
}

// Attaches the list control to rows_ before the CompileList is built over it. The settings pointer
// must be set, while a missing toolbar callback just leaves toolbar_ null.
void DataPageView::OnCreate(HWND page) {
    page_ = page;
    HWND list = GetDlgItem(page, IDC_COMPILE_LIST);
    rows_.Attach(list);
    list_ = std::make_unique<CompileList>(rows_, *env_.compile, *search_, hooks_, texts_);
    if (env_.create_toolbar)
        toolbar_ = env_.create_toolbar(page, kDataPageToolbar,
                                       static_cast<int>(std::size(kDataPageToolbar)));

    // The toolbar stands in its placeholder's place; the placeholder itself is not shown.
    if (HWND place = GetDlgItem(page, IDC_TOOLBAR_PLACE)) ShowWindow(place, SW_HIDE);

    // The list from the page's top-left corner, as wide as the page, down to where the
    // template ends it.
    RECT client = {}, r = {};
    GetClientRect(page, &client);
    GetWindowRect(list, &r);
    // Two points convert the whole rectangle from screen to page coordinates. As the list is then
    // moved to top 0, r.bottom serves directly as its height.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(list, nullptr, 0, 0, client.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);

    const Settings& s = *env_.settings;
    const std::array<int, 3> stored = {s.ColumnWidth(0), s.ColumnWidth(1), s.ColumnWidth(2)};
    const std::array<int, 3> widths =
        FitColumns(stored, client.right, GetSystemMetrics(SM_CXVSCROLL));
    InsertColumn(list, 0, RawText(IDS_COL_SOURCE), widths[0], LVCFMT_LEFT);
    InsertColumn(list, 1, RawText(IDS_COL_DESTINATION), widths[1], LVCFMT_LEFT);
    InsertColumn(list, 2, RawText(IDS_COL_COUNTS_SIZE), widths[2], LVCFMT_RIGHT);
    SetListStyles(list, s.Int(Settings::kGridLines) != 0, s.Int(Settings::kFullRowSelect) != 0);
    DragAcceptFiles(page, TRUE);
}

// The title is read from the welcome page's own control, whose id equals the task number, so both
// pages show the same wording. If page 0 has no window, the title is empty.
void DataPageView::OnSetActive() {
    HWND sheet = Sheet();
    const Task task = CurrentTask();
    HWND welcome = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_INDEXTOHWND, 0, 0));
    const std::string title =
        welcome ? CleanHeaderTitle(ItemText(welcome, static_cast<int>(task))) : std::string();
    const std::string subtitle =
        ItemText(page_, task == Task::kMyDocuments ? IDC_HINT_MY_DOCUMENTS : IDC_HINT_DATA);
    if (env_.set_header) env_.set_header(title, subtitle);

    list_->Reset();
    ShowStatusLine();
    ShowCommands();
    // The scan is put off to a timer so that activation can finish first, instead of being held up
    // until the whole folder is counted.
    if (task == Task::kMyDocuments) SetTimer(page_, kMyDocumentsTimer, 100, nullptr);
}

void DataPageView::OnTimer(UINT_PTR id) {
    if (id != kMyDocumentsTimer) return;
    // Stopped before the scan starts: the timer repeats, and the messages pumped while scanning
    // would otherwise deliver it again and start a second scan inside the first.
    KillTimer(page_, kMyDocumentsTimer);
    list_->Reset();
    AddMyDocuments();
}

// Next is refused during an operation and while record_state is below 1. The close-disc choice is
// stored only after both tests pass, so a refused press leaves the wizard's value untouched.
int DataPageView::OnWizNext() {
    if (busy_ || env_.compile->record_state < 1) return kStay;
    if (env_.close_disc)
        *env_.close_disc =
            SendDlgItemMessageA(page_, IDC_CLOSE_DISC, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return IDD_RECORDING;
}

bool DataPageView::MayAbandon() {
    if (!list_->HoldsEntry()) return true;
    // No is the default button, so pressing Enter by reflex keeps the entries. An empty list never
    // gets as far as the question.
    return AppMessageBox(page_, RawText(IDS_MSG_ABANDON_ENTRIES).c_str(), kProductName,
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

int DataPageView::OnWizBack() {
    if (busy_) return kStay;
    return MayAbandon() ? IDD_WELCOME : kStay;
}

// Refuses without asking while an operation runs, as its work is still using the list.
bool DataPageView::OnQueryCancel() {
    if (busy_) return false;
    return MayAbandon();
}

void DataPageView::ShowStatusLine() {
    if (!env_.drive) return;
    ShowStatus(page_, UpdateStatusLine(*env_.compile, *list_, CurrentTask(), env_.drive->disc,
                                       FillInnerWidth(page_), texts_));
}

void DataPageView::ShowCommands() {
    // The drive is null when the context has no startup data; the command states are then left as
    // they are.
    if (!env_.drive) return;
    CommandStates states =
        UpdateCommandStates(*env_.compile, *list_, PageKind::kData, env_.drive->disc);
    // A long operation keeps the wizard's buttons off until it ends.
    if (busy_) states.back = states.next = false;
    ShowCommandStates(page_, toolbar_, states);
}

// A call made while another operation runs is dropped, not queued. `work` runs to its end before
// this returns, which is why the callers' lambdas may capture locals by reference. busy_ is
// cleared before ShowCommands, which would otherwise keep Back and Next off, and stop_requested is
// cleared first so that an earlier stop does not end this run.
void DataPageView::LongOperation(const std::function<void()>& work) {
    if (busy_) return;
    busy_ = true;
    SendMessageA(Sheet(), PSM_SETWIZBUTTONS, 0, 0);
    env_.compile->record_state = CompileState::kBusy;
    env_.compile->stop_requested = false;
    work();
    env_.compile->record_state = 0;
    busy_ = false;
    ShowStatusLine();
    ShowCommands();
}

void DataPageView::OnDropFiles(HDROP drop) {
    std::vector<std::string> paths;
    // The index 0xFFFFFFFF asks for the number of dropped items instead of a path.
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char path[2048] = {};
        if (DragQueryFileA(drop, i, path, sizeof path) > 0) paths.emplace_back(path);
    }
    // The paths are copied by now, so the drop handle can be released before the work starts. It
    // is released even if LongOperation then turns the drop away because the page is busy.
    DragFinish(drop);
    LongOperation([&] { list_->AddPaths(paths); });
}

// Does its own busy bookkeeping instead of calling LongOperation, because a progress dialog with a
// Cancel button accompanies the scan. TRUE creates the personal folder if it does not exist yet;
// if no path comes back, the list stays empty.
void DataPageView::AddMyDocuments() {
    char path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(page_, path, CSIDL_PERSONAL, TRUE) || path[0] == 0) return;
    std::string folder = path;
    // The folder is passed on with exactly one closing backslash: "D:\Docs" becomes "D:\Docs\",
    // while a drive root such as "D:\" already has it.
    if (folder.back() != '\\') folder += '\\';
    const std::string text = Format("%s %s...", RawText(IDS_SCANNING).c_str(), path);
    busy_ = true;
    SendMessageA(Sheet(), PSM_SETWIZBUTTONS, 0, 0);
    HWND dialog = ProgressCreate(Sheet(), true, 0, 0, kProgressCancel, text.c_str(), 0);
    hooks_.SetBusyDialog(dialog);
    list_->AddFolderContents(folder);
    // The hooks let go of the dialog before ProgressClose ends it, so no later pump refers to a
    // closed window.
    hooks_.SetBusyDialog(nullptr);
    busy_ = false;
    ShowStatusLine();
    ShowCommands();
    ProgressClose(dialog, 200);
}

void DataPageView::AddFromChooser() {
    Settings& s = *env_.settings;
    // Must stay alive until the chooser returns, because info.lParam points into its characters
    // and ChooserCallback reads them.
    const std::string last = s.Text(Settings::kDataAddFolder, Settings::kFolderSize);
    const std::string title = RawText(IDS_CMD_ADD_FILES) + " - " + kProductName;
    char display[MAX_PATH] = {};
    BROWSEINFOA info = {};
    info.hwndOwner = Sheet();
    info.pszDisplayName = display;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_BROWSEINCLUDEFILES;
    info.lpfn = ChooserCallback;
    info.lParam = last.empty() ? 0 : reinterpret_cast<LPARAM>(last.c_str());
    // The chooser runs its own message loop, so the page still gets messages while it is open; the
    // busy state covers that time. It is set back before the test for a cancelled choice, so both
    // outcomes leave it at 0.
    env_.compile->record_state = CompileState::kBusy;
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    env_.compile->record_state = 0;
    if (!chosen) return;
    char path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListA(chosen, path) && path[0] != 0;
    // The chooser's item list belongs to the caller, so it is freed before any return. Items
    // without a file system path, which give no usable text, end here too.
    CoTaskMemFree(chosen);
    if (!ok) return;
    // The folder the choice was made in is the one offered next time.
    std::string folder = path;
    // The closing backslash is kept: "C:\Music\a.wav" stores "C:\Music\", and choosing the folder
    // "C:\Music" itself stores "C:\".
    const std::size_t cut = folder.find_last_of('\\');
    if (cut != std::string::npos)
        s.SetText(Settings::kDataAddFolder, Settings::kFolderSize, folder.substr(0, cut + 1));
    LongOperation([&] { list_->AddPaths({path}); });
}

void DataPageView::ExploreDisc() {
    if (env_.drive && env_.drive->disc.track_count > 2) {
        // The backslash makes the device name a root path, so that "E:" would open the top of the
        // disc and not the drive's current folder.
        const std::string root = env_.drive->device + "\\";
        ShellExecuteA(page_, "open", root.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }
    AppMessageBox(page_, Text(IDS_MSG_DISC_EMPTY, kProductName).c_str(), kProductName,
                  MB_OK | MB_ICONINFORMATION);
}

// Handled ids end with the command states shown again, even if the command did nothing; an unknown
// id returns false so that the frame can treat it further.
bool DataPageView::OnCommand(int id) {
    switch (id) {
        case IDS_CMD_ADD_FILES:
            // Tested before the chooser opens, since LongOperation would drop the choice only
            // after the user had made it.
            if (!busy_) AddFromChooser();
            break;
        case IDS_CMD_REMOVE:
            LongOperation([&] { list_->RemoveSelected(); });
            break;
        case IDS_CMD_REFRESH:
            LongOperation([&] { list_->RefreshAll(); });
            break;
        case IDS_CMD_EXPLORE_DISC:
            ExploreDisc();
            break;
        case IDS_CMD_ABOUT:
            if (env_.show_about) env_.show_about(page_);
            break;
        default:
            return false;
    }
    ShowCommands();
    return true;
}

void DataPageView::OnNotify(const NMHDR* header) {
    if (header->idFrom != IDC_COMPILE_LIST) return;
    if (header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        if ((change->uChanged & LVIF_STATE) == 0) return;
        // Filling or emptying the list sends many state changes. They are skipped during an
        // operation, which shows the status and commands itself when it ends.
        if (busy_) return;
        ShowStatusLine();
        ShowCommands();
    } else if (header->code == LVN_KEYDOWN) {
        const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
        // The Delete key takes the same path as the toolbar's Remove command, but only with
        // entries selected and no search or operation under way.
        if (key->wVKey == VK_DELETE && !env_.compile->search_running && !busy_ &&
            list_->SelectedEntries() > 0)
            OnCommand(IDS_CMD_REMOVE);
    }
}

// page_ is null if OnCreate never ran, and there is then no timer or drop registration to undo.
void DataPageView::OnDestroy() {
    if (page_) {
        KillTimer(page_, kMyDocumentsTimer);
        DragAcceptFiles(page_, FALSE);
    }
}

// ---- The page in the wizard -------------------------------------------------------------

namespace {

class CaptionedAbout : public AboutDialog {
  public:
    CaptionedAbout(const AboutFacts& facts, int colours, std::string caption)
        : AboutDialog(facts, colours), caption_(std::move(caption)) {}

  protected:
    BOOL OnInit() override {
        // The base class fills the dialog first; the caption is set afterwards so that it replaces
        // the template's.
        const BOOL r = AboutDialog::OnInit();
        SetWindowTextA(hwnd(), caption_.c_str());
        return r;
    }

  private:
    std::string caption_;
};

}  // namespace

void ShowAboutBox(HWND owner, const WizardContext& context) {
    // Without startup data there are no facts to show, so no box is opened.
    if (!context.startup) return;
    CaptionedAbout about(context.startup->facts, context.startup->colours,
                         Format("%s %s", RawText(IDS_CMD_ABOUT).c_str(), kProductName));
    about.RunModal(ProgramModule(), IDD_ABOUT, owner);
}

DataPage::DataPage(WizardContext* context) : WizardPage(context, IDD_DATA_PAGE) {}

BOOL DataPage::OnInit() {
    WizardContext* c = context();
    DataPageEnv env;
    env.settings = c->settings;
    env.drive = c->startup ? &c->drive() : nullptr;
    env.compile = &c->compile;
    env.close_disc = &c->close_disc;
    // Read at each call and not copied, so a different task chosen after going back to the welcome
    // page takes effect. The lambdas keep the context pointer, so the context must outlive the
    // view.
    env.task = [c] { return c->chosen_task; };
    env.create_toolbar = [c](HWND page, const ToolbarButton* buttons, int count) {
        return CreatePageToolbar(page, IDC_TOOLBAR_PLACE, buttons, count, *c);
    };
    env.show_about = [c](HWND owner) { ShowAboutBox(owner, *c); };
    env.set_header = [this](const std::string& title, const std::string& subtitle) {
        SetHeader(title, subtitle);
    };
    view_ = std::make_unique<DataPageView>(std::move(env));
    view_->OnCreate(hwnd());
    return TRUE;
}

LRESULT DataPage::OnSetActive() {
    // Makes this page's list the one the rest of the wizard sees, each time the page becomes
    // active.
    context()->compile_list = &view_->list();
    view_->OnSetActive();
    return 0;
}

LRESULT DataPage::OnWizNext() {
    return view_->OnWizNext();
}

LRESULT DataPage::OnWizBack() {
    return view_->OnWizBack();
}

BOOL DataPage::OnQueryCancel() {
    // The answer is turned round: the view says true to allow closing, while the property sheet
    // expects TRUE to prevent it.
    return view_->OnQueryCancel() ? FALSE : TRUE;
}

BOOL DataPage::OnCommand(int id, int) {
    return view_ && view_->OnCommand(id) ? TRUE : FALSE;
}

bool DataPage::OnNotify(NMHDR* header, LRESULT* result) {
    // Controls can send notifications before OnInit has built the view.
    if (!view_) return false;
    view_->OnNotify(header);
    *result = 0;
    return header->idFrom == IDC_COMPILE_LIST;
}

void DataPage::OnTimer(UINT_PTR id) {
    if (view_) view_->OnTimer(id);
}

void DataPage::OnDestroy() {
    if (!view_) return;
    view_->OnDestroy();
    // Cleared only if it still points to this page's list; a list set by another page is left
    // alone.
    if (context()->compile_list == &view_->list()) context()->compile_list = nullptr;
}

// Reads the hint from the dialog template, so it needs neither the page's window nor the view.
std::string DataPage::InitialSubtitle(HMODULE module) const {
    const bool my_documents = context()->chosen_task == static_cast<int>(Task::kMyDocuments);
    return TemplateItemText(module, IDD_DATA_PAGE,
                            my_documents ? IDC_HINT_MY_DOCUMENTS : IDC_HINT_DATA);
}

BOOL DataPage::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR* result) {
    if (msg != WM_DROPFILES || !view_) return FALSE;
    // The drop handle passes to OnDropFiles, which releases it.
    view_->OnDropFiles(reinterpret_cast<HDROP>(wp));
    *result = 0;
    return TRUE;
}

}  // namespace brenk::win
