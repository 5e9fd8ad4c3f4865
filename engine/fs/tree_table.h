// The engine's fixed table of 24 file-system trees (handles 5001 to 5024).
#pragma once

#include "fs/fs_types.h"

namespace rv {

// Clears every tree record; called when the engine starts.
void ResetTreeTable();

// The record of a tree handle in use, or null when the handle is outside 5001..5024
// or names a free record. Does not check that the engine is started.
FsTree* LookupTree(int handle);

// Handle of a record of the table.
int TreeHandleOf(const FsTree& tree);

// Engine started and handle in use: 0 and *tree set; else 23 or 22.
int CheckTree(int handle, FsTree** tree);

// The lowest free record and its handle, or null when all are taken.
FsTree* FreeTreeRecord(int* handle);

// Fills a free record as a new tree: volume texts, separator and the root (node 1).
void InitTree(FsTree& tree, int32_t now);

// Frees the nodes and clears the record, which frees its handle.
void EndTree(FsTree& tree);

}  // namespace rv
