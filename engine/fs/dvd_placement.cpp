#include "fs/dvd_placement.h"

namespace rv {

int PlaceDvdFiles(FsTree& tree, uint32_t) {
    if (!(tree.flags & kFscUdf)) return 202;
    return 202;
}

}  // namespace rv
