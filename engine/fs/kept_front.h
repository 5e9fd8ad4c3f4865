// A tree rewritten in place over another writer's file system: the sectors at the start
// of the disc that the new descriptors rewrite may hold that writer's files (other
// writers put their data right after their descriptors). Those sectors are read at the
// layout and written again with the same contents.
#pragma once

#include <cstdint>
#include <functional>

#include "core/status.h"
#include "fs/fs_types.h"

namespace rv {

// Reads `count` 2048-byte sectors from `first` of the disc the tree is computed for.
using DiscSectorRead = std::function<Status(uint32_t first, uint32_t count, uint8_t* out)>;

// For a tree grown in place: finds the earlier files' sectors below the jump of the rewrite
// (kInPlaceFront). None: kOk, nothing kept. Otherwise the new tree gives up its UDF
// structures, whose places there it cannot take (and takes Joliet names instead, so that
// long names stay), keeps only its ISO 9660 volume descriptors at 16 and reads the kept
// sectors through `read` into the tree. kInvalidDiscFormat when a kept sector lies where
// those descriptors go or no reader is given; a failed read's status.
Status KeepEarlierFront(FsTree& tree, const DiscSectorRead& read, uint32_t* flags);

}  // namespace rv
