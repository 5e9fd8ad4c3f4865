// The UDF 1.02 structures of an image: the descriptor area after the ISO 9660 volume
// descriptors, the UDF area after the Joliet directories, and the closing anchor.
#pragma once

#include "fs/image_writer.h"
#include "fs/udf_structures.h"

namespace rv {

int WriteUdfDescriptorArea(FsTree& tree, SectorEmitter& e, const WriterEnv& env);
int WriteUdfArea(FsTree& tree, SectorEmitter& e, const WriterEnv& env);
int WriteUdfClosingAnchor(FsTree& tree, SectorEmitter& e, const WriterEnv& env);

// The short allocation descriptors of a file (partition-relative positions).
std::vector<ShortAd> FileAllocation(const FsNode& file, const FsLayout& layout);

}  // namespace rv
