// The engine's fixed table of 24 file-system trees (handles 5001 to 5024): which record a
// tree handle names. What a tree is and does stays with the file-system layer.
#pragma once

#include "core/status.h"
#include "fs/fs_types.h"

namespace rv {

inline constexpr int kTreeHandleBase = 5001;
inline constexpr int kTreeSlots = 24;

// Ends every tree of the table; called when the engine starts.
void ResetTreeTable();

// The record of a tree handle in use, or null when the handle is outside 5001..5024
// or names a free record. Does not check that the engine is started.
FsTree* LookupTree(int handle);

// Handle of a record of the table.
int TreeHandleOf(const FsTree& tree);

// The tree of a call: kSequenceError before the engine started, kParameterError for a
// handle not in use; else kOk and *tree set.
Status CheckTree(int handle, FsTree** tree);

// The lowest free record and its handle, or null when all are taken.
FsTree* FreeTreeRecord(int* handle);

}  // namespace rv
