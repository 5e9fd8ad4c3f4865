/*
 * Loads and saves the settings as one binary registry value and works out the temporary folder
 * used for their defaults. The layout and checks of the block belong to Settings; here only its
 * size is compared before reading. Loading passes whatever bytes were obtained, possibly none, to
 * Settings::FromStored.
 */
#include "settings_win.h"

#include <windows.h>

#include <vector>

#include "win_handles.h"

namespace brenk::win {

std::string DefaultTempFolder() {
    char temp[128 + 1] = {};
    DWORD n = GetTempPathA(128, temp);
    // On success n is the length without the terminator; a larger n is the size needed, with
    // nothing usable in the buffer.
    if (n == 0 || n > 128) temp[0] = 0;
    std::string folder = WithTrailingBackslash(temp);
    char long_form[MAX_PATH] = {};
    DWORD m = GetLongPathNameA(folder.c_str(), long_form, sizeof long_form);
    // A result of sizeof long_form or more means the buffer was too small; then, as on failure,
    // the folder keeps the form it had.
    if (m > 0 && m < sizeof long_form) folder = WithTrailingBackslash(long_form);
    return folder;
}

Settings LoadSettings(const char* key_path) {
    HKEY raw = nullptr;
    std::vector<BYTE> stored;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key_path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &raw, nullptr) == ERROR_SUCCESS) {
        UniqueKey key(raw);
        DWORD type = 0, size = 0;
        // A query without a buffer yields just the size, so a value of another length is not read
        // and stored stays empty.
        if (RegQueryValueExA(key.get(), "Persistent", nullptr, &type, nullptr, &size) ==
                ERROR_SUCCESS &&
            size == Settings::kSize) {
            stored.resize(size);
            if (RegQueryValueExA(key.get(), "Persistent", nullptr, &type, stored.data(), &size) !=
                ERROR_SUCCESS)
                stored.clear();
            stored.resize(size);
        }
    }
    return Settings::FromStored(stored.data(), stored.size(), DefaultTempFolder());
}

void SaveSettings(const Settings& settings, const char* key_path) {
    // A negative key state means the key is down. Returning here matters, as the code below would
    // create the key again.
    if (GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) < 0) {
        RegDeleteKeyA(HKEY_CURRENT_USER, key_path);
        Beep(40, 125);
        return;
    }
    HKEY raw = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key_path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &raw, nullptr) != ERROR_SUCCESS)
        return;
    UniqueKey key(raw);
    RegSetValueExA(key.get(), "Persistent", 0, REG_BINARY, settings.data(),
                   static_cast<DWORD>(settings.size()));
}

}  // namespace brenk::win
