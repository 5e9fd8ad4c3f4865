/*
 * Looks up texts by number and formats them, using two module handles and a separator held as
 * globals. Text, TextDots and TextDetail go through FormatText, which resolves the number and then
 * formats, while RawText stops after the lookup. SetTextModules should run before texts are wanted
 * in another language; until then the running executable serves as both modules.
 */
#include "texts_win.h"

#include <cstdarg>

#include "number_text.h"
#include "texts.h"
#include "win_handles.h"

namespace brenk::win {
namespace {

HMODULE g_language = nullptr;
HMODULE g_program = nullptr;
std::string g_separator = ",";

class ModuleStrings : public StringSource {
  public:
    explicit ModuleStrings(HMODULE m) : module_(m) {}
    // LoadStringA returns the length copied, 0 for a missing string, so an empty entry counts as
    // missing too. Longer texts are cut to 511 bytes, and *text is untouched on failure.
    bool Find(unsigned id, std::string* text) const override {
        char buffer[512];
        int n = LoadStringA(module_, id, buffer, sizeof buffer);
        if (n <= 0) return false;
        text->assign(buffer, n);
        return true;
    }

  private:
    HMODULE module_;
};

// Without a language module both sources read the program's table. found may be null, as RawText
// passes it.
std::string Resolve(UINT id, bool* found) {
    HMODULE program = g_program ? g_program : GetModuleHandleA(nullptr);
    ModuleStrings language(g_language ? g_language : program);
    ModuleStrings builtin(program);
    return ResolveText(&language, &builtin, id, found);
}

std::string FormatText(UINT id, va_list args) {
    bool found = false;
    std::string text = Resolve(id, &found);
    return found ? FormatV(text.c_str(), args) : text;
}

}  // namespace

// The handles are only kept, not freed here, so they must stay loaded while texts are in use.
void SetTextModules(HMODULE language, HMODULE program) {
    g_language = language;
    g_program = program;
}

HMODULE LanguageModule() {
    return g_language ? g_language : ProgramModule();
}
HMODULE ProgramModule() {
    return g_program ? g_program : GetModuleHandleA(nullptr);
}

HMODULE DialogModule(UINT dialog_id) {
    HMODULE language = LanguageModule();
    // The search is needed only when the modules differ; a language module without this template
    // falls through to the program.
    if (language != ProgramModule() &&
        FindResourceA(language, MAKEINTRESOURCEA(dialog_id), RT_DIALOG))
        return language;
    return ProgramModule();
}

std::string RawText(UINT id) {
    return Resolve(id, nullptr);
}

std::string FormatV(const char* format, va_list args) {
    // wvsprintfA stops at 1024 bytes, so one more leaves room for the terminator. It knows no
    // floating-point formats.
    char buffer[1025];
    int n = wvsprintfA(buffer, format, args);
    return std::string(buffer, n > 0 ? n : 0);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = FormatV(format, args);
    va_end(args);
    return s;
}

std::string Text(UINT id, ...) {
    va_list args;
    va_start(args, id);
    std::string s = FormatText(id, args);
    va_end(args);
    return s;
}

std::string TextDots(UINT id, ...) {
    va_list args;
    va_start(args, id);
    std::string s = FormatText(id, args);
    va_end(args);
    // Added after formatting, so the dots survive even when the text was cut at the limit.
    return s + "...";
}

std::string TextDetail(UINT id, const char* detail, ...) {
    std::string text;
    // With id 0 no table is consulted and the arguments stay unread; WithDetail is told so by its
    // second argument.
    if (id != 0) {
        va_list args;
        va_start(args, detail);
        text = FormatText(id, args);
        va_end(args);
    }
    return WithDetail(text, id == 0, detail ? detail : "");
}

void ReadThousandsSeparator() {
    std::string value;
    HKEY raw = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, KEY_READ, &raw) ==
        ERROR_SUCCESS) {
        UniqueKey key(raw);
        char buffer[16] = {};
        // One byte is held back from the zeroed buffer, so data stored without a terminator still
        // ends in one. Data over 15 bytes fails the query and leaves value empty.
        DWORD size = sizeof buffer - 1, type = 0;
        if (RegQueryValueExA(key.get(), "sThousand", nullptr, &type,
                             reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
            type == REG_SZ)
            value.assign(buffer, strnlen(buffer, sizeof buffer));
    }
    // Runs on failure as well, with an empty value to choose from.
    g_separator = ChooseThousandsSeparator(value);
}

const std::string& ThousandsSeparator() {
    return g_separator;
}

}  // namespace brenk::win
