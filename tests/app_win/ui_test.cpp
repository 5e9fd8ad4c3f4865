// The Windows UI test: for the program's own language and every language library beside
// it, runs the program's wizard sheet and pages as a user goes through them, creates every
// other dialog template (the panels inside a host window), the message box in every button style
// and the progress dialog, fills the texts the program sets with typical values, checks that no
// control's text is cut off, checks the message box's buttons, focus and results, and saves a PNG
// screenshot of each. Usage: brenk_ui_test OUTPUT_DIR. Exit code 0 when all is well.

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialog.h"
#include "languages_win.h"
#include "message_box_win.h"
#include "message_rules.h"
#include "number_text.h"
#include "png_win.h"
#include "progress_win.h"
#include "resource.h"
#include "rvkit.h"
#include "settings.h"
#include "texts_win.h"
#include "window_rules.h"
#include "window_util_win.h"
#include "wizard_rules.h"
#include "wizard_win.h"

using namespace brenk;
using namespace brenk::win;

namespace {

// The product name as the program's windows show it.
constexpr const char* kProductName = brenk::win::kProductName;

// Faults of the whole run, over all languages. Whether it is empty decides PASS or FAIL and the
// exit code.
std::vector<std::string> g_faults;
std::string g_out;       // screenshot folder of the current language
std::string g_language;  // its short code, for messages
// Runs on over all languages; main takes the difference before and after a language to report that
// language's share.
int g_shots = 0;

// Takes printf arguments, records the message under the current language and returns, so the
// checks go on after a fault. A message longer than 1023 characters is cut.
void Fault(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    g_faults.push_back("[" + g_language + "] " + buffer);
    std::printf("FAULT [%s] %s\n", g_language.c_str(), buffer);
}

std::string ClassOf(HWND w) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
}

std::string TextOf(HWND w) {
    char text[2048] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// ---- Fonts measured with -------------------------------------------------------------------

// A font the clipping check measured with: the face its LOGFONT asked for, the face the
// font mapper drew it with, its size, and how many texts were measured in it.
struct MeasuredFont {
    std::string asked;
    std::string drawn;
    // Taken from the character height without the internal leading, so it compares with the size a
    // font was asked for in.
    int points = 0;
    int pixels = 0;  // cell height
    bool bold = false;
    int texts = 0;
};

// One entry for each distinct mix of names, sizes and weight. NoteFont fills it during the
// measuring; CheckFonts and the summary in main read it at the end.
std::vector<MeasuredFont> g_fonts;

// The real face of the font selected in `dc`: the family of an outline font (a substitute
// keeps the name it was asked by in GetTextFace), else the face GetTextFace reports.
std::string DrawnFace(HDC dc) {
    // Called without a buffer to learn the size needed, because the names follow the structure
    // itself. It gives 0 for a font that is not an outline font, and the face name is then taken
    // from GetTextFace.
    const UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
    if (size > 0) {
        std::vector<char> buffer(size);
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
        // otmpFamilyName is typed as a pointer but holds an offset from the start of the
        // structure, so it is added to the buffer's address.
        if (GetOutlineTextMetricsA(dc, size, otm) > 0 && otm->otmpFamilyName)
            return buffer.data() + reinterpret_cast<INT_PTR>(otm->otmpFamilyName);
    }
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, sizeof face, face);
    return face;
}

// Notes the font selected in `dc` (created from `font`) as one the check measured with.
void NoteFont(HDC dc, HFONT font) {
    LOGFONTA lf = {};
    // A control that was given no font answers WM_GETFONT with null and draws in the system font,
    // which is then the one still selected in the DC.
    if (!font) font = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
    GetObjectA(font, sizeof lf, &lf);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    MeasuredFont f;
    f.asked = lf.lfFaceName;
    f.drawn = DrawnFace(dc);
    f.pixels = tm.tmHeight;
    // A cell of 13 pixels with 2 of internal leading at 96 dpi gives 11 * 72 / 96 = 8.25, rounded
    // to 8 points.
    f.points = MulDiv(tm.tmHeight - tm.tmInternalLeading, 72, GetDeviceCaps(dc, LOGPIXELSY));
    f.bold = tm.tmWeight >= FW_BOLD;
    // A font seen before just has its count raised; all five traits must agree, so the bold and
    // the normal cut of one face stay apart.
    for (MeasuredFont& known : g_fonts) {
        if (known.asked == f.asked && known.drawn == f.drawn && known.points == f.points &&
            known.pixels == f.pixels && known.bold == f.bold) {
            ++known.texts;
            return;
        }
    }
    f.texts = 1;
    g_fonts.push_back(f);
}

// Gives for example: Tahoma Bold 8 pt (13 px). When the face asked for has another name, that name
// is added inside the brackets.
std::string Describe(const MeasuredFont& f) {
    std::string text = f.drawn + (f.bold ? " Bold " : " ") + std::to_string(f.points) + " pt (" +
                       std::to_string(f.pixels) + " px";
    if (lstrcmpiA(f.asked.c_str(), f.drawn.c_str()) != 0) text += ", for \"" + f.asked + "\"";
    return text + ")";
}

// The face that stands in for `asked` through the system's font substitutes, or empty.
std::string SubstituteOf(const std::string& asked) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char value[LF_FACESIZE * 2] = {};
    // One byte is held back, as a registry string need not end with a NUL; the zeroed last byte
    // then ends it.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    std::string face;
    if (RegQueryValueExA(key, asked.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value),
                         &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        face = value;
        face = face.substr(0, face.find(','));  // "Face,charset"
    }
    RegCloseKey(key);
    return face;
}

// Every font measured with is the face asked for or its named substitute: a face that the
// font mapper picked from whatever else is installed would make the check measure a text
// other than the one a user sees.
void CheckFonts() {
    // The list mixes the fonts of all languages, so a fault here is filed under "all". Names are
    // compared without regard to case, first with the face asked for and then with its substitute
    // from the registry.
    for (const MeasuredFont& f : g_fonts) {
        if (lstrcmpiA(f.asked.c_str(), f.drawn.c_str()) == 0) continue;
        const std::string substitute = SubstituteOf(f.asked);
        if (!substitute.empty() && lstrcmpiA(substitute.c_str(), f.drawn.c_str()) == 0) continue;
        g_language = "all";
        Fault("\"%s\" was drawn with \"%s\", which is neither that face nor its substitute (%s)",
              f.asked.c_str(), f.drawn.c_str(),
              substitute.empty() ? "none named" : substitute.c_str());
    }
}

// ---- Clipping ------------------------------------------------------------------------------

// Measures `text` in the control's font: wrapped at `width` when `wrap`, else on one line.
SIZE Measure(HWND control, const std::string& text, int width, bool wrap, bool prefix) {
    // The measuring must use the font the control draws with, not the DC's default, or the sizes
    // would say nothing about what is cut off.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    WindowDc dc(control);
    Selected selected(dc.get(), font);
    NoteFont(dc.get(), font);
    // When wrapping, DrawText breaks lines at this width but widens the rectangle for a single
    // word that is longer. A word too long for the control therefore still shows up as too much
    // width.
    RECT r = {0, 0, wrap ? width : 0, 0};
    // Without DT_NOPREFIX an ampersand marks an access key and takes no room: "&Next" is measured
    // as "Next".
    UINT flags = DT_CALCRECT | DT_EXPANDTABS | (prefix ? 0 : DT_NOPREFIX);
    flags |= wrap ? DT_WORDBREAK : DT_SINGLELINE;
    DrawTextA(dc.get(), text.c_str(), -1, &r, flags);
    return {r.right, r.bottom};
}

// Compares the size a control's text needs with the room its kind of control leaves for it. It
// works on static texts and the common button types; other controls are passed over.
void CheckControl(HWND control, const std::string& where) {
    const std::string text = TextOf(control);
    if (text.empty()) return;
    const std::string cls = ClassOf(control);
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    const int id = GetDlgCtrlID(control);
    RECT client;
    GetClientRect(control, &client);
    int avail_w = client.right, avail_h = client.bottom;
    bool wrap = false, prefix = true;
    if (lstrcmpiA(cls.c_str(), "Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE &&
            type != SS_LEFTNOWORDWRAP)
            return;
        // These styles shorten a long text with dots on purpose, so needing more room is no fault.
        if (style & (SS_ENDELLIPSIS | SS_PATHELLIPSIS | SS_WORDELLIPSIS)) return;
        // The other two text types, SS_SIMPLE and SS_LEFTNOWORDWRAP, do not wrap at the control's
        // edge and are measured as one line.
        wrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
        prefix = !(style & SS_NOPREFIX);
    } else if (lstrcmpiA(cls.c_str(), "Button") == 0) {
        const LONG type = style & BS_TYPEMASK;
        wrap = (style & BS_MULTILINE) != 0;
        switch (type) {
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON:
                // Room for the raised edge on both sides and a small margin: with 2-pixel edges a
                // 75-pixel button has 75 - (2 * 2 + 4) = 67 pixels for its text.
                avail_w -= 2 * GetSystemMetrics(SM_CXEDGE) + 4;
                avail_h -= 2 * GetSystemMetrics(SM_CYEDGE);
                break;
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON:
            case BS_3STATE:
            case BS_AUTO3STATE:
                // The box or circle stands beside the text and takes its width and a gap from the
                // line.
                avail_w -= GetSystemMetrics(SM_CXMENUCHECK) + 5;
                break;
            case BS_GROUPBOX:
                avail_w -= 16;
                break;
            default:
                return;
        }
    } else {
        return;  // edits, lists and combos scroll their own texts
    }
    const SIZE need = Measure(control, text, avail_w, wrap, prefix);
    if (need.cx > avail_w || need.cy > avail_h)
        Fault("%s: control %d \"%s\" needs %ldx%ld pixels, has %dx%d", where.c_str(), id,
              text.c_str(), need.cx, need.cy, avail_w, avail_h);
}

// Looks at the control's own style bit. IsWindowVisible would also ask the parents, and would call
// each control hidden while the window around it is not shown.
bool Shown(HWND w) {
    return (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE) != 0;
}

// A static control that shows a text (not a frame, rectangle, line or picture).
bool IsTextStatic(HWND w) {
    if (lstrcmpiA(ClassOf(w).c_str(), "Static") != 0) return false;
    const LONG type = GetWindowLongA(w, GWL_STYLE) & SS_TYPEMASK;
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
           type == SS_LEFTNOWORDWRAP;
}

// Where a static control's text is drawn, in its parent's client coordinates: its measured
// size placed as the control aligns it, within the control. Empty for an empty text.
RECT InkRect(HWND control) {
    RECT ink = {0, 0, 0, 0};
    const std::string text = TextOf(control);
    // The empty rectangle is what callers rely on: IsRectEmpty skips it and IntersectRect finds
    // nothing in common with it.
    if (text.empty()) return ink;
    const LONG style = GetWindowLongA(control, GWL_STYLE);
    const LONG type = style & SS_TYPEMASK;
    RECT client;
    GetClientRect(control, &client);
    const bool wrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
    const SIZE need = Measure(control, text, client.right, wrap, !(style & SS_NOPREFIX));
    // A text larger than its control is clipped by it, so its ink ends at the control's edge. The
    // excess itself is reported by CheckControl.
    const LONG w = need.cx < client.right ? need.cx : client.right;
    const LONG h = need.cy < client.bottom ? need.cy : client.bottom;
    // In a control 200 pixels wide a text of 60 starts at 140 when right-aligned, at 70 when
    // centred and at 0 otherwise.
    ink.left = type == SS_RIGHT ? client.right - w : type == SS_CENTER ? (client.right - w) / 2 : 0;
    ink.right = ink.left + w;
    ink.bottom = h;
    MapWindowPoints(control, GetParent(control), reinterpret_cast<POINT*>(&ink), 2);
    return ink;
}

// No text of a static control runs into another visible control or another text: a
// toolbar sized by its buttons' texts, for example, leaves less room than its placeholder.
void CheckOverlaps(HWND parent, const std::string& where) {
    // Compares the text of each visible static with its visible siblings. Since both loops run
    // over the same children, two texts that overlap are reported from both sides.
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!Shown(c) || !IsTextStatic(c)) continue;
        const RECT ink = InkRect(c);
        if (IsRectEmpty(&ink)) continue;
        for (HWND o = GetWindow(parent, GW_CHILD); o; o = GetWindow(o, GW_HWNDNEXT)) {
            if (o == c || !Shown(o)) continue;
            RECT other;
            const std::string cls = ClassOf(o);
            if (lstrcmpiA(cls.c_str(), "Static") == 0) {
                if (!IsTextStatic(o)) continue;  // frames, rectangles, lines, icons
                other = InkRect(o);
            } else if (cls == "#32770") {
                continue;  // a page inside the sheet
            } else {
                // Controls other than statics count with their whole window, while statics count
                // with their ink alone. A wide label with a short text may so reach under a
                // neighbour without a fault.
                GetWindowRect(o, &other);
                MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&other), 2);
            }
            RECT both;
            // IntersectRect wants a shared area, so rectangles that just touch at an edge pass.
            if (IntersectRect(&both, &ink, &other))
                Fault("%s: the text of control %d \"%s\" runs into control %d", where.c_str(),
                      GetDlgCtrlID(c), TextOf(c).c_str(), GetDlgCtrlID(o));
        }
    }
}

// Covers the direct children of `parent`. Hidden children are still measured for clipping, as
// their texts may be shown later, but they take no part in the overlap check.
void CheckChildren(HWND parent, const std::string& where) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        CheckControl(c, where);
    CheckOverlaps(parent, where);
}

// ---- Screenshots ---------------------------------------------------------------------------

void Settle(HWND w) {
    // The waits let the window work through what is pending, before and after it is made to redraw
    // itself, its frame and its children at once. Without this a picture could catch a window half
    // painted.
    RvPumpWait(120);
    RedrawWindow(w, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RvPumpWait(60);
}

void Shoot(HWND w, const std::string& name) {
    // SaveWindowPng copies from the screen, so a window lying over this one would end up in the
    // picture. The window is put on top at a fixed place for the shot and returned to the normal
    // order afterwards.
    SetWindowPos(w, HWND_TOPMOST, 16, 16, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    Settle(w);
    const std::string path = g_out + "\\" + name + ".png";
    if (!brenk::test::SaveWindowPng(w, path))
        Fault("%s: screenshot not saved", name.c_str());
    else
        ++g_shots;
    SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
}

// ---- Typical texts the program sets --------------------------------------------------------

const std::string kSep = ",";

void SetText(HWND dialog, int id, const std::string& text) {
    SetDlgItemTextA(dialog, id, text.c_str());
}

void AddColumns(HWND list, std::initializer_list<std::pair<UINT, int>> columns, bool right_last) {
    int i = 0;
    for (const auto& [text_id, width] : columns) {
        // LVCOLUMNA takes a writable pointer, so the text needs a string of its own that lives
        // until the message has been sent.
        std::string header = RawText(text_id);
        LVCOLUMNA c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        c.fmt =
            (right_last && i == static_cast<int>(columns.size()) - 1) ? LVCFMT_RIGHT : LVCFMT_LEFT;
        c.cx = width;
        c.pszText = header.data();
        SendMessageA(list, LVM_INSERTCOLUMNA, i++, reinterpret_cast<LPARAM>(&c));
    }
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
}

void AddRow(HWND list, std::initializer_list<std::string> cells) {
    // The count before the insertion is the index of the new last row, and the later cells are set
    // by the same number.
    const int row = ListView_GetItemCount(list);
    int col = 0;
    for (const std::string& cell : cells) {
        std::string text = cell;
        // The first cell creates the row; the others can be set only once it exists, as subitems
        // of it.
        if (col == 0) {
            LVITEMA item = {};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = text.data();
            SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        } else {
            LVITEMA item = {};
            item.iSubItem = col;
            item.pszText = text.data();
            SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        }
        ++col;
    }
}

// A page toolbar like the program's, to show the artwork where it will be seen.
void AddToolbar(HWND page, std::initializer_list<std::pair<int, int>> buttons) {
    // The placeholder gives the position; a page without one gets no toolbar.
    HWND place = GetDlgItem(page, IDC_TOOLBAR_PLACE);
    if (!place) return;
    // Static, so both strips are loaded at the first call and shared by the toolbars of later
    // dialogs and languages.
    static HIMAGELIST normal =
        ImageList_LoadImageA(ProgramModule(), MAKEINTRESOURCEA(IDB_TOOLBAR), 24, 0, CLR_DEFAULT,
                             IMAGE_BITMAP, LR_CREATEDIBSECTION);
    static HIMAGELIST disabled =
        ImageList_LoadImageA(ProgramModule(), MAKEINTRESOURCEA(IDB_TOOLBAR_DISABLED), 24, 0,
                             CLR_NONE, IMAGE_BITMAP, LR_CREATEDIBSECTION | LR_LOADMAP3DCOLORS);
    HWND bar = CreateWindowExA(
        0, TOOLBARCLASSNAMEA, "",
        WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | TBSTYLE_LIST |
            TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
        0, 0, 100, 30, page, reinterpret_cast<HMENU>(IDC_PAGE_TOOLBAR), nullptr, nullptr);
    // A toolbar made with CreateWindowEx has to be told the structure's size before buttons are
    // added to it.
    SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // With mixed buttons a list-style toolbar shows the text beside those buttons that have
    // BTNS_SHOWTEXT and uses the others' texts as tooltips.
    SendMessageA(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_MIXEDBUTTONS | TBSTYLE_EX_DRAWDDARROWS);
    SendMessageA(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(normal));
    SendMessageA(bar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(disabled));
    std::vector<std::string> texts;
    // The buttons keep pointers into these strings. Without the reserve a growing vector would
    // move the strings and leave the earlier pointers dangling.
    texts.reserve(buttons.size());
    std::vector<TBBUTTON> tb;
    for (const auto& [command, image] : buttons) {
        TBBUTTON b = {};
        // Command 0 stands for a separator, which needs neither text nor image.
        if (command == 0) {
            b.fsStyle = BTNS_SEP;
        } else {
            texts.push_back(RawText(command));
            b.iBitmap = image;
            b.idCommand = command;
            b.fsState = TBSTATE_ENABLED;
            b.fsStyle =
                BTNS_BUTTON | BTNS_AUTOSIZE |
                ((command == IDS_CMD_EXPLORE_DISC || command == IDS_CMD_PLAY) ? BTNS_SHOWTEXT : 0);
            b.iString = reinterpret_cast<INT_PTR>(texts.back().c_str());
        }
        tb.push_back(b);
    }
    SendMessageA(bar, TB_ADDBUTTONSA, tb.size(), reinterpret_cast<LPARAM>(tb.data()));
    SendMessageA(bar, TB_SETBUTTONSIZE, 0, MAKELPARAM(24, 24));
    SendMessageA(bar, TB_AUTOSIZE, 0, 0);
    // The size comes from the buttons with their texts, so it changes with the language. It may
    // exceed the placeholder, which is what the overlap check is there to find.
    SIZE size = {};
    SendMessageA(bar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    RECT r;
    GetWindowRect(place, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(bar, place, r.left, r.top, size.cx, size.cy + 8, SWP_NOACTIVATE);
}

// Puts sample texts where the program would set its own at run time, since a template alone would
// leave those controls empty and unchecked. A dialog id without a case keeps the texts of its
// template.
void FillDialog(HWND dialog, UINT id) {
    switch (id) {
        case IDD_ADD_FILES_PANEL:
            SetText(dialog, IDC_PC_FOLDER, "C:\\My Documents\\");
            SendDlgItemMessageA(dialog, IDC_CHOSEN, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>("Letters"));
            SendDlgItemMessageA(dialog, IDC_CHOSEN, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>("budget.xls"));
            SetText(dialog, IDC_SUMMARY,
                    Text(IDS_ENTRIES, 2) + " | " + Text(IDS_FILES_FOLDERS, 13, 3) + " | " +
                        FormatSectorSize(1000, true, kSep));
            CheckDlgButton(dialog, IDC_PREVIEW_CHECK, BST_CHECKED);
            break;
        case IDD_ADD_PHOTO_PANEL:
        case IDD_ADD_AUDIO_PANEL: {
            // The photo and the audio panel share their control ids, so one branch serves both;
            // the flag picks texts, and gives the preview box to photos and the play button to
            // audio.
            const bool photo = id == IDD_ADD_PHOTO_PANEL;
            SetText(dialog, IDC_PC_FOLDER, photo ? "C:\\Photos\\" : "C:\\Music\\");
            SendDlgItemMessageA(dialog, IDC_CHOSEN, LB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(photo ? "beach.jpg" : "song.mp3"));
            SetText(dialog, IDC_SUMMARY,
                    Text(photo ? IDS_PHOTO_COUNT : IDS_AUDIO_FILE_COUNT, 1) + " | " +
                        FormatSize(photo ? 1536 : 4200));
            SetText(dialog, IDC_DISC_FOLDER, photo ? "\\Holiday 2005\\" : "\\Best Of\\");
            if (photo) CheckDlgButton(dialog, IDC_PREVIEW_CHECK, BST_CHECKED);
            if (!photo) AddToolbar(dialog, {{IDS_CMD_PLAY, IMG_PLAY}});
            break;
        }
        case IDD_PHOTO_FOLDER:
        case IDD_ALBUM_FOLDER:
            SetWindowTextA(dialog, kProductName);
            SendDlgItemMessageA(dialog, IDC_DISC_FOLDER, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>("\\"));
            SendDlgItemMessageA(dialog, IDC_DISC_FOLDER, CB_SETCURSEL, 0, 0);
            break;
        case IDD_SEARCH_PHOTO:
        case IDD_SEARCH_AUDIO: {
            const bool photo = id == IDD_SEARCH_PHOTO;
            HWND list = GetDlgItem(dialog, photo ? IDC_PHOTO_RESULTS : IDC_AUDIO_RESULTS);
            AddColumns(list,
                       {{photo ? IDS_COL_FOUND_PHOTO : IDS_COL_FOUND_AUDIO, 150},
                        {photo ? IDS_COL_FOUND_PHOTO_FOLDER : IDS_COL_FOUND_AUDIO_FOLDER, 300}},
                       false);
            AddRow(list, {photo ? "beach.jpg" : "song.mp3",
                          photo ? "C:\\Photos\\Holiday\\" : "C:\\Music\\"});
            SendDlgItemMessageA(dialog, IDC_SEARCH_DRIVE, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>("C:"));
            SendDlgItemMessageA(dialog, IDC_SEARCH_DRIVE, CB_SETCURSEL, 0, 0);
            SetText(dialog, IDC_SCANNING, "C:\\Documents and Settings\\All Users\\Documents\\");
            SetText(dialog, IDC_COUNTS, Text(IDS_FILES_SCANNED, 12345, 678));
            SetText(
                dialog, IDC_SUMMARY,
                Text(photo ? IDS_PHOTO_COUNT : IDS_AUDIO_FILE_COUNT, 1) + " | " + FormatSize(1536));
            SetText(dialog, IDC_PC_FOLDER, photo ? "C:\\Photos\\Holiday\\" : "C:\\Music\\");
            SetText(dialog, IDC_DISC_FOLDER, "\\");
            if (photo) CheckDlgButton(dialog, IDC_PREVIEW_CHECK, BST_CHECKED);
            if (!photo) AddToolbar(dialog, {{IDS_CMD_PLAY, IMG_PLAY}});
            break;
        }
        case IDD_ABOUT:
        case IDD_SPLASH:
            if (id == IDD_ABOUT) {
                SetWindowTextA(
                    dialog, Format("%s %s", RawText(IDS_CMD_ABOUT).c_str(), kProductName).c_str());
                SetText(dialog, IDOK, RawText(IDS_OK));
                SetText(dialog, IDC_DESCRIPTION, "Brenk disc recording wizard");
            } else {
                SetText(dialog, IDC_DESCRIPTION,
                        Format("%s (%s)", TextDots(IDS_INITIALIZING).c_str(), "Brenk.exe"));
            }
            // The last number is padded to three digits: 2, 0, 329 gives "Version 2.0.329",
            // followed by the name of the current language.
            SetText(
                dialog, IDC_VERSION_LINE,
                Format("Version %d.%d.%03d - %s", 2, 0, 329, RawText(IDS_LANGUAGE_NAME).c_str()));
            SetText(dialog, IDC_ENGINE_LINES,
                    "- RvKit 2.0.329 for Windows via RvWDM.sys 2.0.329\n- Windows 2000 "
                    "Service Pack 4\n- Windows Media version 9.0.000");
            break;
        default:
            break;
    }
}

// ---- Stand-alone dialogs -------------------------------------------------------------------

class ShownDialog : public Dialog {
  public:
    // A dialog that fills itself with the sample texts while it is being initialised, so they are
    // in place before it is shown or checked.
    explicit ShownDialog(UINT id) : id_(id) {}

  protected:
    BOOL OnInit() override {
        FillDialog(hwnd(), id_);
        return TRUE;
    }

  private:
    UINT id_;
};

LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, msg, wp, lp);
}

// Creates one dialog, checks its children, takes its picture and removes it. The panels are child
// windows and cannot stand alone, so they get a host window; the picture then shows the host,
// while the checks look at the panel.
void ShowStandalone(UINT id, const char* name, bool child_panel) {
    ShownDialog dialog(id);
    HWND host = nullptr;
    if (child_panel) {
        host = CreateWindowExA(WS_EX_DLGMODALFRAME, "BrenkTestHost", kProductName,
                               WS_POPUP | WS_CAPTION | WS_VISIBLE, 16, 16, 600, 400, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    HWND w = dialog.Create(DialogModule(id), id, host);
    if (!w) {
        Fault("dialog %u (%s) could not be created", id, name);
        if (host) DestroyWindow(host);
        return;
    }
    HWND shown = w;
    if (host) {
        RECT r;
        GetWindowRect(w, &r);
        // The host was created before the panel's size was known. The panel's size is taken as the
        // client area and grown by border and caption, so a panel of 400x300 fits exactly inside.
        RECT frame = {0, 0, r.right - r.left, r.bottom - r.top};
        AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION, FALSE, WS_EX_DLGMODALFRAME);
        SetWindowPos(host, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        shown = host;
    }
    ShowWindow(w, SW_SHOW);
    CheckChildren(w, name);
    Shoot(shown, name);
    // The dialog goes before its host: destroying the host first would take the panel with it and
    // leave a dead handle here.
    DestroyWindow(w);
    if (host) DestroyWindow(host);
}

// ---- The wizard sheet ----------------------------------------------------------------------
// The program's own sheet and page classes, driven as a user does: a task chosen on the
// welcome page and Next, Back again, and on to the recording and finish pages.

Languages* g_languages = nullptr;
UniqueFont g_title_font;
// Loaded once in main and lent to the context of each wizard sheet.
HIMAGELIST g_toolbar_images = nullptr;
HIMAGELIST g_toolbar_disabled = nullptr;

// The name serves as the screenshot's file name and as the start of the fault messages about the
// page.
const char* PageName(UINT id) {
    switch (id) {
        case IDD_WELCOME:
            return "158_welcome";
        case IDD_AUDIO_PAGE:
            return "174_audio_page";
        case IDD_PHOTO_PAGE:
            return "172_photo_page";
        case IDD_DATA_PAGE:
            return "161_data_page";
        case IDD_RECORDING:
            return "164_recording";
        case IDD_FINISH:
            return "163_finish";
        default:
            return "page";
    }
}

// Goes from the page's window to its position in the sheet and from there to the dialog id, so
// kWizardPages must list the pages in the sheet's order. A position outside the table, such as -1
// when there is no page, gives 0.
UINT CurrentPageId(HWND sheet) {
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    const int index = PropSheet_HwndToIndex(sheet, page);
    if (index < 0 || index >= static_cast<int>(kWizardPages.size())) return 0;
    return kWizardPages[index];
}

// The sheet's header band in its client coordinates: down to the line under it.
RECT HeaderBand(HWND sheet, HWND page) {
    RECT band = {};
    GetClientRect(sheet, &band);
    RECT line;
    // The etched line under the header (0x3027 in the sheet's own template).
    if (HWND l = GetDlgItem(sheet, 0x3027); l && Shown(l)) {
        GetWindowRect(l, &line);
    } else {
        // Without a visible line the band ends at the top of the page.
        GetWindowRect(page, &line);
    }
    MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&line), 2);
    band.bottom = line.top - 1;
    return band;
}

// How many pixels of `area` (sheet client coordinates) are drawn darker than mid-grey: text
// ink on the header's white band.
int DarkPixels(HWND sheet, const RECT& area) {
    // Copies the area into a bitmap of its own and counts there. An empty area gives 0. A bitmap
    // that cannot be made gives -1, which the callers, testing for 0, do not take for a missing
    // text.
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return 0;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) return -1;
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, dib);
    {
        // The copy reads what is on the screen, so the sheet must not be covered; CheckCurrentPage
        // puts it on top first.
        WindowDc dc(sheet);
        BitBlt(memory, 0, 0, w, h, dc.get(), area.left, area.top, SRCCOPY);
    }
    GdiFlush();
    int dark = 0;
    const auto* px = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; i < w * h; ++i) {
        const std::uint32_t c = px[i];
        // The three colours are added and compared with 384: black (0) counts, mid-grey (3 * 128 =
        // 384) and white (765) do not.
        if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 128) ++dark;
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(dib);
    return dark;
}

// The header's title and subtitle fit the band as the sheet draws them: the title on one
// line in the bold font from 20 pixels in, the subtitle wrapped from 40 pixels in, both
// clear of the 49-pixel header picture at the right.
void CheckHeader(HWND sheet, const WizardPage& page, const std::string& where) {
    // Works in two steps: it measures both texts against the room they have, then looks for their
    // ink on the screen. Pages without a header are passed over.
    if (!PageHasHeader(page.dialog_id())) return;
    if (page.header_title().empty()) Fault("%s: the header has no title", where.c_str());
    if (page.header_subtitle().empty()) Fault("%s: the header has no subtitle", where.c_str());
    const RECT band = HeaderBand(sheet, page.hwnd());
    // The gap beside the picture equals the one above and below it. In a band 500 wide and 57 high
    // it is (57 - 49) / 2 = 4, so the picture starts at 447 and the title has 427 pixels.
    const int picture_left = band.right - 49 - (band.bottom - 49) / 2;
    LOGFONTA lf = {};
    // Both fonts come from the system's icon title font and differ in weight alone, so the weight
    // is changed between the two creations.
    SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0);
    UniqueFont normal(CreateFontIndirectA(&lf));
    lf.lfWeight = FW_BOLD;
    UniqueFont bold(CreateFontIndirectA(&lf));
    WindowDc dc(sheet);
    HGDIOBJ old = SelectObject(dc.get(), bold.get());
    RECT title = {0, 0, 0, 0};
    DrawTextA(dc.get(), page.header_title().c_str(), -1, &title,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    if (20 + title.right > picture_left || 10 + title.bottom > band.bottom)
        Fault("%s: header title \"%s\" needs %ldx%ld pixels, has %dx%ld", where.c_str(),
              page.header_title().c_str(), title.right, title.bottom, picture_left - 20,
              band.bottom - 10);
    SelectObject(dc.get(), normal.get());
    // From 40 pixels in to 69 before the right edge: a band of 500 leaves 391 pixels for the
    // wrapped lines.
    const int sub_width = band.right - 69 - 40;
    RECT sub = {0, 0, sub_width, 0};
    DrawTextA(dc.get(), page.header_subtitle().c_str(), -1, &sub,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    if (sub.right > sub_width || 25 + sub.bottom > band.bottom)
        Fault("%s: header subtitle \"%s\" needs %ldx%ld pixels, has %dx%ld", where.c_str(),
              page.header_subtitle().c_str(), sub.right, sub.bottom, sub_width, band.bottom - 25);
    // Puts the original font back, because a font must not be deleted while it is selected in a
    // DC.
    SelectObject(dc.get(), old);
    // And the sheet really drew them: ink where each of them goes.
    Settle(sheet);
    // The areas are the measured boxes moved to where the texts start. A 16-pixel title line
    // reaches down to 26, so beginning the subtitle's area at 27 instead of 25 keeps the title's
    // ink out of its count.
    const RECT title_area = {20, 10, 20 + title.right, 10 + title.bottom};
    const RECT sub_area = {40, 25 + 2, 40 + sub.right, 25 + sub.bottom};
    // An empty title has been reported above and has no ink to look for.
    if (!page.header_title().empty() && DarkPixels(sheet, title_area) == 0)
        Fault("%s: the header title \"%s\" is not drawn", where.c_str(),
              page.header_title().c_str());
    if (!page.header_subtitle().empty() && DarkPixels(sheet, sub_area) == 0)
        Fault("%s: the header subtitle \"%s\" is not drawn", where.c_str(),
              page.header_subtitle().c_str());
}

// A toolbar's buttons stay inside it and the toolbar runs into no other control of the
// page (its placeholder aside).
void CheckToolbars(HWND page, const std::string& where) {
    // Each visible toolbar is checked twice: its buttons against its own client area, then the
    // area the buttons cover against the other controls of the page.
    for (HWND bar = GetWindow(page, GW_CHILD); bar; bar = GetWindow(bar, GW_HWNDNEXT)) {
        if (!Shown(bar) || ClassOf(bar) != TOOLBARCLASSNAMEA) continue;
        RECT bar_rect;
        GetClientRect(bar, &bar_rect);
        const int buttons = static_cast<int>(SendMessageA(bar, TB_BUTTONCOUNT, 0, 0));
        RECT used = {};
        for (int i = 0; i < buttons; ++i) {
            RECT r;
            // A button that has no rectangle to give, such as a hidden one, is left out.
            if (!SendMessageA(bar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r))) continue;
            // UnionRect ignores an empty rectangle, so the first button sets the area and the
            // others extend it.
            UnionRect(&used, &used, &r);
            if (r.right > bar_rect.right || r.bottom > bar_rect.bottom)
                Fault("%s: toolbar button %d reaches outside its toolbar", where.c_str(), i);
        }
        // From here on the area is in page coordinates. It covers the buttons and not the whole
        // bar, so the bar's unused end may lie over a neighbour.
        MapWindowPoints(bar, page, reinterpret_cast<POINT*>(&used), 2);
        for (HWND o = GetWindow(page, GW_CHILD); o; o = GetWindow(o, GW_HWNDNEXT)) {
            if (o == bar || !Shown(o) || GetDlgCtrlID(o) == IDC_TOOLBAR_PLACE) continue;
            const std::string cls = ClassOf(o);
            RECT other;
            if (lstrcmpiA(cls.c_str(), "Static") == 0) {
                if (!IsTextStatic(o)) continue;
                other = InkRect(o);
            } else {
                // A group box is a frame around other controls, so a toolbar inside it is no
                // collision.
                if (lstrcmpiA(cls.c_str(), "Button") == 0 &&
                    (GetWindowLongA(o, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
                    continue;
                GetWindowRect(o, &other);
                MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&other), 2);
            }
            RECT both;
            if (IntersectRect(&both, &used, &other))
                Fault("%s: the toolbar's buttons run into control %d \"%s\"", where.c_str(),
                      GetDlgCtrlID(o), TextOf(o).c_str());
        }
    }
}

// Everything a person sees of the current page, then its screenshot.
void CheckCurrentPage(HWND sheet, const WizardSheet& wizard, UINT expected) {
    // The common step after each page change: first that the expected page is showing, then its
    // texts, toolbars, header and edges, and last the picture.
    RvPumpWait(80);
    const UINT id = CurrentPageId(sheet);
    const char* name = PageName(expected);
    // On the wrong page the other checks and the picture would be filed under the wrong name, so
    // they are skipped.
    if (id != expected) {
        Fault("the wizard shows page %u where page %u belongs", id, expected);
        return;
    }
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    CheckChildren(page, name);
    CheckToolbars(page, name);
    // The sheet's own children, such as its buttons, are checked as well. The page inside it is a
    // dialog window, which both checks leave alone.
    CheckChildren(sheet, std::string(name) + " (sheet)");
    // On top, so that what the header check reads back is the sheet's own drawing.
    SetWindowPos(sheet, HWND_TOPMOST, 16, 16, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    for (const auto& p : wizard.pages())
        if (p->dialog_id() == id) CheckHeader(sheet, *p, name);
    // The page must fit the sheet's page area: nothing of the template is cut off.
    RECT pr, cr;
    GetWindowRect(page, &pr);
    GetClientRect(sheet, &cr);
    MapWindowPoints(sheet, nullptr, reinterpret_cast<POINT*>(&cr), 2);
    // What can be seen ends where either the page or the sheet's client area ends, whichever comes
    // first. With the page ending at 520 and the sheet at 516, a control may reach 517, the limit
    // and one pixel of tolerance.
    const LONG right = pr.right < cr.right ? pr.right : cr.right;
    const LONG bottom = pr.bottom < cr.bottom ? pr.bottom : cr.bottom;
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(c, &r);
        if (!Shown(c)) continue;
        if (r.right > right + 1 || r.bottom > bottom + 1)
            Fault("%s: control %d reaches outside the page", name, GetDlgCtrlID(c));
    }
    Shoot(sheet, name);
}

void Press(HWND sheet, int button) {
    PropSheet_PressButton(sheet, button);
    RvPumpWait(80);
}

// Drops `path` on `window` as the shell does.
void DropPath(HWND window, const std::string& path) {
    // The two extra bytes are the NUL that ends the name and the one that ends the list; GHND has
    // already zeroed them.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + path.size() + 2);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(), path.size());
    GlobalUnlock(memory);
    // The handle is not freed here, because a drop belongs to the window that receives it.
    SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    RvPumpWait(80);
}

// The welcome page's language box: choosing the language already shown does nothing, another
// one asks the frame for a restart in it and ends the sheet.
void CheckLanguageChoice(WizardContext* context) {
    // Uses a fresh sheet on the caller's context, since a successful choice ends the sheet.
    WizardSheet wizard(context);
    const HWND sheet = wizard.CreateModeless();
    if (!sheet) return;
    const HWND welcome = PropSheet_IndexToHwnd(sheet, 0);
    KillTimer(welcome, 100);
    const HWND combo = GetDlgItem(welcome, IDC_LANGUAGE);
    // CB_SETCURSEL changes the selection without telling the parent, so the notification a user's
    // choice would cause is sent by hand.
    const auto choose = [&](std::size_t index) {
        SendMessageA(combo, CB_SETCURSEL, index, 0);
        SendMessageA(welcome, WM_COMMAND, MAKEWPARAM(IDC_LANGUAGE, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        RvPumpWait(80);
    };
    const std::size_t current = g_languages->current();
    choose(current);
    // A modeless sheet that has ended reports no current page; a null here means it closed
    // although nothing was to change.
    if (context->language_switch_requested || !PropSheet_GetCurrentPageHwnd(sheet))
        Fault("158_welcome: choosing the language shown asked for a restart");
    if (g_languages->table().size() > 1) {
        // Any entry but the current one will do: the second when the first is current, otherwise
        // the first.
        const std::size_t other = current == 0 ? 1 : 0;
        choose(other);
        if (!context->language_switch_requested || context->requested_language != other)
            Fault("158_welcome: choosing another language asked for no restart in it");
        if (PropSheet_GetCurrentPageHwnd(sheet))
            Fault("158_welcome: choosing another language did not end the sheet");
    }
    // The context is the caller's, so the request is taken back before returning. A modeless sheet
    // that has ended also leaves its window to its creator to destroy.
    context->language_switch_requested = false;
    DestroyWindow(sheet);
}

void ShowWizard() {
    // The context holds pointers to these locals and the sheet works on the context, so they are
    // declared first and the sheet is destroyed before the function returns.
    StartupState startup;
    startup.colours = -1;
    startup.current_drive = 0;
    DriveEntry& drive = startup.drives[0];
    drive.device = "E:";
    drive.display_name = "VDRIVE CD-RW";
    startup.facts.description = "Brenk disc recording wizard";
    Settings settings = Settings::Defaults("C:\\TEMP\\");
    WizardContext context;
    context.startup = &startup;
    context.settings = &settings;
    context.languages = g_languages;
    context.toolbar_images = g_toolbar_images;
    context.toolbar_disabled_images = g_toolbar_disabled;
    context.title = kProductName;
    WizardSheet wizard(&context);
    const HWND sheet = wizard.CreateModeless();
    if (!sheet) {
        Fault("the wizard sheet could not be created");
        return;
    }
    // No engine runs here: the welcome page's disc watch would end the wizard.
    KillTimer(PropSheet_IndexToHwnd(sheet, 0), 100);
    CheckCurrentPage(sheet, wizard, IDD_WELCOME);
    const HWND welcome = PropSheet_IndexToHwnd(sheet, 0);
    if (IsDlgButtonChecked(welcome, IDC_TASK_MY_DOCUMENTS) != BST_CHECKED)
        Fault("158_welcome: with no task stored, My Documents is not preselected");
    // The data task has to come last: the loop stops on its page instead of going back, and the
    // recording page is reached from there.
    const struct {
        int radio;
        UINT page;
    } tasks[] = {{IDC_TASK_PHOTOS, IDD_PHOTO_PAGE},
                 {IDC_TASK_MUSIC, IDD_AUDIO_PAGE},
                 {IDC_TASK_DATA, IDD_DATA_PAGE}};
    for (const auto& t : tasks) {
        // Sets the chosen button and clears the rest of the range from the first id to the last,
        // as a click within the group would.
        CheckRadioButton(welcome, IDC_TASK_MY_DOCUMENTS, IDC_DOWNLOAD_MUSIC, t.radio);
        Press(sheet, PSBTN_NEXT);
        CheckCurrentPage(sheet, wizard, t.page);
        // Leaving the welcome page should store the task, which is read back here from the
        // settings the page was given.
        if (settings.LastTask() != t.radio)
            Fault("%s: the stored task is %d", PageName(t.page), settings.LastTask());
        if (t.page == IDD_DATA_PAGE) break;  // on from the data page
        Press(sheet, PSBTN_BACK);
        if (CurrentPageId(sheet) != IDD_WELCOME)
            Fault("%s: Back did not return to the welcome page", PageName(t.page));
        // The welcome page may start its timer anew when it is shown again, so it is stopped again
        // each time round.
        KillTimer(welcome, 100);
    }
    char next[64] = {};
    // 0x3024 is the Next button in the sheet's own template. Before the recording page it should
    // carry the text for recording instead of its usual one.
    GetDlgItemTextA(sheet, 0x3024, next, sizeof next);
    if (RawText(IDS_RECORD_BUTTON) != next)
        Fault("161_data_page: the Next button reads \"%s\"", next);
    // The data page goes on only with an entry in its list.
    DropPath(PropSheet_GetCurrentPageHwnd(sheet), "C:\\TEMP\\budget.xls");
    Press(sheet, PSBTN_NEXT);
    // No engine runs here either: the recording page's start timer would record.
    KillTimer(PropSheet_GetCurrentPageHwnd(sheet), 100);
    CheckCurrentPage(sheet, wizard, IDD_RECORDING);
    // The finish page with the longest of its texts: a failure with its detail.
    context.result_status = 31;
    context.phase_text = RawText(IDS_RECORDING);
    // Jumps to the page by its position, without going through Next, so no recording has to finish
    // first. The status and phase are set beforehand, as the page takes its text from them.
    PropSheet_SetCurSel(sheet, nullptr, 5);
    CheckCurrentPage(sheet, wizard, IDD_FINISH);
    DestroyWindow(sheet);
    CheckLanguageChoice(&context);
}

// ---- Message box ---------------------------------------------------------------------------

struct MessageCase {
    const char* name;
    UINT style;
    std::string text;
    // True when the text is too long for the plain label and the box should show it in its
    // scrolling edit control.
    bool expect_edit;
};

// A timer callback has no parameter for data of one's own, so ShowMessages passes the case to
// MessageTimer through these variables.
const MessageCase* g_message = nullptr;
// False for the pass that inspects the box and closes it with Esc, true for the one that presses
// the focused button.
bool g_press_focused = false;
// Cleared before each box and set by the timer once it has found it, so a box that returned
// without being shown is noticed.
bool g_message_seen = false;

BOOL CALLBACK FindBox(HWND w, LPARAM lp) {
    // The blank before the product name sets the program's boxes apart from the test's host
    // windows, which carry the name alone.
    if (IsWindowVisible(w) && ClassOf(w) == "#32770" &&
        TextOf(w) == std::string(" ") + kProductName) {
        *reinterpret_cast<HWND*>(lp) = w;
        return FALSE;
    }
    return TRUE;
}

// Runs inside the message box's own message loop while AppMessageBox is still waiting. It checks
// the box that is showing and then posts the input that ends it.
void CALLBACK MessageTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    // Stopped first so that it acts once: the waits for the screenshot may let further timer
    // messages through.
    KillTimer(nullptr, timer);
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (!box) {
        Fault("%s: message box not found", g_message->name);
        return;
    }
    g_message_seen = true;
    // The expected buttons come from the program's own rules, so this checks that the window
    // follows those rules, not that the rules are right.
    const MessageButtons expected = ButtonsForStyle(g_message->style);
    HWND focus = GetFocus();
    const int focus_id = kMessageButtonControls[expected.focus_slot];
    if (GetDlgCtrlID(focus) != focus_id)
        Fault("%s: the focus is on control %d, not %d", g_message->name, GetDlgCtrlID(focus),
              focus_id);
    for (int i = 0; i < 3; ++i) {
        HWND b = GetDlgItem(box, kMessageButtonControls[i]);
        if (IsWindowVisible(b) != expected.slots[i].visible)
            Fault("%s: button %d visibility", g_message->name, kMessageButtonControls[i]);
        if (expected.slots[i].visible) {
            // With an accelerator the label starts with an ampersand, for example "&Yes".
            std::string want =
                (expected.slots[i].accelerator ? "&" : "") + RawText(expected.slots[i].text_id);
            if (TextOf(b) != want)
                Fault("%s: button %d reads \"%s\"", g_message->name, kMessageButtonControls[i],
                      TextOf(b).c_str());
        }
    }
    const bool edit = IsWindowVisible(GetDlgItem(box, IDC_MSG_EDIT));
    if (edit != g_message->expect_edit)
        Fault("%s: the text is %s", g_message->name, edit ? "scrolling" : "not scrolling");
    // The layout check and the picture belong to the Esc pass, so a case is not reported or
    // photographed twice.
    if (!g_press_focused) {
        CheckChildren(box, g_message->name);
        Shoot(box, g_message->name);
        PostMessageA(box, WM_COMMAND, IDCANCEL, 0);  // Esc
    } else {
        // Posted, not sent, so this callback has returned before the box starts to close.
        PostMessageA(focus, BM_CLICK, 0, 0);
    }
}

void ShowMessages() {
    // Forty lines are meant to overflow the label and bring up the scrolling text; the list with
    // one name uses the same message without it.
    std::string skipped = Text(IDS_MSG_SKIPPED_FILES, 40);
    for (int i = 0; i < 40; ++i)
        skipped += Format("C:\\My Documents\\...\\Letters\\letter %02d.doc\r\n", i);
    const std::string short_list = Text(IDS_MSG_SKIPPED_FILES, 1) + "C:\\budget.xls\r\n";
    const MessageCase cases[] = {
        {"171_ok_information", MB_OK | MB_ICONINFORMATION, Text(IDS_MSG_DISC_EMPTY, kProductName),
         false},
        {"171_ok_error", MB_OK | MB_ICONERROR, Text(IDS_MSG_INIT_ERROR, 21), false},
        {"171_ok_warning", MB_OK | MB_ICONWARNING,
         Format("%s: <%s>", RawText(IDS_INVALID_PARAMETER).c_str(), "/D:C:"), false},
        {"171_okcancel_second_default", MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2,
         short_list, false},
        {"171_okcancel_scrolling", MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2, skipped, true},
        {"171_yesnocancel", MB_YESNOCANCEL | MB_ICONQUESTION, Text(IDS_MSG_ABANDON_ENTRIES), false},
        {"171_yesno_second_default", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
         Text(IDS_MSG_ABANDON_ENTRIES), false},
        {"171_yesno_warning", MB_YESNO | MB_ICONWARNING, Text(IDS_MSG_SWAP_BUILD, 12, 329, 12),
         false},
        {"171_retrycancel", MB_RETRYCANCEL | MB_ICONWARNING, Text(IDS_MSG_DRIVE_NOT_READY, "E:"),
         false},
        {"171_continuecancel", 0xC | MB_ICONINFORMATION, Text(IDS_MSG_NO_CAMERA), false},
    };
    for (const MessageCase& c : cases) {
        g_message = &c;
        const MessageButtons expected = ButtonsForStyle(c.style);
        // Each box is opened twice, as one showing can return just one result: first for Esc, then
        // for the button that has the focus.
        for (int pass = 0; pass < 2; ++pass) {
            g_press_focused = pass == 1;
            g_message_seen = false;
            // Has to be set before the box opens, because AppMessageBox does not return until the
            // box is closed.
            UINT_PTR timer = SetTimer(nullptr, 0, 250, MessageTimer);
            const int result = AppMessageBox(nullptr, c.text.c_str(), kProductName, c.style);
            // Covers a box that returned before the timer fired; a timer left over would otherwise
            // act on the next box.
            KillTimer(nullptr, timer);
            const int want =
                pass == 0 ? expected.escape_result : expected.slots[expected.focus_slot].result;
            if (!g_message_seen) Fault("%s: never shown", c.name);
            if (result != want)
                Fault("%s: %s gave %d, not %d", c.name, pass ? "the focused button" : "Esc", result,
                      want);
        }
    }
}

// ---- Progress dialog -----------------------------------------------------------------------

void ShowProgress() {
    // The owner is there so that its disabling and enabling can be checked; the second dialog is
    // opened over it.
    HWND owner = CreateWindowExA(0, "BrenkTestHost", kProductName, WS_OVERLAPPEDWINDOW, 0, 0, 700,
                                 500, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(owner, SW_SHOWNOACTIVATE);
    const std::string switching = TextDots(IDS_SWITCHING_LANGUAGE);
    // The plain form first: no owner and no buttons, just the text.
    HWND plain = ProgressCreate(nullptr, false, 0, 0, 0, switching.c_str(), 0);
    if (!plain) {
        Fault("the progress dialog could not be created");
        DestroyWindow(owner);
        return;
    }
    CheckChildren(plain, "116_progress_text");
    Shoot(plain, "116_progress_text");
    ProgressClose(plain, 0);

    const std::string scanning =
        Format("%s %s...", RawText(IDS_SCANNING).c_str(), "C:\\My Documents");
    HWND busy = ProgressCreate(owner, true, 100, 0, kProgressCancel | kProgressContinue,
                               scanning.c_str(), 0);
    if (IsWindowEnabled(owner)) Fault("the progress dialog did not disable its owner");
    ProgressSetPos(busy, 60);
    // The percentage is a text of its own and is set here by the test, to give the picture and the
    // clipping check a typical value.
    SetDlgItemTextA(busy, IDC_PERCENT, "60%");
    const std::string verifying = TextDots(IDS_VERIFYING_PHOTOS);
    ProgressSetText(busy, verifying.c_str(), 0);
    if (TextOf(GetDlgItem(busy, IDC_PROGRESS_TEXT)) != verifying)
        Fault("the progress text was not set");
    CheckChildren(busy, "116_progress_buttons");
    Shoot(busy, "116_progress_buttons");
    // A press is reported once and disables its button; keystrokes are not requests.
    SendMessageA(busy, WM_COMMAND, IDCANCEL, 0);
    SendMessageA(busy, WM_CHAR, VK_ESCAPE, 0);
    // Cancel was pressed and Esc typed, yet the result must hold the Cancel bit and nothing else.
    if (ProgressRequests(busy) != kProgressCancelPressed)
        Fault("Cancel gave requests %u", ProgressRequests(busy));
    if (IsWindowEnabled(GetDlgItem(busy, IDCANCEL))) Fault("Cancel stayed enabled");
    SendMessageA(busy, WM_COMMAND, IDC_PROGRESS_CONTINUE, 0);
    // Requests add up, and reading them does not clear them: after Continue both bits are
    // expected, although Cancel's was read before.
    if (ProgressRequests(busy) != (kProgressCancelPressed | kProgressContinuePressed))
        Fault("Continue gave requests %u", ProgressRequests(busy));
    ProgressClose(busy, 0);
    if (!IsWindowEnabled(owner)) Fault("closing the progress dialog left its owner disabled");
    DestroyWindow(owner);
}

// ---- Per language --------------------------------------------------------------------------

std::string CodeFor(const LanguageEntry& e) {
    // An entry without a file is the program's own language. A library not listed below is named
    // by its file, so its faults and its screenshot folder still have a name.
    if (e.file.empty()) return "en";
    const std::string f = e.file;
    if (lstrcmpiA(f.c_str(), "Brenk_S.dll") == 0) return "es";
    if (lstrcmpiA(f.c_str(), "Brenk_G.dll") == 0) return "de";
    if (lstrcmpiA(f.c_str(), "Brenk_I.dll") == 0) return "it";
    if (lstrcmpiA(f.c_str(), "Brenk_F.dll") == 0) return "fr";
    return f;
}

// One full round in the language just switched to: the wizard, the single dialogs, the message
// boxes and the progress dialog. The flag in the table marks the panels that need a host window.
void RunLanguage() {
    ShowWizard();
    const struct {
        UINT id;
        const char* name;
        bool child;
    } dialogs[] = {
        {IDD_ADD_FILES_PANEL, "101_add_files_panel", true},
        {IDD_ADD_PHOTO_PANEL, "173_add_photo_panel", true},
        {IDD_ADD_AUDIO_PANEL, "177_add_audio_panel", true},
        {IDD_PHOTO_FOLDER, "148_photo_folder", false},
        {IDD_ALBUM_FOLDER, "176_album_folder", false},
        {IDD_SEARCH_PHOTO, "175_search_photo", false},
        {IDD_SEARCH_AUDIO, "178_search_audio", false},
        {IDD_ABOUT, "107_about", false},
        {IDD_SPLASH, "108_splash", false},
    };
    for (const auto& d : dialogs) ShowStandalone(d.id, d.name, d.child);
    ShowMessages();
    ShowProgress();
}

}  // namespace

// Prepares what the languages share, goes through them one by one, then checks the fonts and
// writes the result. Selecting and switching need the table that Discover fills, so that comes
// first.
int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "ui-screenshots";
    CreateDirectoryA(out.c_str(), nullptr);
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_COOL_CLASSES};
    InitCommonControlsEx(&icc);

    // The class must be registered before the first panel or progress dialog, whose host and owner
    // windows are made from it.
    WNDCLASSA host = {};
    host.lpfnWndProc = HostProc;
    host.hInstance = GetModuleHandleA(nullptr);
    host.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    host.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    host.lpszClassName = "BrenkTestHost";
    RegisterClassA(&host);

    Languages languages;
    g_languages = &languages;
    languages.Discover();
    g_title_font = CreateBoldTitleFont();
    g_toolbar_images = ImageList_LoadImageA(ProgramModule(), MAKEINTRESOURCEA(IDB_TOOLBAR), 24, 0,
                                            CLR_DEFAULT, IMAGE_BITMAP, LR_CREATEDIBSECTION);
    g_toolbar_disabled =
        ImageList_LoadImageA(ProgramModule(), MAKEINTRESOURCEA(IDB_TOOLBAR_DISABLED), 24, 0,
                             CLR_NONE, IMAGE_BITMAP, LR_CREATEDIBSECTION | LR_LOADMAP3DCOLORS);
    std::printf("languages found: %u\n", static_cast<unsigned>(languages.table().size()));
    // The bytes are Latin-1 codes. The French name is split in two because the a after \xE7 is a
    // hex digit and would otherwise be read as part of the escape.
    const char* expected[] = {"English", "Espa\xF1ol", "Deutsch", "Italiano",
                              "Fran\xE7"
                              "ais"};
    for (const char* name : expected) {
        // Find gives 0 for English, the first entry, and the check takes 0 for any other name as
        // not found; hence the exception for English.
        if (languages.table().Find(name) == 0 && lstrcmpA(name, "English") != 0) {
            g_language = "all";
            Fault("language %s was not found beside the program", name);
        }
    }

    Settings settings = Settings::Defaults("C:\\TEMP\\");
    // The first start chooses from the locale (English under the test's Wine) and stores it.
    languages.Select(&settings);
    if (settings.LanguageName().empty()) {
        g_language = "all";
        Fault("the language choice was not stored");
    }
    for (std::size_t i = 0; i < languages.table().size(); ++i) {
        languages.Switch(i, &settings);
        if (languages.current() != i) continue;
        g_language = CodeFor(languages.table()[i]);
        if (settings.LanguageName() != languages.table()[i].name)
            Fault("the language setting was not updated");
        if (RawText(IDS_LANGUAGE_NAME) != languages.table()[i].name)
            Fault("string 2 reads \"%s\"", RawText(IDS_LANGUAGE_NAME).c_str());
        // Entry 0 is the program itself. For the others the dialog template has to come from
        // another module, or the test would look at the program's own pages again.
        if (i > 0 && DialogModule(IDD_WELCOME) == ProgramModule())
            Fault("the welcome page does not come from the language library");
        // An id without a text should give a visible marker with its number rather than an empty
        // string.
        if (RawText(9999) != "<rs9999>")
            Fault("a missing text reads \"%s\"", RawText(9999).c_str());
        g_out = out + "\\" + g_language;
        CreateDirectoryA(g_out.c_str(), nullptr);
        const int before = g_shots;
        RunLanguage();
        std::printf("%s: %d screenshots in %s\n", g_language.c_str(), g_shots - before,
                    g_out.c_str());
    }
    // Done once after the last language, when the list of fonts is complete, and before the totals
    // are printed, so its faults are counted too.
    CheckFonts();
    // The fonts the texts were measured in, the most used first.
    std::string fonts;
    std::vector<MeasuredFont> by_use = g_fonts;
    // Sorts a copy by falling count; fonts used equally often stay in the order they were first
    // measured in.
    std::stable_sort(
        by_use.begin(), by_use.end(),
        [](const MeasuredFont& a, const MeasuredFont& b) { return a.texts > b.texts; });
    for (const MeasuredFont& f : by_use) fonts += (fonts.empty() ? "" : ", ") + Describe(f);
    std::printf("%d screenshots, %u faults\n", g_shots, static_cast<unsigned>(g_faults.size()));
    std::printf("measured in %s\n", fonts.c_str());
    // The result also as a file: under a virtual desktop the exit code does not reach the
    // script that started the test.
    if (FILE* f = std::fopen((out + "\\result.txt").c_str(), "w")) {
        // The first line starts with PASS or FAIL and holds the totals and fonts; the faults
        // follow, one to a line.
        std::fprintf(f, "%s %d screenshots, %u faults, measured in %s\n",
                     g_faults.empty() ? "PASS" : "FAIL", g_shots,
                     static_cast<unsigned>(g_faults.size()), fonts.c_str());
        for (const std::string& fault : g_faults) std::fprintf(f, "%s\n", fault.c_str());
        std::fclose(f);
    }
    return g_faults.empty() ? 0 : 1;
}
