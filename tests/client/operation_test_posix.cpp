// The recording operation against vdrive recorders served in-process (RVKIT_VDRIVES):
// every recordable medium blank, appended and closed, read back by xorriso; the skipped
// list, the size check, a stop and a test write.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/another_user_posix.h"
#include "../support/inprocess_recorder_posix.h"
#include "core/build_text.h"
#include "device/drive_control.h"
#include "device/drive_record.h"
#include "record/record_thread.h"
#include "rvclient/operation.h"
#include "rvkit.h"
#include "vdrive/media.h"

namespace rvclient {
namespace {

namespace fs = std::filesystem;

// The operation's user: answers the skipped question, counts polls, stops on request.
class Front : public Progress, public Questions, public Waiter {
  public:
    bool accept_skipped = true;
    int stop_after_polls = -1;  // >= 0: ask to stop after that many recording polls
    int questions = 0;
    int polls = 0;
    std::vector<rvclient::Activity> activities;

    void Doing(rvclient::Activity a) override { activities.push_back(a); }
    void Recording(int, int, int) override { ++polls; }
    bool RecordWithoutSkipped(const SkippedList&) override {
        ++questions;
        return accept_skipped;
    }
    void Wait(unsigned ms) override {
        if (ms) RvSleep(std::min(ms, 20u));
    }
    bool StopRequested() override { return stop_after_polls >= 0 && polls >= stop_after_polls; }
};

using rvtest::Quote;
using rvtest::ReadFile;
using rvtest::Shell;

class ClientRecording : public ::testing::Test {
  protected:
    ClientRecording()
        : rec_("rvclient-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())),
          dir_(rec_.dir()) {}
    void TearDown() override { EXPECT_EQ(rec_.Stop(), 0); }

    std::string NewDisc(vdrive::MediaKind kind) { return rec_.NewDisc(kind); }
    // Starts the engine over `disc` and opens D:.
    int Start(const std::string& disc) {
        const int drive = rec_.Start(disc);
        EXPECT_NE(drive, 0);
        return drive;
    }
    void Stop() { EXPECT_EQ(rec_.Stop(), 0); }
    std::string MakeFile(const std::string& rel, size_t bytes, uint32_t seed) {
        return rec_.MakeFile(rel, bytes, seed);
    }
    std::string Src(const std::string& rel) const { return rec_.Src(rel); }

    // One recording of `sources` with a fresh engine, as rvkit makes it.
    // `adjust` changes the request (or the sources) just before the operation.
    RecordResult RecordOn(const std::string& disc, const std::vector<std::string>& sources,
                          bool close, Front& front,
                          const std::function<void(RecordRequest&)>& adjust = {}) {
        const int drive = Start(disc);
        RecordRequest r;
        r.drive = drive;
        EXPECT_EQ(ReadDiscFacts(drive, &r.disc), 0);
        for (const std::string& s : sources) r.entries.push_back(EntryFor(s));
        r.label = "CLIENT";
        r.close_disc = close;
        r.eject = false;
        r.pauses = Pauses{0, 20, 0, 0};
        if (adjust) adjust(r);
        RecordResult result = Record(r, front, front, front);
        Stop();
        return result;
    }

    bool RoomToExport(const std::string& disc) const { return rec_.RoomToExport(disc); }
    // Every file of the session at `start` of the disc, by lower-case path.
    std::map<std::string, std::string> ReadBack(const std::string& disc, uint32_t start) {
        return rec_.ReadBack(disc, start);
    }
    static uint32_t LastSessionStart(const vdrive::DiscSummary& d) {
        return rvtest::InProcessRecorder::LastSessionStart(d);
    }

    rvtest::InProcessRecorder rec_;
    const fs::path& dir_;
};

struct MediumCase {
    vdrive::MediaKind kind;
    const char* name;
};

class EveryMedium : public ClientRecording, public ::testing::WithParamInterface<MediumCase> {};

// Blank, appended without closing (twice: the disc stays appendable), closed, and then
// refused as closed; every session holds the files of the earlier ones.
TEST_P(EveryMedium, BlankAppendCloseAndRefuse) {
    if (Shell("command -v xorriso").empty()) GTEST_SKIP() << "xorriso is not installed";
    const vdrive::MediaKind kind = GetParam().kind;
    const std::string disc = NewDisc(kind);
    const std::string one = MakeFile("one/docs/a.bin", 300000, 1);
    MakeFile("one/docs/deep/b.txt", 100, 2);
    const std::string two = MakeFile("two/c.bin", 70000, 3);
    const std::string three = MakeFile("three/d.bin", 5000, 4);
    // Overwritable: DVD+RW, DVD-RAM, and a DVD-RW once recorded incrementally (the
    // engine formats it for restricted overwrite); a CD-RW closes as a CD-R does.
    const bool overwritable = kind == vdrive::MediaKind::DvdPlusRw ||
                              kind == vdrive::MediaKind::DvdRam || kind == vdrive::MediaKind::DvdRw;

    Front f1;
    RecordResult r1 = RecordOn(disc, {Src("one")}, false, f1);
    ASSERT_EQ(r1.Final(), 0) << "first recording";
    EXPECT_EQ(r1.skipped.count(), 0u);
    vdrive::DiscSummary d = vdrive::describe_disc(disc);
    if (!overwritable) {
        EXPECT_EQ(d.status, vdrive::DiscStatus::Appendable) << "left open";
    }

    if (kind == vdrive::MediaKind::DvdRam) {
        DiscFacts facts;
        ReadDiscFacts(Start(disc), &facts);
        Stop();
        if (facts.writable != 1) {
            GTEST_SKIP() << "the engine reports a recorded DVD-RAM as not writable ("
                         << facts.free_blocks << " free blocks): its disc information, not the "
                         << "client, decides";
        }
    }
    Front f2;
    RecordResult r2 = RecordOn(disc, {Src("two")}, false, f2);
    ASSERT_EQ(r2.Final(), 0) << "second recording";
    d = vdrive::describe_disc(disc);
    std::map<std::string, std::string> files;
    if (!overwritable) {
        EXPECT_EQ(d.status, vdrive::DiscStatus::Appendable) << "still open";
    }
    // (An overwritable disc exports its whole capacity: it is read once, at the end.)
    if (!overwritable && RoomToExport(disc)) {
        files = ReadBack(disc, LastSessionStart(d));
        EXPECT_TRUE(files["one/docs/a.bin"] == ReadFile(one));
        EXPECT_EQ(files["one/docs/deep/b.txt"].size(), 100u);
        EXPECT_TRUE(files["two/c.bin"] == ReadFile(two));
    }

    Front f3;
    RecordResult r3 = RecordOn(disc, {Src("three")}, true, f3);
    ASSERT_EQ(r3.Final(), 0) << "closing recording";
    d = vdrive::describe_disc(disc);
    if (!RoomToExport(disc)) GTEST_SKIP() << "not enough free space to export the disc";
    files = ReadBack(disc, LastSessionStart(d));
    EXPECT_TRUE(files["one/docs/a.bin"] == ReadFile(one)) << "first session's file";
    EXPECT_EQ(files["one/docs/deep/b.txt"].size(), 100u);
    EXPECT_TRUE(files["two/c.bin"] == ReadFile(two)) << "second session's file";
    EXPECT_TRUE(files["three/d.bin"] == ReadFile(three)) << "last session's file";
    if (overwritable) return;  // further recordings overwrite
    EXPECT_EQ(d.status, vdrive::DiscStatus::Complete) << "closed";

    const std::string before = ReadFile(disc);
    Front f4;
    RecordResult r4 = RecordOn(disc, {Src("two")}, false, f4);
    EXPECT_TRUE(r4.disc_closed);
    EXPECT_FALSE(r4.import_failed);
    EXPECT_NE(r4.Final(), 0);
    EXPECT_FALSE(r4.recorded);
    EXPECT_TRUE(ReadFile(disc) == before) << "a closed disc is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Media, EveryMedium,
                         ::testing::Values(MediumCase{vdrive::MediaKind::CdR, "CdR"},
                                           MediumCase{vdrive::MediaKind::CdRw, "CdRw"},
                                           MediumCase{vdrive::MediaKind::DvdR, "DvdR"},
                                           MediumCase{vdrive::MediaKind::DvdRw, "DvdRw"},
                                           MediumCase{vdrive::MediaKind::DvdPlusR, "DvdPlusR"},
                                           MediumCase{vdrive::MediaKind::DvdPlusRw, "DvdPlusRw"},
                                           MediumCase{vdrive::MediaKind::DvdRam, "DvdRam"},
                                           MediumCase{vdrive::MediaKind::DvdPlusRDl, "DvdPlusRDl"},
                                           MediumCase{vdrive::MediaKind::DvdRDl, "DvdRDl"}),
                         [](const ::testing::TestParamInfo<MediumCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
}  // namespace rvclient

namespace rvclient {
namespace {

// The drive table's free blocks as given, for the size check.
std::function<void(RecordRequest&)> FreeBlocks(int blocks) {
    return [blocks](RecordRequest& r) { r.disc.free_blocks = blocks; };
}

bool Blank(const std::string& disc) {
    return vdrive::describe_disc(disc).status == vdrive::DiscStatus::Blank;
}

// A blank sequential DVD to be closed is recorded disc at once and closed; the next
// recording is refused as closed, before anything is read.
TEST_F(ClientRecording, BlankSequentialDvdClosedAtOnce) {
    MakeFile("one/a.bin", 40000, 21);
    for (vdrive::MediaKind kind : {vdrive::MediaKind::DvdR, vdrive::MediaKind::DvdRw}) {
        const std::string disc = NewDisc(kind);
        Front closing;
        EXPECT_EQ(RecordOn(disc, {Src("one")}, true, closing).Final(), 0)
            << vdrive::media_name(kind);
        EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Complete)
            << vdrive::media_name(kind);
        Front again;
        const RecordResult r = RecordOn(disc, {Src("one")}, false, again);
        EXPECT_TRUE(r.disc_closed) << vdrive::media_name(kind);
        EXPECT_FALSE(r.import_failed) << vdrive::media_name(kind);
    }
}

// A DVD-RW that another writer recorded incrementally and left appendable (as growisofs -Z
// leaves it) takes a new session after the empty next track, the first one's files
// imported, and stays appendable.
TEST_F(ClientRecording, SequentialDvdRwOfAnotherWriterTakesASession) {
    if (Shell("command -v genisoimage").empty() || Shell("command -v xorriso").empty())
        GTEST_SKIP() << "genisoimage and xorriso needed";
    const std::string one = MakeFile("one/a.bin", 40000, 31);
    const std::string two = MakeFile("two/b.bin", 30000, 32);
    const std::string iso = (dir_ / "one.iso").string();
    Shell("genisoimage -quiet -J -R -o " + Quote(iso) + " " + Quote(Src("one")) + " 2>&1");
    const std::string disc = NewDisc(vdrive::MediaKind::DvdRw);
    vdrive::ImportOptions o;
    o.mode = vdrive::ImportMode::Session;
    vdrive::import_image(disc, iso, vdrive::MediaKind::DvdRw, o);

    DiscFacts facts;
    ASSERT_EQ(ReadDiscFacts(Start(disc), &facts), 0);
    Stop();
    EXPECT_EQ(facts.tracks, 2);
    EXPECT_EQ(facts.next_track_empty, 1);
    EXPECT_EQ(ImportTrackIndex(facts), 0);

    Front f;
    const RecordResult r = RecordOn(disc, {Src("two")}, false, f);
    EXPECT_FALSE(r.import_failed);
    ASSERT_EQ(r.Final(), 0);
    const vdrive::DiscSummary d = vdrive::describe_disc(disc);
    EXPECT_EQ(d.status, vdrive::DiscStatus::Appendable);
    const auto files = ReadBack(disc, LastSessionStart(d));
    EXPECT_NE(LastSessionStart(d), 0u) << "a new session, not the first rewritten";
    EXPECT_TRUE(files.count("a.bin") && files.at("a.bin") == ReadFile(one)) << "imported";
    EXPECT_TRUE(files.count("two/b.bin") && files.at("two/b.bin") == ReadFile(two));

    // A third session imports the second, whose UDF reaches back to the first session's
    // file (before its partition): every file of both is in it.
    const std::string three = MakeFile("three/c.bin", 20000, 33);
    Front g;
    const RecordResult r3 = RecordOn(disc, {Src("three")}, false, g);
    EXPECT_FALSE(r3.import_failed);
    ASSERT_EQ(r3.Final(), 0);
    const vdrive::DiscSummary d3 = vdrive::describe_disc(disc);
    const auto all = ReadBack(disc, LastSessionStart(d3));
    EXPECT_TRUE(all.count("a.bin") && all.at("a.bin") == ReadFile(one));
    EXPECT_TRUE(all.count("two/b.bin") && all.at("two/b.bin") == ReadFile(two));
    EXPECT_TRUE(all.count("three/c.bin") && all.at("three/c.bin") == ReadFile(three));
}

// A source deleted after it was listed is reported and the rest recorded; refusing the
// list records nothing.
TEST_F(ClientRecording, DeletedSourceIsListedAndTheRestRecorded) {
    if (Shell("command -v xorriso").empty()) GTEST_SKIP() << "xorriso is not installed";
    const std::string disc = NewDisc(vdrive::MediaKind::CdR);
    const std::string kept = MakeFile("one/kept.bin", 5000, 7);
    const std::string gone = MakeFile("gone.txt", 10, 8);
    const auto delete_it = [&](RecordRequest&) { fs::remove(gone); };
    Front refuse;
    refuse.accept_skipped = false;
    RecordResult res = RecordOn(disc, {Src("one"), gone}, false, refuse, delete_it);
    EXPECT_EQ(refuse.questions, 1);
    EXPECT_EQ(res.status, RV_ABORTED);
    EXPECT_FALSE(res.recorded);
    ASSERT_EQ(res.skipped.count(), 1u);
    EXPECT_EQ(res.skipped.items()[0].path, gone);
    EXPECT_EQ(res.skipped.items()[0].status, RV_FILE_NOT_FOUND);
    EXPECT_EQ(res.skipped.text(), ShortenForDisplay(gone, '/') + "\r\n");
    EXPECT_TRUE(Blank(disc));

    Front accept;
    MakeFile("gone.txt", 10, 8);
    res = RecordOn(disc, {Src("one"), gone}, false, accept, delete_it);
    EXPECT_EQ(accept.questions, 1);
    EXPECT_EQ(res.Final(), 0);
    EXPECT_EQ(res.skipped.count(), 1u);
    auto files = ReadBack(disc, 0);
    EXPECT_TRUE(files["one/kept.bin"] == ReadFile(kept));
    EXPECT_EQ(files.count("gone.txt"), 0u);
}

// A source cut short after its size was taken fails the recording, naming the source,
// on a CD and on a DVD: its image would not be the file.
TEST_F(ClientRecording, SourceCutShortAfterTheListFailsTheRecordingNamingIt) {
    struct CutsWhenRecording : Front {
        std::string victim;
        void Doing(Activity a) override {
            if (a == Activity::Recording) fs::resize_file(victim, 100000);
            Front::Doing(a);
        }
    };
    for (vdrive::MediaKind kind : {vdrive::MediaKind::CdR, vdrive::MediaKind::DvdPlusR}) {
        CutsWhenRecording front;
        front.victim = MakeFile("one/cut.bin", 3u << 20, 22);
        MakeFile("one/other.txt", 100, 23);
        const RecordResult r = RecordOn(NewDisc(kind), {Src("one")}, false, front);
        EXPECT_TRUE(r.recorded) << vdrive::media_name(kind) << ": status " << r.status
                                << ", drive status " << r.drive_status;
        EXPECT_EQ(r.input_status, RV_END_OF_FILE) << vdrive::media_name(kind);
        EXPECT_EQ(r.input_path, front.victim) << vdrive::media_name(kind);
        EXPECT_EQ(r.Final(), RV_END_OF_FILE) << vdrive::media_name(kind);
    }
}

// A name of 109 characters is too long for a CD (skipped, the rest recorded) and fits a DVD.
TEST_F(ClientRecording, NameOf109CharactersSkippedOnCdRecordedOnDvd) {
    const std::string long_name = std::string(105, 'n') + ".txt";
    ASSERT_EQ(long_name.size(), 109u);
    const std::string path = MakeFile("docs/" + long_name, 100, 9);
    MakeFile("docs/short.txt", 100, 10);

    Front cd_front;
    const RecordResult cd =
        RecordOn(NewDisc(vdrive::MediaKind::CdR), {Src("docs")}, false, cd_front);
    EXPECT_EQ(cd.Final(), 0);
    EXPECT_EQ(cd_front.questions, 1);
    ASSERT_EQ(cd.skipped.count(), 1u);
    EXPECT_EQ(cd.skipped.items()[0].path, path);
    EXPECT_EQ(cd.skipped.items()[0].status, 0);  // the name, not the file
    EXPECT_EQ(cd.skipped.text(), ShortenForDisplay(path, '/') + "\r\n");

    Front dvd_front;
    const std::string dvd = NewDisc(vdrive::MediaKind::DvdPlusR);
    const RecordResult r = RecordOn(dvd, {Src("docs")}, false, dvd_front);
    EXPECT_EQ(r.Final(), 0);
    EXPECT_EQ(dvd_front.questions, 0);
    EXPECT_EQ(r.skipped.count(), 0u);
    if (!Shell("command -v 7z").empty()) {
        // 7z reads the UDF tree, which keeps the long name.
        const fs::path image = dir_ / "dvd.iso";
        vdrive::export_image(dvd, image.string());
        EXPECT_NE(Shell("7z l " + Quote(image.string()) + " 2>/dev/null").find(long_name),
                  std::string::npos);
    }
}

// An image one sector larger than the free space is refused after the import, before the
// drive writes anything; one that fits is recorded.
TEST_F(ClientRecording, OneSectorTooLittleSpaceGives31AndLeavesTheDisc) {
    const std::string disc = NewDisc(vdrive::MediaKind::CdR);
    MakeFile("one/a.bin", 40000, 11);
    MakeFile("two/b.bin", 40000, 12);
    Front first;
    ASSERT_EQ(RecordOn(disc, {Src("one")}, false, first).Final(), 0);
    const std::string before = ReadFile(disc);

    Front probe;
    const RecordResult sized = RecordOn(disc, {Src("two")}, false, probe, FreeBlocks(0));
    ASSERT_EQ(sized.status, RV_DISC_FULL);
    ASSERT_GT(sized.image_sectors, 0);
    Front short_front;
    const RecordResult r =
        RecordOn(disc, {Src("two")}, false, short_front, FreeBlocks(sized.image_sectors - 1));
    EXPECT_EQ(r.status, RV_DISC_FULL);
    EXPECT_FALSE(r.recorded);
    EXPECT_FALSE(r.import_failed);
    EXPECT_TRUE(ReadFile(disc) == before) << "the disc was written";

    Front fits;
    EXPECT_EQ(RecordOn(disc, {Src("two")}, false, fits, FreeBlocks(sized.image_sectors)).Final(),
              0);
}

// A stop while recording ends the recording with 28 (RvStop on every poll).
TEST_F(ClientRecording, StopWhileRecording) {
    const std::string disc = NewDisc(vdrive::MediaKind::DvdR);
    MakeFile("big/big.bin", 48u << 20, 13);
    Front front;
    front.stop_after_polls = 1;
    const RecordResult r = RecordOn(disc, {Src("big")}, false, front);
    EXPECT_TRUE(r.recorded);
    EXPECT_EQ(r.drive_status, RV_ABORTED);
    EXPECT_EQ(r.Final(), RV_ABORTED);
    EXPECT_GE(front.polls, 2);
}

// The step each kind of failure ends in, for the finish page's "while ..." text: what
// fails before the drive is told to record is initializing, reading the drive or adding;
// what fails from then on is recording.
TEST_F(ClientRecording, EachFailureReportsTheStepItFailedIn) {
    MakeFile("one/a.bin", 2u << 20, 41);
    const std::string zeros = (dir_ / "zeros.iso").string();
    std::ofstream(zeros, std::ios::binary) << std::string(2048 * 300, '\0');
    struct Stops : Front {
        bool StopRequested() override { return true; }
    };
    // The disc: blank, or a CD-R whose last session holds no file system, left open or
    // closed. What goes wrong on the way.
    enum class Disc { kBlank, kNoFileSystem, kClosed };
    enum class Fault { kNone, kStop, kSourceGone, kTooSmall, kWriteError };
    using K = vdrive::MediaKind;
    const struct {
        const char* name;
        Disc disc;
        K kind;
        Fault fault;
        Activity phase;
        int status;
        bool drive_fails;
    } kCases[] = {
        {"recorded", Disc::kBlank, K::CdR, Fault::kNone, Activity::Recording, 0, false},
        {"closed", Disc::kClosed, K::CdR, Fault::kNone, Activity::Initializing, RV_PARAMETER_ERROR,
         false},
        {"no file system", Disc::kNoFileSystem, K::CdR, Fault::kNone, Activity::ReadingDrive,
         RV_INVALID_DISC_FORMAT, false},
        {"stopped", Disc::kBlank, K::CdR, Fault::kStop, Activity::Adding, RV_ABORTED, false},
        {"skipped refused", Disc::kBlank, K::CdR, Fault::kSourceGone, Activity::Adding, RV_ABORTED,
         false},
        {"too small", Disc::kBlank, K::DvdPlusR, Fault::kTooSmall, Activity::Adding, RV_DISC_FULL,
         false},
        {"write error", Disc::kBlank, K::CdR, Fault::kWriteError, Activity::Recording, 0, true},
    };
    int n = 0;
    for (const auto& c : kCases) {
        const std::string disc = rec_.NewDisc(c.kind, "phase" + std::to_string(++n) + ".vd");
        if (c.disc != Disc::kBlank) {
            vdrive::ImportOptions o;
            o.mode = vdrive::ImportMode::Session;
            o.multisession = c.disc == Disc::kNoFileSystem;
            vdrive::import_image(disc, zeros, c.kind, o);
        }
        std::vector<std::string> sources = {Src("one")};
        std::function<void(RecordRequest&)> adjust;
        if (c.fault == Fault::kSourceGone) {
            sources.push_back(MakeFile("gone.txt", 10, 42));
            adjust = [gone = sources.back()](RecordRequest&) { fs::remove(gone); };
        }
        if (c.fault == Fault::kTooSmall) adjust = FreeBlocks(10);
        if (c.fault == Fault::kWriteError)
            std::ofstream(disc + ".faults") << "op=write10,nth=3,sense=3/0C/00\n";
        Front plain;
        Stops stopping;
        Front& front = c.fault == Fault::kStop ? stopping : plain;
        front.accept_skipped = c.fault != Fault::kSourceGone;
        const RecordResult r = RecordOn(disc, sources, false, front, adjust);
        fs::remove(disc + ".faults");
        EXPECT_EQ(r.phase, c.phase) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.drive_status != 0, c.drive_fails) << c.name << ": " << r.drive_status;
    }
}

// A test write goes through the recording and leaves the disc blank.
TEST_F(ClientRecording, TestWriteLeavesTheDiscBlank) {
    for (vdrive::MediaKind kind : {vdrive::MediaKind::CdR, vdrive::MediaKind::DvdR}) {
        const std::string disc = NewDisc(kind);
        MakeFile("one/a.bin", 40000, 14);
        Front front;
        const RecordResult r = RecordOn(disc, {Src("one")}, false, front,
                                        [](RecordRequest& req) { req.test_write = true; });
        EXPECT_EQ(r.Final(), 0) << vdrive::media_name(kind);
        EXPECT_TRUE(r.recorded);
        EXPECT_TRUE(Blank(disc)) << vdrive::media_name(kind);
    }
}

// Closing leaves the given files of the earlier session out of the last one (the wizard
// drops its own program files); on a blank disc there is nothing to drop.
TEST_F(ClientRecording, ClosingDropsTheNamedImportedFiles) {
    if (Shell("command -v xorriso").empty()) GTEST_SKIP() << "xorriso is not installed";
    const std::string disc = NewDisc(vdrive::MediaKind::CdR);
    MakeFile("first/Autorun.inf", 30, 15);
    MakeFile("first/Brenk.exe", 3000, 16);
    MakeFile("first/keep.txt", 30, 17);
    const std::string later = MakeFile("later.txt", 30, 18);
    const auto program_files = [](RecordRequest& r) {
        r.erase_when_closing = {"\\Autorun.inf", "\\Brenk.exe"};
    };
    // The files at the disc's root, as the wizard's disc holds them.
    Front first;
    ASSERT_EQ(
        RecordOn(disc, {Src("first/Autorun.inf"), Src("first/Brenk.exe"), Src("first/keep.txt")},
                 false, first, program_files)
            .Final(),
        0);
    Front last;
    ASSERT_EQ(RecordOn(disc, {later}, true, last, program_files).Final(), 0);
    const vdrive::DiscSummary d = vdrive::describe_disc(disc);
    EXPECT_EQ(d.status, vdrive::DiscStatus::Complete);
    auto files = ReadBack(disc, LastSessionStart(d));
    EXPECT_EQ(files.count("autorun.inf"), 0u);
    EXPECT_EQ(files.count("brenk.exe"), 0u);
    EXPECT_EQ(files.count("keep.txt"), 1u);
    EXPECT_EQ(files.count("later.txt"), 1u);
}

}  // namespace
}  // namespace rvclient

namespace rvclient {
namespace {

// Walk hooks that never stop.
struct GoOn : WalkHooks {
    bool ItemDone() override { return true; }
};

// Entries get the default destinations; a POSIX name's backslash becomes '_' in the image
// (and is no folder there).
TEST_F(ClientRecording, EntriesAndImagePaths) {
    EXPECT_EQ(ImagePath("docs/back\\slash.txt"), "docs\\back_slash.txt");
    MakeFile("trip/back\\slash.txt", 10, 19);
    MakeFile("trip/a.jpg", 10, 20);
    ASSERT_TRUE(rec_.StartWithoutDrives());
    const Entry folder = EntryFor(Src("trip") + "/");
    EXPECT_EQ(folder.source, Src("trip") + "/");
    EXPECT_EQ(folder.destination, "\\trip\\");
    EXPECT_TRUE(folder.folder());
    const Entry file = EntryFor(Src("trip/a.jpg"));
    EXPECT_EQ(file.source, Src("trip/a.jpg"));
    EXPECT_EQ(file.destination, "\\a.jpg");
    EXPECT_FALSE(file.folder());
    const Entry missing = EntryFor(Src("nothing"));
    EXPECT_FALSE(missing.folder());

    int tree = 0;
    ASSERT_EQ(RvFSInit(&tree), 0);
    GoOn go;
    SkippedList skipped;
    EXPECT_EQ(WalkEntries(tree, kKindCd, {folder, missing}, go, &skipped), 0);
    ASSERT_EQ(skipped.count(), 1u);
    EXPECT_EQ(skipped.items()[0].status, RV_FILE_NOT_FOUND);
    // The image holds the renamed file inside the folder; erasing it by that name works.
    EXPECT_EQ(RvFSErase(tree, "\\trip\\back_slash.txt"), 0);
    EXPECT_EQ(RvFSErase(tree, "\\trip\\a.jpg"), 0);
    RvFSEnd(tree);
}

// What the search cannot enter is left out whole and listed once with its reason: a
// folder that cannot be read (inside an entry, or the entry itself), a folder link back
// up the tree; so is an item whose path is longer than the engine takes. The rest is in
// the tree.
TEST_F(ClientRecording, UnreadableLoopingAndOverlongFoldersAreLeftOutOnce) {
    MakeFile("docs/a.txt", 10, 24);
    const std::string locked = MakeFile("docs/locked/x.txt", 10, 25);
    const std::string shut = MakeFile("shut/y.txt", 10, 26);
    std::string deep = "docs";
    while (deep.size() < 520) deep += "/" + std::string(60, 'd');
    const std::string overlong = MakeFile(deep + "/z.txt", 10, 27);
    ASSERT_EQ(::symlink(Src("docs").c_str(), Src("docs/up").c_str()), 0);
    const std::string locked_dir = Src("docs/locked") + "/", shut_dir = Src("shut") + "/";
    ASSERT_EQ(::chmod(locked_dir.c_str(), 0), 0);
    ASSERT_EQ(::chmod(shut_dir.c_str(), 0), 0);
    ASSERT_TRUE(rec_.StartWithoutDrives());
    int tree = 0;
    ASSERT_EQ(RvFSInit(&tree), 0);
    GoOn go;
    SkippedList skipped;
    int walked = -1;
    bool restricted = true;
    {
        AsAnotherUser other;
        if (DIR* d = ::opendir(locked_dir.c_str())) {
            ::closedir(d);
            restricted = false;
        } else {
            walked = WalkEntries(tree, kKindDvd, {EntryFor(Src("docs")), EntryFor(Src("shut"))}, go,
                                 &skipped);
        }
    }
    ::chmod(locked_dir.c_str(), 0755);
    ::chmod(shut_dir.c_str(), 0755);
    ::unlink(Src("docs/up").c_str());
    if (!restricted) GTEST_SKIP() << "file access is not restricted here";
    EXPECT_EQ(walked, 0);
    std::map<std::string, int> left_out;
    for (const auto& item : skipped.items()) left_out[item.path] = item.status;
    EXPECT_EQ(left_out.size(), skipped.count()) << "an item was listed twice";
    EXPECT_EQ(left_out[locked_dir], RV_ACCESS_DENIED);
    // An entry is named as given.
    EXPECT_EQ(left_out[Src("shut")], RV_ACCESS_DENIED);
    EXPECT_EQ(left_out[Src("docs/up") + "/"], kLeftOutLoop);
    EXPECT_EQ(left_out.count(overlong), 1u);
    EXPECT_EQ(left_out[overlong], kLeftOutPathTooLong);
    for (const auto& [path, status] : left_out) {
        if (path != locked_dir && path != Src("shut") && path != Src("docs/up") + "/") {
            EXPECT_EQ(status, kLeftOutPathTooLong) << path;
        }
    }
    EXPECT_EQ(RvFSErase(tree, "\\docs\\a.txt"), 0);
    EXPECT_NE(RvFSErase(tree, "\\docs\\locked"), 0) << "an unreadable folder recorded empty";
    EXPECT_NE(RvFSErase(tree, "\\shut"), 0) << "an unreadable entry recorded empty";
    EXPECT_NE(RvFSErase(tree, "\\docs\\up"), 0) << "a loop recorded";
    RvFSEnd(tree);
}

}  // namespace
}  // namespace rvclient
