/*
 * Fills a caller's record as a new tree and takes a tree down again. The root pointer tells the
 * two states apart: InitTree clears the record and attaches a root last, while EndTree frees the
 * nodes and leaves the record blank, also after an allocation failed halfway.
 */
#include "fs/tree_records.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace rv {

namespace {

// Frees a subtree children first, without recursion, so that depth costs no stack.
void FreeSubtree(std::unique_ptr<FsNode> node) {
    std::vector<std::unique_ptr<FsNode>> pending;
    pending.push_back(std::move(node));
    while (!pending.empty()) {
        std::unique_ptr<FsNode> n = std::move(pending.back());
        pending.pop_back();
        // Children are moved out before `n` is destroyed at the end of the pass, so its destructor
        // finds empty slots and does not recurse.
        for (auto& c : n->children)
            if (c) pending.push_back(std::move(c));
    }
}

void FillTree(FsTree& tree, int32_t now) {
    std::memset(tree.publisher, ' ', kVolumeTextBytes);
    std::memset(tree.dataPreparer, ' ', kVolumeTextBytes);
    std::memset(tree.application, ' ', kVolumeTextBytes);
    tree.separator[0] = '\\';
    auto root = std::make_unique<FsNode>();
    // The root is its own parent, so a climb must stop at it, not at null.
    root->parent = root.get();
    root->id = ++tree.lastNodeId;
    root->flags = kNodeDirectory | kNodeRoot;
    root->created = now;
    root->name = tree.separator;
    root->source = tree.separator;
    root->children.resize(kSlotGrowth);
    root->index = std::make_unique<DirectoryIndex>();
    for (uint32_t i = 0; i < kSlotGrowth; ++i) root->index->empty_slots.push(i);
    tree.root = std::move(root);
}

}  // namespace

// Counts each slot, filled or not, and a terminator for each of the two strings: a name of 5 bytes
// and a source of 8 add 15.
int32_t NodeRecordBytes(const FsNode& node) {
    return kNodeFixedBytes + kSlotBytes * static_cast<int32_t>(node.children.size()) +
           static_cast<int32_t>(node.systemUse.size() + node.name.size() + 1 + node.source.size() +
                                1);
}

Status InitTree(FsTree& tree, int32_t now) {
    EndTree(tree);
    try {
        FillTree(tree, now);
    } catch (const std::bad_alloc&) {
        EndTree(tree);
        return Status::kNoMemory;
    }
    return Status::kOk;
}

void EndTree(FsTree& tree) {
    if (tree.root) {
        std::unique_ptr<FsNode> root = std::move(tree.root);
        FreeSubtree(std::move(root));
    }
    tree = FsTree{};
}

}  // namespace rv
