// Texts by number from the active language module, falling back to the program's own
// table, formatted with wvsprintf; and the thousands separator of the user.
#pragma once

#include <windows.h>

#include <string>

namespace brenk::win {

// The modules texts come from: the language module (may equal the program) and the
// program itself.
void SetTextModules(HMODULE language, HMODULE program);
HMODULE LanguageModule();
HMODULE ProgramModule();
// The module a dialog template comes from: the language module when it holds the
// template, otherwise the program.
HMODULE DialogModule(UINT dialog_id);

// The raw text of `id` (no formatting); "<rs%d>" when no table has it.
std::string RawText(UINT id);
// The text of `id` used as a wvsprintf format with the arguments (each result is its own
// string, so two texts can be held at once).
std::string Text(UINT id, ...);
// The same followed by "...".
std::string TextDots(UINT id, ...);
// The formatted text of `id` (nothing for id 0) followed by the detail in parentheses.
std::string TextDetail(UINT id, const char* detail, ...);
// wvsprintf into a string (at most 1024 characters, the function's own limit).
std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...);

// Reads "sThousand" from HKEY_CURRENT_USER\Control Panel\International once (at start).
void ReadThousandsSeparator();
const std::string& ThousandsSeparator();

}  // namespace brenk::win
