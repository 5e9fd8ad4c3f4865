// The tree operations: handles, the path walk, replacement, growth, erase, volume
// texts and sorting.
#include <cstring>
#include <string>

#include "fs/tree_walk.h"
#include "fs_test_support.h"

namespace rv::test {
namespace {

using FsTreeTest = FsTest;

// Looks a path up without creating anything; whatever the walk reports other than an existing node
// becomes null, so tests can also check for absence. The handle must be open, as the tree is
// dereferenced unchecked. The node still belongs to the tree, so the pointer must not be used
// after the entry is erased.
FsNode* Find(int tree, const char* path) {
    WalkInput in;
    in.mode = kWalkLookUp;
    WalkResult r = WalkPath(*LookupTree(tree), path, in);
    return r.code == kWalkExisted ? r.node : nullptr;
}

// Empty slots are kept as empty strings, so the result shows slot positions as well as names.
std::vector<std::string> ChildNames(const FsNode& dir) {
    std::vector<std::string> names;
    for (const auto& c : dir.children) names.push_back(c ? c->name : "");
    return names;
}

// All 24 handles must be free at the start. The 25th request fails with 27, and ending 5003 makes
// exactly that number available again.
TEST_F(FsTreeTest, HandlesRunFrom5001To5024AndFreedOnesAreReused) {
    for (int i = 0; i < 24; ++i) EXPECT_EQ(NewTree(), 5001 + i);
    int h = 0;
    EXPECT_EQ(RvFSInit(&h), 27);
    EXPECT_EQ(RvFSEnd(5003), 0);
    EXPECT_EQ(RvFSInit(&h), 0);
    EXPECT_EQ(h, 5003);
}

TEST_F(FsTreeTest, ChecksEngineAndHandle) {
    int h = NewTree();
    // 5000 and 5025 lie just outside the handle range, while h + 1 lies inside it but was never
    // opened. All three must give the same status.
    for (int bad : {5000, 5025, h + 1}) {
        EXPECT_EQ(RvFSEnd(bad), 22) << bad;
        EXPECT_EQ(AddDir(bad, "\\A"), 22) << bad;
        EXPECT_EQ(RvFSSort(bad), 22) << bad;
        EXPECT_EQ(RvFSCompute(bad, 0, 0x90), 22) << bad;
        EXPECT_EQ(RvFSLoadExisting(bad, RV_DRIVE_HANDLE_BASE, 0, 0), 22) << bad;
    }
    ASSERT_EQ(RvTerminate(), 0);
    EXPECT_EQ(RvFSInit(&h), 23);
    EXPECT_EQ(AddDir(5001, "\\A"), 23);
    EXPECT_EQ(RvFSErase(5001, "\\A"), 23);
    // The engine's state before any argument: a bad tree and drive give 23 too.
    for (int bad : {h, 5000})
        EXPECT_EQ(RvFSLoadExisting(bad, RV_DRIVE_HANDLE_BASE, 0, 0), 23) << bad;
}

// The root is its own parent and holds identifier 1, so the first entry added gets 2. Its ten
// empty slots are not counted in nodeBytes.
TEST_F(FsTreeTest, NewTreeHasRootAndDefaultTexts) {
    FsTree& t = Tree(NewTree());
    const FsNode& root = *t.root;
    EXPECT_EQ(root.id, 1);
    EXPECT_EQ(root.flags, 0x8001);
    EXPECT_EQ(root.parent, &root);
    EXPECT_EQ(root.name, "\\");
    EXPECT_EQ(root.slotCount(), 10u);
    EXPECT_EQ(t.nodeBytes, 0);
    EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(t.volumeId), 257));
    // These fields start as spaces with no terminator, so they are compared by explicit length;
    // the volume identifier starts as zeros instead.
    for (const char* field : {t.publisher, t.dataPreparer, t.application})
        EXPECT_EQ(std::string(field, 257), std::string(257, ' '));
}

TEST_F(FsTreeTest, FileCreatesMissingDirectoriesWithItsTimes) {
    int h = NewTree();
    ASSERT_EQ(RvFSNewFileEx(h, "\\A\\B\\c.doc", "/src/c.doc", 10, 20, 0, 5, 0, 0, nullptr, 0), 0);
    FsNode* a = Find(h, "\\A");
    FsNode* b = Find(h, "\\A\\B");
    FsNode* c = Find(h, "\\A\\B\\c.doc");
    ASSERT_TRUE(a && b && c);
    // Identifiers are given from the top down as the walk creates each missing directory, so the
    // file comes last with 4.
    EXPECT_EQ(a->id, 2);
    EXPECT_EQ(b->id, 3);
    EXPECT_EQ(c->id, 4);
    EXPECT_EQ(a->flags, kNodeDirectory);
    EXPECT_EQ(b->modified, 20);
    EXPECT_EQ(c->flags, 0);
    EXPECT_EQ(c->source, "/src/c.doc");
    EXPECT_EQ(c->parent, b);
    EXPECT_GT(Tree(h).nodeBytes, 0);
}

// The rows act on the same file in turn, starting from modification time 100. An equal time (100)
// or an earlier one (50) keeps the old entry, and 200 replaces its contents. The status is 205 in
// all three cases, so it does not tell whether a replacement took place.
TEST_F(FsTreeTest, DuplicateFileIsReplacedOnlyByALaterOne) {
    int h = NewTree();
    ASSERT_EQ(RvFSNewFileEx(h, "\\A\\B\\c.doc", "old", 1, 100, 0, 5, 0, 0, nullptr, 0), 0);
    struct Row {
        int32_t modified;
        const char* expect_source;
    } rows[] = {{100, "old"}, {50, "old"}, {200, "new"}};
    for (const Row& r : rows) {
        EXPECT_EQ(RvFSNewFileEx(h, "\\a\\b\\C.DOC", "new", 1, r.modified, 0, 9, 0x80000010u, 0,
                                nullptr, RV_NODE_HIDDEN),
                  205);
        FsNode* c = Find(h, "\\A\\B\\c.doc");
        ASSERT_TRUE(c);
        EXPECT_EQ(c->source, r.expect_source) << r.modified;
        EXPECT_EQ(c->flags, 0) << "neither fixed address nor extra flags apply";
        EXPECT_EQ(c->id, 4);
    }
    // The path matches regardless of case, but a replacement takes over the spelling of the new
    // path while the node keeps its identifier.
    EXPECT_EQ(Find(h, "\\A\\B\\c.doc")->name, "C.DOC");
    EXPECT_EQ(Find(h, "\\A\\B\\c.doc")->sizeLow, 9u);
}

// The second and third calls find the directory under another spelling and return 102. The hidden
// flag from the first call survives them.
TEST_F(FsTreeTest, DirectoryWithOrWithoutTrailingSeparatorIsTheSame) {
    int h = NewTree();
    EXPECT_EQ(AddDir(h, "\\A", RV_NODE_HIDDEN), 0);
    EXPECT_EQ(AddDir(h, "\\A\\"), 102);
    EXPECT_EQ(AddDir(h, "\\a"), 102);
    EXPECT_EQ(Find(h, "\\A")->flags, kNodeDirectory | kNodeHidden);
}

TEST_F(FsTreeTest, OpenPointsAreRefusedAndLeaveTheTreeAlone) {
    int h = NewTree();
    ASSERT_EQ(AddFile(h, "\\a", 1, 10), 0);
    ASSERT_EQ(AddDir(h, "\\d"), 0);
    ASSERT_EQ(AddFile(h, "\\d\\x", 1, 10), 0);
    std::string long_path(512, 'x');  // 512 bytes with its separator
    long_path[0] = '\\';
    struct Row {
        const char* what;
        int status;
        std::string path;
        bool dir;
    } rows[] = {
        {"file below a file", 205, "\\a\\b", false},
        {"directory below a file", 205, "\\a\\b", true},
        {"file over a directory, later", 205, "\\d", false},
        {"path of 512 bytes", 22, long_path, false},
        {"empty component", 22, "\\d\\\\y", false},
        {"file path ending in a separator", 22, "\\e\\", false},
    };
    for (const Row& r : rows) {
        // The time 99999 makes the file newer than what is there, so the refusal over a directory
        // cannot be due to its date.
        int s = r.dir ? AddDir(h, r.path.c_str()) : AddFile(h, r.path.c_str(), 1, 99999);
        EXPECT_EQ(s, r.status) << r.what;
    }
    EXPECT_FALSE(Find(h, "\\a")->is_directory());
    EXPECT_EQ(Find(h, "\\a")->slotCount(), 0u);
    ASSERT_TRUE(Find(h, "\\d\\x"));
    // The three valid entries took identifiers 2, 3 and 4. A higher value would mean that a
    // refused path had still created a node, such as "e" for the path ending in a separator.
    EXPECT_EQ(Tree(h).lastNodeId, 4);
}

// Of the bits in 0x8101 only the hidden one reaches the node; a caller cannot turn a file into a
// directory through the extra flags.
TEST_F(FsTreeTest, ExtraFlagsNeverChangeWhatANodeIs) {
    int h = NewTree();
    ASSERT_EQ(AddFile(h, "\\f", 1, 10, "", 0x8101), 0);
    EXPECT_EQ(Find(h, "\\f")->flags, kNodeHidden);
}

// A nonzero address marks the file as on disc. The top bit of 0x80000020 means absolute: it is
// removed from the stored address, leaving 0x20, and the mark also goes to the directory created
// for the file. With 0x1234 the new directory stays plain.
TEST_F(FsTreeTest, FixedAddressesMarkFilesAndAbsoluteDirectories) {
    int h = NewTree();
    ASSERT_EQ(RvFSNewFileEx(h, "\\r\\f", "", 0, 0, 0, 1, 0x1234, 0, nullptr, 0), 0);
    ASSERT_EQ(RvFSNewFileEx(h, "\\s\\g", "", 0, 0, 0, 1, 0x80000020u, 0, nullptr, 0), 0);
    EXPECT_EQ(Find(h, "\\r")->flags, kNodeDirectory);
    EXPECT_EQ(Find(h, "\\r\\f")->flags, kNodeOnDisc);
    EXPECT_EQ(Find(h, "\\r\\f")->dataAddress, 0x1234u);
    EXPECT_EQ(Find(h, "\\s")->flags, kNodeDirectory | kNodeAbsolute);
    EXPECT_EQ(Find(h, "\\s\\g")->flags, kNodeOnDisc | kNodeAbsolute);
    EXPECT_EQ(Find(h, "\\s\\g")->dataAddress, 0x20u);
}

TEST_F(FsTreeTest, EleventhChildGrowsTheDirectoryKeepingEverything) {
    int h = NewTree();
    const uint8_t su[3] = {7, 8, 9};
    ASSERT_EQ(RvFSNewDirEx(h, "\\D", 5, 3, su, 0), 0);
    // This pointer is taken before the growth and used after it, so the test also requires the
    // directory node to stay at the same place in memory.
    FsNode* d = Find(h, "\\D");
    int32_t bytes = Tree(h).nodeBytes;
    for (int i = 0; i < 11; ++i) {
        std::string p = "\\D\\f" + std::to_string(i);
        ASSERT_EQ(AddFile(h, p.c_str(), 1, 1, p.c_str()), 0);
    }
    EXPECT_EQ(d->slotCount(), 20u);
    EXPECT_EQ(d->systemUse, std::vector<uint8_t>(su, su + 3));
    EXPECT_EQ(d->name, "D");
    // Ten more slots account for 40 bytes, four each, and the rest is the sum of the children's
    // own records. The null check is needed because nine of the twenty slots are still empty.
    EXPECT_EQ(
        Tree(h).nodeBytes - bytes, 40 + [&] {
            int32_t n = 0;
            for (const auto& c : d->children)
                if (c) n += NodeRecordBytes(*c);
            return n;
        }());
    for (int i = 0; i < 11; ++i) {
        std::string p = "\\D\\f" + std::to_string(i);
        FsNode* f = Find(h, p.c_str());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->parent, d);
        EXPECT_EQ(f->source, p);
        EXPECT_EQ(d->children[static_cast<size_t>(i)].get(), f) << "slots fill in order";
    }
}

TEST_F(FsTreeTest, EraseRemovesSubtreeAndFreesItsSlotForTheNextEntry) {
    int h = NewTree();
    ASSERT_EQ(AddFile(h, "\\A\\x\\y", 1), 0);
    ASSERT_EQ(AddFile(h, "\\B", 1), 0);
    // A wildcard is refused with 22 and removes nothing, which the successful erase on the next
    // line confirms.
    EXPECT_EQ(RvFSErase(h, "\\A*"), 22);
    EXPECT_EQ(RvFSErase(h, "\\A"), 0);
    EXPECT_EQ(Find(h, "\\A"), nullptr);
    EXPECT_EQ(Find(h, "\\A\\x\\y"), nullptr);
    EXPECT_EQ(RvFSErase(h, "\\A"), 202);
    // Looking below a file gives the same 202 as a missing entry.
    EXPECT_EQ(RvFSErase(h, "\\B\\z"), 202);
    ASSERT_EQ(AddFile(h, "\\C", 1), 0);
    EXPECT_EQ(Tree(h).root->children[0]->name, "C") << "the lowest empty slot is taken";
    // A, x, y and B took 2 to 5. The new entry reuses the slot of A but gets the next number, 6.
    EXPECT_EQ(Find(h, "\\C")->id, 6) << "identifiers are never reused";
}

// Upper-casing decides where "_" goes: 0x5F comes after "Z" (0x5A), so "_x" follows "zz". The "."
// (0x2E) sorts before "1" (0x31), which puts "B.doc" ahead of "b1.doc", and "B" precedes both as
// their prefix.
TEST_F(FsTreeTest, SortOrdersNamesUpperCasedBytewiseWithEmptySlotsLast) {
    int h = NewTree();
    for (const char* p : {"\\b1.doc", "\\zz", "\\B.doc", "\\a.doc", "\\B", "\\_x", "\\gone"})
        ASSERT_EQ(AddFile(h, p, 1), 0);
    ASSERT_EQ(RvFSErase(h, "\\gone"), 0);
    ASSERT_EQ(RvFSSort(h), 0);
    EXPECT_EQ(ChildNames(*Tree(h).root), (std::vector<std::string>{"a.doc", "B", "B.doc", "b1.doc",
                                                                   "zz", "_x", "", "", "", ""}));
    // Look-up still works through the index after the slots moved.
    ASSERT_EQ(AddFile(h, "\\new", 1), 0);
    // Six names remain after the sort, so slot 6 is the first empty one.
    EXPECT_EQ(Tree(h).root->children[6]->name, "new");
    EXPECT_EQ(AddFile(h, "\\ZZ", 1, 1), 205);
}

// The row with \xC3 guards the unsigned comparison: as signed characters those bytes would be
// negative and sort before "z".
TEST(FsSortNames, OrderIsUnsignedUpperCasedPrefixFirst) {
    struct Row {
        const char *a, *b;
        int sign;
    } rows[] = {{"a.doc", "B.doc", -1}, {"B.doc", "b1.doc", -1}, {"abc", "ABC", 0},
                {"ab", "abc", -1},      {"z", "_", -1},          {"\xC3\xA9", "z", 1},
                {"", "a", -1}};
    for (const Row& r : rows) {
        int c = CompareSortNames(r.a, r.b);
        // Only the sign of the result is compared, since its size carries no meaning here.
        EXPECT_EQ((c > 0) - (c < 0), r.sign) << r.a << " / " << r.b;
    }
}

TEST_F(FsTreeTest, VolumeTextsAreMeasuredAndStoredWithTheirNul) {
    int h = NewTree();
    FsTree& t = Tree(h);
    std::string v32(32, 'V'), v33(33, 'V'), p128(128, 'P'), p129(129, 'P');
    EXPECT_EQ(RvFSSetStrings(h, v32.c_str(), "Pub", nullptr, "", nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(std::string(t.volumeId), v32);
    // The text and its NUL overwrite just the first four bytes; the fifth is still a space from
    // the default fill. A null argument leaves its field alone, whereas an empty string stores a
    // NUL, as the next two checks show.
    EXPECT_EQ(std::string(t.publisher, 5), std::string("Pub\0 ", 5));
    EXPECT_EQ(t.dataPreparer[0], ' ');
    EXPECT_EQ(t.application[0], '\0');
    // 33 characters exceed the volume identifier's limit of 32. The texts are handled in argument
    // order, so the "X" after it is not stored and "Pub" remains.
    EXPECT_EQ(RvFSSetStrings(h, v33.c_str(), "X", nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
              22);
    EXPECT_EQ(std::string(t.volumeId), v32);
    EXPECT_EQ(t.publisher[0], 'P') << "nothing after a refused text is stored";
    // Here the third text is refused, with 129 characters against a limit of 128. The two before
    // it are stored and "App" after it is not, so the application field still holds the NUL from
    // the first call.
    EXPECT_EQ(RvFSSetStrings(h, "L", p128.c_str(), p129.c_str(), "App", nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
              22);
    EXPECT_EQ(std::string(t.volumeId), "L") << "texts before the refused one stay stored";
    EXPECT_EQ(std::string(t.publisher), p128);
    EXPECT_EQ(t.application[0], '\0');
}

TEST_F(FsTreeTest, TraceLinesCarryTheArguments) {
    struct Capture {
        std::string all;
        static void Collect(void* c, const char* line) { static_cast<Capture*>(c)->all += line; }
    } cap;
    // The callback is set before the first tree is made, so that the RvFSInit line is captured
    // too.
    SetTraceCallback(Capture::Collect, &cap);
    SetTrace(2, "");
    int h = NewTree();
    RvFSNewDirEx(h, "\\D", 0x10, 0, nullptr, 0x100);
    RvFSNewFileEx(h, "\\D\\f", "/s/f", 1, 2, 0, 0x20, 5, 0, nullptr, 0);
    RvFSSetStrings(h, "L", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
    RvFSErase(h, "\\D\\f");
    RvFSSort(h);
    RvFSCompute(h, -1000, 0x21010);
    RvFSEnd(h);
    // The handle 5001 is 0x1389, and some operations print it in hex and others in decimal. The
    // two size halves are joined into one 16-digit number. The flags 0x21010 appear as x1010
    // because 0x20000 has been removed.
    for (const char* expect :
         {"x00000000 = RvFSInit ( *x1389 ) \r\n",
          "x00000000 = RvFSNewDirEx ( x1389, \\D, 10, 0, ..., 100 ) \r\n",
          "x00000000 = RvFSNewFileEx ( x1389, \\D\\f, /s/f, 1, 2, 0000000000000020, 5, 0, ..., 0 ) "
          "\r\n",
          "x00000000 = RvFSSetStrings ( x1389, L, (NULL), (NULL), (NULL), (NULL), (NULL), (NULL), "
          "(NULL), (NULL), (NULL), (NULL) ) \r\n",
          "x00000000 = RvFSErase ( 5001, \\D\\f ) \r\n", "x00000000 = RvFSSort ( 5001 ) \r\n",
          "x00000000 = RvFSCompute ( 5001, -1000, x1010 ) \r\n",
          "x00000000 = RvFSEnd ( x1389 ) \r\n"})
        EXPECT_NE(cap.all.find(expect), std::string::npos) << expect;
    // The computation sorts through the traced operation; the fill flag is dropped
    // without a drive and the line shows the flags as used.
    size_t compute = cap.all.find("RvFSCompute");
    // A line holds the operation's result, so the nested sort is logged before the computation's
    // own line. Searching backwards from there must therefore find a later sort line than the
    // first one, which came from the direct call.
    EXPECT_NE(cap.all.rfind("RvFSSort ( 5001 )", compute), cap.all.find("RvFSSort ( 5001 )"));
}

}  // namespace
}  // namespace rv::test
