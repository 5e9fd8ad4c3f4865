// The compile list of a content page: the files and folders the next recording puts on
// the disc, kept in the rows of the page's list control (behind RowStore) with a marker
// row at the end, and the running totals, the size estimate and the status texts under
// the list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "drive_table.h"

namespace brenk {

// The label of the last row, which is never an entry.
inline constexpr char kMarkerLabel[] = "   -------";
// Texts are read back from the rows with room for this many characters.
inline constexpr std::size_t kRowTextLimit = 255;

// The rows of a report-style list: a label (column 0) with an image and a signed item
// datum, further text columns, and a selection.
class RowStore {
  public:
    virtual ~RowStore() = default;
    virtual int Count() const = 0;
    // Inserts a row before `index` (0 to Count()).
    virtual void Insert(int index, const std::string& label, int image, std::int32_t data) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    // Column 0 is the label; at most kRowTextLimit characters come back.
    virtual std::string Text(int index, int column) const = 0;
    virtual void SetText(int index, int column, const std::string& text) = 0;
    virtual int Image(int index) const = 0;
    virtual void SetImage(int index, int image) = 0;
    virtual std::int32_t Data(int index) const = 0;
    virtual void SetData(int index, std::int32_t data) = 0;
    virtual bool Selected(int index) const = 0;
    // Selects and focuses the row (alone) and scrolls it into view.
    virtual void SelectOnly(int index) = 0;
    // The number of selected rows, and the first of them (-1 when none is). A list control
    // knows both without being asked row by row.
    virtual int SelectedCount() const;
    virtual int FirstSelected() const;
};

// Rows in memory, for tests and for lists that are not shown.
class VectorRowStore : public RowStore {
  public:
    struct Row {
        std::vector<std::string> texts;  // [0] is the label
        int image = -1;
        std::int32_t data = 0;
        bool selected = false;
    };
    int Count() const override { return static_cast<int>(rows_.size()); }
    void Insert(int index, const std::string& label, int image, std::int32_t data) override;
    void Delete(int index) override;
    void Clear() override { rows_.clear(); }
    std::string Text(int index, int column) const override;
    void SetText(int index, int column, const std::string& text) override;
    int Image(int index) const override { return rows_.at(index).image; }
    void SetImage(int index, int image) override { rows_.at(index).image = image; }
    std::int32_t Data(int index) const override { return rows_.at(index).data; }
    void SetData(int index, std::int32_t data) override { rows_.at(index).data = data; }
    bool Selected(int index) const override { return rows_.at(index).selected; }
    void SelectOnly(int index) override;
    void SetSelected(int index, bool selected) { rows_.at(index).selected = selected; }
    const Row& row(int index) const { return rows_.at(index); }

  private:
    std::vector<Row> rows_;
};

// The counts and flags the pages share (part of the wizard context).
struct CompileState {
    std::int32_t total_files = 0;
    std::int32_t total_folders = 0;
    std::int32_t total_sectors = 0;
    std::int32_t estimated_sectors = 0;
    // Counts of the entry last added, refreshed or read.
    std::int32_t entry_files = 0;
    std::int32_t entry_folders = 0;
    std::int32_t entry_sectors = 0;
    bool stop_requested = false;
    int record_state = 0;  // 0 nothing to record, 1 something to record, kBusy a long operation
    bool search_running = false;

    static constexpr int kBusy = 10;
};

// One item the file search reports.
struct FoundItem {
    std::string path;  // a folder's found under a pattern ends with the separator
    bool folder = false;
    std::uint64_t size = 0;
};

// The engine's file search as the compile list uses it: `path` itself, or every match of
// a pattern in its last component, with `recurse` the contents of every folder matched
// (sub-folders before their contents). `each` returns false to stop. 0 when the search ran
// to its end, 28 when stopped, 202 when nothing matched.
class FileSearch {
  public:
    virtual ~FileSearch() = default;
    virtual int Find(const std::string& path, bool recurse,
                     const std::function<bool(const FoundItem&)>& each) = 0;
};

// The search through RvFindFiles (the engine must run).
std::unique_ptr<FileSearch> MakeEngineFileSearch();

// What the compile list asks of its page.
class CompileHooks {
  public:
    virtual ~CompileHooks() = default;
    // Processes pending window messages (a stop request may arrive meanwhile).
    virtual void Pump() = 0;
    // The index of the source's small icon in the system image list.
    virtual int IconOf(const std::string& source) = 0;
    // The status line is to be shown again (during long operations).
    virtual void StatusChanged() = 0;
};

// Texts by number, raw (their directives still in them).
class TextTable {
  public:
    virtual ~TextTable() = default;
    virtual std::string Raw(unsigned id) const = 0;
};

// `format` with each "%d", "%u", "%s" (flags and width allowed, "%%" a percent sign) filled
// with the next of `args`, already written as text; a directive without an argument stays.
std::string FillDirectives(std::string_view format, const std::vector<std::string>& args);

// Everything one entry holds.
struct EntryFacts {
    std::string source;
    std::string destination;
    std::string summary;
    std::int32_t sectors = 0;  // -1: the source was not found
    std::int32_t files = 0;
    std::int32_t folders = 0;
    bool folder = false;  // a folder entry whose source was found
};

// The local path separator (folder sources end with it; paths on the disc use "\").
char LocalSeparator();

// "\" and the last component of a source ("C:\Photos\Trip\" -> "\Trip\"); a source with no
// separator before its last character keeps its whole text.
std::string DefaultDestination(std::string_view source, char separator = LocalSeparator());

// The compile list over the rows of a list control. Its rows change only through it (the
// duplicate check keeps the source and destination of every entry beside them).
class CompileList {
  public:
    CompileList(RowStore& rows, CompileState& state, FileSearch& search, CompileHooks& hooks,
                const TextTable& texts, char separator = LocalSeparator());

    // All rows deleted, the marker row inserted, the totals zeroed.
    void Reset();

    int Rows() const { return rows_.Count(); }
    // Entries are the rows before the marker row.
    int Entries() const;
    bool HoldsEntry() const { return Entries() > 0; }
    // Selected entries (the marker row never counts).
    int SelectedEntries() const;
    // The first selected entry, or the marker row's position when none is.
    int InsertionPoint() const;

    // Adds a file or folder as a new entry at `index` (clamped to the marker row). 1 when
    // the source was found and added; 0 when it was not found (the entry is added, marked
    // so) or when a stop request ended the counting of a folder (nothing is added).
    // `placed` receives the row the entry went to, or -1 when nothing was added.
    int AddEntry(int index, const std::string& source,
                 const std::optional<std::string>& destination = std::nullopt,
                 int* placed = nullptr);
    // Reads row `index` and sets the entry counts; the folder flag of the facts is returned.
    bool ReadEntry(int index, EntryFacts* facts = nullptr);
    // Every entry from the first to the last (what a recording walks).
    std::vector<EntryFacts> AllEntries();
    // Takes the entry's counts off the totals and deletes its row.
    void RemoveEntry(int index);
    // Looks at the entry's source again and updates its icon, size and summary and the
    // totals. 0 when the source is missing now (or a stop request ended its counting: the
    // row and the totals keep the entry's earlier counts).
    int RefreshEntry(int index);

    // Long operations: messages are processed between items, the status line is shown
    // after each of the last ten items and after every tenth before, and a stop request
    // ends them early.
    // Every path at the insertion point, one after the other in their order.
    void AddPaths(const std::vector<std::string>& paths);
    // Recounts every entry from the first to the last. Stopped early, the entries not
    // recounted keep their counts in the totals.
    void RefreshAll();
    // Removes every selected entry, the last first, then selects the row now standing at
    // the lowest removed position.
    void RemoveSelected();
    // Appends every sub-folder of `folder` (ending with the separator), then every file,
    // each as an entry at the root of the disc; a stop request ends a pass and skips the
    // file pass after a stopped folder pass. The operation is busy meanwhile.
    void AddFolderContents(const std::string& folder);

  private:
    struct Counted {
        bool found = false;
        bool folder = false;
        bool stopped = false;
        std::int32_t files = 0, folders = 0, sectors = 0;
    };
    Counted Count(const std::string& source);
    std::string Summary(const Counted& c) const;
    std::string NotFoundSummary() const;
    void AddToTotals(std::int32_t files, std::int32_t folders, std::int32_t sectors);
    bool ItemDone(int done, int total);
    // The duplicate check's key of a label and a destination as the rows give them back.
    static std::string Key(std::string_view label, std::string_view destination);
    void ForgetKey(int index);

    RowStore& rows_;
    CompileState& state_;
    FileSearch& search_;
    CompileHooks& hooks_;
    const TextTable& texts_;
    char separator_;
    // The keys of every entry: a new entry whose key is not here has no duplicate, so the
    // rows are searched only when it is (adding n entries stays linear in n).
    std::unordered_multiset<std::string> keys_;
};

// The welcome page's tasks (the numbers of their radio buttons).
enum class Task { kMyDocuments = 1277, kMusic = 1278, kData = 1279, kPhotos = 1281 };

// What goes under the list.
struct StatusTexts {
    std::string summary;     // control 1156
    std::string free_space;  // control 1187
    int fill_width = 0;      // of the fill bar inside its frame
};

// The sectors the disc can take in all: rewritable DVDs their formatted capacity, a CD-RW
// its capacity (333,000 when unknown), everything else free blocks + next writable address.
std::int32_t DiscCapacity(const DiscFields& disc);
inline constexpr std::int32_t kUnknownCdRwCapacity = 333000;

// The status line, the free-space line and the fill width for a bar `inner_width` pixels
// wide; recomputes the estimate and, unless busy, the record state.
StatusTexts UpdateStatusLine(CompileState& state, const CompileList& list, Task task,
                             const DiscFields& disc, int inner_width, const TextTable& texts);

// The pages' commands that depend on the selection.
enum class PageKind { kData, kPhoto, kAudio };
struct CommandStates {
    int selected = 0;
    bool remove = false;
    bool play = false;          // audio
    bool album_folder = false;  // audio
    bool photo_folder = false;  // photo
    bool rotate = false;        // photo, both directions
    bool back = true;
    bool next = false;
};
// Unless busy, the record state follows whether the list holds an entry.
CommandStates UpdateCommandStates(CompileState& state, const CompileList& list, PageKind page,
                                  const DiscFields& disc);

}  // namespace brenk
