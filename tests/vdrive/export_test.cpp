// Exporting a disc whose recorded space is mostly zeros (a formatted DVD+RW holding a few
// files): the image has the disc's whole length and its bytes, the zeros left as holes.
#include <filesystem>
#include <fstream>

#include "mmc.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vdrive::test {
namespace {

std::vector<uint8_t> read_range(const std::string& path, uint64_t offset, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(offset));
    std::vector<uint8_t> v(n);
    in.read(reinterpret_cast<char*>(v.data()), std::streamsize(n));
    v.resize(std::size_t(in.gcount()));
    return v;
}

TEST(VdriveExport, ZerosOfAFormattedDiscAreHoles) {
    constexpr uint32_t kCapacity = 65536;  // 128 MiB
    CreateOptions o;
    o.capacity = kCapacity;
    o.formatted = true;
    FreshDrive fresh(MediaKind::DvdPlusRw, o);
    Host& h = fresh.host;
    struct Written {
        uint32_t lba;
        uint16_t blocks;
        uint8_t fill;
    };
    const Written written[] = {{0, 32, 0x11}, {5000, 3, 0x22}, {kCapacity - 1, 1, 0x33}};
    for (const Written& w : written) ASSERT_TRUE(h.write(w.lba, w.blocks, 2048, w.fill).good());
    // A block of zeros written by the host reads back as zeros whether stored or not.
    ASSERT_TRUE(h.write(40, 8, 2048, 0).good());
    ASSERT_TRUE(h.run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    fresh.drive.flush();

    const std::string out = fresh.dir.file("disc.iso");
    export_image(fresh.path, out);
    EXPECT_EQ(std::filesystem::file_size(out), uint64_t(kCapacity) * 2048);
    for (const Written& w : written) {
        SCOPED_TRACE(w.lba);
        const uint64_t at = uint64_t(w.lba) * 2048;
        const std::size_t n = std::size_t(w.blocks) * 2048;
        EXPECT_EQ(read_range(out, at, n), std::vector<uint8_t>(n, w.fill));
        if (w.lba > 0) {
            EXPECT_EQ(read_range(out, at - 2048, 2048), std::vector<uint8_t>(2048, 0));
        }
    }
    EXPECT_EQ(read_range(out, 32 * 2048, 4096 * 2048), std::vector<uint8_t>(4096 * 2048, 0));
#ifndef _WIN32
    // Where the file system keeps holes, the image takes about the space of its data.
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(4) << 20);
#endif
    // Exporting again over the old image gives the same bytes.
    export_image(fresh.path, out);
    EXPECT_EQ(std::filesystem::file_size(out), uint64_t(kCapacity) * 2048);
    EXPECT_EQ(read_range(out, 5000 * 2048, 2048), std::vector<uint8_t>(2048, 0x22));
}

}  // namespace
}  // namespace vdrive::test
