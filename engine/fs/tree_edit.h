// The tree operations behind the interface's tree calls: add a directory or a file by its
// path, set the volume texts, erase an entry. Paths use the tree's separator.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "fs/fs_types.h"

namespace rv {

// Adds the directory `path` (a trailing separator is optional) with its system-use bytes
// and `extra` flags: kDirExists when it exists, kFileExists when a file is in the way.
Status AddDirectory(FsTree& tree, const char* path, int32_t created, int su_length, const void* su,
                    unsigned extra);

// Adds the file `path`, read later from `source`. A non-zero `fixed` is an address already
// on the disc (bit 31: absolute, its directories marked so). kFileExists when the path
// is taken.
Status AddFile(FsTree& tree, const char* path, const char* source, int32_t created,
               int32_t modified, uint32_t size_high, uint32_t size_low, uint32_t fixed,
               int su_length, const void* su, unsigned extra);

// Stores the given volume texts (null: left as it is) in this order, up to the first one
// too long for its field (kParameterError).
Status SetVolumeTexts(FsTree& tree, const char* volume_id, const char* publisher,
                      const char* data_preparer, const char* application);

// Erases the entry `path` (a directory with everything below it): kFileNotFound when
// there is none.
Status EraseEntry(FsTree& tree, const char* path);

}  // namespace rv
