// Hostile previous sessions made from the engine's own images with patched bytes: names
// that are path elements, files that claim more than the disc holds, and directories
// that claim more memory than the 32-bit program has. None may reach the new session.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/identifiers.h"
#include "fs/import_session.h"
#include "fs/tree_walk.h"
#include "hostile_images.h"

namespace rv::test {
namespace {

// A file already on the disc at sector 20 (inside every image here): nothing to read.
constexpr uint32_t kOnDiscAt20 = 0x80000000u | 20;

class ImportHostileImage : public FsTest {
  protected:
    // The image of a tree made by `build`, computed with `flags` from sector 0.
    template <typename Build>
    std::vector<uint8_t> OldSession(uint32_t flags, Build build) {
        const int tree = NewTree();
        build(tree);
        EXPECT_EQ(RvFSCompute(tree, 0, flags), 0);
        std::vector<uint8_t> image = WriteToMemory(Tree(tree));
        RvFSEnd(tree);
        return image;
    }
    int Import(int tree, DiscSource& src, std::vector<ImportNote>* notes = nullptr) {
        return Code(ImportSession(Tree(tree), src, 0, src.disc_sectors, false, notes));
    }
    FsNode* Find(int tree, const std::string& path) {
        WalkInput look;
        look.mode = kWalkLookUp;
        return WalkPath(Tree(tree), path, look).node;
    }
    static bool Noted(const std::vector<ImportNote>& notes, const std::string& path,
                      const std::string& detail) {
        for (const ImportNote& n : notes)
            if (n.path == path && n.detail.find(detail) != std::string::npos) return true;
        return false;
    }
};

// Names the old tree records (after the patch) and what the import makes of them.
struct NameCase {
    const char* written;   // the name the engine wrote
    const char* recorded;  // the name patched over it, of the same length
    bool directory;
    const char* imported;  // the tree's name after the import
};
const NameCase kNames[] = {
    {"DD", "..", true, "__"},     {"E", ".", true, "_"},
    {"F", "/", false, "_~2"},  // "_" is taken by the renamed "."
    {"G", "\\", false, "_~3"},    {"AXB", "A/B", false, "A_B"},
    {"CXD", "C\\D", true, "C_D"},
};

void AddNames(int tree) {
    for (const NameCase& n : kNames) {
        const std::string path = std::string("\\") + n.written;
        if (n.directory) {
            ASSERT_EQ(RvFSNewDirEx(tree, (path + "\\").c_str(), 1000, 0, nullptr, 0), 0);
            ASSERT_EQ(RvFSNewFileEx(tree, (path + "\\inner.txt").c_str(), "", 1000, 1000, 0, 0, 0,
                                    0, nullptr, 0),
                      0);
        } else {
            ASSERT_EQ(RvFSNewFileEx(tree, path.c_str(), "", 1000, 1000, 0, 0, 0, 0, nullptr, 0), 0);
        }
    }
}

TEST_F(ImportHostileImage, PathElementAndSeparatorNamesAreRenamedAndNoted) {
    // ISO 9660 with long names (identifiers as written) and Joliet: each name space on
    // its own, as the import takes Joliet when it is there.
    for (const uint32_t flags : {kFscIsoLong, kFscIsoLong | kFscJolietLong}) {
        SCOPED_TRACE(flags);
        std::vector<uint8_t> image = OldSession(flags, AddNames);
        const bool joliet = (flags & kFscJolietNames) != 0;
        for (const NameCase& n : kNames) {
            const std::string id = std::string(n.written) + (n.directory ? "" : ";1");
            const std::string to = std::string(n.recorded) + (n.directory ? "" : ";1");
            ASSERT_GT(PatchIdentifier(image, joliet, id, to), 0u) << n.written;
        }
        DiscSource src(image);
        const int tree = NewTree();
        std::vector<ImportNote> notes;
        ASSERT_EQ(Import(tree, src, &notes), 0);
        for (const NameCase& n : kNames) {
            const std::string path = std::string("\\") + n.imported;
            FsNode* node = Find(tree, path);
            ASSERT_NE(node, nullptr) << path;
            EXPECT_EQ(node->is_directory(), n.directory) << path;
            if (n.directory) {
                EXPECT_NE(Find(tree, path + "\\inner.txt"), nullptr) << path;
            }
            EXPECT_TRUE(Noted(notes, path, std::string("renamed from \"") + n.recorded + "\""))
                << path;
        }
        // Nothing else came in: no entry split at a separator, none merged into another.
        EXPECT_EQ(Tree(tree).root->slotCount() >= std::size(kNames), true);
        for (const auto& child : Tree(tree).root->children) {
            if (!child) continue;
            EXPECT_NE(child->name, ".");
            EXPECT_NE(child->name, "..");
            EXPECT_EQ(child->name.find_first_of("/\\"), std::string::npos) << child->name;
        }
    }
}

TEST_F(ImportHostileImage, TheTreeRefusesPathElementsAsNames) {
    const int tree = NewTree();
    for (const char* path : {"\\.", "\\..", "\\a\\..\\b", "\\.\\x"}) {
        EXPECT_EQ(RvFSNewFileEx(tree, path, "", 1000, 1000, 0, 0, 0, 0, nullptr, 0), 22) << path;
        EXPECT_EQ(RvFSNewDirEx(tree, path, 1000, 0, nullptr, 0), 22) << path;
    }
}

// A UDF file entry of a file named "big.dat" with its information length and its first
// allocation descriptor's length changed.
struct UdfFileCase {
    const char* what;
    uint64_t information_length;
    uint32_t extent_length;  // 0: as written
    uint32_t extent_position_add;
};
const UdfFileCase kUdfFiles[] = {
    {"5 GiB claimed", 5ull << 30, 0, 0},
    {"2^64-1 claimed", ~0ull, 0, 0},
    {"extent past the disc", 0x3FFFF800u, 0x3FFFF800u, 0},
    {"extent moved past the disc", 0, 0, 1u << 20},
    {"size beyond its extent", 5000 + 2048, 0, 0},
};

TEST_F(ImportHostileImage, UdfFileOutsideTheDiscOrDisagreeingWithItsExtentIsRefused) {
    // UDF files lie inside the partition: this one is written from a local file.
    const std::string local = (std::filesystem::temp_directory_path() / "rv_hostile_5000").string();
    std::ofstream(local, std::ios::binary) << std::string(5000, 'x');
    const std::vector<uint8_t> good = OldSession(RV_FSC_DVD, [&](int tree) {
        ASSERT_EQ(RvFSNewFileEx(tree, "\\Folder\\big.dat", local.c_str(), 1000, 1000, 0, 5000, 0, 0,
                                nullptr, 0),
                  0);
    });
    std::filesystem::remove(local);
    {
        DiscSource src(good);
        ASSERT_EQ(Import(NewTree(), src), 0) << "the image as written imports";
    }
    for (const UdfFileCase& k : kUdfFiles) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> image = good;
        uint8_t* fe = UdfFileEntryOfFile(image);
        ASSERT_NE(fe, nullptr);
        if (k.information_length) PutLe64(fe + 56, k.information_length);
        uint8_t* ad = fe + 176 + GetLe32(fe + 168);
        if (k.extent_length) PutLe32(ad, k.extent_length);
        PutLe32(ad + 4, GetLe32(ad + 4) + k.extent_position_add);
        DiscSource src(image);
        const int tree = NewTree();
        std::vector<ImportNote> notes;
        EXPECT_EQ(Import(tree, src, &notes), 26);
        EXPECT_EQ(Find(tree, "\\Folder\\big.dat"), nullptr);
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.back().path, "\\Folder\\big.dat");
        EXPECT_FALSE(notes.back().detail.empty());
    }
}

TEST_F(ImportHostileImage, IsoFileOutsideTheDiscIsRefused) {
    std::vector<uint8_t> image = OldSession(kFscIsoLong | kFscJolietLong, [](int tree) {
        ASSERT_EQ(
            RvFSNewFileEx(tree, "\\far.dat", "", 1000, 1000, 0, 5000, kOnDiscAt20, 0, nullptr, 0),
            0);
    });
    const uint32_t sectors = uint32_t(image.size() / 2048);
    uint8_t* r = FindRecord(image, true, "far.dat;1");
    ASSERT_NE(r, nullptr);
    PutLe32(r + 10, 0xFFFFF000u);  // about 4 GiB
    DiscSource src(image, sectors);
    std::vector<ImportNote> notes;
    EXPECT_EQ(Import(NewTree(), src, &notes), 26);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().path, "\\far.dat");
}

// Directories nested `levels` deep, each one's record claiming `claim` bytes.
std::vector<uint8_t> NestedClaims(int levels, uint32_t claim) {
    std::vector<uint8_t> image;
    std::string path;
    const int tree = [] {
        int h = 0;
        RvFSInit(&h);
        return h;
    }();
    for (int i = 0; i < levels; ++i) {
        path += "\\L" + std::to_string(i);
        EXPECT_EQ(RvFSNewDirEx(tree, (path + "\\").c_str(), 1000, 0, nullptr, 0), 0);
    }
    EXPECT_EQ(RvFSCompute(tree, 0, kFscIsoLong | kFscJolietLong), 0);
    image = WriteToMemory(*LookupTree(tree));
    RvFSEnd(tree);
    std::vector<uint8_t*> records;
    for (int i = 0; i < levels; ++i) {
        records.push_back(FindRecord(image, true, "L" + std::to_string(i)));
        EXPECT_NE(records.back(), nullptr);
    }
    for (uint8_t* r : records)
        if (r) PutLe32(r + 10, claim);
    return image;
}

TEST_F(ImportHostileImage, DirectoriesClaimingMoreThanTheDiscAreRefusedBeforeTheyAreRead) {
    const std::vector<uint8_t> image = NestedClaims(8, 32u << 20);
    DiscSource src(image);  // recorded exactly as far as the image goes
    std::vector<ImportNote> notes;
    EXPECT_EQ(Import(NewTree(), src, &notes), 26);
    EXPECT_LT(src.sectors_read, 200u) << "nothing read past the disc";
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back().path, "\\L0");
}

TEST_F(ImportHostileImage, DirectoryDataOfOneImportStaysWithinItsBudget) {
    // A full single-layer DVD: every claimed extent lies inside what it has recorded.
    const std::vector<uint8_t> image = NestedClaims(64, 32u << 20);
    DiscSource src(image, 2295104);
    std::vector<ImportNote> notes;
    EXPECT_EQ(Import(NewTree(), src, &notes), 26);
    EXPECT_LE(uint64_t{src.sectors_read} * 2048, kImportDirectoryBudget + (1u << 20));
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes.back().detail.find("budget"), std::string::npos) << notes.back().detail;
}

}  // namespace
}  // namespace rv::test
