// A small test driver for the start-up runs under Wine: waits for a top-level window of the
// program by its caption, reports what it shows, and closes it.
//
//   window_probe wait CAPTION TIMEOUT_MS   the window's visible child texts, one per line
//                                          ("text <id> <text>"), whether another window of
//                                          the same process shows the splash's version line
//                                          ("splash open" / "splash closed"), and the path
//                                          of the program that owns it ("program <path>");
//                                          exit 1 when it did not appear in time
//   window_probe close CAPTION             closes it as the Esc key would
//   window_probe absent CAPTION MS         exit 1 when such a window appears within MS
//   window_probe many CAPTION N MS          exit 1 unless N such windows show within MS
//   window_probe splash - TIMEOUT_MS       the texts of the splash (a window without a
//                                          caption showing the version line) once it shows,
//                                          then how long it stayed ("visible_ms <ms>")
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kSplashVersionLine = 1044;

struct Search {
    const char* caption;
    HWND found = nullptr;
    int count = 0;
};

BOOL CALLBACK FindByCaption(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    char text[256] = {};
    GetWindowTextA(w, text, sizeof text);
    if (IsWindowVisible(w) && std::strcmp(text, s->caption) == 0) {
        if (!s->found) s->found = w;
        ++s->count;
    }
    return TRUE;
}

int Count(const char* caption) {
    Search s{caption};
    EnumWindows(FindByCaption, reinterpret_cast<LPARAM>(&s));
    return s.count;
}

HWND Find(const char* caption) {
    Search s{caption};
    EnumWindows(FindByCaption, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND WaitFor(const char* caption, DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND w = Find(caption)) return w;
        if (GetTickCount() - start > timeout_ms) return nullptr;
        Sleep(100);
    }
}

BOOL CALLBACK FindAnySplash(HWND w, LPARAM lp) {
    if (IsWindowVisible(w) && GetDlgItem(w, kSplashVersionLine) &&
        !(GetWindowLongA(w, GWL_STYLE) & WS_CAPTION)) {
        *reinterpret_cast<HWND*>(lp) = w;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK PrintChild(HWND w, LPARAM) {
    if (!IsWindowVisible(w)) return TRUE;
    char text[2048] = {};
    SendMessageA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    for (char* p = text; *p; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
    // An icon's or picture's text is its resource reference (0xFF and the number).
    if (*text && static_cast<unsigned char>(*text) != 0xFF)
        std::printf("text %d %s\n", GetDlgCtrlID(w), text);
    return TRUE;
}

struct SplashSearch {
    DWORD process;
    bool open = false;
};

BOOL CALLBACK FindSplash(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<SplashSearch*>(lp);
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == s->process && IsWindowVisible(w) && GetDlgItem(w, kSplashVersionLine) &&
        !(GetWindowLongA(w, GWL_STYLE) & WS_CAPTION))
        s->open = true;
    return TRUE;
}

std::string ProgramOf(HWND w) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process);
    if (!h) return "?";
    char path[MAX_PATH] = {};
    DWORD size = sizeof path;
    using Query = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);
    auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameA")));
    std::string result = query && query(h, 0, path, &size) ? path : "?";
    CloseHandle(h);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_probe wait|close|absent CAPTION [MS]\n");
        return 2;
    }
    const std::string command = argv[1];
    const char* caption = argv[2];
    const DWORD ms = argc > 3 ? static_cast<DWORD>(std::atol(argv[3])) : 0;
    if (command == "wait") {
        HWND w = WaitFor(caption, ms);
        if (!w) {
            std::printf("timeout\n");
            return 1;
        }
        Sleep(300);  // let it finish painting
        EnumChildWindows(w, PrintChild, 0);
        SplashSearch s{};
        GetWindowThreadProcessId(w, &s.process);
        EnumWindows(FindSplash, reinterpret_cast<LPARAM>(&s));
        std::printf("splash %s\n", s.open ? "open" : "closed");
        std::printf("program %s\n", ProgramOf(w).c_str());
        return 0;
    }
    if (command == "close") {
        HWND w = Find(caption);
        if (!w) return 1;
        PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    if (command == "splash") {
        const DWORD start = GetTickCount();
        HWND w = nullptr;
        while (!w && GetTickCount() - start <= ms) {
            EnumWindows(FindAnySplash, reinterpret_cast<LPARAM>(&w));
            if (!w) Sleep(20);
        }
        if (!w) {
            std::printf("timeout\n");
            return 1;
        }
        const DWORD seen = GetTickCount();
        Sleep(100);
        EnumChildWindows(w, PrintChild, 0);
        while (IsWindow(w) && IsWindowVisible(w)) Sleep(10);
        std::printf("visible_ms %lu\n", static_cast<unsigned long>(GetTickCount() - seen));
        return 0;
    }
    if (command == "many" && argc > 4) {
        const int wanted = std::atoi(argv[3]);
        const DWORD limit = static_cast<DWORD>(std::atol(argv[4]));
        const DWORD start = GetTickCount();
        while (Count(caption) < wanted) {
            if (GetTickCount() - start > limit) return 1;
            Sleep(100);
        }
        return 0;
    }
    if (command == "absent") return WaitFor(caption, ms) ? 1 : 0;
    return 2;
}
