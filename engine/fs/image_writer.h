// The structure writer: turns a computed tree into the image's sectors, in ascending
// order, through a sector emitter: system area, volume descriptors, path tables,
// directories, the UDF structures and the data area.
#pragma once

#include <cstdint>
#include <string>

#include "fs/disc_time.h"
#include "fs/fs_types.h"
#include "fs/sector_sink.h"

namespace rv {

// What the writer takes from around it.
struct WriterEnv {
    const TimeZone* zone = nullptr;  // null: the system's rules
    // The engine's microsecond counter (the UDF volume set identifier); null: the real one.
    uint32_t (*microseconds)() = nullptr;
    // Video CD: the image size the input stream keeps, for the volume space size.
    uint32_t videoCdVolumeSectors = 0;
    // Receives the source path of a file that could not be opened or read.
    std::string* errorPath = nullptr;
};

// An emitter for the tree's image: its sector size, first emitted sector and, for an
// image that rewrites an earlier descriptor area, the jump to its start address.
SectorEmitter MakeImageEmitter(const FsTree& tree, SectorSink& sink);

// The image up to the sector before the last.
int WriteImage(FsTree& tree, SectorEmitter& e, const WriterEnv& env);
// The final sector: a UDF anchor, or an empty sector without UDF.
int WriteLastSector(FsTree& tree, SectorEmitter& e, const WriterEnv& env);
// The whole image: WriteImage, padding to the last sector, WriteLastSector, flush.
int WriteWholeImage(FsTree& tree, SectorSink& sink, const WriterEnv& env);

// Pads up to `absolute`; 21 when the emitter is already past it (the writer and the
// layout disagree).
int LandAt(SectorEmitter& e, uint32_t absolute);

// The data area: the fixed region, then every other file in layout order.
int WriteDataArea(FsTree& tree, SectorEmitter& e, const WriterEnv& env);

}  // namespace rv
