// Images of real trees read back by independent readers: pycdlib, isoinfo, xorriso, 7z,
// udfinfo and libudfread, every name and every file's contents compared with the source.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "fs/file_sink.h"
#include "fs_test_support.h"

namespace rv::test {
namespace {

// Builds images from real folders, or from generated entries, and has other programs read them
// back. A Python script prints each reader's view, and the source folder, as text with one line
// per folder or file, so most checks are plain comparisons of two such manifests. The source tree
// is made once for the suite and shared by the tests, which must leave it unchanged. Without
// pycdlib the tests are skipped; the other readers are used only where they are installed.
const std::string kScript = std::string(RV_TEST_DATA) + "/fs/read_image.py";
const char* kPython = "/usr/bin/python3";

// Relies on the exit status of the shell's own lookup, which takes a bare command name as well as
// an absolute path such as kPython.
bool Have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Spaces, dollar signs and backslashes stay literal inside single quotes. The text must not
// contain a single quote itself.
std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// Standard output of a shell command; *status receives its exit status.
std::string Shell(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    // When the pipe cannot be opened the result is empty and *status keeps the value the caller
    // gave it.
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose returns a wait status, not the bare exit code, so callers only compare it with zero.
    int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

// Error output is merged into the result so that a failing reader's message appears in the test
// failure. With `contents` false an environment variable, set for this one command, tells the
// script so, and file lines then carry "-" in place of a digest.
std::string Manifest(const std::string& mode, const std::string& path, bool contents = true) {
    int rc = 0;
    std::string out = Shell(std::string(contents ? "" : "RV_NO_CONTENTS=1 ") + kPython + " " +
                                kScript + " " + mode + " " + Quote(path) + " 2>&1",
                            &rc);
    EXPECT_EQ(rc, 0) << mode << ": " << out.substr(0, 2000);
    return out;
}

// The manifest lines without their last field (the hidden flag), or with only the file
// sizes and digests (an ISO 9660 view with generated 8.3 names).
std::string WithoutFlags(const std::string& m) {
    std::istringstream in(m);
    std::string line, out;
    while (std::getline(in, line)) {
        // A file line reads "F path size digest flag", so cutting at the last space removes the
        // flag even when the path has spaces. Folder lines pass unchanged.
        if (line.rfind("F ", 0) == 0) line = line.substr(0, line.rfind(' '));
        out += line + "\n";
    }
    return out;
}
std::multiset<std::string> Contents(const std::string& m) {
    std::istringstream in(m);
    std::string line;
    std::multiset<std::string> out;
    while (std::getline(in, line)) {
        if (line.rfind("F ", 0) != 0) continue;
        std::istringstream f(line.substr(0, line.rfind(' ')));
        std::vector<std::string> w{std::istream_iterator<std::string>(f), {}};
        // A path with spaces splits into several words, so size and digest are taken from the end:
        // "F /tree/exactly one sector.bin 2048 digest" gives "2048 digest". The multiset keeps
        // duplicates, so a lost copy of equal contents still shows.
        out.insert(w[w.size() - 2] + " " + w.back());
    }
    return out;
}
size_t Folders(const std::string& m) {
    size_t n = 0;
    for (size_t at = 0; (at = m.find("D /", at)) != std::string::npos; ++at) ++n;
    return n;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The source tree: deep folders, long, colliding and non-Latin names, empty files, a
// hidden file, random contents across sector boundaries.
std::string MakeTree(const std::string& top) {
    std::string root = top + "/tree";
    std::string deep = root;
    mkdir(root.c_str(), 0777);
    // With the image root and "tree" above them, the twelve folders make 14 levels, more than the
    // eight that ISO 9660 allows.
    for (int i = 0; i < 12; ++i) {
        deep += "/level" + std::to_string(i);
        mkdir(deep.c_str(), 0777);
    }
    WriteFile(deep + "/leaf.txt", "leaf\n");
    // The fixed seed gives the same bytes on every run. 300000 bytes fill 146 sectors and 992
    // bytes of another, so the last sector is partly used.
    std::mt19937 rng(7);
    std::string random(300000, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    WriteFile(root + "/random.bin", random);
    WriteFile(root + "/exactly one sector.bin", std::string(2048, 'x'));
    WriteFile(root + "/empty.txt", "");
    WriteFile(root + "/hidden.txt", "not shown\n");
    // The long common beginning makes the names clash once shortened to 8.3. Each file holds a
    // different digit, so Contents can still tell them apart.
    for (int i = 0; i < 5; ++i)
        WriteFile(root + "/Collision report number " + std::to_string(i) + ".document",
                  std::to_string(i));
    // At 104 characters this exceeds the 64 that Joliet specifies, yet the CD test expects the
    // Joliet view to give it back whole.
    WriteFile(root + "/" + std::string(100, 'L') + ".txt", "long name\n");
    mkdir((root + "/Ünïcödé ✓").c_str(), 0777);
    WriteFile(root + "/Ünïcödé ✓/日本語のファイル名.txt", std::string(5000, 'j'));
    WriteFile(root + "/Ünïcödé ✓/Ελληνικά.txt", "alpha\n");
    mkdir((root + "/empty folder").c_str(), 0777);
    return root;
}

struct AddContext {
    int tree;
    size_t skip;  // the length of the source's parent folder
};

// Callback of RvFindFiles that adds one found entry to the tree. It returns 1 even after a failed
// add, which is reported as a test failure for that path.
int Add(void* ctx, const char* path, int32_t created, int32_t modified, uint32_t high, uint32_t low,
        int folder, const RvFindRecord* record) {
    auto* c = static_cast<AddContext*>(ctx);
    // With skip 6, "/tmp/d/tree/empty.txt" becomes "/tree/empty.txt" and then, in the engine's
    // spelling, "\tree\empty.txt".
    std::string image = std::string(path).substr(c->skip);
    for (char& ch : image)
        if (ch == '/') ch = '\\';
    // The hidden flag is derived from the name's beginning alone, and an entry without a record is
    // never hidden. Renaming hidden.txt in MakeTree would therefore break the flag checks.
    unsigned extra =
        record && std::string(record->name).rfind("hidden", 0) == 0 ? RV_NODE_HIDDEN : 0;
    // The size travels as two 32-bit halves: 5 GiB arrives as high 1 and low 0x40000000.
    int s = folder ? RvFSNewDirEx(c->tree, image.c_str(), created, 0, nullptr, extra)
                   : RvFSNewFileEx(c->tree, image.c_str(), path, created, modified, high, low, 0, 0,
                                   nullptr, extra);
    // Status 102 is accepted for a folder but counts as a failure for a file.
    EXPECT_TRUE(s == 0 || (folder && s == 102)) << path << " " << s;
    return 1;
}

class ImageReaderTest : public FsTest {
  protected:
    static void SetUpTestSuite() {
        // One folder per process: ctest runs the tests of this suite side by side.
        dir_ = new std::string(::testing::TempDir() + "/fs_readers_" + std::to_string(getpid()));
        // Process numbers are reused, so a folder left by an earlier run may already have this
        // name.
        std::system(("rm -rf " + Quote(*dir_)).c_str());
        mkdir(dir_->c_str(), 0777);
        source_ = new std::string(MakeTree(*dir_));
    }
    static void TearDownTestSuite() {
        // This also removes the images that tests left in the folder, such as cd.iso and dvd.iso.
        std::system(("rm -rf " + Quote(*dir_)).c_str());
        delete dir_;
        delete source_;
    }

    void SetUp() override {
        FsTest::SetUp();
        // Skipping here keeps the test body from running, while the base class teardown still
        // stops the engine.
        if (!Have(kPython) || std::system((std::string(kPython) + " -c 'import pycdlib'").c_str()))
            GTEST_SKIP() << "pycdlib for /usr/bin/python3 is not installed";
    }

    // Builds the image of the source folders with the given compute flags.
    std::string Build(const std::vector<std::string>& sources, uint32_t flags,
                      const std::string& name) {
        int h = NewTree();
        // The volume name is looked for again in the DVD test, in udfinfo's label and in the
        // lister's first line.
        EXPECT_EQ(RvFSSetStrings(h, "READBACK", "", "", "", nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
                  0);
        for (const std::string& src : sources) {
            // Cutting at the last slash keeps the source folder's own name in the image, so its
            // paths match those of the source manifest.
            AddContext c{h, src.rfind('/')};
            // The first search is for the source folder itself, the second for what lies below it.
            EXPECT_EQ(RvFindFiles(src.c_str(), 0, &c, Add), 0);
            EXPECT_EQ(RvFindFiles((src + "/*").c_str(), 1, &c, Add), 0);
        }
        EXPECT_EQ(RvFSCompute(h, 0, flags), 0);
        std::string out = *dir_ + "/" + name;
        os::File f;
        EXPECT_EQ(f.open(out.c_str(), os::OpenMode::Create), os::FileError::None);
        FileImageSink sink(f, Tree(h).layout.sectorSize, false);
        EXPECT_EQ(WriteWholeImage(Tree(h), sink, WriterEnv{}), Status::kOk);
        // The sink is finished before the file size is read, so the comparison sees the completed
        // image.
        EXPECT_EQ(sink.finish(), Status::kOk);
        uint64_t size = 0;
        f.size(&size);
        // The sector count is widened before the multiplication because an image over 4 GiB has a
        // byte count that does not fit in 32 bits.
        EXPECT_EQ(size, uint64_t{Tree(h).layout.totalSectors} * 2048);
        RvFSEnd(h);
        return out;
    }

    static std::string* dir_;
    static std::string* source_;
};
std::string* ImageReaderTest::dir_ = nullptr;
std::string* ImageReaderTest::source_ = nullptr;

TEST_F(ImageReaderTest, CdImageWithJolietNames) {
    std::string iso = Build({*source_}, RV_FSC_CD, "cd.iso");
    std::string expect = Manifest("source", *source_);
    std::string joliet = Manifest("pycdlib-joliet", iso);
    EXPECT_EQ(WithoutFlags(joliet), WithoutFlags(expect));
    // WithoutFlags drops the hidden flag from the comparison above, so it is checked here: the two
    // characters before the line's end must be " h". The 10 is the length of "not shown" with its
    // newline.
    size_t hidden = joliet.find("F /tree/hidden.txt 10 ");
    ASSERT_NE(hidden, std::string::npos);
    EXPECT_EQ(joliet.substr(joliet.find('\n', hidden) - 2, 2), " h") << "the hidden file's record";
    std::string iso9660 = Manifest("pycdlib-iso", iso);
    // The plain ISO 9660 view has generated names, so only sizes, digests and the number of
    // folders can be compared.
    EXPECT_EQ(Contents(iso9660), Contents(expect)) << iso9660;
    EXPECT_EQ(Folders(iso9660), Folders(expect));
    if (Have("isoinfo")) {
        // This comparison uses a source manifest made in the script's Latin-1 mode instead of the
        // usual one.
        EXPECT_EQ(WithoutFlags(Manifest("isoinfo-joliet", iso)),
                  WithoutFlags(Manifest("source-latin1", *source_)));
        EXPECT_EQ(Contents(Manifest("isoinfo-iso", iso)), Contents(expect));
    }
    if (Have("xorriso")) {
        EXPECT_EQ(WithoutFlags(Manifest("xorriso", iso)), WithoutFlags(expect));
    }
    if (Have("7z")) {
        EXPECT_EQ(WithoutFlags(Manifest("7z", iso)), WithoutFlags(expect));
    }
}

TEST_F(ImageReaderTest, DvdImageWithUdf) {
    std::string iso = Build({*source_}, RV_FSC_DVD, "dvd.iso");
    std::string expect = Manifest("source", *source_);
    std::string udf = Manifest("pycdlib-udf", iso);
    EXPECT_EQ(WithoutFlags(udf), WithoutFlags(expect));
    size_t hidden = udf.find("F /tree/hidden.txt 10 ");
    ASSERT_NE(hidden, std::string::npos);
    EXPECT_EQ(udf.substr(udf.find('\n', hidden) - 2, 2), " h") << "the hidden file's identifier";
    EXPECT_EQ(Contents(Manifest("pycdlib-iso", iso)), Contents(expect));
    if (Have("7z")) {
        EXPECT_EQ(WithoutFlags(Manifest("7z", iso)), WithoutFlags(expect));
    }
    if (Have("udfinfo")) {
        std::string info = Shell("udfinfo " + Quote(iso) + " 2>&1");
        EXPECT_NE(info.find("label=READBACK"), std::string::npos) << info;
        EXPECT_NE(info.find("integrity=closed"), std::string::npos);
        // MakeTree writes 13 files: five single ones at the top or in the deepest folder, five
        // colliding names, the long name and two with non-Latin names.
        EXPECT_NE(info.find("numfiles=13"), std::string::npos) << info;
        // The 16 are the image root, "tree", its twelve nested levels, the folder with the
        // accented name and the empty one.
        EXPECT_NE(info.find("numdirs=16"), std::string::npos) << info;
        EXPECT_NE(info.find("udfrev=1.02"), std::string::npos);
    }
    std::string lister = *dir_ + "/udfread_list";
    std::string cc = "cc -o " + Quote(lister) + " " +
                     Quote(std::string(RV_TEST_DATA) + "/fs/udfread_list.c") + " -ludfread 2>&1";
    int rc = 0;
    std::string built = Shell(cc, &rc);
    // The checks above have already run by now, and any failure among them still counts despite
    // the skip.
    if (rc != 0) GTEST_SKIP() << "no libudfread to build the lister: " << built;
    std::string listed = Shell(Quote(lister) + " " + Quote(iso), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(listed.substr(0, listed.find('\n')), "V READBACK");
    std::multiset<std::string> a, b;
    std::istringstream la(listed.substr(listed.find('\n') + 1)), lb(expect);
    // Both sides are cut down to path and size: the lister's lines at " - ", the source's before
    // the digest, which is the second field from the end. Folder lines stay whole, and the
    // multisets make the listing order irrelevant.
    for (std::string l; std::getline(la, l);) a.insert(l.substr(0, l.find(" - ")));
    for (std::string l; std::getline(lb, l);)
        b.insert(l[0] == 'F' ? l.substr(0, l.rfind(' ', l.rfind(' ') - 1)) : l);
    EXPECT_EQ(a, b);
}

TEST_F(ImageReaderTest, FileOfFiveGigabytesInBothNameSpaces) {
    std::string big = *dir_ + "/big";
    mkdir(big.c_str(), 0777);
    {
        std::ofstream f(big + "/sparse.bin", std::ios::binary);
        // Seeking to the last position and writing one byte gives a file of 5368709120 bytes that
        // can stay sparse on the host. That is beyond the 32-bit length of a single ISO 9660
        // extent.
        f.seekp(5ll * 1024 * 1024 * 1024 - 1);
        f.put('E');
    }
    // A small second file shows that entries besides the big one still read back correctly.
    WriteFile(big + "/after.txt", "after the big one\n");
    std::string expect = Manifest("source", big);
    // 0x1010 builds UDF with ISO 9660 and 0x90 Joliet with ISO 9660, so each pass picks the reader
    // for its long names and also checks the ISO 9660 view.
    for (uint32_t flags : {0x1010u, 0x90u}) {
        std::string iso = Build({big}, flags, "big.iso");
        std::string view = Manifest(flags == 0x1010u ? "pycdlib-udf" : "pycdlib-joliet", iso);
        EXPECT_EQ(WithoutFlags(view), WithoutFlags(expect)) << flags;
        EXPECT_EQ(Contents(Manifest("pycdlib-iso", iso)), Contents(expect)) << flags;
        if (Have("isoinfo")) {
            EXPECT_EQ(Contents(Manifest("isoinfo-iso", iso)), Contents(expect)) << flags;
        }
        // The last byte of the big file is where the readers' extents say.
        if (flags == 0x90u && Have("isoinfo")) {
            std::string tail =
                Shell("isoinfo -i " + Quote(iso) + " -J -x '/big/sparse.bin;1' | tail -c 1");
            EXPECT_EQ(tail, "E");
        }
        // Each image takes more than 5 GiB, so it goes before the next one is built under the same
        // name.
        unlink(iso.c_str());
    }
    std::system(("rm -rf " + Quote(big)).c_str());
}

TEST_F(ImageReaderTest, HundredThousandEntries) {
    int h = NewTree();
    std::string expect = "D /many\n";
    for (int d = 0; d < 100; ++d) {
        char dir[32];
        std::snprintf(dir, sizeof dir, "\\many\\folder %02d", d);
        expect += std::string("D /many/folder ") + (d < 10 ? "0" : "") + std::to_string(d) + "\n";
        for (int f = 0; f < 1000; ++f) {
            std::string p = std::string(dir) + "\\entry " + std::to_string(f) + ".dat";
            // The folders are not added separately; the path of each file names them.
            ASSERT_EQ(AddFile(h, p.c_str(), 0), 0);
        }
    }
    ASSERT_EQ(RvFSCompute(h, 0, 0x1090), 0);
    std::string iso = *dir_ + "/many.iso";
    os::File out;
    ASSERT_EQ(out.open(iso.c_str(), os::OpenMode::Create), os::FileError::None);
    FileImageSink sink(out, 2048, false);
    ASSERT_EQ(WriteWholeImage(Tree(h), sink, WriterEnv{}), Status::kOk);
    ASSERT_EQ(sink.finish(), Status::kOk);
    // Closed before the readers, which are separate processes, open the image by name.
    out.close();
    for (const char* mode : {"pycdlib-joliet", "pycdlib-udf", "pycdlib-iso"}) {
        std::string m = Manifest(mode, iso, false);
        size_t files = 0;
        std::set<std::string> names;
        std::istringstream in(m);
        for (std::string l; std::getline(in, l);)
            if (l[0] == 'F') names.insert(l.substr(2, l.find(" 0 - ") - 2)), ++files;
        EXPECT_EQ(files, 100000u) << mode;
        // The line count alone would not reveal two entries given the same name; the set does,
        // which matters most for the generated ISO 9660 names.
        EXPECT_EQ(names.size(), 100000u) << mode << ": every name is unique";
        // One hundred numbered folders and "many" itself.
        EXPECT_EQ(Folders(m), 101u) << mode;
        if (std::string(mode) != "pycdlib-iso") {
            EXPECT_TRUE(names.count("/many/folder 42/entry 999.dat")) << mode;
        }
    }
    unlink(iso.c_str());
}

}  // namespace
}  // namespace rv::test
