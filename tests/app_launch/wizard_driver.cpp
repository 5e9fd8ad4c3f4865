// A test driver of the running wizard under Wine: finds the sheet by its caption and works
// it by control numbers and page positions only, so one script drives every language. Each
// call does one thing and exits, so a script chains them:
//
//   wizard_driver page CAPTION INDEX MS        wait until the sheet shows the page at INDEX
//                                              (0 welcome, 3 data, 4 recording, 5 finish);
//                                              prints "page <index>"; exit 1 on time-out
//   wizard_driver press CAPTION BUTTON         back, next, finish or cancel of the sheet
//   wizard_driver click CAPTION ID             clicks the control ID of the current page
//                                              (a radio button or a check box); prints its
//                                              state afterwards ("checked 0|1")
//   wizard_driver combo CAPTION ID ITEM        prints "selected <item>" of the combo box ID
//                                              of the page, then selects ITEM in it as the
//                                              user would (the page is told of the change)
//   wizard_driver texts CAPTION                the current page's index and its visible
//                                              texts ("text <id> <text>"), the list rows
//   wizard_driver wait-text CAPTION ID REGEX MS
//                                              wait until control ID of the current page
//                                              has a text matching REGEX (ECMAScript,
//                                              searched); prints it; exit 1 on time-out
//                                              or when the sheet leaves the page
//   wizard_driver enabled CAPTION BUTTON       exit 0 when that sheet button is enabled
//   wizard_driver answer CAPTION ID MS         wait for a message box captioned CAPTION,
//                                              print its text ("message <text>"), click ID
//   wizard_driver gone CAPTION MS [PAGE]       exit 0 once no window has that caption; with
//                                              PAGE, exit 3 if the sheet shows that page
//                                              meanwhile
#include <windows.h>
// windows.h first: the common controls' headers build on it.
#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

namespace {

constexpr int kMessageText = 1312;
constexpr int kCompileList = 1279;
constexpr int kSheetBack = 0x3023, kSheetNext = 0x3024, kSheetFinish = 0x3025;

struct Search {
    const char* caption;
    bool message_box;
    HWND found = nullptr;
};

BOOL CALLBACK FindByCaption(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    char text[256] = {};
    GetWindowTextA(w, text, sizeof text);
    if (!IsWindowVisible(w) || std::strcmp(text, s->caption) != 0) return TRUE;
    // The program's message boxes and its busy dialog share a caption; a message box has
    // the message text control.
    if (s->message_box && !GetDlgItem(w, kMessageText)) return TRUE;
    s->found = w;
    return FALSE;
}

HWND Find(const char* caption, bool message_box = false) {
    Search s{caption, message_box};
    EnumWindows(FindByCaption, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND WaitFor(const char* caption, DWORD ms, bool message_box = false) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND w = Find(caption, message_box)) return w;
        if (GetTickCount() - start > ms) return nullptr;
        Sleep(100);
    }
}

HWND CurrentPage(HWND sheet) {
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

int PageIndex(HWND sheet) {
    HWND page = CurrentPage(sheet);
    if (!page) return -1;
    return static_cast<int>(
        SendMessageA(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0));
}

std::string TextOf(HWND w) {
    char text[4096] = {};
    SendMessageA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    for (char* p = text; *p; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
    return text;
}

BOOL CALLBACK PrintChild(HWND w, LPARAM) {
    if (!IsWindowVisible(w)) return TRUE;
    const std::string text = TextOf(w);
    // An icon's or picture's text is its resource reference (0xFF and the number).
    if (!text.empty() && static_cast<unsigned char>(text[0]) != 0xFF)
        std::printf("text %d %s\n", GetDlgCtrlID(w), text.c_str());
    return TRUE;
}

int SheetButton(const std::string& name) {
    if (name == "back") return kSheetBack;
    if (name == "next") return kSheetNext;
    if (name == "finish") return kSheetFinish;
    if (name == "cancel") return IDCANCEL;
    return 0;
}

int PressCode(const std::string& name) {
    if (name == "back") return PSBTN_BACK;
    if (name == "next") return PSBTN_NEXT;
    if (name == "finish") return PSBTN_FINISH;
    if (name == "cancel") return PSBTN_CANCEL;
    return -1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: wizard_driver page|press|click|combo|texts|wait-text|enabled|answer|gone "
                 "CAPTION ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    const char* caption = argv[2];
    auto arg = [&](int i) { return i < argc ? std::string(argv[i]) : std::string(); };
    auto number = [&](int i) { return i < argc ? std::atol(argv[i]) : 0L; };

    if (command == "gone") {
        const DWORD start = GetTickCount();
        const int forbidden = argc > 4 ? static_cast<int>(number(4)) : -1;
        while (HWND w = Find(caption)) {
            if (forbidden >= 0 && PageIndex(w) == forbidden) {
                std::printf("page %d shown\n", forbidden);
                return 3;
            }
            if (GetTickCount() - start > static_cast<DWORD>(number(3))) return 1;
            Sleep(100);
        }
        return 0;
    }
    if (command == "answer") {
        HWND box = WaitFor(caption, static_cast<DWORD>(number(4)), true);
        if (!box) {
            std::printf("timeout\n");
            return 1;
        }
        Sleep(200);
        std::printf("message %s\n", TextOf(GetDlgItem(box, kMessageText)).c_str());
        HWND button = GetDlgItem(box, static_cast<int>(number(3)));
        if (!button || !IsWindowVisible(button)) return 1;
        PostMessageA(button, BM_CLICK, 0, 0);
        return 0;
    }

    HWND sheet = command == "page" ? WaitFor(caption, static_cast<DWORD>(number(4)))
                                   : WaitFor(caption, 10000);
    if (!sheet) {
        std::printf("timeout: no window \"%s\"\n", caption);
        return 1;
    }
    if (command == "page") {
        const int wanted = static_cast<int>(number(3));
        const DWORD start = GetTickCount();
        int index = PageIndex(sheet);
        while (index != wanted) {
            if (GetTickCount() - start > static_cast<DWORD>(number(4)) || !IsWindow(sheet)) {
                std::printf("timeout: page %d\n", index);
                return 1;
            }
            Sleep(100);
            index = PageIndex(sheet);
        }
        Sleep(300);  // let it finish painting
        std::printf("page %d\n", index);
        return 0;
    }
    if (command == "press") {
        const int code = PressCode(arg(3));
        if (code < 0) return Usage();
        PostMessageA(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(code), 0);
        return 0;
    }
    if (command == "enabled") {
        HWND button = GetDlgItem(sheet, SheetButton(arg(3)));
        return button && IsWindowEnabled(button) ? 0 : 1;
    }
    HWND page = CurrentPage(sheet);
    if (!page) return 1;
    if (command == "click") {
        HWND control = GetDlgItem(page, static_cast<int>(number(3)));
        if (!control) return 1;
        SendMessageA(control, BM_CLICK, 0, 0);
        std::printf("checked %d\n",
                    SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
        return 0;
    }
    if (command == "combo") {
        const int id = static_cast<int>(number(3));
        HWND combo = GetDlgItem(page, id);
        if (!combo) return 1;
        const long before = static_cast<long>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
        std::printf("selected %ld\n", before);
        if (before == number(4)) return 0;  // the user picks nothing new
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(number(4)), 0);
        PostMessageA(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        return 0;
    }
    if (command == "texts") {
        std::printf("page %d\n", PageIndex(sheet));
        EnumChildWindows(page, PrintChild, 0);
        if (HWND list = GetDlgItem(page, kCompileList)) {
            char cls[64] = {};
            GetClassNameA(list, cls, sizeof cls);
            if (std::strcmp(cls, WC_LISTVIEWA) == 0)
                std::printf("rows %ld\n",
                            static_cast<long>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)));
        }
        return 0;
    }
    if (command == "wait-text") {
        const int id = static_cast<int>(number(3));
        const std::regex pattern(arg(4));
        const DWORD start = GetTickCount();
        const HWND first_page = page;
        std::string text;
        for (;;) {
            page = CurrentPage(sheet);
            if (page != first_page) {
                std::printf("left the page\n");
                return 1;
            }
            HWND control = page ? GetDlgItem(page, id) : nullptr;
            text = control ? TextOf(control) : std::string();
            if (std::regex_search(text, pattern)) break;
            if (GetTickCount() - start > static_cast<DWORD>(number(5)) || !IsWindow(sheet)) {
                std::printf("timeout: text %d \"%s\"\n", id, text.c_str());
                return 1;
            }
            Sleep(100);
        }
        std::printf("text %d %s\n", id, text.c_str());
        return 0;
    }
    return Usage();
}
