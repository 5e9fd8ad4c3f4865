// Code-page conversions of the platform layer. Narrow text is the ANSI code page on
// Windows (1252 under Wine's default) and UTF-8 on POSIX.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform_test_support.h"

namespace rv::os {
namespace {

// Narrow forms of a few characters on this platform.
struct Narrow {
    std::string e_acute, E_acute, euro;
};

Narrow NarrowForms() {
#ifdef _WIN32
    return {"\xE9", "\xC9", "\x80"};
#else
    return {"\xC3\xA9", "\xC3\x89", "\xE2\x82\xAC"};
#endif
}

// Skips where the narrow forms above do not hold.
#ifdef _WIN32
#define RV_REQUIRE_KNOWN_CODE_PAGE() \
    if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP() << " is not 1252"
#else
#define RV_REQUIRE_KNOWN_CODE_PAGE() (void)0
#endif

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

TEST(PlatformText, Ucs2BigEndianRoundTrip) {
    RV_REQUIRE_KNOWN_CODE_PAGE();
    const Narrow n = NarrowForms();
    struct {
        std::string narrow, ucs2;
    } cases[] = {
        {"", ""},
        {"Az 9", Bytes({0, 'A', 0, 'z', 0, ' ', 0, '9'})},
        {n.e_acute, Bytes({0x00, 0xE9})},
        {"caf" + n.e_acute + "!", Bytes({0, 'c', 0, 'a', 0, 'f', 0x00, 0xE9, 0, '!'})},
        {n.euro, Bytes({0x20, 0xAC})},  // not Latin-1: the code page really is used
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiToUcs2BE(c.narrow), c.ucs2) << c.narrow;
        EXPECT_EQ(Ucs2BEToAnsi(c.ucs2), c.narrow) << c.narrow;
    }
}

TEST(PlatformText, Ucs2WithoutNarrowFormOrOddLength) {
    RV_REQUIRE_KNOWN_CODE_PAGE();
    // A trailing odd byte is no character.
    EXPECT_EQ(Ucs2BEToAnsi(Bytes({0, 'A', 0})), "A");
    // U+4E2D has no form in code page 1252; in UTF-8 it has one.
#ifdef _WIN32
    EXPECT_EQ(Ucs2BEToAnsi(Bytes({0x4E, 0x2D, 0, 'x'})), "_x");
#else
    EXPECT_EQ(Ucs2BEToAnsi(Bytes({0x4E, 0x2D, 0, 'x'})),
              "\xE4\xB8\xAD"
              "x");
    EXPECT_EQ(Ucs2BEToAnsi(Bytes({0xD8, 0x00})), "_") << "a lone surrogate";
    EXPECT_EQ(AnsiToUcs2BE("\xF0\x9F\x98\x80"), Bytes({0, '_'})) << "beyond UCS-2";
#endif
}

TEST(PlatformText, UpperCaseAndCaseInsensitiveComparison) {
    RV_REQUIRE_KNOWN_CODE_PAGE();
    const Narrow n = NarrowForms();
    EXPECT_EQ(ToUpper("readme.txt 1_2-3"), "README.TXT 1_2-3");
    EXPECT_EQ(ToUpper("caf" + n.e_acute), "CAF" + n.E_acute);
    EXPECT_EQ(ToUpper(""), "");

    struct {
        std::string a, b;
        int sign;
    } cases[] = {
        {"Photos", "PHOTOS", 0},
        {"abc", "abd", -1},
        {"B", "a", 1},
        {"ab", "abc", -1},
        {"", "", 0},
        {"x", "", 1},
        {"caf" + n.e_acute, "CAF" + n.E_acute, 0},
    };
    for (const auto& c : cases) {
        int r = CompareNoCase(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        int back = CompareNoCase(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(PlatformText, NextCharStepsByCharacters) {
    RV_REQUIRE_KNOWN_CODE_PAGE();
    const Narrow n = NarrowForms();
    const std::string text = "a" + n.e_acute + n.euro + "\\z";
    const size_t e = 1, euro = e + n.e_acute.size(), slash = euro + n.euro.size();
    struct {
        size_t pos, next;
    } cases[] = {
        {0, e},
        {e, euro},
        {euro, slash},
        {slash, slash + 1},
        {text.size() - 1, text.size()},
        {text.size(), text.size()},
        {text.size() + 5, text.size()},
    };
    for (const auto& c : cases) EXPECT_EQ(NextChar(text, c.pos), c.next) << "at " << c.pos;
}

TEST(PlatformText, OemFormOfAnsiText) {
    EXPECT_EQ(AnsiToOem("README.TXT ~1"), "README.TXT ~1");
    EXPECT_EQ(AnsiToOem(""), "");
#ifdef _WIN32
    if (GetACP() == 1252 && (GetOEMCP() == 437 || GetOEMCP() == 850)) {
        EXPECT_EQ(AnsiToOem("\xE9"), "\x82") << "e acute in the OEM code page";
    }
#else
    EXPECT_EQ(AnsiToOem("\xC3\xA9"), "\xC3\xA9") << "unchanged where there is no OEM page";
#endif
}

TEST(PlatformText, PathSeparatorOfThisPlatform) {
#ifdef _WIN32
    EXPECT_EQ(PathSeparator(), '\\');
#else
    EXPECT_EQ(PathSeparator(), '/');
#endif
}

}  // namespace
}  // namespace rv::os
