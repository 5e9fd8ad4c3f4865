// The image writers: a computed tree becomes the image's sectors, in ascending order,
// through a sector emitter: system area, volume descriptors, then each format's
// structures (path tables and directories of each name space, the UDF structures) and
// the data area.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/status.h"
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

// One format's part of an image (an ISO 9660 name space, the UDF structures, the data
// area): it computes its blocks during the layout, then writes its volume descriptors
// and its structures. An image is the ordered list of the writers its flags name.
class ImageWriter {
  public:
    virtual ~ImageWriter() = default;

    // Layout, before the DVD placement: its counters cleared; an ISO 9660 name space
    // numbers the directories and sizes its path tables. kNotSupported: more directories
    // than a path table numbers.
    virtual Status Number() { return Status::kOk; }
    // Layout: measures one node (pre-order, directories before their children) and
    // gives it its place relative to this writer's area. kParameterError: a directory
    // record over 255 bytes; kNotSupported: more pieces than a file entry holds.
    virtual Status Measure(FsNode& node) {
        (void)node;
        return Status::kOk;
    }
    // Sectors of its structures between the descriptor area and the data area.
    virtual uint32_t StructureSectors() const { return 0; }
    // Layout: places its structures from sector `at`; gives the sector after them.
    virtual uint32_t Place(uint32_t at) { return at; }
    // Layout: turns one node's places relative to its area into absolute sectors.
    virtual void Relocate(FsNode& node) { (void)node; }

    // Its volume descriptors, in the descriptor area from sector 16 on.
    virtual Status WriteDescriptors(SectorEmitter& e, const WriterEnv& env) {
        (void)e, (void)env;
        return Status::kOk;
    }
    // Whether its descriptors reach the end of the descriptor area.
    virtual bool FillsDescriptorArea() const { return false; }
    // Its structures, in list order after the descriptor area.
    virtual Status WriteStructures(SectorEmitter& e, const WriterEnv& env) = 0;
    // Whether it writes the image's last sector (a UDF anchor), and that sector.
    virtual bool ClosesImage() const { return false; }
    virtual Status WriteLastSector(SectorEmitter& e, const WriterEnv& env) {
        (void)e, (void)env;
        return Status::kOk;
    }
};

using ImageWriters = std::vector<std::unique_ptr<ImageWriter>>;

// The writers of an image with compute flags `flags`, in the image's order: the ISO 9660
// name space, the Joliet one, UDF, the data area. With `jump_room`, directories are
// measured with room for a record split at a layer jump.
ImageWriters WritersFor(FsTree& tree, uint32_t flags, bool jump_room = false);

// An emitter for the tree's image: its sector size, first emitted sector and, for an
// image that rewrites an earlier descriptor area, the jump to its start address.
SectorEmitter MakeImageEmitter(const FsTree& tree, SectorSink& sink);

// The absolute number of the image's last sector.
uint32_t ImageLastSector(const FsTree& tree);

// The image up to the sector before the last.
Status WriteImage(FsTree& tree, SectorEmitter& e, const WriterEnv& env);
// The final sector: a UDF anchor, or an empty sector without UDF.
Status WriteLastSector(FsTree& tree, SectorEmitter& e, const WriterEnv& env);
// The whole image: WriteImage, padding to the last sector, WriteLastSector, flush.
Status WriteWholeImage(FsTree& tree, SectorSink& sink, const WriterEnv& env);

// Pads up to `absolute`; kInternalError when the emitter is already past it (the writer
// and the layout disagree).
Status LandAt(SectorEmitter& e, uint32_t absolute);

// The writers of each format (iso_writer.cpp, udf_writer.cpp, data_area.cpp).
enum class NameSpaceKind { Iso, Joliet };
std::unique_ptr<ImageWriter> MakeIsoWriter(FsTree& tree, uint32_t flags, NameSpaceKind names,
                                           bool jump_room);
std::unique_ptr<ImageWriter> MakeUdfWriter(FsTree& tree, uint32_t flags);
std::unique_ptr<ImageWriter> MakeDataAreaWriter(FsTree& tree);

}  // namespace rv
