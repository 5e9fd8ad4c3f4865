/*
 * Goes down from the root one path component at a time and creates what is missing, unless the
 * walk is a look-up. A directory keeps its nodes in children by slot, while its index maps
 * upper-cased names to nodes and queues the empty slots. Creating, erasing and sorting must keep
 * these in step, and a node's slot field must equal its position in children, since erasing relies
 * on it.
 */
#include "fs/tree_walk.h"

#include <algorithm>

#include "platform/platform.h"

namespace rv {

namespace {

// Key of a name in a directory index: two names compare equal case-insensitively
// exactly when their keys are equal.
std::string NameKey(std::string_view name) {
    return os::ToUpper(std::string(name));
}

void AddEmptySlots(FsNode& dir, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) dir.index->empty_slots.push(i);
}

// Takes the lowest empty slot, growing the directory by 10 slots when none is left.
uint32_t TakeSlot(FsTree& tree, FsNode& dir) {
    // When a directory's 10 slots are taken, children grows to 20, slots 10 to 19 are queued and
    // 10 is handed out. The caller must fill the slot, as it has left the queue.
    if (dir.index->empty_slots.empty()) {
        uint32_t old = dir.slotCount();
        dir.children.resize(old + kSlotGrowth);
        AddEmptySlots(dir, old, old + kSlotGrowth);
        tree.nodeBytes += static_cast<int32_t>(kSlotGrowth) * kSlotBytes;
    }
    uint32_t slot = dir.index->empty_slots.top();
    dir.index->empty_slots.pop();
    return slot;
}

void SetSystemUse(FsNode& node, const WalkInput& in) {
    node.systemUse.assign(in.systemUse, in.systemUse + (in.systemUse ? in.systemUseLength : 0));
}

FsNode* CreateChild(FsTree& tree, FsNode& dir, std::string_view name, std::string key,
                    bool directory, const WalkInput& in) {
    auto node = std::make_unique<FsNode>();
    node->parent = &dir;
    node->name.assign(name);
    node->created = in.created;
    node->modified = in.modified;
    SetSystemUse(*node, in);
    if (directory) {
        node->flags = kNodeDirectory | ((in.mode & kWalkMarkAbsolute) ? kNodeAbsolute : 0);
        node->children.resize(kSlotGrowth);
        node->index = std::make_unique<DirectoryIndex>();
        AddEmptySlots(*node, 0, kSlotGrowth);
    } else {
        node->sizeHigh = in.sizeHigh;
        node->sizeLow = in.sizeLow;
        node->source.assign(in.source);
    }
    // Everything that can fail is done before the tree changes.
    FsNode* raw = node.get();
    dir.index->by_key.reserve(dir.index->by_key.size() + 1);
    uint32_t slot = TakeSlot(tree, dir);
    raw->slot = slot;
    raw->id = ++tree.lastNodeId;
    dir.children[slot] = std::move(node);
    dir.index->by_key.emplace(std::move(key), raw);
    tree.nodeBytes += NodeRecordBytes(*raw);
    return raw;
}

// The node keeps its identifier, slot and index entry, so the new name must have the same key as
// the old one and may differ in case. nodeBytes follows a longer record but is not lowered for a
// shorter one.
void ReplaceFile(FsTree& tree, FsNode& node, std::string_view name, const WalkInput& in) {
    int32_t before = NodeRecordBytes(node);
    node.created = in.created;
    node.modified = in.modified;
    node.sizeHigh = in.sizeHigh;
    node.sizeLow = in.sizeLow;
    SetSystemUse(node, in);
    node.name.assign(name);
    node.source.assign(in.source);
    node.flags = 0;
    node.dataAddress = 0;
    int32_t after = NodeRecordBytes(node);
    if (after > before) tree.nodeBytes += after - before;
}

}  // namespace

WalkResult WalkPath(FsTree& tree, std::string_view path, const WalkInput& in) {
    const std::string text(path);
    const char sep = tree.separator[0];
    FsNode* dir = tree.root.get();
    size_t pos = 0;
    for (;;) {
        // pos stands on a separator: the leading one at first, then the one that ended the
        // previous component. With '/' as separator, "/ab/c" gives begin 1 and end 3, then begin 4
        // and end 5. Two separators in a row leave begin equal to end.
        size_t begin = os::NextChar(text, pos);  // the first character is skipped
        size_t end = begin;
        while (end < text.size() && text[end] != sep) end = os::NextChar(text, end);
        if (end == begin) return {nullptr, kWalkBadPath};
        std::string_view name(text.data() + begin, end - begin);
        // "." and ".." are path elements in every name space, never a name of their own.
        if (name == "." || name == "..") return {nullptr, kWalkBadPath};
        // One trailing separator still makes this the last component: in "/ab/" end is 3 and end +
        // 1 is the size, so ab is last and a directory.
        bool last = end >= text.size() || end + 1 >= text.size();
        bool directory = end < text.size();  // a separator follows the component

        std::string key = NameKey(name);
        auto found = dir->index->by_key.find(key);
        if (found == dir->index->by_key.end()) {
            if (in.mode & kWalkLookUp) return {nullptr, kWalkNotFound};
            FsNode* node = CreateChild(tree, *dir, name, std::move(key), directory, in);
            if (last) return {node, kWalkCreated};
            dir = node;
            pos = end;
            continue;
        }
        FsNode* match = found->second;
        if (last) {
            // Equal times keep the old file. The code returned is kWalkExisted whether or not the
            // file was replaced, and it says nothing about the node's type.
            if (!(in.mode & kWalkLookUp) && !directory && !match->is_directory() &&
                match->modified < in.modified)
                ReplaceFile(tree, *match, name, in);
            return {match, kWalkExisted};
        }
        if (!match->is_directory()) return {match, kWalkThroughFile};
        dir = match;
        pos = end;
    }
}

// The index entry and the slot are given back first because both need fields of the node. The
// reset then destroys it with its subtree, so the caller's reference is dead afterwards.
void EraseNode(FsNode& node) {
    FsNode& dir = *node.parent;
    dir.index->by_key.erase(NameKey(node.name));
    dir.index->empty_slots.push(node.slot);
    dir.children[node.slot].reset();
}

int CompareSortNames(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void SortTree(FsTree& tree) {
    std::vector<FsNode*> pending{tree.root.get()};
    while (!pending.empty()) {
        FsNode* dir = pending.back();
        pending.pop_back();
        auto& slots = dir->children;
        // Occupied slots first, in name order; the node identifier settles names that
        // differ only in case so that the order is reproducible.
        std::sort(slots.begin(), slots.end(),
                  [](const std::unique_ptr<FsNode>& a, const std::unique_ptr<FsNode>& b) {
                      // Two empty slots compare as equal, which std::sort needs for a valid
                      // ordering.
                      if (!a || !b) return a && !b;
                      int c = CompareSortNames(a->name, b->name);
                      return c != 0 ? c < 0 : a->id < b->id;
                  });
        // Sorting moved nodes to other slots, so the queue and the slot fields are rebuilt. The
        // name index stays valid: it points at the nodes, and just their owning pointers moved.
        auto& empty = dir->index->empty_slots;
        empty = {};
        for (uint32_t i = 0; i < slots.size(); ++i) {
            if (!slots[i]) {
                empty.push(i);
                continue;
            }
            slots[i]->slot = i;
            if (slots[i]->is_directory()) pending.push_back(slots[i].get());
        }
    }
}

}  // namespace rv
