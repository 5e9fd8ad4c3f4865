// The UDF 1.02 structures of an image (MakeUdfWriter in image_writer.h): the descriptor
// area after the ISO 9660 volume descriptors, the UDF area after the name spaces'
// directories, and the closing anchor.
#pragma once

#include "fs/image_writer.h"
#include "fs/udf_structures.h"

namespace rv {

// The short allocation descriptors of a file (partition-relative positions).
std::vector<ShortAd> FileAllocation(const FsNode& file, const FsLayout& layout);

}  // namespace rv
