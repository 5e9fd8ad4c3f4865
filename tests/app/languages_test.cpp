/*
 * Checks how the interface language is chosen: a locale identifier maps to a language name, its
 * text form is parsed as hex, and a table entry is picked from the saved setting or the locale.
 * WithLibraries fills a table through Offer; ChooseLanguage then searches it and rewrites the
 * setting in place. Entry 0 is English with no file, so offered libraries start at index 1.
 * Accented names are single bytes of code page 1252 and are compared as such.
 */
#include "languages.h"

#include <gtest/gtest.h>

namespace brenk {
namespace {

const char kEspanol[] = "Espa\xF1ol";
// Split in two because a hex escape takes every hex digit after it: in one literal the a of "ais"
// would join \xE7.
const char kFrancais[] =
    "Fran\xE7"
    "ais";

// The whole identifier is matched, not just its language bits: 0x1407 and 0x1807 share the low
// byte 07, yet only the first gives Deutsch.
TEST(Languages, LocaleTable) {
    struct Case {
        std::uint32_t id;
        const char* name;
    } cases[] = {
        {0x0407, "Deutsch"},
        {0x1407, "Deutsch"},
        {0x040C, kFrancais},
        {0x140C, kFrancais},
        {0x0410, "Italiano"},
        {0x0810, "Italiano"},
        {0x0413, "Nederlands"},
        {0x0813, "Nederlands"},
        {0x080A, kEspanol},
        {0x0C0A, kEspanol},
        {0x500A, kEspanol},
        {0x040A, "English"},  // traditional sort Spanish is not in the table
        {0x0409, "English"},
        {0x0809, "English"},
        {0x0416, "English"},
        {0x1807, "English"},
        {0x0000, "English"},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageNameForLangId(c.id), c.name) << c.id;
}

TEST(Languages, LocaleIdentifierText) {
    EXPECT_EQ(ParseLangIdText("0c0a"), 0x0C0Au);
    EXPECT_EQ(ParseLangIdText("0409"), 0x0409u);
    EXPECT_EQ(ParseLangIdText("040C"), 0x040Cu);
    // Text that is empty or not hex yields no value, which stays distinct from a parsed 0.
    EXPECT_EQ(ParseLangIdText(""), std::nullopt);
    EXPECT_EQ(ParseLangIdText("zz"), std::nullopt);
}

LanguageTable WithLibraries(std::initializer_list<const char*> names) {
    LanguageTable t;
    int n = 0;
    for (const char* name : names) t.Offer(name, "Lib" + std::to_string(n++) + ".dll", 0);
    return t;
}

TEST(Languages, ChoiceFromLocaleAndSetting) {
    struct Case {
        std::initializer_list<const char*> libraries;
        const char* setting;
        std::uint32_t lang_id;
        std::size_t index;
        const char* stored;
    } cases[] = {
        // First start in a Spanish locale with the library present, then without it.
        {{"Deutsch", kEspanol}, "", 0x0C0A, 2, kEspanol},
        {{"Deutsch"}, kEspanol, 0x0C0A, 0, "English"},
        {{"Deutsch"}, "", 0x0C0A, 0, "English"},
        // A saved choice wins over the locale, ignoring case, and is stored as spelt.
        {{"Deutsch", "Italiano"}, "ITALIANO", 0x0407, 2, "Italiano"},
        {{kFrancais},
         "FRAN\xC7"
         "AIS",
         0x0409,
         1,
         kFrancais},
        {{}, "English", 0x0407, 0, "English"},
        {{"Deutsch"}, "english", 0x0407, 0, "English"},
        {{"Deutsch"}, "Klingon", 0x0407, 0, "English"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        LanguageTable t = WithLibraries(c.libraries);
        // A fresh copy for each case, since ChooseLanguage writes the name it settled on back
        // through the pointer.
        std::string setting = c.setting;
        EXPECT_EQ(ChooseLanguage(t, &setting, c.lang_id), c.index);
        EXPECT_EQ(setting, c.stored);
    }
}

TEST(Languages, TableHoldsSixteenEntriesWithShortNames) {
    LanguageTable t;
    EXPECT_EQ(t[0].name, "English");
    EXPECT_EQ(t[0].file, "");
    EXPECT_FALSE(t.Offer("", "Empty.dll", 0));
    EXPECT_FALSE(t.Offer("Long file", std::string(32, 'f'), 0));
    // An overlong name is cut to 31 characters, but an overlong file is refused: 31 characters
    // pass and 32 do not.
    EXPECT_TRUE(t.Offer(std::string(40, 'n'), std::string(31, 'f'), 7));
    EXPECT_EQ(t[1].name, std::string(31, 'n'));
    EXPECT_EQ(t[1].write_time, 7u);
    // Entries 0 and 1 are taken, so these fourteen bring the table to sixteen and the next offer
    // must fail.
    for (int i = 2; i < 16; ++i) EXPECT_TRUE(t.Offer("L" + std::to_string(i), "x.dll", 0));
    EXPECT_FALSE(t.Offer("Seventeenth", "x.dll", 0));
    EXPECT_EQ(t.size(), 16u);
    // The first of two equal names wins.
    LanguageTable u = WithLibraries({"Deutsch", "deutsch"});
    EXPECT_EQ(u.Find("DEUTSCH"), 1u);
}

// Flipping one bit would not do as folding: \x8A and \x9A are a letter pair only 0x10 apart, while
// \xD7 and \xF7 are 0x20 apart like ordinary letters but must stay different.
TEST(Languages, CaseFoldingOfCodePage1252) {
    EXPECT_TRUE(EqualIgnoringCase1252("Espa\xD1OL", kEspanol));
    EXPECT_TRUE(EqualIgnoringCase1252("\x8A", "\x9A"));
    EXPECT_FALSE(EqualIgnoringCase1252("\xD7", "\xF7"));  // × and ÷ are not letters
    EXPECT_FALSE(EqualIgnoringCase1252("Deutsch", "Deutsc"));
}

}  // namespace
}  // namespace brenk
