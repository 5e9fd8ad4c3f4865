/*
 * Keeps the trees in a fixed table and gives callers handles for them. A handle is kTreeHandleBase
 * plus the record's index, and a record is free exactly while it has no root. FreeTreeRecord finds
 * a free one, InitTree makes it a live tree, CheckTree turns a handle back into it and EndTree
 * frees it for reuse.
 */
#include "fs/tree_table.h"

#include <array>
#include <cstring>

#include "core/engine_state.h"
#include "core/status.h"

namespace rv {

namespace {

// Built on first use and never moved, so pointers to its records stay good.
std::array<FsTree, kTreeSlots>& Table() {
    static std::array<FsTree, kTreeSlots> table;
    return table;
}

// Frees a subtree children first, without recursion, so that depth costs no stack.
void FreeSubtree(std::unique_ptr<FsNode> node) {
    std::vector<std::unique_ptr<FsNode>> pending;
    pending.push_back(std::move(node));
    while (!pending.empty()) {
        std::unique_ptr<FsNode> n = std::move(pending.back());
        pending.pop_back();
        for (auto& c : n->children)
            if (c) pending.push_back(std::move(c));
    }
}

}  // namespace

int32_t NodeRecordBytes(const FsNode& node) {
    return kNodeFixedBytes + kSlotBytes * static_cast<int32_t>(node.children.size()) +
           static_cast<int32_t>(node.systemUse.size() + node.name.size() + 1 + node.source.size() +
                                1);
}

void ResetTreeTable() {
    for (FsTree& t : Table()) EndTree(t);
}

FsTree* LookupTree(int handle) {
    if (handle < kTreeHandleBase || handle >= kTreeHandleBase + kTreeSlots) return nullptr;
    FsTree& t = Table()[static_cast<size_t>(handle - kTreeHandleBase)];
    return t.root ? &t : nullptr;
}

// `tree` must be an element of the table: the pointer difference is its index, so record 2 gets
// kTreeHandleBase + 2.
int TreeHandleOf(const FsTree& tree) {
    return kTreeHandleBase + static_cast<int>(&tree - Table().data());
}

int CheckTree(int handle, FsTree** tree) {
    if (!EngineStarted()) return Code(Status::kSequenceError);
    *tree = LookupTree(handle);
    return *tree ? 0 : 22;
}

// Returns the first free record without reserving it: until InitTree succeeds, a second call finds
// the same one.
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

void InitTree(FsTree& tree, int32_t now) {
    EndTree(tree);
    std::memset(tree.publisher, ' ', kVolumeTextBytes);
    std::memset(tree.dataPreparer, ' ', kVolumeTextBytes);
    std::memset(tree.application, ' ', kVolumeTextBytes);
    tree.separator[0] = '\\';
    auto root = std::make_unique<FsNode>();
    root->parent = root.get();
    root->id = ++tree.lastNodeId;
    root->flags = kNodeDirectory | kNodeRoot;
    root->created = now;
    root->name = tree.separator;
    root->source = tree.separator;
    root->children.resize(kSlotGrowth);
    root->index = std::make_unique<DirectoryIndex>();
    for (uint32_t i = 0; i < kSlotGrowth; ++i) root->index->empty_slots.push(i);
    // Attached last: if an allocation above throws, the record still has no root, and EndTree
    // clears the rest.
    tree.root = std::move(root);
}

void EndTree(FsTree& tree) {
    if (tree.root) {
        // Taken out and freed step by step; left to the assignment below, the nodes would be
        // destroyed recursively, deeper with each directory level.
        std::unique_ptr<FsNode> root = std::move(tree.root);
        FreeSubtree(std::move(root));
    }
    tree = FsTree{};
}

}  // namespace rv
