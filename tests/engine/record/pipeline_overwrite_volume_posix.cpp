// Overwritable discs appended to again and again: after every recording the UDF volume
// descriptors, the integrity descriptor, the anchors, the file set descriptor and the
// ISO 9660 volume space size agree with each other, read by a small reader of our own
// that shares nothing with the writer, by udfinfo and by pycdlib's UDF reader.
#include <cstring>

#include "pipeline_support.h"

namespace rv::test {
namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// ECMA-167 7.2.6: CRC-16 of ITU-T V.41, most significant bit first, initial value 0.
uint16_t Crc(const uint8_t* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc = static_cast<uint16_t>(crc ^ (p[i] << 8));
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// What a descriptor tag (ECMA-167 3/7.2) says, and whether it is sound: checksum, CRC
// and the location it records.
struct Tag {
    uint16_t id = 0;
    std::string fault;  // empty when sound
};

Tag ReadTag(const std::string& image, uint32_t sector, uint32_t location) {
    Tag t;
    if ((size_t(sector) + 1) * 2048 > image.size()) {
        t.fault = "sector " + std::to_string(sector) + " lies past the image";
        return t;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(image.data()) + size_t(sector) * 2048;
    t.id = Le16(p);
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i) sum = static_cast<uint8_t>(sum + (i == 4 ? 0 : p[i]));
    const uint16_t crc_length = Le16(p + 10);
    const std::string at = "tag " + std::to_string(t.id) + " at " + std::to_string(sector);
    if (sum != p[4])
        t.fault = at + ": checksum";
    else if (crc_length > 2048 - 16 || Crc(p + 16, crc_length) != Le16(p + 8))
        t.fault = at + ": CRC";
    else if (Le32(p + 12) != location)
        t.fault = at + ": records location " + std::to_string(Le32(p + 12)) + ", not " +
                  std::to_string(location);
    return t;
}

// The volume as the descriptors tell it.
struct Volume {
    uint32_t iso_size = 0;  // ISO 9660 volume space size
    uint32_t partition_start = 0, partition_length = 0;
    uint32_t integrity_size = 0;  // the partition's size in the integrity descriptor
    uint32_t file_set_block = 0;
    std::vector<std::string> faults;
};

Volume ReadVolume(const std::string& image) {
    Volume v;
    auto u8 = [&](uint32_t sector) {
        return reinterpret_cast<const uint8_t*>(image.data()) + size_t(sector) * 2048;
    };
    auto tag = [&](uint32_t sector, uint32_t location, uint16_t want) {
        const Tag t = ReadTag(image, sector, location);
        if (!t.fault.empty())
            v.faults.push_back(t.fault);
        else if (t.id != want)
            v.faults.push_back("sector " + std::to_string(sector) + ": tag " +
                               std::to_string(t.id) + ", not " + std::to_string(want));
        return t.fault.empty() && t.id == want;
    };
    if (image.size() < 300 * 2048 || std::memcmp(u8(16),
                                                 "\x01"
                                                 "CD001",
                                                 6) != 0) {
        v.faults.push_back("no primary volume descriptor at 16");
        return v;
    }
    v.iso_size = Le32(u8(16) + 80);
    if (!tag(256, 256, 2)) return v;
    // ECMA-167 3/10.2: the anchor's main sequence; 3/10.5, 3/10.6 within it.
    const uint32_t main = Le32(u8(256) + 20), main_length = Le32(u8(256) + 16) / 2048;
    uint32_t integrity = 0;
    bool partition = false, logical = false;
    for (uint32_t s = main; s < main + main_length; ++s) {
        const Tag t = ReadTag(image, s, s);
        if (!t.fault.empty()) {
            v.faults.push_back(t.fault);
            return v;
        }
        if (t.id == 8) break;
        if (t.id == 5) {
            partition = true;
            v.partition_start = Le32(u8(s) + 188);
            v.partition_length = Le32(u8(s) + 192);
        } else if (t.id == 6) {
            logical = true;
            v.file_set_block = Le32(u8(s) + 252);
            integrity = Le32(u8(s) + 436);
        }
    }
    if (!partition || !logical) {
        v.faults.push_back("no partition or logical volume descriptor in the main sequence");
        return v;
    }
    // ECMA-167 3/10.10: one partition, its free space then its size.
    if (tag(integrity, integrity, 9)) v.integrity_size = Le32(u8(integrity) + 84);
    // ECMA-167 4/14.1: the file set descriptor records its location inside the partition.
    tag(v.partition_start + v.file_set_block, v.file_set_block, 256);
    // The closing anchor: the volume's last sector.
    if (v.iso_size > 0) tag(v.iso_size - 1, v.iso_size - 1, 2);
    return v;
}

struct OverwriteCase {
    const char* name;
    vdrive::MediaKind kind;
    bool formatted;
    uint32_t open_flags;
};

class PipelineOverwriteVolume : public PipelineTest,
                                public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(PipelineOverwriteVolume, DescriptorsAgreeWithTheVolumeAfterEveryAppend) {
    const OverwriteCase& c = GetParam();
    const bool pycdlib =
        Have("/usr/bin/python3") && Run("/usr/bin/python3 -c 'import pycdlib' 2>&1").empty();
    const std::string disc = NewDisc("ow.vd", c.kind, c.formatted);
    const int drive = StartOnModel(disc);
    std::map<std::string, std::string> all;  // image path with '/' -> local file
    for (int n = 1; n <= 3; ++n) {
        const std::string s = std::to_string(n);
        RecordPlan plan;
        plan.compute_flags = RV_FSC_DVD;
        plan.open_flags = c.open_flags;
        plan.import = n > 1;
        plan.label = "VOLUME" + s;
        plan.files["\\S" + s + "\\DATA" + s + ".BIN"] = all["S" + s + "/DATA" + s + ".BIN"] =
            MakeFile("s" + s + "/data", 150000 * n, n);
        const RecordResult r = Record(drive, plan);
        ASSERT_EQ(r.record, 0) << "recording " << n;
        ASSERT_EQ(r.status, 0) << "recording " << n;
        model_->flush();

        const std::string at = "after recording " + s + ": ";
        const std::string path = ReadStart(*model_);
        const Volume v = ReadVolume(ReadLocal(path));
        for (const std::string& f : v.faults) ADD_FAILURE() << at << f;
        // The partition runs up to the closing anchor, and the integrity descriptor
        // gives it the same size.
        EXPECT_EQ(v.partition_start + v.partition_length, v.iso_size - 1) << at << "partition end";
        EXPECT_EQ(v.integrity_size, v.partition_length) << at << "integrity partition size";
        // What the disc information says follows the volume.
        int kind = -2, blank = -1, writable = -1, free_blocks = -1;
        ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, &writable, &free_blocks, nullptr), 0);
        int sessions = 0, tracks = 0, next = -1;
        RvGetDiscAdvancedInfo(drive, &sessions, &tracks, &next, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(next, static_cast<int>(v.iso_size)) << at << "next writable address";

        if (Have("udfinfo")) {
            int rc = -1;
            const std::string out = Run("udfinfo " + path + " 2>&1", &rc);
            EXPECT_EQ(rc, 0) << at << out;
            EXPECT_NE(out.find("label=VOLUME" + s), std::string::npos) << at << out;
        }
        if (pycdlib) {
            for (const auto& [p, local] : all)
                EXPECT_TRUE(SameBytes(PycdlibRead(path, "/" + p, true), ReadLocal(local)))
                    << at << "pycdlib UDF /" << p;
        }
        if (Have("7z")) {
            for (const auto& [p, local] : all)
                EXPECT_TRUE(SameBytes(Run("7z e -tudf -so '" + path + "' '" + p + "' 2>/dev/null"),
                                      ReadLocal(local)))
                    << at << "7z UDF /" << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, PipelineOverwriteVolume,
    ::testing::Values(OverwriteCase{"DvdPlusRw", vdrive::MediaKind::DvdPlusRw, true,
                                    RV_OPEN_DVD_APPEND},
                      OverwriteCase{"DvdPlusRwFormattedFirst", vdrive::MediaKind::DvdPlusRw, false,
                                    RV_OPEN_DVD_APPEND},
                      OverwriteCase{"DvdRwRestrictedOverwrite", vdrive::MediaKind::DvdRw, true,
                                    RV_OPEN_DVD_APPEND}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rv::test
