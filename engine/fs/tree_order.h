// Walks over a tree in the orders the layout and the writers share.
#pragma once

#include <vector>

#include "fs/fs_types.h"

namespace rv {

// Every node in depth-first pre-order, children in slot order, without recursion.
template <class F>
void ForEachPreOrder(FsNode& root, F&& visit) {
    std::vector<FsNode*> pending{&root};
    while (!pending.empty()) {
        FsNode* n = pending.back();
        pending.pop_back();
        visit(*n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            if (*it) pending.push_back(it->get());
    }
}

// Directories in path-table order: the root, then level by level, each level in the
// order of its parents and each parent's subdirectories in slot order.
inline std::vector<FsNode*> DirectoriesByLevel(FsNode& root) {
    std::vector<FsNode*> order{&root};
    for (size_t i = 0; i < order.size(); ++i)
        for (auto& c : order[i]->children)
            if (c && c->is_directory()) order.push_back(c.get());
    return order;
}

}  // namespace rv
