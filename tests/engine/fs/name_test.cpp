// The three name spaces of a node and the shortening rule.
#include <gtest/gtest.h>

#include <string>

#include "fs/identifiers.h"
#include "fs_test_support.h"
#include "platform/platform.h"

namespace rv {
namespace {

// Builds a detached node with no parent and no tree, since the naming functions take the node
// alone. The system-use bytes are zeros, because only their number matters to the tests here. A
// directory gets just the directory flag and a file gets no flag at all.
FsNode Node(const std::string& name, bool directory, int32_t id, uint16_t su = 0) {
    FsNode n;
    n.name = name;
    n.id = id;
    n.flags = directory ? kNodeDirectory : 0;
    n.systemUse.assign(su, 0);
    return n;
}

FsNode Root() {
    FsNode n;
    n.flags = kNodeDirectory | kNodeRoot;
    n.name = "\\";
    n.id = 1;
    return n;
}

std::string Ucs2(const std::string& ascii) {
    return os::AnsiToUcs2BE(ascii);
}

// A name that already fits is only upper-cased. Otherwise up to four characters of the base are
// followed by four hex digits of the identifier: "my file.doc" loses its space and becomes MYFI +
// 0012 + .DOC. An invalid character alone is enough to trigger this, as "a+b.txt" shows, and an
// empty base leaves just the digits. Files end in ";1", directories do not.
TEST(NameIso, EightThreeForm) {
    struct Row {
        const char* name;
        bool dir;
        int32_t id;
        const char* expect;
    } rows[] = {
        {"readme.doc", false, 0x12, "README.DOC;1"},
        {"my file.doc", false, 0x12, "MYFI0012.DOC;1"},
        {"Photos.2006", true, 0x12, "PHOT0012.200"},
        {"photo.jpeg", false, 0x12, "PHOT0012.JPE;1"},
        {"PHOTOS", true, 7, "PHOTOS"},
        {"a.b", true, 0x1234, "A1234.B"},  // no "." in a kept directory name
        {"noext", false, 0x10012, "NOEXT;1"},
        {"toolongname", false, 0x10012, "TOOL0012;1"},  // low 16 bits of the identifier
        {"a+b.txt", false, 3, "A_B0003.TXT;1"},
        {"x.tar.gz", false, 0xAB, "X_TA00AB.GZ;1"},  // the inner "." is no separator
        {".profile", false, 5, "0005.PRO;1"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsoIdentifier(Node(r.name, r.dir, r.id), kFscIso83), r.expect) << r.name;
}

// A directory may have 30 characters, so 31 are cut to 26 + 4 digits. A file may have 31 before
// ";1": 27 + ".txt" is kept, while 28 + ".txt" becomes 23 + 4 + 4.
TEST(NameIso, LongFormAndRoot) {
    std::string n30(30, 'a'), n31(31, 'a');
    struct Row {
        std::string name;
        bool dir;
        std::string expect;
    } rows[] = {
        {n30, true, n30},
        {n31, true, std::string(26, 'a') + "0012"},
        {"Mixed Case.txt", false, "Mixed Case.txt;1"},
        {std::string(27, 'b') + ".txt", false, std::string(27, 'b') + ".txt;1"},
        {std::string(28, 'b') + ".txt", false, std::string(23, 'b') + "0012.txt;1"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsoIdentifier(Node(r.name, r.dir, 0x12), kFscIsoLong), r.expect) << r.name;
    // The root's identifier is a single zero byte, so the expected string needs an explicit
    // length; a plain literal would compare as empty.
    EXPECT_EQ(IsoIdentifier(Root(), kFscIso83), std::string(1, '\0'));
    EXPECT_EQ(IsoIdentifier(Node("ab", false, 2), kFscIso83 | kFscIsoLong), "AB;1")
        << "8.3 takes precedence";
}

// The digits are appended even to a name that would fit. With maximum 12, ".text" leaves 12 - 5 -
// 4 = 3 base characters, whereas ".extension" is too long to keep, so the whole name is cut to 8
// and the digits follow.
TEST(NameShorten, ThreeCasesDropSpacesAndStopAtTheEnd) {
    struct Row {
        const char* name;
        size_t max;
        const char* expect;
    } rows[] = {
        {"abcdefghijkl", 10, "abcdef0012"},
        {"a b c d e f g h", 10, "abcdef0012"},
        {"longbasename.text", 12, "lon0012.text"},
        {"short.extension", 12, "short.ex0012"},
        {"abc", 10, "abc0012"},
        {"nine_char.xxxxxxxxxxxxxxx", 10, "0012.xxxxx"},  // cut to the maximum at the end
    };
    for (const Row& r : rows) EXPECT_EQ(ShortenName(r.name, r.max, 0x12), r.expect) << r.name;
}

TEST(NameJoliet, ShortNamesOfSixtyFourCharacters) {
    std::string n70(70, 'x'), n60 = std::string(56, 'y') + ".txt";
    // The shortened name has 62 + 4 = 66 characters, as many as a 64-character name with ";1", and
    // carries no version itself.
    EXPECT_EQ(JolietIdentifier(Node(n70, false, 0x12), kFscJoliet),
              Ucs2(std::string(62, 'x') + "0012"));
    EXPECT_EQ(JolietIdentifier(Node(n60, false, 0x12), kFscJoliet), Ucs2(n60 + ";1"));
    EXPECT_EQ(JolietIdentifier(Node(std::string(64, 'd'), true, 3), kFscJoliet),
              Ucs2(std::string(64, 'd')));
    EXPECT_EQ(JolietIdentifier(Root(), kFscJoliet), std::string(1, '\0'));
}

TEST(NameJoliet, LongNamesLeaveRoomForSystemUse) {
    std::string n110(110, 'z');
    EXPECT_EQ(JolietIdentifier(Node(n110, true, 0x12), kFscJolietLong),
              Ucs2(std::string(104, 'z') + "0012"));
    // Fourteen bytes of system use lower the limit from 108 to 94 characters.
    EXPECT_EQ(JolietIdentifier(Node(n110, true, 0x12, 14), kFscJolietLong),
              Ucs2(std::string(90, 'z') + "0012"));
    std::string grosse;
    ASSERT_TRUE(test::AnsiOf(std::string("\0G\0r\0\xF6\0\xDF\0e\0.\0t\0x\0t", 18), &grosse));
    EXPECT_EQ(JolietIdentifier(Node(grosse, false, 2), kFscJolietLong), Ucs2(grosse + ";1"));
    // Characters, not bytes, are counted: 64 accented characters fit.
    std::string e_acute, wide;
    ASSERT_TRUE(test::AnsiOf(std::string("\0\xE9", 2), &e_acute));
    for (int i = 0; i < 64; ++i) wide += e_acute;
    EXPECT_EQ(JolietIdentifier(Node(wide, true, 2), kFscJoliet).size(), 128u);
}

TEST(NameUdf, EightAndSixteenBitCompression) {
    std::string grosse, cjk;
    ASSERT_TRUE(test::AnsiOf(std::string("\0G\0r\0\xF6\0\xDF\0e", 10), &grosse));
    // The literal is split because a hex escape takes every hex digit after it, so the "e" would
    // otherwise join \xDF.
    EXPECT_EQ(UdfName(Node(grosse, false, 2)), std::string("\x08Gr\xF6\xDF"
                                                           "e"));
    EXPECT_EQ(UdfName(Root()), "");
    std::string n300(300, 'n');
    std::string u = UdfName(Node(n300, false, 0xBEEF));
    EXPECT_EQ(u.size(), 255u) << "over-long names end in the identifier and fit one byte";
    EXPECT_EQ(u.substr(u.size() - 4), "BEEF");
    // The skip ends the test here, so the 8-bit checks above have already run on any code page.
    if (!test::AnsiOf(std::string("\x51\x99\0.\0j\0p\0g", 10), &cjk))
        GTEST_SKIP() << "the code page has no CJK characters";
    EXPECT_EQ(UdfName(Node(cjk, false, 2)), std::string("\x10\x51\x99\x00.\x00j\x00p\x00g", 11));
    std::string w;
    // Dropping the last four bytes removes ".jpg" and leaves the one wide character. In 16-bit
    // form, 255 bytes are the leading 0x10 and 127 whole characters.
    for (int i = 0; i < 200; ++i) w += cjk.substr(0, cjk.size() - 4);
    EXPECT_EQ(UdfName(Node(w, false, 2)).size(), 255u);
}

TEST(NameUdf, DStringsCarryTheirLengthAndAreCut) {
    uint8_t f[32];
    WriteDString("DISC", f, 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f), 5),
              "\x08"
              "DISC");
    // The last byte counts the compression byte too: 1 + 4 = 5. An empty text gives zeros
    // throughout, its length included.
    EXPECT_EQ(f[31], 5);
    WriteDString("", f, 32);
    for (uint8_t b : f) EXPECT_EQ(b, 0);
    WriteDString(std::string(40, 'L'), f, 32);
    // 40 characters are cut to 30, which with the compression byte fill f[0] to f[30].
    EXPECT_EQ(f[31], 31);
    EXPECT_EQ(f[30], 'L');
}

TEST(NameConversions, DCharactersAndUcs2Fields) {
    EXPECT_EQ(ToDCharacters("ab-c.d_1 "),
              "AB\x1E"
              "C.D_1 ");
    uint8_t out[8] = {};
    // Seven bytes hold three whole characters. The result counts characters, while the way back
    // takes a byte count.
    EXPECT_EQ(AnsiToUcs2Field("abcdef", out, 7), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), std::string("\0a\0b\0c", 6));
    EXPECT_EQ(Ucs2FieldToAnsi(out, 6), "abc");
}

}  // namespace
}  // namespace rv
