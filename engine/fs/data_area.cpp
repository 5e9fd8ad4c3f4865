// The data area: files placed at fixed addresses first (DVD-Video, Video CD), then every
// other file in layout order, each read from its source 2048 bytes per sector.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/aligned_buffer.h"
#include "core/block_sizes.h"
#include "core/source_files.h"
#include "core/status.h"
#include "fs/image_writer.h"
#include "fs/tree_order.h"
#include "fs/tree_walk.h"

namespace rv {

namespace {

constexpr uint32_t kReadSectors = 64;
constexpr uint32_t kMaxVcdEntries = (kBlockBytes - 12) / 4;

uint8_t Bcd(uint32_t v) {
    return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}

// Reads `want` bytes, retrying short reads. A source that ends before them has shrunk
// since its size was taken: its image would not be the file, so that is a failure
// (kEndOfFile).
Status ReadFully(int handle, uint8_t* out, uint32_t want) {
    uint32_t done = 0;
    while (done < want) {
        uint32_t got = 0;
        if (Status s = SourceFileRead(handle, out + done, want - done, &got); Failed(s)) return s;
        if (got == 0) return Status::kEndOfFile;
        done += got;
    }
    return Status::kOk;
}

class DataWriter {
  public:
    DataWriter(FsTree& tree, SectorEmitter& e, const WriterEnv& env)
        : t_(tree), L_(tree.layout), e_(e), env_(env) {}

    Status Run() {
        if (L_.fixedEnd != 0)
            if (Status s = FixedRegion(); Failed(s)) return s;
        Status status = Status::kOk;
        ForEachPreOrder(*t_.root, [&](FsNode& n) {
            if (Failed(status) || n.is_directory() || (n.flags & kNodeOnDisc)) return;
            status = LandAt(e_, n.dataAddress);
            if (Ok(status)) status = Stream(n);
        });
        return status;
    }

  private:
    Status FixedRegion() {
        for (uint32_t i = 0; i < L_.fixedStart; ++i) {
            std::memset(e_.data(), 0xFF, kBlockBytes);
            if (Status s = e_.emit(kSubmodeData); Failed(s)) return s;
        }
        std::vector<FsNode*> fixed;
        ForEachPreOrder(*t_.root, [&](FsNode& n) {
            if (!n.is_directory() && (n.flags & (kNodeOnDisc | kNodeAbsolute)) == kNodeOnDisc &&
                n.size() != 0)
                fixed.push_back(&n);
        });
        std::stable_sort(fixed.begin(), fixed.end(), [](const FsNode* a, const FsNode* b) {
            return a->dataAddress < b->dataAddress;
        });
        for (FsNode* f : fixed) {
            if (f->dataAddress < e_.next()) continue;  // overlaps one already written
            if (Status s = e_.padTo(f->dataAddress); Failed(s)) return s;
            Status s = (f->flags & kNodeVideoCd) && IsVcdInfo(*f) ? VcdInfo(*f) : Stream(*f);
            if (Failed(s)) return s;
        }
        return Status::kOk;
    }

    static bool IsVcdInfo(const FsNode& f) {
        return f.source == "INFO.VCD" || f.source == "ENTRIES.VCD";
    }

    // Video CD information sectors, generated instead of read.
    Status VcdInfo(const FsNode& f) {
        uint8_t* p = e_.data();
        if (f.source == "INFO.VCD") {
            std::memcpy(p, "VIDEO_CD", 8);
            p[8] = p[9] = 1;
            std::memset(p + 10, ' ', 16);  // album identifier
            p[27] = 1;                     // number of volumes
            p[29] = 1;                     // volume number
        } else {
            std::memcpy(p, "ENTRYVCD", 8);
            p[8] = p[9] = 1;
            uint32_t n = 0;
            for (uint32_t e = 1; e <= kMaxVcdEntries; ++e) {
                char path[32];
                std::snprintf(path, sizeof path, "\\MPEGAV\\AVSEQ%02u.DAT", e);
                WalkInput in;
                in.mode = kWalkLookUp;
                WalkResult r = WalkPath(t_, path, in);
                if (r.code != kWalkExisted) break;
                uint32_t a = r.node->dataAddress;
                uint8_t* entry = p + 12 + 4 * n++;
                entry[0] = Bcd(e + 1);
                entry[1] = Bcd(a / 4500);
                entry[2] = Bcd(a % 4500 / 75);
                entry[3] = Bcd(a % 75);
            }
            p[10] = static_cast<uint8_t>(n >> 8);
            p[11] = static_cast<uint8_t>(n);
        }
        return e_.emit(kSubmodeEndOfFile);
    }

    Status Fail(const FsNode& f, Status status) {
        if (env_.errorPath) *env_.errorPath = f.source;
        return status;
    }

    // The file's sectors from its source; the last one ends the file. An empty file has
    // nothing to read and its source is not opened. Reads go straight into the batch of
    // 2048-byte sectors; XA sectors are filled from a chunk read beside them.
    Status Stream(const FsNode& f) {
        if (f.size() == 0) return Status::kOk;
        ScopedSourceFile file;
        if (Status s = file.open(f.source.c_str(), kFileModeRead); Failed(s)) return Fail(f, s);
        uint64_t left = f.size();
        uint32_t sectors = f.sectors();
        while (sectors > 0) {
            uint32_t n = std::min(sectors, kReadSectors);
            uint8_t* p = e_.contiguous() ? e_.reserve(n, &n) : Scratch();
            uint32_t bytes =
                static_cast<uint32_t>(std::min<uint64_t>(left, n * uint64_t{kBlockBytes}));
            if (Status s = ReadFully(file.handle(), p, bytes); Failed(s)) return Fail(f, s);
            // The file's last sector is padded with zeros.
            std::memset(p + bytes, 0, size_t{n} * kBlockBytes - bytes);
            left -= bytes;
            sectors -= n;
            if (e_.contiguous()) {
                if (Status s = e_.emitFilled(n, sectors == 0 ? kSubmodeEndOfFile : kSubmodeData);
                    Failed(s))
                    return s;
                continue;
            }
            for (uint32_t i = 0; i < n; ++i) {
                std::memcpy(e_.data(), p + size_t{i} * kBlockBytes, kBlockBytes);
                bool last = sectors == 0 && i + 1 == n;
                if (Status s = e_.emit(last ? kSubmodeEndOfFile : kSubmodeData); Failed(s))
                    return s;
            }
        }
        return Status::kOk;
    }

    // Room for one read of XA sectors' user data; the read fills every byte of it.
    uint8_t* Scratch() {
        if (!scratch_) scratch_ = AlignedBuffer(size_t{kReadSectors} * kBlockBytes);
        return scratch_.get();
    }

    FsTree& t_;
    const FsLayout& L_;
    SectorEmitter& e_;
    const WriterEnv& env_;
    AlignedBuffer scratch_;
};

// The data area's part of the layout and of the image.
class DataAreaWriter final : public ImageWriter {
  public:
    explicit DataAreaWriter(FsTree& tree) : t_(tree), L_(tree.layout) {}

    Status Number() override {
        L_.dataSectors = 0;
        return Status::kOk;
    }
    Status Measure(FsNode& f) override {
        if (f.is_directory() || (f.flags & kNodeOnDisc)) return Status::kOk;
        f.dataAddress = L_.dataSectors;
        L_.dataSectors += f.sectors();
        return Status::kOk;
    }
    void Relocate(FsNode& n) override {
        if (n.is_directory()) return;
        if (!(n.flags & kNodeOnDisc))
            n.dataAddress += L_.fixedEnd + L_.dataStart;
        else if (!(n.flags & kNodeAbsolute))
            n.dataAddress = n.placedAddress + L_.dataStart;
    }
    Status WriteStructures(SectorEmitter& e, const WriterEnv& env) override {
        if (Status s = LandAt(e, L_.dataStart); Failed(s)) return s;
        return DataWriter(t_, e, env).Run();
    }

  private:
    FsTree& t_;
    FsLayout& L_;
};

}  // namespace

std::unique_ptr<ImageWriter> MakeDataAreaWriter(FsTree& tree) {
    return std::make_unique<DataAreaWriter>(tree);
}

}  // namespace rv
