// Sessions made by genisoimage, sent with WRITE(10) as an initiator would, exported and read
// back by independent ISO 9660 readers (isoinfo, xorriso), session by session.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "mmc.h"

namespace vdrive::test {
namespace {

std::string shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

void put_file(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class IsoRoundTrip : public ::testing::TestWithParam<MediaKind> {
  protected:
    void SetUp() override {
        if (!have("genisoimage") || !have("xorriso") || !have("isoinfo"))
            GTEST_SKIP() << "genisoimage, xorriso and isoinfo are needed";
    }

    // Writes an image at the invisible track's NWA and closes its track and session.
    void record(Host& h, const std::string& image) {
        std::vector<uint8_t> data = slurp(image);
        ASSERT_EQ(data.size() % 2048, 0u);
        const uint32_t blocks = uint32_t(data.size() / 2048);
        uint32_t lba = h.nwa();
        for (uint32_t done = 0; done < blocks;) {
            uint16_t n = uint16_t(std::min<uint32_t>(32, blocks - done));
            std::vector<uint8_t> chunk(data.begin() + std::ptrdiff_t(done) * 2048,
                                       data.begin() + std::ptrdiff_t(done + n) * 2048);
            ASSERT_TRUE(h.run(Host::write10(lba + done, n), Direction::Out, &chunk).good())
                << "block " << lba + done;
            done += n;
        }
        ASSERT_TRUE(h.run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
        uint8_t track = h.disc_info()[6];
        ASSERT_TRUE(h.run(Host::close(1, track)).good());
        ASSERT_TRUE(h.run(Host::close(2)).good());
    }

    // First block of the last complete session (READ TOC format 1).
    uint32_t last_session_start(Host& h) {
        return be32(h.in({0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0}, 12), 8);
    }

    TempDir dir;
};

TEST_P(IsoRoundTrip, TwoSessionsReadBackIntact) {
    const MediaKind kind = GetParam();
    const std::string disc = dir.file("disc.vd");
    create_disc(disc, kind);
    Drive drive(disc, DriveSettings{});
    Host h{drive};
    h.settle();
    if (kind == MediaKind::CdR) {
        ASSERT_TRUE(h.write_parameters(1, 8, 3).good());
    }
    if (kind == MediaKind::DvdR) {
        ASSERT_TRUE(h.write_parameters(0, 8, 3, false, 5).good());
    }

    put_file(dir.file("one/first.txt"), "the first session\n");
    put_file(dir.file("one/docs/nested.txt"), std::string(100000, 'x'));
    ASSERT_EQ(
        std::system(
            ("genisoimage -quiet -r -J -o " + dir.file("s1.iso") + " " + dir.file("one")).c_str()),
        0);
    record(h, dir.file("s1.iso"));

    // Second session: genisoimage -C <last session start>,<next writable> -M <first session>.
    const uint32_t msc1 = last_session_start(h), nwa = h.nwa();
    EXPECT_EQ(msc1, 0u);
    drive.flush();
    export_image(disc, dir.file("after1.iso"), {ExportRange::Scope::Session, 1});
    put_file(dir.file("two/second.txt"), "the second session\n");
    ASSERT_EQ(std::system(("genisoimage -quiet -r -J -C " + std::to_string(msc1) + "," +
                           std::to_string(nwa) + " -M " + dir.file("after1.iso") + " -o " +
                           dir.file("s2.iso") + " " + dir.file("two") + " 2>/dev/null")
                              .c_str()),
              0);
    record(h, dir.file("s2.iso"));
    EXPECT_EQ(last_session_start(h), nwa);
    drive.flush();
    export_image(disc, dir.file("disc.iso"));

    const std::string img = dir.file("disc.iso");
    // Session 1 alone: only its files.
    std::string s1 = shell("xorriso -indev " + img + " -load sbsector 0 -find / -type f");
    EXPECT_NE(s1.find("/first.txt"), std::string::npos) << s1;
    EXPECT_NE(s1.find("/docs/nested.txt"), std::string::npos);
    EXPECT_EQ(s1.find("second.txt"), std::string::npos);
    // Session 2 sees both sessions' files, with their contents.
    const std::string load2 = " -load sbsector " + std::to_string(nwa);
    std::string s2 = shell("xorriso -indev " + img + load2 + " -find / -type f");
    for (const char* f : {"/first.txt", "/docs/nested.txt", "/second.txt"})
        EXPECT_NE(s2.find(f), std::string::npos) << f << "\n" << s2;
    std::filesystem::create_directories(dir.file("out"));
    shell("xorriso -osirrox on -indev " + img + load2 + " -extract / " + dir.file("out"));
    EXPECT_EQ(slurp(dir.file("out/first.txt")), slurp(dir.file("one/first.txt")));
    EXPECT_EQ(slurp(dir.file("out/docs/nested.txt")), slurp(dir.file("one/docs/nested.txt")));
    EXPECT_EQ(slurp(dir.file("out/second.txt")), slurp(dir.file("two/second.txt")));
    // isoinfo reads the same two trees from the session starts.
    std::string l1 = shell("isoinfo -R -l -i " + img);
    EXPECT_NE(l1.find("first.txt"), std::string::npos) << l1;
    std::string l2 = shell("isoinfo -R -l -T " + std::to_string(nwa) + " -i " + img);
    EXPECT_NE(l2.find("second.txt"), std::string::npos) << l2;
    EXPECT_NE(l2.find("first.txt"), std::string::npos);
    EXPECT_EQ(shell("isoinfo -R -T " + std::to_string(nwa) + " -i " + img + " -x /second.txt"),
              "the second session\n");
}

INSTANTIATE_TEST_SUITE_P(VdriveMedia, IsoRoundTrip,
                         ::testing::Values(MediaKind::CdR, MediaKind::DvdPlusR, MediaKind::DvdR),
                         [](const auto& p) {
                             std::string n(media_name(p.param));
                             std::string id;
                             for (char c : n)
                                 id += c == '+' ? "plus" : c == '-' ? "_" : std::string(1, c);
                             return id;
                         });

}  // namespace
}  // namespace vdrive::test
