// The path walk that finds or creates the nodes of a path inside the image, and the
// other structural edits of a tree: erasing a subtree and sorting the slots.
#pragma once

#include <cstdint>
#include <string_view>

#include "fs/fs_types.h"

namespace rv {

inline constexpr int kWalkLookUp = 0x1;        // never create or change
inline constexpr int kWalkMarkAbsolute = 0x2;  // directories created get flag 0x0004

// What a walk found or did. Memory exhaustion is thrown (std::bad_alloc).
enum WalkCode : int {
    kWalkNotFound,
    kWalkCreated,
    kWalkExisted,
    kWalkThroughFile,  // a component before the last names a file
    kWalkBadPath,      // an empty component, "." or ".."
};

struct WalkInput {
    std::string_view source;
    int32_t created = 0;
    int32_t modified = 0;
    uint32_t sizeHigh = 0;
    uint32_t sizeLow = 0;
    int mode = 0;
    const uint8_t* systemUse = nullptr;
    uint16_t systemUseLength = 0;
};

struct WalkResult {
    FsNode* node = nullptr;
    WalkCode code = kWalkNotFound;
};

// Walks `path` (beginning with a separator; a trailing separator makes the last
// component a directory) from the root. A last component that names an existing file
// is replaced in place by the new file when its modified time is earlier than the
// given one (never in look-up mode, never a directory by a file).
WalkResult WalkPath(FsTree& tree, std::string_view path, const WalkInput& in);

// Removes `node` (not the root) and its subtree from its parent.
void EraseNode(FsNode& node);

// Sorts the slots of every directory: occupied slots first in name order (bytes
// upper-cased for a-z only, unsigned, a prefix first), empty slots last.
void SortTree(FsTree& tree);

// Name order of the sort: <0, 0, >0.
int CompareSortNames(std::string_view a, std::string_view b);

}  // namespace rv
