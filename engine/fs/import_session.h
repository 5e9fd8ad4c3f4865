// Import of the previous session: the directory tree of a disc's last recorded track
// (UDF as this engine writes it, else Joliet, else ISO 9660) added to a tree, every file
// marked as already on the disc. Everything read is treated as hostile: sizes and
// offsets are checked, recursion is limited and directory loops are detected.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/status.h"
#include "fs/fs_types.h"

namespace rv {

// Where the importer's sectors come from (the disc sector reader, or an image in tests).
class SectorSource {
  public:
    virtual ~SectorSource() = default;
    // Reads `count` sectors of 2048 bytes from `lba`.
    virtual Status Read(uint32_t lba, uint32_t count, uint8_t* out) = 0;
};

inline constexpr int kImportMaxDepth = 64;
// Directory data beyond this size is not a directory this engine can take.
inline constexpr uint32_t kImportMaxDirectoryBytes = 32u << 20;
inline constexpr size_t kImportPathBytes = 3000;
inline constexpr uint32_t kImportReadRun = 10;
// What one import may take in all, so that a hostile disc cannot exhaust the 32-bit
// program: the directory data read (every directory counted once, whether or not the
// parents' data is still held) and the entries added (each a tree node of about 250
// bytes on a 32-bit build). Together at most about 64 MiB + 250 MiB, well inside the 2 GiB
// of a 32-bit process that also holds the recording ring; a real disc of 500,000 entries
// in directories of 30 MiB stays below both.
inline constexpr uint64_t kImportDirectoryBudget = 64u << 20;
inline constexpr uint32_t kImportMaxEntries = 1000000;

// What the import changed or refused, for the caller's report: one line per entry.
struct ImportNote {
    std::string path;    // the image path as imported (after a renaming)
    std::string detail;  // what happened ("renamed from \"..\"", ...)
};

// How the import adds what it finds. This one adds straight to the tree (memory exhaustion
// as kNoMemory); the interface's import passes one that goes through the traced tree calls,
// so that the trace shows every entry added. A status is what the tree operation returned.
class ImportAdder {
  public:
    virtual ~ImportAdder() = default;
    virtual Status Directory(FsTree& tree, const std::string& path, int32_t created,
                             unsigned extra);
    virtual Status File(FsTree& tree, const std::string& path, const char* source, int32_t created,
                        int32_t modified, uint32_t size_high, uint32_t size_low, uint32_t fixed,
                        unsigned extra);
};

struct ImportContext {
    FsTree& tree;
    ImportAdder& adder;
    SectorSource& source;
    // The first sector past the disc's recorded area: no extent may reach it.
    uint32_t recorded_end = 0;
    std::string path;            // image path of the directory being read ("" = the root)
    std::set<uint64_t> visited;  // directory extents / ICB locations seen
    int depth = 0;
    uint64_t directory_budget = kImportDirectoryBudget;
    uint32_t entries = 0;
    std::vector<ImportNote> notes;
    // Set by a refusal: what ended the import (the path and the reason).
    ImportNote refused;
};

// The session at `track_start` of a disc recorded up to (not including) `recorded_end`:
// kOk, kInvalidDiscFormat (no usable file system, or one that points outside the disc or
// past the import's budget), kNoMemory, a read status or the status of adding an entry.
// `layer_jump`: a DVD-R DL disc, whose previous UDF partition end is kept in the tree. `notes`,
// when given, receives the renamed entries and, after a refusal, what was refused. `adder`,
// when given, adds the entries (else the plain ImportAdder).
Status ImportSession(FsTree& tree, SectorSource& source, uint32_t track_start,
                     uint32_t recorded_end, bool layer_jump,
                     std::vector<ImportNote>* notes = nullptr, ImportAdder* adder = nullptr);

// Whether the sectors holding `bytes` from `lba` lie inside the recorded area.
bool InsideDisc(const ImportContext& c, uint64_t lba, uint64_t bytes);
// Ends the import with kInvalidDiscFormat, noting the entry `c.path` and the reason.
Status Refuse(ImportContext& c, const std::string& reason);

// A name from the old tree as the tree takes it: a name that is a path element ("." or
// "..") or holds a separator ("\\", "/") or a NUL becomes one the tree and every name
// space can carry ("_" for each such character, "." and ".." as "_" and "__").
std::string ImportableName(const std::string& name);

// The two name spaces of the ISO 9660 import.
enum class IsoNames { Iso9660, Joliet };
Status ImportIsoDirectory(ImportContext& c, uint32_t extent, uint32_t size, IsoNames names);
// The UDF import of the file entry at `icb` (relative to the partition at `partition`).
Status ImportUdfEntry(ImportContext& c, uint32_t partition, uint32_t icb, unsigned extra_flags);

// The sectors that hold `bytes`.
uint64_t SectorsOf(uint64_t bytes);

// Reads `bytes` (rounded up to whole sectors) from `lba` in runs of at most 10 sectors.
Status ReadRuns(SectorSource& source, uint32_t lba, uint32_t bytes, std::string* out);
// The same for a directory's data: kInvalidDiscFormat when the extent lies outside the recorded
// area or passes what is left of the import's budget, which it then uses up.
Status ReadDirectory(ImportContext& c, uint32_t lba, uint32_t bytes, std::string* out);

// Local time of a recorded date (years since 1900, month 1-12, ...), the zone ignored.
int32_t RecordedTime(int years_since_1900, int month, int day, int hour, int minute, int second);

// Adds an imported entry under `c.path` + separator + `name`.
Status AddImportedDirectory(ImportContext& c, int32_t date, unsigned extra_flags);
Status AddImportedFile(ImportContext& c, int32_t date, uint64_t size, uint32_t address,
                       uint32_t extent1_length, uint32_t extent2_address, uint32_t extent2_length,
                       unsigned extra_flags);

// Appends "\name" to the path (kInvalidDiscFormat when the path would pass the tree's limit) and
// takes it off again when the scope ends. The name is made importable first; a renaming is noted.
class PathPart {
  public:
    PathPart(ImportContext& c, const std::string& name);
    ~PathPart() { c_.path.resize(keep_); }
    Status status() const { return status_; }

  private:
    ImportContext& c_;
    size_t keep_;
    Status status_ = Status::kOk;
};

}  // namespace rv
