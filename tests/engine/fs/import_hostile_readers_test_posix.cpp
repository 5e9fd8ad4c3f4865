// A new session recorded over a hostile previous one, read back by independent readers
// (isoinfo, xorriso) from the new session's start: the renamed entries are there, no
// name is a path element and none holds a separator.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../record/pipeline_support.h"
#include "hostile_images.h"

namespace rv::test {
namespace {

namespace stdfs = std::filesystem;

// The readers are run through the pipeline tests' shell helpers.
struct Tools : PipelineTest {
    using PipelineTest::Have;
    using PipelineTest::Run;
};
std::string Shell(const std::string& cmd) {
    return Tools::Run(cmd);
}
bool Have(const std::string& tool) {
    return Tools::Have(tool.c_str());
}

// The lines of `text` that name paths (begin with "/" once quotes are taken off).
std::vector<std::string> Paths(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '\'') line = line.substr(1, line.size() - 2);
        if (line.size() > 2 && line.compare(line.size() - 2, 2, ";1") == 0)
            line.resize(line.size() - 2);
        if (!line.empty() && line.front() == '/') out.push_back(line);
    }
    return out;
}

class ImportHostileReaders : public FsTest {};

TEST_F(ImportHostileReaders, NewSessionOverRenamedEntriesReadsBackSound) {
    if (!Have("isoinfo") || !Have("xorriso")) GTEST_SKIP() << "isoinfo and xorriso needed";
    // The old session: Joliet names patched to "..", "." and "A/B".
    const int old_tree = NewTree();
    ASSERT_EQ(RvFSNewDirEx(old_tree, "\\DD\\", 1000, 0, nullptr, 0), 0);
    ASSERT_EQ(RvFSNewDirEx(old_tree, "\\DD\\Deep\\", 1000, 0, nullptr, 0), 0);
    ASSERT_EQ(RvFSNewDirEx(old_tree, "\\E\\", 1000, 0, nullptr, 0), 0);
    ASSERT_EQ(RvFSNewFileEx(old_tree, "\\AXB", "", 1000, 1000, 0, 0, 0, 0, nullptr, 0), 0);
    ASSERT_EQ(RvFSCompute(old_tree, 0, kFscIso83 | kFscJolietLong), 0);
    std::vector<uint8_t> old = WriteToMemory(Tree(old_tree));
    RvFSEnd(old_tree);
    ASSERT_GT(PatchIdentifier(old, true, "DD", ".."), 0u);
    ASSERT_GT(PatchIdentifier(old, true, "E", "."), 0u);
    ASSERT_GT(PatchIdentifier(old, true, "AXB;1", "A/B;1"), 0u);

    const stdfs::path dir =
        stdfs::temp_directory_path() / ("rv_hostile_" + std::to_string(getpid()));
    stdfs::create_directories(dir);
    const std::string local = (dir / "new.txt").string();
    std::ofstream(local) << "the new session's file";

    // CD (ISO 9660 8.3 and Joliet) and DVD (ISO 9660 8.3 and UDF) new sessions.
    for (const uint32_t flags : {uint32_t{kFscIso83 | kFscJolietLong}, uint32_t{RV_FSC_DVD}}) {
        SCOPED_TRACE(flags);
        DiscSource src(old);
        const int tree = NewTree();
        ASSERT_EQ(Code(ImportSession(Tree(tree), src, 0, src.disc_sectors, false)), 0);
        ASSERT_EQ(
            RvFSNewFileEx(tree, "\\new.txt", local.c_str(), 1000, 1000, 0, 22, 0, 0, nullptr, 0),
            0);
        const uint32_t next = uint32_t((old.size() / 2048 + 16 + 15) / 16 * 16);
        ASSERT_EQ(RvFSCompute(tree, -int(next), flags), 0);
        std::vector<uint8_t> disc = old;
        disc.resize(size_t{next} * 2048, 0);
        const std::vector<uint8_t> session = WriteToMemory(Tree(tree));
        disc.insert(disc.end(), session.begin(), session.end());
        RvFSEnd(tree);
        const std::string image = (dir / "disc.iso").string();
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(disc.data()), std::streamsize(disc.size()));

        const std::string at = std::to_string(next);
        std::vector<std::vector<std::string>> views;
        views.push_back(Paths(Shell("isoinfo -i '" + image + "' -T " + at + " -f 2>&1")));
        if (flags & kFscJolietNames) {
            views.push_back(Paths(Shell("isoinfo -i '" + image + "' -T " + at + " -J -f 2>&1")));
            const std::vector<std::string> joliet = views.back();
            for (const char* want : {"/__", "/__/Deep", "/_", "/A_B", "/new.txt"})
                EXPECT_NE(std::find(joliet.begin(), joliet.end(), want), joliet.end()) << want;
        }
        views.push_back(Paths(Shell("xorriso -indev stdio:'" + image + "' -load sbsector " + at +
                                    " -find / 2>/dev/null")));
        for (const auto& view : views) {
            // The new session, not the old one: its own file is there.
            EXPECT_TRUE(std::any_of(view.begin(), view.end(), [](std::string p) {
                for (char& c : p) c = char(std::tolower(static_cast<unsigned char>(c)));
                return p == "/new.txt";
            }));
            EXPECT_GE(view.size(), 4u);
            for (const std::string& p : view) {
                EXPECT_EQ(p.find("//"), std::string::npos) << p;
                EXPECT_EQ(p.find("/./"), std::string::npos) << p;
                EXPECT_EQ(p.find("/../"), std::string::npos) << p;
                const std::string last = p.substr(p.rfind('/') + 1);
                EXPECT_TRUE(last != "." && last != ".." && (p == "/" || !last.empty())) << p;
            }
        }
    }
    stdfs::remove_all(dir);
}

}  // namespace
}  // namespace rv::test
