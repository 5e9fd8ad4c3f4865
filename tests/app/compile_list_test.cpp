// The compile list over rows in memory and a file tree in memory, with Windows paths.
#include "compile_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "resource.h"
#include "rvkit.h"

namespace brenk {
namespace {

// The cast to unsigned char matters because std::tolower is undefined for negative values other
// than EOF.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Files and folders by path, ignoring case as Windows does, searched as the engine's file
// search does: a path itself, or the matches of a trailing "*" with their contents after
// each folder when recursing.
class TreeSearch : public FileSearch {
  public:
    // Adding a path again, in whatever case, replaces the item; the refresh test uses this to make
    // a file grow.
    void File(const std::string& path, std::uint64_t size) {
        items_[Lower(path)] = {path, false, size};
    }
    void Folder(const std::string& path) { items_[Lower(path)] = {path, true, 0}; }
    // Takes out this one item; whatever lies below a removed folder stays in the map.
    void Remove(const std::string& path) { items_.erase(Lower(path)); }

    // Without a trailing "*" this is a lookup of one item, recurse has no effect and the path is
    // reported as the caller spelled it. Keys carry no trailing separator, so "C:\Photos\Trip\" is
    // not found while "C:\Photos\Trip" is. A callback that returns false turns the result into
    // RV_ABORTED in both forms.
    int Find(const std::string& path, bool recurse,
             const std::function<bool(const FoundItem&)>& each) override {
        if (!path.empty() && path.back() == '*') {
            const std::string folder = path.substr(0, path.size() - 1);
            return Walk(folder, recurse, each);
        }
        const auto it = items_.find(Lower(path));
        if (it == items_.end()) return RV_FILE_NOT_FOUND;
        return each({path, it->second.folder, it->second.size}) ? 0 : RV_ABORTED;
    }

  private:
    struct Item {
        std::string path;
        bool folder;
        std::uint64_t size;
    };
    // Visits the direct children of folder, which must end in a separator, in the order of their
    // lowercased paths. A folder without children, or one that does not exist, gives 0 and no
    // callback, not RV_FILE_NOT_FOUND.
    int Walk(const std::string& folder, bool recurse,
             const std::function<bool(const FoundItem&)>& each) {
        const std::string key = Lower(folder);
        for (const auto& [k, item] : items_) {
            // With the key "c:\photos\" of 10 characters, "c:\photos\x.txt" passes both this test
            // and the next. "c:\photos\trip\a.jpg" has another separator after position 10 and is
            // left for the recursive call on Trip.
            if (k.size() <= key.size() || k.compare(0, key.size(), key) != 0) continue;
            if (k.find('\\', key.size()) != std::string::npos) continue;  // deeper
            // Joins the caller's spelling of the folder with the stored spelling of the child;
            // lowercasing keeps the length, so the key's size is a valid offset into the stored
            // path.
            const std::string p = folder + item.path.substr(key.size());
            if (!each({item.folder ? p + "\\" : p, item.folder, item.size})) return RV_ABORTED;
            // The contents follow directly after their folder, and an abort inside is passed up so
            // that one refusal ends the whole walk.
            if (item.folder && recurse && Walk(p + "\\", true, each) == RV_ABORTED)
                return RV_ABORTED;
        }
        return 0;
    }
    std::map<std::string, Item> items_;
};

// Plays the part of a user pressing stop: Pump sets stop_requested in the state shared with the
// list once enough calls have been made. The count is not reset between operations, so tests give
// the limit as hooks.pumps plus the number of further calls wanted.
class Hooks : public CompileHooks {
  public:
    explicit Hooks(CompileState& state) : state_(state) {}
    void Pump() override {
        ++pumps;
        if (stop_after_pumps > 0 && pumps >= stop_after_pumps) state_.stop_requested = true;
    }
    // A fixed 7 tells the icon of a found file from the -1 of the marker row and of missing
    // sources.
    int IconOf(const std::string&) override { return 7; }
    void StatusChanged() override { ++status_updates; }
    int pumps = 0;
    // Zero means no stop; otherwise it is compared with the running total in pumps.
    int stop_after_pumps = 0;
    int status_updates = 0;

  private:
    CompileState& state_;
};

// An id without a text comes back as its number in brackets, so a wrong id shows up in the failed
// comparison.
class English : public TextTable {
  public:
    std::string Raw(unsigned id) const override {
        static const std::map<unsigned, std::string> texts = {
            {IDS_FREE_ON, "%s free on %s"},
            {IDS_FILES_FOLDERS, "%d Files, %d Folders"},
            {IDS_ENTRIES, "%d Entries"},
            {IDS_SELECTED, "%d selected"},
            {IDS_AUDIO_FILE_COUNT, "%d Audio Files"},
            {IDS_PHOTO_COUNT, "%d Photo"},
            {IDS_NO_SPACE, "Not enough space on disc"},
            {IDS_NOT_FOUND, "Not found"}};
        const auto it = texts.find(id);
        return it == texts.end() ? "<rs" + std::to_string(id) + ">" : it->second;
    }
};

class CompileListTest : public ::testing::Test {
  protected:
    // The list works on these same objects, which is why it is declared last: they are built
    // before it and destroyed after it.
    CompileListTest() : hooks(state), list(rows, state, tree, hooks, texts, '\\') {
        // Reset puts in the marker row, which stays behind the entries and is not one of them.
        list.Reset();
        tree.Folder("C:\\Photos");
        tree.Folder("C:\\Photos\\Trip");
        tree.File("C:\\Photos\\Trip\\a.jpg", 5000);  // 3 sectors
        tree.Folder("C:\\Photos\\Trip\\Day 1");
        tree.File("C:\\Photos\\Trip\\Day 1\\b.jpg", 2048);  // 1 sector
        tree.Folder("C:\\Photos\\Trip\\Empty");
        tree.File("C:\\Photos\\x.txt", 100);
        tree.File("C:\\Photos\\y.txt", 100);
        tree.File("C:\\Photos\\z.txt", 100);
    }
    // Includes the marker row, so the expected lists below end in kMarkerLabel.
    std::vector<std::string> Labels() const {
        std::vector<std::string> out;
        for (int i = 0; i < rows.Count(); ++i) out.push_back(rows.Text(i, 0));
        return out;
    }
    // Besides returning the texts, UpdateStatusLine writes estimated_sectors and record_state into
    // the state, so tests also call this for its effect on what follows.
    StatusTexts Status(const DiscFields& disc, Task task = Task::kData, int width = 100) {
        return UpdateStatusLine(state, list, task, disc, width, texts);
    }

    VectorRowStore rows;
    CompileState state;
    TreeSearch tree;
    English texts;
    Hooks hooks;
    CompileList list;
};

// For a CD-R the capacity is free_blocks + next_writable, so the -1 is not used as a size and the
// disc measures 359847 sectors.
DiscFields BlankCdR() {
    DiscFields d;
    d.state = 1;
    d.media_kind = RV_MEDIA_CD_R;
    d.blank = d.writable = 1;
    d.free_blocks = 359847;
    d.track_count = 1;
    d.next_writable = 0;
    d.capacity = -1;
    return d;
}

TEST_F(CompileListTest, AnEmptyListHoldsOnlyTheMarkerRowAndShowsZeroes) {
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows.Text(0, 0), "   -------");
    EXPECT_EQ(rows.Image(0), -1);
    EXPECT_EQ(list.Entries(), 0);
    EXPECT_FALSE(list.HoldsEntry());
    const StatusTexts s = Status(BlankCdR());
    EXPECT_EQ(s.summary, "   0 Entries   0 Files, 0 Folders   0KB");
    EXPECT_EQ(s.fill_width, 0);
    EXPECT_EQ(state.record_state, 0);
    const CommandStates c = UpdateCommandStates(state, list, PageKind::kData, BlankCdR());
    EXPECT_FALSE(c.next);
    EXPECT_TRUE(c.back);
    EXPECT_FALSE(c.remove);
    // Selecting the marker row alone is no selection.
    rows.SetSelected(0, true);
    EXPECT_EQ(UpdateCommandStates(state, list, PageKind::kData, BlankCdR()).selected, 0);
    // With no entry selected, the insertion point is the index of the marker row, here 0.
    EXPECT_EQ(list.InsertionPoint(), 0);
}

TEST_F(CompileListTest, FilesCountTheirOwnRoundedUpSectors) {
    struct Case {
        std::uint64_t size;
        std::int32_t sectors;
        const char* summary;
    } cases[] = {{2048, 1, "2KB"},
                 {2049, 2, "4KB"},
                 {0, 0, "0KB"},
                 {4294967296ull + 2048, 2097153, "4.00GB"}};  // past 32 bits of size
    // The entry_ fields describe the entry just added, while the total_ fields grow with each
    // round. In the last case 4294967296 / 2048 is 2097152 sectors, plus one for the remaining
    // 2048 bytes.
    for (const Case& c : cases) {
        const std::string path = "C:\\f" + std::to_string(c.size);
        tree.File(path, c.size);
        EXPECT_EQ(list.AddEntry(list.Entries(), path), 1);
        const int row = list.Entries() - 1;
        EXPECT_EQ(rows.Data(row), c.sectors) << c.size;
        EXPECT_EQ(rows.Text(row, 2), c.summary) << c.size;
        EXPECT_EQ(rows.Text(row, 1), "\\f" + std::to_string(c.size));
        EXPECT_EQ(rows.Image(row), 7);
        EXPECT_EQ(state.entry_files, 1);
        EXPECT_EQ(state.entry_sectors, c.sectors);
    }
    EXPECT_EQ(state.total_files, 4);
    EXPECT_EQ(state.total_folders, 0);
    EXPECT_EQ(state.total_sectors, 1 + 2 + 0 + 2097153);
}

TEST_F(CompileListTest, AFolderCountsEverythingBelowItButNotItself) {
    // Given without a separator, the folder gets one in both columns. Below it lie a.jpg with 3
    // sectors, b.jpg with 1, and the folders Day 1 and Empty: 4 sectors, or 8KB.
    EXPECT_EQ(list.AddEntry(0, "C:\\Photos\\Trip"), 1);
    ASSERT_EQ(list.Entries(), 1);
    EXPECT_EQ(rows.Text(0, 0), "C:\\Photos\\Trip\\");
    EXPECT_EQ(rows.Text(0, 1), "\\Trip\\");
    EXPECT_EQ(rows.Text(0, 2), "2 Files, 2 Folders   8KB");
    EXPECT_EQ(rows.Data(0), 4);
    EXPECT_EQ(state.total_files, 2);
    EXPECT_EQ(state.total_folders, 2);
    EXPECT_EQ(state.total_sectors, 4);
    // Messages were processed after every item.
    EXPECT_EQ(hooks.pumps, 4);

    tree.Folder("C:\\Many");
    for (int i = 0; i < 1000; ++i) tree.File("C:\\Many\\" + std::to_string(i), 1);
    list.AddEntry(list.Entries(), "C:\\Many\\");
    EXPECT_EQ(rows.Data(1), 1000);
    EXPECT_EQ(rows.Text(1, 2), "1000 Files, 0 Folders   1.95MB");
    EXPECT_EQ(rows.Text(rows.Count() - 1, 0), kMarkerLabel);
}

TEST_F(CompileListTest, DefaultDestinationsAreTheLastComponentAtTheRoot) {
    EXPECT_EQ(DefaultDestination("C:\\Photos\\a.jpg", '\\'), "\\a.jpg");
    EXPECT_EQ(DefaultDestination("C:\\Photos\\Trip\\", '\\'), "\\Trip\\");
    // A drive root has no last component to take, so it is returned unchanged.
    EXPECT_EQ(DefaultDestination("D:\\", '\\'), "D:\\");
    // The source is split at the given separator, but the destination is written with backslashes.
    EXPECT_EQ(DefaultDestination("/home/u/Trip/", '/'), "\\Trip\\");
}

TEST_F(CompileListTest, TheSameSourceAndDestinationReplacesTheEarlierEntry) {
    tree.File("C:\\one", 1);
    list.AddEntry(0, "C:\\Photos\\Trip\\");
    list.AddEntry(1, "C:\\one");
    // Again, differently cased, at the end: one entry, at the new place.
    list.AddEntry(2, "c:\\PHOTOS\\Trip\\");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C:\\one", "c:\\PHOTOS\\Trip\\", kMarkerLabel}));
    // Trip gives 2 files and 4 sectors, C:\one gives 1 and 1. The replaced entry was taken off the
    // totals before its successor was added, otherwise there would be 5 files and 9 sectors.
    EXPECT_EQ(state.total_files, 3);
    EXPECT_EQ(state.total_folders, 2);
    EXPECT_EQ(state.total_sectors, 5);

    // The same source for two places on the disc is two entries.
    list.Reset();
    list.AddEntry(0, "C:\\Photos\\Trip\\", std::string("\\A\\"));
    list.AddEntry(1, "C:\\Photos\\Trip\\", std::string("\\B\\"));
    EXPECT_EQ(list.Entries(), 2);
    EXPECT_EQ(state.total_files, 4);
    list.AddEntry(2, "C:\\Photos\\Trip\\", std::string("\\A\\"));
    EXPECT_EQ(list.Entries(), 2);
    EXPECT_EQ(rows.Text(0, 1), "\\B\\");
    EXPECT_EQ(rows.Text(1, 1), "\\A\\");
    EXPECT_EQ(state.total_files, 4);
}

TEST_F(CompileListTest, DuplicatesAreFoundAfterRemovalsAndResetsAndAmongRowsThereBefore) {
    tree.File("C:\\one", 1);
    tree.File("C:\\two", 1);
    list.AddEntry(0, "C:\\one");
    list.AddEntry(1, "C:\\two");
    list.RemoveEntry(0);
    // Removed, it is no duplicate any more; added again, it is one.
    list.AddEntry(1, "C:\\one");
    // The destination is given because the default would be \ONE; this way the two entries differ
    // in the case of the source alone.
    list.AddEntry(2, "C:\\ONE", std::string("\\one"));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C:\\two", "C:\\ONE", kMarkerLabel}));
    EXPECT_EQ(state.total_files, 2);

    // A list over rows that were there before it knows their entries.
    CompileList again(rows, state, tree, hooks, texts, '\\');
    // Without a Reset the rows stay as they are. C:\two is found at 0 and removed, and the new row
    // follows C:\ONE; the shared total remains 2.
    again.AddEntry(2, "C:\\two");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C:\\ONE", "C:\\two", kMarkerLabel}));
    EXPECT_EQ(state.total_files, 2);

    // The rows were last changed through the other list. After the reset, both files must go in as
    // new entries, in the order they are added.
    list.Reset();
    list.AddEntry(0, "C:\\two");
    list.AddEntry(1, "C:\\one");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C:\\two", "C:\\one", kMarkerLabel}));
}

TEST_F(CompileListTest, AnIndexPastTheMarkerRowIsClampedToIt) {
    tree.File("C:\\one", 1);
    list.AddEntry(50, "C:\\one");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C:\\one", kMarkerLabel}));
}

TEST_F(CompileListTest, DroppedPathsGoBeforeTheFirstSelectedEntryInDropOrder) {
    for (const char* name : {"C:\\e1", "C:\\e2", "C:\\e3"}) {
        tree.File(name, 1);
        list.AddEntry(list.Entries(), name);
    }
    // Row 1 is C:\e2, so the three paths take rows 1, 2 and 3; the place has to move down after
    // each one, or they would come out reversed.
    rows.SetSelected(1, true);
    list.AddPaths({"C:\\Photos\\x.txt", "C:\\Photos\\y.txt", "C:\\Photos\\z.txt"});
    EXPECT_EQ(Labels(),
              (std::vector<std::string>{"C:\\e1", "C:\\Photos\\x.txt", "C:\\Photos\\y.txt",
                                        "C:\\Photos\\z.txt", "C:\\e2", "C:\\e3", kMarkerLabel}));
    // Nothing selected: they go to the end.
    list.Reset();
    list.AddPaths({"C:\\e1", "C:\\e2"});
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C:\\e1", "C:\\e2", kMarkerLabel}));
}

TEST_F(CompileListTest, ADroppedDuplicateOfAnEarlierEntryKeepsTheDropTogether) {
    for (const char* name : {"C:\\e1", "C:\\e2", "C:\\e3"}) {
        tree.File(name, 1);
        list.AddEntry(list.Entries(), name);
    }
    // The drop starts at row 2, before e3. Removing the old e1 from row 0 shifts the rows up, so
    // the new e1 stands at 1 and x belongs at 2; simply counting on to 3 would put it behind e3.
    rows.SetSelected(2, true);
    // e1 moves down to the drop place; x follows it rather than landing after e3.
    list.AddPaths({"C:\\e1", "C:\\Photos\\x.txt"});
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C:\\e2", "C:\\e1", "C:\\Photos\\x.txt", "C:\\e3",
                                                  kMarkerLabel}));
    EXPECT_EQ(state.total_files, 4);
}

TEST_F(CompileListTest, AMissingSourceIsAnEntryThatCountsNothing) {
    tree.File("C:\\one", 4096);
    list.AddEntry(0, "C:\\one");
    // The result is 0 although a row is added: it tells that the source was not counted, not that
    // the list is unchanged.
    EXPECT_EQ(list.AddEntry(1, "C:\\gone\\"), 0);
    ASSERT_EQ(list.Entries(), 2);
    EXPECT_EQ(rows.Text(1, 0), "C:\\gone\\");
    EXPECT_EQ(rows.Text(1, 1), "\\gone\\");
    EXPECT_EQ(rows.Text(1, 2), " > Not found < ");
    EXPECT_EQ(rows.Image(1), -1);
    // The -1 marks a missing source and differs from the 0 sectors of an empty file.
    EXPECT_EQ(rows.Data(1), -1);
    EXPECT_EQ(state.total_files, 1);
    EXPECT_EQ(state.total_sectors, 2);
    // A recording sees both, the missing one as a folder source it will not find.
    const std::vector<EntryFacts> all = list.AllEntries();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].source, "C:\\one");
    EXPECT_EQ(all[0].sectors, 2);
    EXPECT_EQ(all[1].destination, "\\gone\\");
    EXPECT_EQ(all[1].sectors, -1);
    // The folder flag is false even though the source ends in a separator.
    EXPECT_FALSE(all[1].folder);
    EntryFacts facts;
    // For a missing source ReadEntry returns false and gives zero counts, in the facts as well as
    // in the entry_ fields of the state.
    EXPECT_FALSE(list.ReadEntry(1, &facts));
    EXPECT_EQ(facts.files, 0);
    EXPECT_EQ(state.entry_sectors, 0);
    // The -1 in the row must not be taken for a count: subtracting it would raise total_sectors
    // from 2 to 3.
    list.RemoveEntry(1);
    EXPECT_EQ(state.total_files, 1);
    EXPECT_EQ(state.total_sectors, 2);
    EXPECT_EQ(list.Entries(), 1);
    // The marker row is never removed.
    list.RemoveEntry(1);
    EXPECT_EQ(rows.Count(), 2);
}

TEST_F(CompileListTest, AStoppedFolderCountIsNotAdded) {
    list.AddEntry(0, "C:\\Photos\\x.txt");
    // Trip needs four pumps, one for each item below it, so the stop comes halfway through the
    // count.
    hooks.stop_after_pumps = hooks.pumps + 2;
    // A stopped count also returns 0, but unlike a missing source it leaves no row, and the items
    // counted so far are dropped from the totals.
    EXPECT_EQ(list.AddEntry(0, "C:\\Photos\\Trip\\"), 0);
    EXPECT_EQ(list.Entries(), 1);
    EXPECT_EQ(state.total_files, 1);
    EXPECT_EQ(state.total_folders, 0);
    EXPECT_EQ(state.total_sectors, 1);
}

TEST_F(CompileListTest, ReadEntryTakesTheCountsBackFromTheSummaryInAnyLanguage) {
    // Changes the one text that holds the counts and takes the others from the base class.
    class German : public English {
      public:
        std::string Raw(unsigned id) const override {
            return id == IDS_FILES_FOLDERS ? "%d Dateien, %d Ordner" : English::Raw(id);
        }
    } german;
    CompileList de(rows, state, tree, hooks, german, '\\');
    // This list shares rows and state with the fixture's list, so the reset applies to both.
    de.Reset();
    de.AddEntry(0, "C:\\Photos\\");
    EntryFacts f;
    EXPECT_TRUE(de.ReadEntry(0, &f));
    // Photos holds x, y and z with one sector each besides Trip's 2 files and 4 sectors: 5 files,
    // 7 sectors, 14KB. The folders are Trip, Day 1 and Empty.
    EXPECT_EQ(f.summary, "5 Dateien, 3 Ordner   14KB");
    EXPECT_EQ(f.files, 5);
    EXPECT_EQ(f.folders, 3);
    EXPECT_EQ(f.sectors, 7);
    // Removal subtracts what is read back from the row, so a wrongly read number would leave a
    // remainder in the totals.
    de.RemoveEntry(0);
    EXPECT_EQ(state.total_files, 0);
    EXPECT_EQ(state.total_folders, 0);
    EXPECT_EQ(state.total_sectors, 0);
}

TEST_F(CompileListTest, RefreshCountsTheSourceAgainAndMarksAVanishedOne) {
    tree.File("C:\\grows", 1);
    list.AddEntry(0, "C:\\grows");
    list.AddEntry(1, "C:\\Photos\\Trip\\", std::string("\\Holiday\\"));
    tree.File("C:\\grows", 3 * 2048);
    tree.Remove("C:\\Photos\\Trip\\a.jpg");
    list.RefreshAll();
    EXPECT_EQ(rows.Data(0), 3);
    EXPECT_EQ(rows.Text(1, 2), "1 Files, 2 Folders   2KB");
    EXPECT_EQ(rows.Text(1, 1), "\\Holiday\\");
    EXPECT_EQ(state.total_files, 2);
    EXPECT_EQ(state.total_folders, 2);
    EXPECT_EQ(state.total_sectors, 4);

    tree.Remove("C:\\grows");
    // The entry stays in the list as a missing one; a refresh does not remove rows.
    EXPECT_EQ(list.RefreshEntry(0), 0);
    EXPECT_EQ(rows.Data(0), -1);
    EXPECT_EQ(rows.Image(0), -1);
    EXPECT_EQ(rows.Text(0, 2), " > Not found < ");
}

TEST_F(CompileListTest, AStoppedRefreshKeepsTheCountsOfTheEntriesNotLookedAt) {
    for (const char* name : {"C:\\Photos\\x.txt", "C:\\Photos\\y.txt", "C:\\Photos\\Trip\\"})
        list.AddEntry(list.Entries(), name);
    // The tree does not change in between, so a complete refresh would arrive at these totals too.
    // Setting them to zero first and then adding up just the entries reached before the stop would
    // come out too low.
    const CompileState before = state;
    hooks.stop_after_pumps = hooks.pumps + 1;
    list.RefreshAll();
    EXPECT_EQ(state.total_files, before.total_files);
    EXPECT_EQ(state.total_folders, before.total_folders);
    EXPECT_EQ(state.total_sectors, before.total_sectors);
}

TEST_F(CompileListTest, RemoveTakesTheSelectionAndSelectsWhatStandsInItsPlace) {
    for (const char* name :
         {"C:\\Photos\\x.txt", "C:\\Photos\\y.txt", "C:\\Photos\\z.txt", "C:\\Photos\\Trip\\"})
        list.AddEntry(list.Entries(), name);
    rows.SetSelected(1, true);
    rows.SetSelected(2, true);
    list.RemoveSelected();
    EXPECT_EQ(Labels(),
              (std::vector<std::string>{"C:\\Photos\\x.txt", "C:\\Photos\\Trip\\", kMarkerLabel}));
    // Rows 1 and 2 are gone and Trip has moved up to row 1, where the first removed entry stood.
    EXPECT_TRUE(rows.Selected(1));
    EXPECT_EQ(list.SelectedEntries(), 1);
    EXPECT_EQ(state.total_files, 3);
    EXPECT_EQ(state.total_sectors, 5);
    // The last entry removed: the marker row is selected, which counts as nothing.
    list.RemoveSelected();
    // The marker row can be selected like another row, but SelectedEntries leaves it out, which
    // gives 0 here.
    EXPECT_TRUE(rows.Selected(1));
    EXPECT_EQ(list.SelectedEntries(), 0);
}

TEST_F(CompileListTest, LongOperationsShowTheStatusAfterEveryTenthAndTheLastTen) {
    std::vector<std::string> paths;
    for (int i = 0; i < 25; ++i) {
        paths.push_back("C:\\d\\" + std::to_string(i));
        tree.File(paths.back(), 1);
    }
    // Item 20 meets both rules but brings one update: item 10 gives 1 and items 16 to 25 give 10,
    // together 11.
    list.AddPaths(paths);
    // Items 10 and 20, then 16 to 25.
    EXPECT_EQ(hooks.status_updates, 11);
    EXPECT_EQ(list.Entries(), 25);
}

TEST_F(CompileListTest, FolderContentsComeFoldersFirstEachAtTheRoot) {
    list.AddFolderContents("C:\\Photos\\");
    EXPECT_EQ(Labels(),
              (std::vector<std::string>{"C:\\Photos\\Trip\\", "C:\\Photos\\x.txt",
                                        "C:\\Photos\\y.txt", "C:\\Photos\\z.txt", kMarkerLabel}));
    EXPECT_EQ(rows.Text(0, 1), "\\Trip\\");
    EXPECT_EQ(rows.Text(1, 1), "\\x.txt");
    // The operation must not leave its busy state behind.
    EXPECT_EQ(state.record_state, 0);
    // With four entries each is among the last ten, so each one brings an update.
    EXPECT_EQ(hooks.status_updates, 4);

    // A stop in the folder pass skips the files.
    list.Reset();
    hooks.stop_after_pumps = hooks.pumps + 5;  // four items of Trip, then the entry
    list.AddFolderContents("C:\\Photos\\");
    // The count of Trip was finished when the stop came, so its entry stays, while x, y and z are
    // not added.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C:\\Photos\\Trip\\", kMarkerLabel}));
}

TEST_F(CompileListTest, TheStatusLineCountsEntriesSelectionAndTheEstimate) {
    tree.Folder("C:\\Many");
    for (int i = 0; i < 16; ++i) tree.File("C:\\Many\\" + std::to_string(i), 4096);
    list.AddEntry(0, "C:\\Many\\");
    // Many gives 16 files of 2 sectors and Trip 2 files with 4 sectors. In the estimate the first
    // 2 is the number of folders, and 18 / 8 is cut to 2.
    list.AddEntry(1, "C:\\Photos\\Trip\\");
    rows.SetSelected(1, true);
    // 18 files, 2 folders, 36 sectors: 2 + 18 / 8 + 36 + 182 = 222 sectors.
    StatusTexts s = Status(BlankCdR());
    EXPECT_EQ(state.estimated_sectors, 222);
    EXPECT_EQ(s.summary, "   2 Entries (1 selected)   18 Files, 2 Folders   444KB");
    EXPECT_EQ(s.free_space, "702.39MB free on CD");  // (359847 - 222) * 2 KB
    EXPECT_EQ(state.record_state, 1);
    // The music and photo texts count files in place of entries and leave the folders out; the
    // size is the same estimate.
    EXPECT_EQ(Status(BlankCdR(), Task::kMusic).summary, "   18 Audio Files (1 selected)   444KB");
    EXPECT_EQ(Status(BlankCdR(), Task::kPhotos).summary, "   18 Photo (1 selected)   444KB");
    // A busy operation keeps its record state.
    state.record_state = CompileState::kBusy;
    Status(BlankCdR());
    EXPECT_EQ(state.record_state, CompileState::kBusy);

    // Only empty folders: nothing to estimate.
    state.record_state = 0;
    list.Reset();
    tree.Folder("C:\\Hollow");
    tree.Folder("C:\\Hollow\\In");
    list.AddEntry(0, "C:\\Hollow\\");
    s = Status(BlankCdR());
    // The estimate stays 0 rather than 1 folder + 182, yet the record state becomes 1 because the
    // list holds an entry.
    EXPECT_EQ(state.total_sectors, 0);
    EXPECT_EQ(state.estimated_sectors, 0);
    EXPECT_EQ(s.summary, "   1 Entries   0 Files, 1 Folders   0KB");
    EXPECT_EQ(state.record_state, 1);
}

// Write-once media are measured as free_blocks + next_writable, 1000 + 500. Rewritable media use
// the capacity they report, and a CD-RW reporting -1 counts as 333000 sectors.
TEST(DiscCapacity, FollowsTheKindOfMedium) {
    struct Case {
        int kind;
        int free_blocks, next_writable, capacity;
        std::int32_t expected;
    } cases[] = {
        {RV_MEDIA_CD_R, 1000, 500, -1, 1500},
        {RV_MEDIA_CD_RW, 1000, 500, -1, 333000},  // capacity unknown
        {RV_MEDIA_CD_RW, 1000, 500, 295000, 295000},
        {RV_MEDIA_DVD_RW, 1000, 500, 2295104, 2295104},
        {RV_MEDIA_DVD_PLUS_RW, 1000, 500, 2295104, 2295104},
        {RV_MEDIA_DVD_RAM, 1000, 500, 2236704, 2236704},
        {RV_MEDIA_DVD_R, 1000, 500, -1, 1500},
        {RV_MEDIA_DVD_PLUS_R, 1000, 500, -1, 1500},
        {RV_MEDIA_DVD_PLUS_R_DL, 1000, 500, -1, 1500},
    };
    for (const Case& c : cases) {
        DiscFields d;
        d.media_kind = c.kind;
        d.free_blocks = c.free_blocks;
        d.next_writable = c.next_writable;
        d.capacity = c.capacity;
        EXPECT_EQ(DiscCapacity(d), c.expected) << c.kind;
    }
}

TEST_F(CompileListTest, FreeSpaceAndFillBarAgainstTheDisc) {
    tree.File("C:\\big", 2048ull * 818);  // 818 + 1/8 + 182 = 1000 sectors estimated
    list.AddEntry(0, "C:\\big");
    DiscFields d = BlankCdR();
    d.free_blocks = 3000;
    d.next_writable = 1000;  // capacity 4000, used 2000
    StatusTexts s = Status(d, Task::kData, 101);
    EXPECT_EQ(state.estimated_sectors, 1000);
    // 3000 - 1000 leaves 2000 sectors, or 4000KB. That is 3.906MB, and the text cuts it to two
    // places, while the bar below is rounded.
    EXPECT_EQ(s.free_space, "3.90MB free on CD");
    EXPECT_EQ(s.fill_width, 51);  // 2000 * 101 / 4000 = 50.5, rounded
    EXPECT_TRUE(UpdateCommandStates(state, list, PageKind::kData, d).next);

    // One sector short of the estimate: the message replaces the free space, the bar stops at its
    // full width and next is switched off.
    d.free_blocks = 999;  // capacity 1999, used 2000
    s = Status(d, Task::kData, 101);
    EXPECT_EQ(s.free_space, "Not enough space on disc");
    EXPECT_EQ(s.fill_width, 101);
    EXPECT_FALSE(UpdateCommandStates(state, list, PageKind::kData, d).next);
    // A disc with sessions on it says nothing, and may still be tried.
    d.track_count = 3;
    s = Status(d, Task::kData, 101);
    EXPECT_EQ(s.free_space, "");
    EXPECT_TRUE(UpdateCommandStates(state, list, PageKind::kData, d).next);

    // A tiny amount on a large disc still shows one pixel; no capacity, no bar.
    d = BlankCdR();
    // 1000 * 101 / 359847 is about 0.28 and would round to nothing, so the bar is raised to one
    // pixel.
    EXPECT_EQ(Status(d, Task::kData, 101).fill_width, 1);
    d.free_blocks = 0;
    d.media_kind = RV_MEDIA_DVD_PLUS_RW;
    d.capacity = 0;
    EXPECT_EQ(Status(d, Task::kData, 101).fill_width, 0);
    // A blank CD-RW of unknown capacity is measured against 333,000 sectors.
    d = BlankCdR();
    d.media_kind = RV_MEDIA_CD_RW;
    d.free_blocks = 0;
    s = Status(d, Task::kData, 333);
    // 1000 * 333 / 333000 is exactly 1.
    EXPECT_EQ(s.fill_width, 1);
    EXPECT_EQ(s.free_space, "0KB free on CD");
}

TEST_F(CompileListTest, CommandStatesFollowTheSelectionPerPage) {
    for (const char* name : {"C:\\Photos\\x.txt", "C:\\Photos\\y.txt"})
        list.AddEntry(list.Entries(), name);
    // Called for its effect: it sets record_state to 1, as checked at the end.
    Status(BlankCdR());
    rows.SetSelected(0, true);
    CommandStates c = UpdateCommandStates(state, list, PageKind::kAudio, BlankCdR());
    EXPECT_TRUE(c.remove && c.play && c.album_folder && c.next);
    c = UpdateCommandStates(state, list, PageKind::kPhoto, BlankCdR());
    EXPECT_TRUE(c.photo_folder && c.rotate);
    // Removing and the photo folder work on several entries, but rotate and play are off once two
    // are selected. The marker row does not count, so three selected rows give 2.
    rows.SetSelected(1, true);
    rows.SetSelected(2, true);  // the marker row
    c = UpdateCommandStates(state, list, PageKind::kPhoto, BlankCdR());
    EXPECT_EQ(c.selected, 2);
    EXPECT_TRUE(c.photo_folder);
    EXPECT_FALSE(c.rotate);
    c = UpdateCommandStates(state, list, PageKind::kAudio, BlankCdR());
    EXPECT_FALSE(c.play);
    EXPECT_EQ(state.record_state, 1);
}

TEST(FillDirectives, FillsInOrderAndLeavesTheRest) {
    EXPECT_EQ(FillDirectives("%d Files, %d Folders", {"3", "4"}), "3 Files, 4 Folders");
    EXPECT_EQ(FillDirectives("%s free on %s", {"1.00MB", "CD"}), "1.00MB free on CD");
    // Width, zero padding and left alignment apply to values handed over as text, and "%%" becomes
    // a percent sign without using up a value.
    EXPECT_EQ(FillDirectives("100%% %03d|%-3d|%3s", {"7", "7", "ab"}), "100% 007|7  | ab");
    // A directive with no value left stays in the text as it is.
    EXPECT_EQ(FillDirectives("%d and %d", {"1"}), "1 and %d");
    EXPECT_EQ(FillDirectives("ends with %", {}), "ends with %");
}

}  // namespace
}  // namespace brenk
