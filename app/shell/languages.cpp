/*
 * Keeps the list of interface languages and picks one by name. Offer appends libraries,
 * ChooseLanguage fills an empty setting from the locale identifier, and Find maps the setting to
 * an index. Names are compared byte by byte after folding both sides in code page 1252, so the
 * result does not depend on the C locale. Entry 0 is put in by the constructor and not removed,
 * which gives a failed lookup something to fall back to.
 */
#include "languages.h"

#include <algorithm>

namespace brenk {

LanguageTable::LanguageTable() {
    entries_.push_back({"English", "", 0});
}

bool LanguageTable::Offer(std::string_view name, std::string_view file, std::uint64_t write_time) {
    // The built-in entry counts towards the limit, so 15 libraries fit. Duplicate names are
    // accepted; Find then returns the earlier one.
    if (entries_.size() >= kMaxEntries || name.empty() || file.empty() ||
        file.size() > kMaxNameLength)
        return false;
    entries_.push_back(
        {std::string(name.substr(0, kMaxNameLength)), std::string(file), write_time});
    return true;
}

std::size_t LanguageTable::Find(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (EqualIgnoringCase1252(entries_[i].name, name)) return i;
    // Index 0 stands both for a match on the first entry and for no match, so a caller that must
    // tell them apart has to compare the name.
    return 0;
}

namespace {

struct LangIdName {
    std::uint32_t id;
    const char* name;
};

constexpr const char kDeutsch[] = "Deutsch";
// The literal is split because a hexadecimal escape swallows every hex digit after it, and the "a"
// would become part of the number.
constexpr const char kFrancais[] =
    "Fran\xE7"
    "ais";
constexpr const char kItaliano[] = "Italiano";
constexpr const char kNederlands[] = "Nederlands";
constexpr const char kEspanol[] = "Espa\xF1ol";

constexpr LangIdName kLangIdNames[] = {
    {0x0407, kDeutsch},    {0x0807, kDeutsch},    {0x0C07, kDeutsch},  {0x1007, kDeutsch},
    {0x1407, kDeutsch},    {0x040C, kFrancais},   {0x080C, kFrancais}, {0x0C0C, kFrancais},
    {0x100C, kFrancais},   {0x140C, kFrancais},   {0x0410, kItaliano}, {0x0810, kItaliano},
    {0x0413, kNederlands}, {0x0813, kNederlands}, {0x080A, kEspanol},  {0x0C0A, kEspanol},
    {0x100A, kEspanol},    {0x140A, kEspanol},    {0x180A, kEspanol},  {0x1C0A, kEspanol},
    {0x200A, kEspanol},    {0x240A, kEspanol},    {0x280A, kEspanol},  {0x2C0A, kEspanol},
    {0x300A, kEspanol},    {0x340A, kEspanol},    {0x380A, kEspanol},  {0x3C0A, kEspanol},
    {0x400A, kEspanol},    {0x440A, kEspanol},    {0x480A, kEspanol},  {0x4C0A, kEspanol},
    {0x500A, kEspanol},
};

// Maps a capital to its small letter, for example 0xC0 to 0xE0 and 0x8A to 0x9A. The range stops
// at 0xDE because 0xDF is the sharp s, which adding 32 would turn into 0xFF.
unsigned char Fold1252(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    // Accented capitals À..Þ (without the multiplication sign) and their small letters.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 16);  // Š Œ Ž
    if (c == 0x9F) return 0xFF;                                                          // Ÿ
    return c;
}

}  // namespace

std::string_view LanguageNameForLangId(std::uint32_t lang_id) {
    for (const auto& e : kLangIdNames)
        if (e.id == lang_id) return e.name;
    return "English";
}

std::optional<std::uint32_t> ParseLangIdText(std::string_view text) {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    // Reading stops at the first character that is not a hex digit, so "0407" and "0407;x" both
    // give 0x0407.
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // Eight digits fill the 32 bits; a ninth is refused even when the leading ones are zeros.
        if (++digits > 8) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    if (digits == 0) return std::nullopt;
    return value;
}

std::size_t ChooseLanguage(const LanguageTable& table, std::string* setting,
                           std::uint32_t lang_id) {
    if (setting->empty()) *setting = LanguageNameForLangId(lang_id);
    // With an empty setting and 0x0407 the name sought is "Deutsch". If no entry has it, index 0
    // comes back and the setting becomes "English", so a later call with that string no longer
    // consults the locale.
    const std::size_t index = table.Find(*setting);
    *setting = table[index].name;
    return index;
}

bool EqualIgnoringCase1252(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Fold1252(static_cast<unsigned char>(x)) ==
                      Fold1252(static_cast<unsigned char>(y));
           });
}

}  // namespace brenk
