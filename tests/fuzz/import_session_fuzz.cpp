// A previous session read from a hostile image (ISO 9660, Joliet, UDF), then a new session
// laid out over it and written, then that new session imported again. The image is the
// input from sector 0 on; byte 0 of the system area, which no importer reads, chooses the
// new session's file systems (bit 0: the CD set, else the DVD set) and bit 1 the DVD-R DL
// layer-jump import.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/tree_table.h"
#include "fs/image_writer.h"
#include "fs/import_session.h"
#include "fuzz_support.h"

namespace {

constexpr uint32_t kSector = 2048;

// Sectors of an image in memory; reads past its end fail as a drive's would (5/21/00).
class ImageSource : public rv::SectorSource {
  public:
    ImageSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    rv::Status Read(uint32_t lba, uint32_t count, uint8_t* out) override {
        const uint64_t end = (uint64_t(lba) + count) * kSector;
        if (end > size_) return rv::StatusOf(-2130771712);
        std::memcpy(out, data_ + uint64_t(lba) * kSector, size_t(count) * kSector);
        return rv::Status::kOk;
    }

  private:
    const uint8_t* data_;
    size_t size_;
};

// A fixed clock and zone: the same input gives the same image.
uint32_t FixedMicroseconds() {
    return 0x12345678u;
}

rv::WriterEnv FixedEnv() {
    static const rv::FixedTimeZone utc(0, false);
    rv::WriterEnv env;
    env.zone = &utc;
    env.microseconds = FixedMicroseconds;
    return env;
}

const std::string& NewFileSource() {
    static const std::string path = [] {
        const std::string text = "the new session's own file\n";
        return rv::fuzz::WriteScratchFile("new.txt", reinterpret_cast<const uint8_t*>(text.data()),
                                          text.size());
    }();
    return path;
}

// What an import may never leave in a tree: a name that is a path element or holds a
// separator, or a file pointing outside the disc it came from.
void CheckImported(const rv::FsNode& dir, uint64_t disc_sectors) {
    for (const auto& child : dir.children) {
        if (!child) continue;
        const std::string& n = child->name;
        if (n.empty() || n == "." || n == ".." || n.find_first_of("/\\") != std::string::npos)
            std::abort();
        if (child->is_directory()) {
            CheckImported(*child, disc_sectors);
            continue;
        }
        if (!(child->flags & rv::kNodeOnDisc)) continue;
        auto outside = [&](uint64_t at, uint64_t bytes) {
            return at + (bytes + 2047) / 2048 > disc_sectors;
        };
        if (child->extent1Length == 0 ? outside(child->dataAddress, child->size())
                                      : outside(child->dataAddress, child->extent1Length) ||
                                            outside(child->extent2Address, child->extent2Length))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rv::fuzz::StartEngineOnce();
    // Whole sectors only, as a disc gives them.
    std::vector<uint8_t> image(data, data + size);
    image.resize((size + kSector - 1) / kSector * kSector, 0);
    const uint8_t mode = image.empty() ? 0 : image[0];
    const uint32_t flags = (mode & 1) ? RV_FSC_CD : RV_FSC_DVD;
    const bool layer_jump = (mode & 2) != 0;

    int tree = 0;
    if (RvFSInit(&tree) != 0) std::abort();
    ImageSource old_session(image.data(), image.size());
    const rv::Status imported = rv::ImportSession(*rv::LookupTree(tree), old_session, 0,
                                                  uint32_t(image.size() / kSector), layer_jump);
    if (rv::Ok(imported)) {
        CheckImported(*rv::LookupTree(tree)->root, image.size() / kSector);
        // The next session: a new folder and file beside the imported tree, starting after
        // the old image on an ECC block boundary.
        const uint32_t next = uint32_t((image.size() / kSector + 16 + 15) / 16 * 16);
        RvFSNewDirEx(tree, "\\New Folder", 1000, 0, nullptr, 0);
        RvFSNewFileEx(tree, "\\New Folder\\new.txt", NewFileSource().c_str(), 1000, 1000, 0, 27, 0,
                      0, nullptr, 0);
        if (RvFSCompute(tree, -int(next), flags) == 0) {
            rv::FsTree& t = *rv::LookupTree(tree);
            rv::MemorySink sink(t.layout.sectorSize);
            if (t.layout.sectorSize == kSector && t.layout.totalSectors < (64u << 20) / kSector &&
                rv::Ok(rv::WriteWholeImage(t, sink, FixedEnv()))) {
                // The disc with both sessions, and the new one read back.
                std::vector<uint8_t> disc = image;
                disc.resize(size_t(next) * kSector, 0);
                disc.insert(disc.end(), sink.bytes.begin(), sink.bytes.end());
                int again = 0;
                if (RvFSInit(&again) != 0) std::abort();
                ImageSource both(disc.data(), disc.size());
                rv::ImportSession(*rv::LookupTree(again), both, next,
                                  uint32_t(disc.size() / kSector), layer_jump);
                RvFSEnd(again);
            }
        }
    }
    RvFSEnd(tree);
    return 0;
}
