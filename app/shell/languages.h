// The language table: the built-in English entry and the language libraries found beside
// the program, the choice from the settings or the user's locale, and switching.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenk {

struct LanguageEntry {
    std::string name;              // string 2 of the library, code page 1252
    std::string file;              // library file name; empty for the built-in English
    std::uint64_t write_time = 0;  // last-write time of the library file (FILETIME)
};

class LanguageTable {
  public:
    static constexpr std::size_t kMaxEntries = 16;
    static constexpr std::size_t kMaxNameLength = 31;

    LanguageTable();  // entry 0: "English", the program's own resources

    // Offers a library found during discovery. A full table or a file name longer than
    // kMaxNameLength (it could not be loaded again by a cut name) refuses it; a language
    // name longer than kMaxNameLength is cut to that length. Returns whether it was added.
    bool Offer(std::string_view name, std::string_view file, std::uint64_t write_time);

    std::size_t size() const { return entries_.size(); }
    const LanguageEntry& operator[](std::size_t i) const { return entries_[i]; }

    // The first entry whose name equals `name` ignoring case, or 0 when none does.
    std::size_t Find(std::string_view name) const;

  private:
    std::vector<LanguageEntry> entries_;
};

// The language name for a Windows language identifier (LOCALE_IDEFAULTLANGUAGE):
// "Deutsch", "Fran\xE7" "ais", "Italiano", "Nederlands", "Espa\xF1ol", or "English".
std::string_view LanguageNameForLangId(std::uint32_t lang_id);

// The locale's language identifier text (hexadecimal digits, as GetLocaleInfo gives them)
// read as "0x" + text; nothing when it holds no hexadecimal number.
std::optional<std::uint32_t> ParseLangIdText(std::string_view text);

// Chooses the entry at start: an empty setting is first filled from the locale; then the
// entry matching the setting (ignoring case), else English; the chosen entry's name is
// written back into the setting.
std::size_t ChooseLanguage(const LanguageTable& table, std::string* setting, std::uint32_t lang_id);

// Case-insensitive equality of two code page 1252 texts (letters with accents included).
bool EqualIgnoringCase1252(std::string_view a, std::string_view b);

}  // namespace brenk
