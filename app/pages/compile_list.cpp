/*
 * Keeps the files and folders chosen for a recording as rows above a closing marker row, and works
 * out the status line and command states from them. A source added or looked at again goes through
 * Count, which walks it with the file search; the result is written to the row and added to the
 * totals in the shared CompileState. An entry's counts live only in its row, so ReadEntry parses
 * them back out of the size datum and the summary text. Long operations pump messages between
 * steps and then test stop_requested, which the pumping may have set.
 */
#include "compile_list.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "number_text.h"
#include "resource.h"
#include "rvkit.h"

namespace brenk {

// ---- Rows in memory ----------------------------------------------------------------------

void VectorRowStore::Insert(int index, const std::string& label, int image, std::int32_t data) {
    Row row;
    row.texts.push_back(label);
    row.image = image;
    row.data = data;
    // An index out of range goes to the nearer end: with 3 rows, 7 inserts at 3 and -1 at 0.
    rows_.insert(rows_.begin() + std::clamp(index, 0, Count()), std::move(row));
}

// The index is not checked here, so it must name an existing row; the other accessors go through
// at(), which throws.
void VectorRowStore::Delete(int index) {
    rows_.erase(rows_.begin() + index);
}

// A column that was never set reads as empty. The cut at kRowTextLimit makes long texts come back
// as they would from a list control's buffer.
std::string VectorRowStore::Text(int index, int column) const {
    const Row& row = rows_.at(index);
    if (column < 0 || static_cast<std::size_t>(column) >= row.texts.size()) return {};
    return row.texts[column].substr(0, kRowTextLimit);
}

void VectorRowStore::SetText(int index, int column, const std::string& text) {
    Row& row = rows_.at(index);
    // Columns are created on demand, so setting column 2 of a row that has only a label leaves
    // column 1 empty. The column must not be negative.
    if (row.texts.size() <= static_cast<std::size_t>(column)) row.texts.resize(column + 1);
    row.texts[column] = text;
}

int RowStore::SelectedCount() const {
    int n = 0;
    for (int i = 0; i < Count(); ++i) n += Selected(i) ? 1 : 0;
    return n;
}

int RowStore::FirstSelected() const {
    for (int i = 0; i < Count(); ++i)
        if (Selected(i)) return i;
    return -1;
}

// An index that matches no row, such as -1, clears the whole selection.
void VectorRowStore::SelectOnly(int index) {
    for (int i = 0; i < Count(); ++i) rows_[i].selected = i == index;
}

// ---- Texts ------------------------------------------------------------------------------

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

// Works in one pass over the format and never scans an argument again, so a percent sign inside an
// argument is copied as it is.
std::string FillDirectives(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // Flags are read before the width, so in "%05d" the 0 is a flag and 5 the width: "42"
        // becomes "00042". With "%-5d" it becomes "42" and three blanks, and a minus flag
        // overrides a zero flag.
        bool zero = false, left = false;
        while (j < format.size() && (format[j] == '0' || format[j] == '-')) {
            (format[j] == '0' ? zero : left) = true;
            ++j;
        }
        std::size_t width = 0;
        while (j < format.size() && IsDigit(format[j])) {
            width = width * 10 + (format[j] - '0');
            ++j;
        }
        const bool known =
            j < format.size() && std::string_view("dusi").find(format[j]) != std::string_view::npos;
        // Only the percent sign is copied and i stays on it, so the rest of the directive follows
        // as ordinary text and "%x" comes out unchanged. No argument is used up.
        if (!known || next >= args.size()) {
            out += format[i];
            continue;
        }
        std::string arg = args[next++];
        if (arg.size() < width) {
            const std::string pad(width - arg.size(), zero && !left ? '0' : ' ');
            arg = left ? arg + std::string(width - arg.size(), ' ') : pad + arg;
        }
        out += arg;
        // Moves to the conversion letter; the loop's own increment then steps past it.
        i = j;
    }
    return out;
}

namespace {

std::string Num(std::int64_t v) {
    return std::to_string(v);
}

// A size in sectors as the lists show it.
std::string SectorText(std::int64_t sectors) {
    // A sector is 2048 bytes, hence two KB. The clamp comes before the doubling so that the
    // product still fits 32 unsigned bits (2147483647 * 2 = 4294967294), and a negative size shows
    // as zero.
    const std::int64_t kb = std::clamp<std::int64_t>(sectors, 0, UINT32_MAX / 2) * 2;
    return FormatSize(static_cast<std::uint32_t>(kb));
}

// Pins a 64-bit sum to the nearest 32-bit limit, where a plain cast would wrap a huge total round
// to a negative one.
std::int32_t Saturate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Does not depend on the locale: bytes outside A to Z pass unchanged, so accented letters that
// differ in case count as different.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Labels compared as the list compares paths: ignoring the case of Latin letters.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The first decimal number at or after `from`; 0 when there is none.
std::int32_t FirstNumber(const std::string& text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size() && !IsDigit(text[i])) ++i;
    std::int64_t v = 0;
    while (i < text.size() && IsDigit(text[i])) {
        // Capping after each digit keeps v at INT32_MAX or less, so the next multiplication by ten
        // cannot overflow 64 bits however long the run of digits is.
        v = std::min<std::int64_t>(v * 10 + (text[i] - '0'), INT32_MAX);
        ++i;
    }
    return static_cast<std::int32_t>(v);
}

}  // namespace

char LocalSeparator() {
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

std::string DefaultDestination(std::string_view source, char separator) {
    // This also keeps size() - 1 below from wrapping round on an empty source.
    if (source.size() < 2) return std::string(source);
    // The scan looks at the character before i, so a separator at the very end is not taken for
    // the start of the component. For "C:\a.txt" it stops at i = 3 and gives "\a.txt"; for "C:\"
    // it runs down to 0 and the source is returned whole.
    std::size_t i = source.size() - 1;
    while (i > 0 && source[i - 1] != separator) --i;
    if (i == 0) return std::string(source);
    std::string dest = "\\";
    dest.append(source.substr(i));
    // Only a closing separator needs changing, since the component holds no other: with '/' as
    // separator, "/home/trip/" becomes "\trip\".
    if (dest.back() == separator) dest.back() = '\\';
    return dest;
}

// ---- The list ---------------------------------------------------------------------------

CompileList::CompileList(RowStore& rows, CompileState& state, FileSearch& search,
                         CompileHooks& hooks, const TextTable& texts, char separator)
    : rows_(rows),
      state_(state),
      search_(search),
      hooks_(hooks),
      texts_(texts),
      separator_(separator) {
    // The rows may already hold entries when the list is built over them, so their keys are
    // collected first; otherwise duplicates of those entries would go unnoticed. The totals are
    // left as they are.
    for (int i = 0; i < Entries(); ++i) keys_.insert(Key(rows_.Text(i, 0), rows_.Text(i, 1)));
}

// The label is folded to lower case but the destination is not, which matches the comparison in
// AddEntry. Both are cut to kRowTextLimit so that a key made from a long source equals the one
// made later from its row. The line break keeps the two parts apart: "a" with "bc" and "ab" with
// "c" give different keys.
std::string CompileList::Key(std::string_view label, std::string_view destination) {
    std::string key;
    label = label.substr(0, kRowTextLimit);
    destination = destination.substr(0, kRowTextLimit);
    key.reserve(label.size() + 1 + destination.size());
    for (char c : label) key += AsciiLower(c);
    key += '\n';
    key += destination;
    return key;
}

// Must run while the row still exists, because the key is built from its texts. Erasing through
// the iterator drops a single copy, so another row with the same key keeps its own.
void CompileList::ForgetKey(int index) {
    const auto it = keys_.find(Key(rows_.Text(index, 0), rows_.Text(index, 1)));
    if (it != keys_.end()) keys_.erase(it);
}

// Leaves exactly one row, the marker, on which the counting of entries and the clamp in AddEntry
// rely. The entry counts and the estimate are not touched.
void CompileList::Reset() {
    keys_.clear();
    rows_.Clear();
    rows_.Insert(0, kMarkerLabel, -1, 0);
    state_.total_files = state_.total_folders = state_.total_sectors = 0;
}

// A list without even a marker row gives 0 instead of -1.
int CompileList::Entries() const {
    return std::max(rows_.Count() - 1, 0);
}

int CompileList::SelectedEntries() const {
    const int entries = Entries();
    // The marker stands at index Entries(). The count is compared first so that a list with no
    // rows is not asked for the state of a missing one.
    const bool marker = rows_.Count() > entries && rows_.Selected(entries);
    return std::max(rows_.SelectedCount() - (marker ? 1 : 0), 0);
}

int CompileList::InsertionPoint() const {
    const int first = rows_.FirstSelected();
    return first >= 0 && first < Entries() ? first : Entries();
}

std::string CompileList::NotFoundSummary() const {
    return " > " + texts_.Raw(IDS_NOT_FOUND) + " < ";
}

// A folder's text is more than display: ReadEntry takes the file and folder counts back out of it,
// so a change to its layout must be matched there.
std::string CompileList::Summary(const Counted& c) const {
    if (!c.found) return NotFoundSummary();
    if (!c.folder) return SectorText(c.sectors);
    return FillDirectives(texts_.Raw(IDS_FILES_FOLDERS), {Num(c.files), Num(c.folders)}) + "   " +
           SectorText(c.sectors);
}

// RemoveEntry passes negative counts to take an entry off. The sums are made in 64 bits so that
// they cannot overflow before they are saturated.
void CompileList::AddToTotals(std::int32_t files, std::int32_t folders, std::int32_t sectors) {
    state_.total_files = Saturate(std::int64_t{state_.total_files} + files);
    state_.total_folders = Saturate(std::int64_t{state_.total_folders} + folders);
    state_.total_sectors = Saturate(std::int64_t{state_.total_sectors} + sectors);
}

// Searches twice at most: first for the source itself, to learn whether it exists and is a folder,
// then for a folder's contents. The folder itself is not among the folders counted.
CompileList::Counted CompileList::Count(const std::string& source) {
    Counted c;
    std::string path = source;
    // The search matches the last component of a path, so a closing separator is taken off first;
    // a path that is nothing but the separator keeps it.
    if (path.size() > 1 && path.back() == separator_) path.pop_back();
    std::optional<FoundItem> first;
    search_.Find(path, false, [&](const FoundItem& item) {
        first = item;
        // One match is enough, so the search is stopped at once; if the callback never ran,
        // `first` stays empty and the source counts as not found.
        return false;
    });
    if (!first) return c;
    c.found = true;
    c.folder = first->folder;
    if (!c.folder) {
        c.files = 1;
        // Rounds up to whole sectors: 1 byte takes 1 sector, 2048 bytes take 1, 2049 take 2 and an
        // empty file none.
        c.sectors = Saturate(static_cast<std::int64_t>((first->size + 2047) / 2048));
        return c;
    }
    std::int64_t files = 0, folders = 0, sectors = 0;
    std::string pattern = path;
    if (pattern.back() != separator_) pattern += separator_;
    pattern += '*';
    search_.Find(pattern, true, [&](const FoundItem& item) {
        if (item.folder) {
            ++folders;
        } else {
            ++files;
            sectors += static_cast<std::int64_t>((item.size + 2047) / 2048);
        }
        // A stop request can arrive during this call, so the flag is read after it. The flag is
        // not cleared here: if it is already set on entry, the walk ends after its first item.
        hooks_.Pump();
        return !state_.stop_requested;
    });
    c.stopped = state_.stop_requested;
    c.files = Saturate(files);
    c.folders = Saturate(folders);
    c.sectors = Saturate(sectors);
    return c;
}

int CompileList::AddEntry(int index, const std::string& source,
                          const std::optional<std::string>& destination, int* placed) {
    if (placed) *placed = -1;
    // Supplies the marker row, without which the clamp further down would have an upper bound of
    // -1.
    if (rows_.Count() == 0) Reset();
    const Counted c = Count(source);
    // Leaves before rows, keys or totals have changed, so a half-counted folder leaves no trace.
    if (c.folder && c.stopped) return 0;
    std::string label = source;
    // The closing separator is how ReadEntry later tells a folder from a file. A source that was
    // not found keeps its text as given.
    if (c.folder && (label.empty() || label.back() != separator_)) label += separator_;
    state_.entry_files = c.files;
    state_.entry_folders = c.folders;
    state_.entry_sectors = c.found ? c.sectors : 0;
    if (c.found) AddToTotals(c.files, c.folders, c.sectors);
    const std::string dest = destination ? *destination : DefaultDestination(label, separator_);

    const std::string key = Key(label, dest);
    // An entry with the same source and destination is replaced, not doubled. The key lookup makes
    // the row scan run only when there is something to find.
    for (int i = 0; keys_.count(key) > 0 && i < Entries(); ++i) {
        if (!EqualNoCase(rows_.Text(i, 0), label) || rows_.Text(i, 1) != dest) continue;
        RemoveEntry(i);
        // Removing a row above the target moves the target up by one: inserting at 4 with the
        // duplicate at 1 now means inserting at 3.
        if (i < index) --index;
        break;
    }
    // RemoveEntry read the removed row into the entry counts; they are the new entry's.
    state_.entry_files = c.files;
    state_.entry_folders = c.folders;
    state_.entry_sectors = c.found ? c.sectors : 0;

    // The upper bound is the marker's own position, so a new entry always lands above the marker.
    index = std::clamp(index, 0, rows_.Count() - 1);
    // The datum -1 marks a source that was not found; ReadEntry, and RemoveEntry through it,
    // depend on it.
    rows_.Insert(index, label, c.found ? hooks_.IconOf(label) : -1, c.found ? c.sectors : -1);
    rows_.SetText(index, 1, dest);
    rows_.SetText(index, 2, Summary(c));
    // Built from the texts as the row returns them, so that ForgetKey arrives at the same key
    // later.
    keys_.insert(Key(rows_.Text(index, 0), rows_.Text(index, 1)));
    if (placed) *placed = index;
    return c.found ? 1 : 0;
}

bool CompileList::ReadEntry(int index, EntryFacts* facts) {
    EntryFacts f;
    if (index < 0 || index >= Entries()) {
        state_.entry_files = state_.entry_folders = state_.entry_sectors = 0;
        if (facts) *facts = f;
        return false;
    }
    f.source = rows_.Text(index, 0);
    f.destination = rows_.Text(index, 1);
    f.summary = rows_.Text(index, 2);
    f.sectors = rows_.Data(index);
    // Tested before the separator: a folder that has gone missing still has one on its label, but
    // its summary holds no counts to parse.
    if (f.sectors == -1) {
        f.files = f.folders = 0;
    } else if (!f.source.empty() && f.source.back() == separator_) {
        f.folder = true;
        // Relies on the files standing first and the folders after a comma: a text reading "12
        // files, 3 folders" gives 12 and 3. Without a comma the folder count is 0.
        f.files = FirstNumber(f.summary, 0);
        const std::size_t comma = f.summary.find(',');
        f.folders = comma == std::string::npos ? 0 : FirstNumber(f.summary, comma + 1);
    } else {
        f.files = 1;
        f.folders = 0;
    }
    state_.entry_files = f.files;
    state_.entry_folders = f.folders;
    // The -1 mark must not get through as a size, or removing the entry would add a sector to the
    // totals.
    state_.entry_sectors = f.sectors == -1 ? 0 : f.sectors;
    // Copied first because f may be moved away on the next line.
    const bool folder = f.folder;
    if (facts) *facts = std::move(f);
    return folder;
}

// Each read also overwrites the shared entry counts, which end up holding those of the last entry.
std::vector<EntryFacts> CompileList::AllEntries() {
    std::vector<EntryFacts> all(Entries());
    for (int i = 0; i < Entries(); ++i) ReadEntry(i, &all[i]);
    return all;
}

void CompileList::RemoveEntry(int index) {
    if (index < 0 || index >= Entries()) return;
    // Fills the shared entry counts that the next line subtracts. The key has to go before the
    // row, whose texts it is made from.
    ReadEntry(index);
    AddToTotals(-state_.entry_files, -state_.entry_folders, -state_.entry_sectors);
    ForgetKey(index);
    rows_.Delete(index);
}

// Adds the fresh counts without taking the earlier ones off, so the entry must not be in the
// totals when this is called; RefreshAll zeroes them first.
int CompileList::RefreshEntry(int index) {
    if (index < 0 || index >= Entries()) return 0;
    const std::string label = rows_.Text(index, 0);
    const Counted c = Count(label);
    if (!c.found) {
        rows_.SetImage(index, -1);
        rows_.SetData(index, -1);
        rows_.SetText(index, 2, NotFoundSummary());
        state_.entry_files = state_.entry_folders = state_.entry_sectors = 0;
        return 0;
    }
    if (c.stopped) {
        // The partial count is dropped and the earlier one, still in the row, goes back into the
        // totals.
        ReadEntry(index);
        AddToTotals(state_.entry_files, state_.entry_folders, state_.entry_sectors);
        return 0;
    }
    state_.entry_files = c.files;
    state_.entry_folders = c.folders;
    state_.entry_sectors = c.sectors;
    AddToTotals(c.files, c.folders, c.sectors);
    rows_.SetImage(index, hooks_.IconOf(label));
    rows_.SetData(index, c.sectors);
    rows_.SetText(index, 2, Summary(c));
    return 1;
}

// ---- Long operations --------------------------------------------------------------------

bool CompileList::ItemDone(int done, int total) {
    hooks_.Pump();
    // With 35 items the status is shown after 10 and 20, then after each from 26 to 35.
    if (total - done < 10 || done % 10 == 0) hooks_.StatusChanged();
    return !state_.stop_requested;
}

// Does not clear stop_requested, so a request already set ends the run after the first path.
void CompileList::AddPaths(const std::vector<std::string>& paths) {
    int at = InsertionPoint();
    const int total = static_cast<int>(paths.size());
    for (int k = 0; k < total; ++k) {
        int placed = -1;
        AddEntry(at, paths[k], std::nullopt, &placed);
        // Continues from the row actually used, since replacing a duplicate can shift it: aimed at
        // 4 but placed at 3, the next path goes to 4. When nothing was added the position stays.
        if (placed >= 0) at = placed + 1;
        if (!ItemDone(k + 1, total)) break;
    }
}

void CompileList::RefreshAll() {
    // RefreshEntry only adds, so the totals have to start from zero here.
    state_.total_files = state_.total_folders = state_.total_sectors = 0;
    state_.stop_requested = false;
    // Fixed at the start. Should rows disappear while messages are pumped, RefreshEntry ignores
    // the indexes that no longer exist.
    const int total = Entries();
    int i = 0;
    while (i < total) {
        RefreshEntry(i);
        ++i;
        if (!ItemDone(i, total)) break;
    }
    // Entries not looked at again still count (rows removed meanwhile are not there).
    for (; i < std::min(total, Entries()); ++i) {
        ReadEntry(i);
        AddToTotals(state_.entry_files, state_.entry_folders, state_.entry_sectors);
    }
}

void CompileList::RemoveSelected() {
    std::vector<int> selected;
    // Collected from the bottom up, so that deleting one row does not shift those still to be
    // deleted: with 1, 3 and 5 selected the order is 5, 3, 1.
    for (int i = Entries() - 1; i >= 0; --i)
        if (rows_.Selected(i)) selected.push_back(i);
    if (selected.empty()) return;
    const int total = static_cast<int>(selected.size());
    int lowest = selected.front();
    for (int k = 0; k < total; ++k) {
        RemoveEntry(selected[k]);
        lowest = selected[k];
        if (!ItemDone(k + 1, total)) break;
    }
    // When the last entries were removed, this position is the marker row's.
    rows_.SelectOnly(std::min(lowest, rows_.Count() - 1));
}

void CompileList::AddFolderContents(const std::string& folder) {
    state_.stop_requested = false;
    // While this value stands, UpdateStatusLine and UpdateCommandStates leave the record state
    // alone, even when they run from the pumping below.
    state_.record_state = CompileState::kBusy;
    std::vector<FoundItem> items;
    std::string pattern = folder;
    if (pattern.empty() || pattern.back() != separator_) pattern += separator_;
    pattern += '*';
    // The items are gathered before any is added, because AddEntry starts searches of its own and
    // would otherwise do so inside this one's callback.
    search_.Find(pattern, false, [&](const FoundItem& item) {
        items.push_back(item);
        return true;
    });
    for (const bool folders : {true, false}) {
        for (const FoundItem& item : items) {
            if (item.folder != folders) continue;
            std::string path = item.path;
            if (item.folder && path.back() != separator_) path += separator_;
            // Entries() is asked afresh each time, so the entry goes directly above the marker
            // even after a duplicate was removed.
            AddEntry(Entries(), path);
            hooks_.StatusChanged();
            hooks_.Pump();
            if (state_.stop_requested) break;
        }
        // The break above leaves only the inner loop; this one prevents the file pass.
        if (state_.stop_requested) break;
    }
    state_.record_state = 0;
}

// ---- Status line and commands -----------------------------------------------------------

std::int32_t DiscCapacity(const DiscFields& disc) {
    switch (disc.media_kind) {
        case RV_MEDIA_DVD_RW:
        case RV_MEDIA_DVD_PLUS_RW:
        case RV_MEDIA_DVD_RAM:
            return disc.capacity;
        case RV_MEDIA_CD_RW:
            return disc.capacity == -1 ? kUnknownCdRwCapacity : disc.capacity;
        default:
            // Added in 64 bits and then saturated, as the sum of two 32-bit fields can exceed
            // their range.
            return Saturate(std::int64_t{disc.free_blocks} + disc.next_writable);
    }
}

StatusTexts UpdateStatusLine(CompileState& state, const CompileList& list, Task task,
                             const DiscFields& disc, int inner_width, const TextTable& texts) {
    StatusTexts out;
    std::string& s = out.summary;
    s = "   ";
    const int selected = list.SelectedEntries();
    const std::string selection =
        selected > 0 ? " (" + FillDirectives(texts.Raw(IDS_SELECTED), {Num(selected)}) + ")" : "";
    switch (task) {
        case Task::kMusic:
            s += FillDirectives(texts.Raw(IDS_AUDIO_FILE_COUNT), {Num(state.total_files)});
            s += selection;
            break;
        case Task::kPhotos:
            s += FillDirectives(texts.Raw(IDS_PHOTO_COUNT), {Num(state.total_files)});
            s += selection;
            break;
        default:
            s += FillDirectives(texts.Raw(IDS_ENTRIES), {Num(list.Entries())});
            s += selection;
            s += "   ";
            s += FillDirectives(texts.Raw(IDS_FILES_FOLDERS),
                                {Num(state.total_files), Num(state.total_folders)});
            break;
    }
    // One sector is allowed for each folder, one for every eight files, and a fixed 182. With 3
    // folders, 20 files and 1000 sectors that makes 3 + 2 + 1000 + 182 = 1187. Without any data
    // sectors the estimate stays 0, whatever the counts.
    state.estimated_sectors = state.total_sectors == 0
                                  ? 0
                                  : Saturate(std::int64_t{state.total_folders} +
                                             state.total_files / 8 + state.total_sectors + 182);
    s += "   ";
    s += SectorText(state.estimated_sectors);

    const std::int64_t capacity = DiscCapacity(disc);
    const std::int64_t used = std::int64_t{disc.next_writable} + state.estimated_sectors;
    // A disc that would be filled exactly does not pass this test, since the comparison is strict.
    if (used < capacity) {
        const std::int64_t free = std::int64_t{disc.free_blocks} - state.estimated_sectors;
        out.free_space = FillDirectives(texts.Raw(IDS_FREE_ON), {SectorText(free), "CD"});
    } else if (disc.track_count > 2) {
        out.free_space.clear();
    } else {
        out.free_space = texts.Raw(IDS_NO_SPACE);
    }
    if (capacity > 0 && inner_width > 0) {
        // Doubling both sides and adding the capacity rounds to the nearest pixel: 100 of 300
        // sectors on a 200 pixel bar is 40300 / 600 = 67. The next lines give any use at least one
        // pixel and keep an overfull disc inside the frame.
        std::int64_t w = (used * inner_width * 2 + capacity) / (capacity * 2);
        if (used > 0) w = std::max<std::int64_t>(w, 1);
        out.fill_width = static_cast<int>(std::clamp<std::int64_t>(w, 0, inner_width));
    }
    if (state.record_state != CompileState::kBusy)
        state.record_state = state.total_files + state.total_folders != 0 ? 1 : 0;
    return out;
}

CommandStates UpdateCommandStates(CompileState& state, const CompileList& list, PageKind page,
                                  const DiscFields& disc) {
    CommandStates c;
    c.selected = list.SelectedEntries();
    c.remove = c.selected > 0;
    if (page == PageKind::kAudio) {
        c.play = c.selected == 1;
        c.album_folder = c.selected > 0;
    } else if (page == PageKind::kPhoto) {
        c.photo_folder = c.selected > 0;
        c.rotate = c.selected == 1;
    }
    c.back = true;
    // Compares with the estimate that UpdateStatusLine stores, so that function has to run first
    // after the list changes. Here an exact fit is enough.
    c.next =
        list.HoldsEntry() && (disc.track_count > 2 || disc.free_blocks >= state.estimated_sectors);
    if (state.record_state != CompileState::kBusy) state.record_state = list.HoldsEntry() ? 1 : 0;
    return c;
}

// ---- The engine's file search -----------------------------------------------------------

namespace {

// Carries the engine's C-style callback over to a std::function: the context pointer brings the
// receiver through RvFindFiles and Callback unpacks it.
class EngineFileSearch : public FileSearch {
  public:
    int Find(const std::string& path, bool recurse,
             const std::function<bool(const FoundItem&)>& each) override {
        // Lives on the stack and holds only a pointer to `each`, so it is valid just for the
        // duration of this call.
        Context context{&each, {}};
        return RvFindFiles(path.c_str(), recurse ? 1 : 0, &context, &Callback);
    }

  private:
    struct Context {
        const std::function<bool(const FoundItem&)>* each;
        FoundItem item;
    };
    static int Callback(void* context, const char* path, std::int32_t, std::int32_t,
                        std::uint32_t size_high, std::uint32_t size_low, int is_folder,
                        const RvFindRecord*) {
        auto* c = static_cast<Context*>(context);
        // The same item is refilled for each match, so a receiver that wants to keep one has to
        // copy it.
        c->item.path = path;
        c->item.folder = is_folder != 0;
        // Widened before the shift, because shifting a 32-bit value by 32 is undefined. A high
        // part of 1 and a low part of 0 give 4294967296 bytes.
        c->item.size = (std::uint64_t{size_high} << 32) | size_low;
        return (*c->each)(c->item) ? 1 : 0;
    }
};

}  // namespace

std::unique_ptr<FileSearch> MakeEngineFileSearch() {
    return std::make_unique<EngineFileSearch>();
}

}  // namespace brenk
