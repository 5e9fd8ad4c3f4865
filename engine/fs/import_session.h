// Import of the previous session: the directory tree of a disc's last recorded track
// (UDF as this engine writes it, else Joliet, else ISO 9660) added to a tree, every file
// marked as already on the disc. Everything read is treated as hostile: sizes and
// offsets are checked, recursion is limited and directory loops are detected.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "fs/fs_types.h"

namespace rv {

// Where the importer's sectors come from (the disc sector reader, or an image in tests).
class SectorSource {
  public:
    virtual ~SectorSource() = default;
    // Reads `count` 2048-byte sectors from `lba`: 0 or a status.
    virtual int Read(uint32_t lba, uint32_t count, uint8_t* out) = 0;
};

inline constexpr int kImportMaxDepth = 64;
// Directory data beyond this size is not a directory this engine can take.
inline constexpr uint32_t kImportMaxDirectoryBytes = 32u << 20;
inline constexpr size_t kImportPathBytes = 3000;
inline constexpr uint32_t kImportReadRun = 10;

struct ImportContext {
    FsTree& tree;
    int tree_handle;
    SectorSource& source;
    std::string path;            // image path of the directory being read ("" = the root)
    std::set<uint64_t> visited;  // directory extents / ICB locations seen
    int depth = 0;
};

// The session at `track_start`: 0, 26 (no usable file system), 25, a read status or the
// status of adding an entry. `layer_jump`: a DVD-R DL disc, whose previous UDF partition
// end is kept in the tree.
int ImportSession(FsTree& tree, int tree_handle, SectorSource& source, uint32_t track_start,
                  bool layer_jump);

// The two name spaces of the ISO 9660 import.
enum class IsoNames { Iso9660, Joliet };
int ImportIsoDirectory(ImportContext& c, uint32_t extent, uint32_t size, IsoNames names);
// The UDF import of the file entry at `icb` (relative to the partition at `partition`).
int ImportUdfEntry(ImportContext& c, uint32_t partition, uint32_t icb, unsigned extra_flags);

// Reads `bytes` (rounded up to whole sectors) from `lba` in runs of at most 10 sectors.
int ReadRuns(SectorSource& source, uint32_t lba, uint32_t bytes, std::string* out);

// Local time of a recorded date (years since 1900, month 1-12, ...), the zone ignored.
int32_t RecordedTime(int years_since_1900, int month, int day, int hour, int minute, int second);

// Adds an imported entry under `c.path` + separator + `name`.
int AddImportedDirectory(ImportContext& c, int32_t date, unsigned extra_flags);
int AddImportedFile(ImportContext& c, int32_t date, uint64_t size, uint32_t address,
                    uint32_t extent1_length, uint32_t extent2_address, uint32_t extent2_length,
                    unsigned extra_flags);

// Appends "\name" to the path (26 when the path would pass the tree's limit) and takes
// it off again when the scope ends.
class PathPart {
  public:
    PathPart(ImportContext& c, const std::string& name);
    ~PathPart() { c_.path.resize(keep_); }
    int status() const { return status_; }

  private:
    ImportContext& c_;
    size_t keep_;
    int status_ = 0;
};

}  // namespace rv
