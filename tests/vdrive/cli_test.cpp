// The vdrive command-line tool, run as a subprocess: create, info, import, export.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "mmc.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace vdrive::test {
namespace {

struct ToolRun {
    int code = -1;
    std::string out;
};

std::string native_path(std::string p) {
#ifdef _WIN32
    // Built on Linux and run under Wine: the tool's Unix path is reached through drive Z:.
    std::string w = !p.empty() && p[0] == '/' ? "Z:" : "";
    for (char c : p) w.push_back(c == '/' ? '\\' : c);
    p = w;
#endif
    return p;
}

std::string in_quotes(const std::string& s) {
    std::string q(1, '"');
    q.append(s);
    q.push_back('"');
    return q;
}

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VdriveCli : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef VDRIVE_CLI
        GTEST_SKIP() << "the vdrive tool is not part of this build";
#else
        tool = native_path(VDRIVE_CLI);
        if (!std::ifstream(tool)) GTEST_SKIP() << "cannot reach " << tool;
#endif
    }

    ToolRun vdrive(const std::vector<std::string>& args) {
        std::string out = dir.file("stdout.txt");
        std::string cmd = in_quotes(tool);
        for (const auto& a : args) {
            cmd.push_back(' ');
            cmd.append(in_quotes(a));
        }
        cmd.append(" > ").append(in_quotes(out)).append(" 2>&1");
#ifdef _WIN32
        cmd = in_quotes(cmd);  // cmd.exe /c strips one pair of quotes around the whole line
#endif
        ToolRun r;
        int status = std::system(cmd.c_str());
#ifdef _WIN32
        r.code = status;
#else
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        auto bytes = slurp(out);
        r.out.assign(bytes.begin(), bytes.end());
        return r;
    }

    std::string image(const std::string& name, uint32_t blocks, uint32_t seed) {
        std::string p = dir.file(name);
        std::mt19937 rng(seed);
        std::vector<char> data(std::size_t(blocks) * 2048);
        for (auto& c : data) c = char(rng());
        std::ofstream(p, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        return p;
    }

    TempDir dir;
    std::string tool;
};

struct CreateCase {
    const char* kind;
    const char* status;
    const char* capacity;
};

TEST_F(VdriveCli, CreateThenInfoForEveryWritableMedium) {
    const CreateCase cases[] = {
        {"cd-r", "blank", "359849"},
        {"cd-rw", "blank", "359849"},
        {"dvd-r", "blank", "2298496"},
        {"dvd-rw", "blank", "2298496"},
        {"dvd+r", "blank", "2295104"},
        {"dvd+rw", "blank", "2295104"},
        {"dvd-ram", "other (formatted)", "2236704"},
        {"dvd+r-dl", "blank", "4173824"},
        {"dvd-r-dl", "blank", "4171712"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string disc = dir.file(std::string(c.kind) + ".vd");
        ASSERT_EQ(vdrive({"create", disc, "--media", c.kind}).code, 0);
        ToolRun info = vdrive({"info", disc});
        ASSERT_EQ(info.code, 0) << info.out;
        EXPECT_NE(info.out.find(std::string("medium:      ") + c.kind), std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find(std::string("status:      ") + c.status), std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find(std::string("capacity:    ") + c.capacity), std::string::npos)
            << info.out;
    }
    // The same through the library, which the tool must agree with.
    EXPECT_EQ(describe_disc(dir.file("dvd+r.vd")).capacity, 2295104u);
}

// Small double-layer discs for fast tests: layer 0 takes half, in whole ECC blocks.
TEST_F(VdriveCli, DoubleLayerInfoShowsLayerZero) {
    const std::string disc = dir.file("dl.vd");
    ASSERT_EQ(vdrive({"create", disc, "--media", "dvd-r-dl", "--capacity", "4100"}).code, 0);
    ToolRun info = vdrive({"info", disc});
    ASSERT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find("capacity:    4096 blocks"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("layer 0:     2048 blocks (can still be set), sequential recording"),
              std::string::npos)
        << info.out;
}

TEST_F(VdriveCli, PressedImportExportsTheSameBytes) {
    std::string img = image("data.iso", 40, 1);
    std::string disc = dir.file("pressed.vd");
    ToolRun r = vdrive({"import", disc, img, "--media", "cd-rom", "--pressed"});
    ASSERT_EQ(r.code, 0) << r.out;
    ToolRun info = vdrive({"info", disc});
    EXPECT_NE(info.out.find("status:      complete"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("track  1:  start 0, size 40, recorded 40, complete, mode 1"),
              std::string::npos)
        << info.out;
    std::string out = dir.file("out.iso");
    ASSERT_EQ(vdrive({"export", disc, out, "--disc"}).code, 0);
    EXPECT_EQ(slurp(out), slurp(img));
}

TEST_F(VdriveCli, SessionsImportedThenExportedOneByOne) {
    std::string disc = dir.file("multi.vd");
    std::string first = image("s1.iso", 300, 2), second = image("s2.iso", 320, 3);
    ASSERT_EQ(vdrive({"import", disc, first, "--media", "dvd+r", "--session"}).code, 0);
    const uint32_t start2 = describe_disc(disc).next_writable;
    ToolRun info = vdrive({"info", disc});
    EXPECT_NE(info.out.find("next write:  " + std::to_string(start2)), std::string::npos)
        << info.out;
    ToolRun r = vdrive({"import", disc, second, "--media", "dvd+r", "--session", "--close"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(describe_disc(disc).status, DiscStatus::Complete);

    std::string s1 = dir.file("e1.iso"), t2 = dir.file("t2.iso"), all = dir.file("all.iso");
    ASSERT_EQ(vdrive({"export", disc, s1, "--session", "1"}).code, 0);
    auto s1_bytes = slurp(s1), first_bytes = slurp(first);
    // The closed track was padded to a whole ECC block of 16 sectors.
    ASSERT_EQ(s1_bytes.size(), std::size_t(304) * 2048);
    EXPECT_TRUE(std::equal(first_bytes.begin(), first_bytes.end(), s1_bytes.begin()));
    EXPECT_TRUE(std::all_of(s1_bytes.begin() + 300 * 2048, s1_bytes.end(),
                            [](uint8_t b) { return b == 0; }));
    ASSERT_EQ(vdrive({"export", disc, t2, "--track", "2"}).code, 0);
    auto t2_bytes = slurp(t2);
    ASSERT_EQ(t2_bytes.size(), std::size_t(start2 + 320) * 2048);  // addressed by LBA
    auto second_bytes = slurp(second);
    EXPECT_TRUE(std::equal(second_bytes.begin(), second_bytes.end(),
                           t2_bytes.begin() + std::ptrdiff_t(start2) * 2048));
    ASSERT_EQ(vdrive({"export", disc, all, "--disc"}).code, 0);
    auto all_bytes = slurp(all);
    ASSERT_EQ(all_bytes.size(), t2_bytes.size());
    EXPECT_TRUE(std::equal(first_bytes.begin(), first_bytes.end(), all_bytes.begin()));
    EXPECT_TRUE(std::all_of(all_bytes.begin() + 300 * 2048,
                            all_bytes.begin() + std::ptrdiff_t(start2) * 2048,
                            [](uint8_t b) { return b == 0; }));  // the gap between sessions
}

TEST_F(VdriveCli, BuildMakesAPressedAudioCdFromADescription) {
    std::string desc = dir.file("cd.txt"), disc = dir.file("audio.vd");
    std::ofstream(desc) << "catalog 0000000000017\n"
                           "track audio tone=440 seconds=4\n"
                           "track audio silence seconds=5 pregap=75 isrc=USABC9900001\n"
                           "session\n"
                           "track mode2 image=data.iso\n";
    image("data.iso", 10, 4);
    ToolRun r = vdrive({"build", disc, desc});
    ASSERT_EQ(r.code, 0) << r.out;
    ToolRun info = vdrive({"info", disc});
    EXPECT_NE(info.out.find("track  1:  start 0, size 300, recorded 300, complete, audio"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("track  2:  start 375, size 375"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("session 2:"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("mode 2"), std::string::npos) << info.out;
    std::ofstream(desc) << "track audio seconds=4 isrc=nope\n";
    r = vdrive({"build", disc, desc});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("not an ISRC"), std::string::npos) << r.out;
}

TEST_F(VdriveCli, MistakesAreReportedWithAnExitCode) {
    struct Bad {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    std::string disc = dir.file("x.vd");
    const Bad cases[] = {
        {{}, 2, "usage"},
        {{"create", disc, "--media", "floppy"}, 1, "--media KIND is required"},
        {{"info", dir.file("missing.vd")}, 1, "cannot open"},
        {{"export", dir.file("missing.vd"), dir.file("o.iso"), "--session", "x"},
         1,
         "not a number"},
        {{"frobnicate", disc}, 2, "usage"},
    };
    for (const Bad& b : cases) {
        ToolRun r = vdrive(b.args);
        EXPECT_EQ(r.code, b.code) << r.out;
        EXPECT_NE(r.out.find(b.says), std::string::npos) << r.out;
    }
    ASSERT_EQ(vdrive({"create", disc, "--media", "cd-r"}).code, 0);
    ToolRun r = vdrive({"export", disc, dir.file("o.iso"), "--session", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("no recorded session 1"), std::string::npos) << r.out;
}

// Whole sectors a host sends (session at once, data form 11h) that fail the drive's checks are
// stored flagged; `vdrive info` lists them.
TEST_F(VdriveCli, InfoListsSectorsThatFailedTheChecks) {
    const std::string disc = dir.file("flagged.vd");
    create_disc(disc, MediaKind::CdR);
    {
        Drive d(disc, DriveSettings{});
        Host h{d};
        h.settle();
        ASSERT_TRUE(h.write_parameters(2, 0, 0).good());
        std::vector<uint8_t> cue = {0x41, 0x00, 0x00, 0x14, 0, 0, 0, 0,  //
                                    0x41, 0x01, 0x00, 0x14, 0, 0, 0, 0,  //
                                    0x41, 0x01, 0x01, 0x11, 0, 0, 2, 0,  //
                                    0x41, 0xAA, 0x01, 0x14, 0, 0, 6, 0};
        ASSERT_TRUE(h.run({0x5D, 0, 0, 0, 0, 0, 0, 0, uint8_t(cue.size()), 0}, Direction::Out, &cue)
                        .good());
        // Mode 0 sectors (sync, header, zeros); two of them broken.
        std::vector<uint8_t> sectors(300 * 2352, 0);
        for (uint32_t lba = 0; lba < 300; ++lba) {
            uint8_t* s = &sectors[lba * 2352];
            std::fill(s + 1, s + 11, 0xFF);
            const uint32_t a = lba + 150;
            s[12] = uint8_t((a / 4500 / 10) << 4 | a / 4500 % 10);
            s[13] = uint8_t((a / 75 % 60 / 10) << 4 | a / 75 % 60 % 10);
            s[14] = uint8_t((a % 75 / 10) << 4 | a % 75 % 10);
        }
        sectors[7 * 2352 + 3] = 0;      // sync
        sectors[250 * 2352 + 100] = 1;  // mode 0 data not zero
        ASSERT_TRUE(h.run(Host::write10(0, 300), Direction::Out, &sectors).good());
        ASSERT_TRUE(h.run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    }
    ToolRun r = vdrive({"info", disc});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("damaged:     2 sectors failed the drive's checks: 7 250"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace vdrive::test
