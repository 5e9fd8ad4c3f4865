// The compile list counting real files through the engine's file search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "compile_list.h"
#include "resource.h"
#include "rvkit.h"

namespace brenk {
namespace {

namespace fs = std::filesystem;

// Stands in for a window: pumping does nothing, so no count is stopped here, and files get icon 0.
class NoHooks : public CompileHooks {
  public:
    void Pump() override {}
    int IconOf(const std::string&) override { return 0; }
    void StatusChanged() override {}
};

class Texts : public TextTable {
  public:
    std::string Raw(unsigned id) const override {
        return id == IDS_FILES_FOLDERS ? "%d Files, %d Folders"
               : id == IDS_NOT_FOUND   ? "Not found"
                                       : "";
    }
};

class CompileListOnFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("brenk_compile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The engine runs over one virtual recorder holding no disc.
        ::setenv("RVKIT_VDRIVES", (dir_ / "none.vd").c_str(), 1);
        // A failure here skips the test body, but TearDown still runs and removes the directory.
        ASSERT_EQ(RvInit(RV_TRANSPORT_HELPER, nullptr), 0);
    }
    void TearDown() override {
        RvTerminate();
        fs::remove_all(dir_);
    }
    std::string Make(const std::string& name, std::size_t size) {
        const fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        // The temporary stream is closed at the end of this statement, so the file has its full
        // size before the list counts it.
        std::ofstream(p, std::ios::binary) << std::string(size, 'x');
        return p.string();
    }

    fs::path dir_;
    VectorRowStore rows;
    CompileState state;
    NoHooks hooks;
    Texts texts;
    // Built with the fixture, before SetUp calls RvInit, and destroyed after TearDown calls
    // RvTerminate, so creating and destroying it must not need a running engine.
    std::unique_ptr<FileSearch> search = MakeEngineFileSearch();
};

TEST_F(CompileListOnFiles, SizesFoldersAndMissingSources) {
    CompileList list(rows, state, *search, hooks, texts, '/');
    list.Reset();
    // The map walks by size, so the rows come as 0, 2048 and 2049 bytes with 0, 1 and 2 sectors of
    // 2048 bytes.
    const std::map<std::size_t, std::pair<int, const char*>> files = {
        {2048, {1, "2KB"}}, {2049, {2, "4KB"}}, {0, {0, "0KB"}}};
    for (const auto& [size, expected] : files) {
        EXPECT_EQ(list.AddEntry(list.Entries(), Make("f" + std::to_string(size), size)), 1);
        EXPECT_EQ(rows.Data(list.Entries() - 1), expected.first) << size;
        EXPECT_EQ(rows.Text(list.Entries() - 1, 2), expected.second) << size;
    }
    // A one-byte file still takes a whole sector: 1000 sectors are 2000KB, or 1.95MB. The two
    // folders are sub and empty; many itself is not counted.
    for (int i = 0; i < 1000; ++i) Make("many/sub/" + std::to_string(i), 1);
    fs::create_directories(dir_ / "many" / "empty");
    // A folder given without its separator gets one.
    EXPECT_EQ(list.AddEntry(list.Entries(), (dir_ / "many").string()), 1);
    const int row = list.Entries() - 1;
    EXPECT_EQ(rows.Text(row, 0), (dir_ / "many").string() + "/");
    EXPECT_EQ(rows.Text(row, 1), "\\many\\");
    EXPECT_EQ(rows.Text(row, 2), "1000 Files, 2 Folders   1.95MB");
    EXPECT_EQ(rows.Data(row), 1000);

    EXPECT_EQ(list.AddEntry(list.Entries(), (dir_ / "nothing").string()), 0);
    EXPECT_EQ(rows.Text(list.Entries() - 1, 2), " > Not found < ");
    // Three single files and the 1000 below many make 1003 files; their sectors are 0 + 1 + 2 +
    // 1000. The missing source has a row but adds nothing.
    EXPECT_EQ(state.total_files, 1003);
    EXPECT_EQ(state.total_folders, 2);
    EXPECT_EQ(state.total_sectors, 1003);
}

TEST_F(CompileListOnFiles, FolderContentsFoldersFirst) {
    Make("docs/b.txt", 10);
    Make("docs/A/x", 10);
    Make("docs/Z/y", 10);
    CompileList list(rows, state, *search, hooks, texts, '/');
    list.Reset();
    list.AddFolderContents((dir_ / "docs").string() + "/");
    ASSERT_EQ(list.Entries(), 3);
    EXPECT_EQ(rows.Text(2, 0), (dir_ / "docs" / "b.txt").string());
    // Seventeen characters cover the counts and leave out the size. Rows 0 and 1 may be A and Z in
    // either order.
    EXPECT_EQ(rows.Text(0, 2).substr(0, 17), "1 Files, 0 Folder");
    EXPECT_EQ(rows.Text(1, 2).substr(0, 17), "1 Files, 0 Folder");
}

}  // namespace
}  // namespace brenk
