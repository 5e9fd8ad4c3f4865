// The walk of the sources of a recording into a file-system tree: every entry (a file,
// or a folder with all it holds) is searched with the engine's file search, each found
// item gets its destination on the disc, passes the name check and is added; what does
// not fit or cannot be read goes to the skipped list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rvclient/names.h"

namespace rvclient {

// One source of a recording. A folder entry's source ends with the local separator and
// its destination with "\" ("C:\Photos\Trip\" to "\Trip\"); a file's names the file.
struct Entry {
    std::string source;
    std::string destination;
    bool folder() const;
};

// The local path separator of this system.
char LocalSeparator();

// The entry of a local path with the default destination: "\" and its last component
// (a folder's with "\" after it). Folders are told apart with the engine's file search,
// so the engine must run; a path it does not find becomes a file entry (which the walk
// then reports as skipped with 202).
Entry EntryFor(std::string local_path);

// The image path of a local path below a walk root: separators become "\", and a "\"
// inside a local name (possible on POSIX) becomes "_".
std::string ImagePath(const std::string& relative_local);

// What the walk asks its user between items.
class WalkHooks {
  public:
    virtual ~WalkHooks() = default;
    // After every item: true to go on, false to stop the walk (the stop request).
    virtual bool ItemDone() = 0;
};

// Walks every entry into `tree` for the file-system kind (kKindCd or kKindDvd). 0, or 28
// when the hooks stopped it; every other failure lands in `skipped`. A recording opens
// every file once for reading first and leaves out what does not open; a caller that
// would rather fail on such a file (naming it) when its contents are read saves that
// open (`check_readable` false).
int WalkEntries(int tree, uint32_t kind, const std::vector<Entry>& entries, WalkHooks& hooks,
                SkippedList* skipped, bool check_readable = true);

}  // namespace rvclient
