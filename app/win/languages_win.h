// The language libraries beside the program: discovery, the choice at start, switching,
// the language combo box, and which module a dialog template comes from.
#pragma once

#include <windows.h>

#include <string>

#include "languages.h"
#include "settings.h"

namespace brenk::win {

class Languages {
  public:
    Languages() = default;
    Languages(const Languages&) = delete;
    Languages& operator=(const Languages&) = delete;
    ~Languages();

    // Finds the libraries ("*.dll" carrying string 2) in `folder` (ending with "\"); the
    // program's own folder when empty.
    void Discover(const std::string& folder = {});
    // Chooses from the settings' language name (or the user's locale when empty), loads
    // the library, stores the chosen name and makes it the text module.
    HMODULE Select(Settings* settings);
    // Makes `index` current; nothing happens when it already is.
    HMODULE Switch(std::size_t index, Settings* settings);
    // Resets the combo box, adds every name, selects the current one, enables it only when
    // there is a choice.
    void FillCombo(HWND combo) const;

    // The language module when it is a library holding the dialog, else the program.
    HMODULE DialogModule(UINT dialog_id) const;
    HMODULE Module() const { return library_ ? library_ : GetModuleHandleA(nullptr); }

    const LanguageTable& table() const { return table_; }
    std::size_t current() const { return current_; }

  private:
    void Load(std::size_t index);

    std::string folder_;
    LanguageTable table_;
    std::size_t current_ = 0;
    HMODULE library_ = nullptr;
};

// The folder of the running program, ending with "\".
std::string ProgramFolder();

}  // namespace brenk::win
