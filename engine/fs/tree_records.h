// A tree's life: filled as a new tree with its root, ended with all its nodes.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "fs/fs_types.h"

namespace rv {

// Fills a free record as a new tree: volume texts, separator and the root (node 1).
// kNoMemory leaves the record free again.
Status InitTree(FsTree& tree, int32_t now);

// Frees the nodes and clears the record, which frees its handle.
void EndTree(FsTree& tree);

}  // namespace rv
