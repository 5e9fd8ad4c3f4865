#include "languages_win.h"

#include <shlwapi.h>

#include "texts_win.h"
#include "win_handles.h"

namespace brenk::win {

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, n < sizeof path ? n : 0);
    auto slash = folder.find_last_of('\\');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

Languages::~Languages() {
    if (library_) FreeLibrary(library_);
}

void Languages::Discover(const std::string& folder) {
    folder_ = folder.empty() ? ProgramFolder() : folder;
    table_ = LanguageTable();
    WIN32_FIND_DATAA found;
    UniqueFind find(FindFirstFileA((folder_ + "*.dll").c_str(), &found));
    if (!find) return;
    do {
        if (table_.size() >= LanguageTable::kMaxEntries) break;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // Loaded as data only: a library that is not ours runs none of its code here.
        UniqueModule library(
            LoadLibraryExA((folder_ + found.cFileName).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        if (!library) continue;
        char name[64] = {};
        if (LoadStringA(library.get(), 2, name, sizeof name) <= 0) continue;
        const std::uint64_t time =
            (static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
            found.ftLastWriteTime.dwLowDateTime;
        table_.Offer(name, found.cFileName, time);
    } while (FindNextFileA(find.get(), &found));
}

HMODULE Languages::Select(Settings* settings) {
    std::string setting = settings->LanguageName();
    std::uint32_t lang_id = 0;
    char text[16] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTLANGUAGE, text, sizeof text) > 0) {
        // The locale gives hexadecimal digits, read as "0x" + text.
        std::string prefixed = std::string("0x") + text;
        int value = 0;
        if (StrToIntExA(prefixed.c_str(), STIF_SUPPORT_HEX, &value))
            lang_id = static_cast<std::uint32_t>(value);
    }
    const std::size_t index = ChooseLanguage(table_, &setting, lang_id);
    settings->SetLanguageName(setting);
    Load(index);
    return Module();
}

HMODULE Languages::Switch(std::size_t index, Settings* settings) {
    if (index == current_ || index >= table_.size()) return Module();
    settings->SetLanguageName(table_[index].name);
    Load(index);
    return Module();
}

void Languages::Load(std::size_t index) {
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
    current_ = index;
    if (index != 0) library_ = LoadLibraryA((folder_ + table_[index].file).c_str());
    // A library that no longer loads leaves the program's own texts in use.
    SetTextModules(Module(), GetModuleHandleA(nullptr));
}

void Languages::FillCombo(HWND combo) const {
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (std::size_t i = 0; i < table_.size(); ++i)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(table_[i].name.c_str()));
    // The box holds the table in order, so the current index is its item (a prefix search
    // by name could pick another entry).
    SendMessageA(combo, CB_SETCURSEL, current_, 0);
    EnableWindow(combo, table_.size() > 1);
}

HMODULE Languages::DialogModule(UINT dialog_id) const {
    return win::DialogModule(dialog_id);
}

}  // namespace brenk::win
