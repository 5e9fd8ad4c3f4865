// The settings block in the registry: HKEY_CURRENT_USER\<key path>, value "Persistent".
#pragma once

#include <string>

#include "settings.h"

namespace brenk::win {

inline constexpr char kSettingsKeyPath[] = "Software\\Dravenworks\\Brenk";

// The user's temporary folder as the defaults keep it: long form, ending with "\".
std::string DefaultTempFolder();

// Opens or creates the key and reads the block; the defaults when it is missing or malformed.
Settings LoadSettings(const char* key_path = kSettingsKeyPath);

// Writes the block, or, with Shift and Ctrl held down, deletes the key (and beeps) instead.
void SaveSettings(const Settings& settings, const char* key_path = kSettingsKeyPath);

}  // namespace brenk::win
