/*
 * Translates between tree handles and the records of one fixed array. A handle is kTreeHandleBase
 * plus the record's index, and a record is in use while its root is set, so no separate flag is
 * kept. FreeTreeRecord only finds a record; LookupTree and CheckTree accept its handle once it has
 * a root.
 */
#include "api/tree_table.h"

#include <array>

#include "api/engine_tables.h"
#include "fs/tree_records.h"

namespace rv {

namespace {

std::array<FsTree, kTreeSlots>& Table() {
    static std::array<FsTree, kTreeSlots> table;
    return table;
}

}  // namespace

void ResetTreeTable() {
    for (FsTree& t : Table()) EndTree(t);
}

FsTree* LookupTree(int handle) {
    if (handle < kTreeHandleBase || handle >= kTreeHandleBase + kTreeSlots) return nullptr;
    FsTree& t = Table()[static_cast<size_t>(handle - kTreeHandleBase)];
    return t.root ? &t : nullptr;
}

int TreeHandleOf(const FsTree& tree) {
    // The pointer difference is the index, so the record must lie inside the table; the third one
    // gives 5003.
    return kTreeHandleBase + static_cast<int>(&tree - Table().data());
}

Status CheckTree(int handle, FsTree** tree) {
    if (!EngineStarted()) return Status::kSequenceError;
    *tree = LookupTree(handle);
    return *tree ? Status::kOk : Status::kParameterError;
}

FsTree* FreeTreeRecord(int* handle) {
    auto& table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table[i].root) {
            *handle = kTreeHandleBase + static_cast<int>(i);
            return &table[i];
        }
    }
    return nullptr;
}

}  // namespace rv
