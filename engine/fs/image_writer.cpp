#include "fs/image_writer.h"

#include <cstring>

#include "core/block_sizes.h"
#include "core/status.h"
#include "fs/iso_structures.h"

namespace rv {

namespace {

// Ends the set of ISO 9660 volume descriptors after the name spaces' ones.
class DescriptorSetTerminator final : public ImageWriter {
  public:
    Status WriteDescriptors(SectorEmitter& e, const WriterEnv&) override {
        uint8_t sector[kBlockBytes];
        SerialiseTerminator(sector);
        std::memcpy(e.data(), sector, kBlockBytes);
        return e.emit(kSubmodeEndOfRecord);
    }
    Status WriteStructures(SectorEmitter&, const WriterEnv&) override { return Status::kOk; }
};

// The rest of a rewritten front without UDF descriptors: the earlier files' sectors as
// they were, the others empty. The emitter then goes on at the start address.
Status KeptFront(const FsTree& t, SectorEmitter& e) {
    while (Ok(e.status()) && e.next() < kInPlaceFront) {
        const uint32_t s = e.next();
        if (t.keptSectors.test(s))
            std::memcpy(e.data(), t.keptFront.data() + static_cast<size_t>(s) * kBlockBytes,
                        kBlockBytes);
        e.emit(kSubmodeData);
    }
    return e.status();
}

// The end of the descriptor area when no writer's descriptors fill it: the kept front
// of a tree grown in place, or empty sectors to the end of the descriptor area.
Status EndDescriptorArea(const FsTree& t, SectorEmitter& e) {
    if (!t.keptFront.empty()) return KeptFront(t, e);
    return e.padTo(t.layout.firstEmitted + kDescriptorAreaSectors);
}

}  // namespace

ImageWriters WritersFor(FsTree& tree, uint32_t flags, bool jump_room) {
    ImageWriters list;
    if (flags & kFscIsoNames)
        list.push_back(MakeIsoWriter(tree, flags, NameSpaceKind::Iso, jump_room));
    if (flags & kFscJolietNames)
        list.push_back(MakeIsoWriter(tree, flags, NameSpaceKind::Joliet, jump_room));
    if (flags & (kFscIsoNames | kFscJolietNames))
        list.push_back(std::make_unique<DescriptorSetTerminator>());
    if (flags & kFscUdf) list.push_back(MakeUdfWriter(tree, flags));
    list.push_back(MakeDataAreaWriter(tree));
    return list;
}

SectorEmitter MakeImageEmitter(const FsTree& tree, SectorSink& sink) {
    const FsLayout& L = tree.layout;
    return SectorEmitter(sink, L.sectorSize, L.firstEmitted,
                         RewritesInPlace(tree.kind) ? L.startAddress : 0);
}

uint32_t ImageLastSector(const FsTree& tree) {
    const FsLayout& L = tree.layout;
    return (RewritesInPlace(tree.kind) ? 0 : L.firstEmitted) + L.totalSectors - 1;
}

Status LandAt(SectorEmitter& e, uint32_t absolute) {
    if (Failed(e.status())) return e.status();
    return e.next() > absolute ? Status::kInternalError : e.padTo(absolute);
}

Status WriteImage(FsTree& tree, SectorEmitter& e, const WriterEnv& env) {
    const ImageWriters writers = WritersFor(tree, tree.flags);
    if (Status s = e.padTo(tree.layout.firstEmitted + 16); Failed(s)) return s;  // system area
    bool filled = false;
    for (const auto& w : writers) {
        if (Status s = w->WriteDescriptors(e, env); Failed(s)) return s;
        filled = filled || w->FillsDescriptorArea();
    }
    if (!filled)
        if (Status s = EndDescriptorArea(tree, e); Failed(s)) return s;
    for (const auto& w : writers)
        if (Status s = w->WriteStructures(e, env); Failed(s)) return s;
    return Status::kOk;
}

Status WriteLastSector(FsTree& tree, SectorEmitter& e, const WriterEnv& env) {
    for (const auto& w : WritersFor(tree, tree.flags))
        if (w->ClosesImage()) return w->WriteLastSector(e, env);
    return e.emit(kSubmodeData);
}

Status WriteWholeImage(FsTree& tree, SectorSink& sink, const WriterEnv& env) {
    SectorEmitter e = MakeImageEmitter(tree, sink);
    if (Status s = WriteImage(tree, e, env); Failed(s)) return s;
    if (Status s = LandAt(e, ImageLastSector(tree)); Failed(s)) return s;
    if (Status s = WriteLastSector(tree, e, env); Failed(s)) return s;
    return e.flush();
}

}  // namespace rv
