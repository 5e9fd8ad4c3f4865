// The recording page's model: its rules on their own, and whole recordings through the
// recording client onto vdrive recorders served in-process (RVKIT_VDRIVES), with a view
// that records what the page's controls would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/inprocess_recorder_posix.h"
#include "drive_table.h"
#include "recording_page.h"
#include "resource.h"
#include "rvkit.h"
#include "settings.h"
#include "wizard_rules.h"

namespace brenk {
namespace {

namespace fs = std::filesystem;
using rvtest::ReadFile;
using rvtest::Shell;

TEST(RecordingPageRules, PercentOfEachPoll) {
    const struct {
        int done, total;
        const char* text;
    } kCases[] = {
        {0, 0, ""},                 // total not known yet: nothing is divided
        {5, 0, ""},                 //
        {0, 100, " 0%"},            //
        {7, 100, " 7%"},            // two columns, as the page aligns it
        {50, 200, "25%"},           //
        {100, 100, "100%"},         //
        {2000000, 2295104, "87%"},  // large sector counts do not overflow
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(PercentText(c.done, c.total), c.text) << c.done << "/" << c.total;
    }
}

TEST(RecordingPageRules, RequestFromSettingsAndDisc) {
    Settings s = Settings::Defaults("C:\\Temp");
    s.SetInt(Settings::kUnderrunProtection, 0);
    s.SetInt(Settings::kDvdPlusRClosing, 0);
    RecordingInputs in;
    in.drive = 3;
    in.disc.kind = RV_MEDIA_DVD_PLUS_R;
    in.close_disc = true;
    in.settings = RecordSettingsFrom(s);
    rvclient::RecordRequest r = BuildRequest(in);
    EXPECT_EQ(r.drive, 3);
    EXPECT_TRUE(r.close_disc);
    EXPECT_EQ(r.erase_when_closing,
              (std::vector<std::string>{"\\Autorun.inf", "\\Brenk.exe", "\\Brenk_F.dll",
                                        "\\Brenk_I.dll", "\\Brenk_G.dll", "\\Brenk_S.dll"}));
    EXPECT_FALSE(r.test_write);  // decided as the recording starts
    EXPECT_TRUE(r.eject);
    EXPECT_EQ(r.pauses.poll_ms, 750u);
    EXPECT_EQ(rvclient::BufferParameter(in.disc.kind, r.ring_megabytes, r.batch_kilobytes),
              0x00200040u);
    EXPECT_EQ(rvclient::BufferParameter(RV_MEDIA_CD_R, r.ring_megabytes, r.batch_kilobytes),
              0x001C0040u);
    EXPECT_FALSE(r.underrun_protection);
    EXPECT_FALSE(r.close_after_failure);

    s.SetInt(Settings::kUnderrunProtection, 1);
    s.SetInt(Settings::kDvdPlusRClosing, 7);
    in.settings = RecordSettingsFrom(s);
    r = BuildRequest(in);
    EXPECT_TRUE(r.underrun_protection);  // record flag 0x4
    EXPECT_TRUE(r.close_after_failure);  // record flag 0x8

    // The compile list's folder entries stay folders for the walk.
    EntryFacts folder, file;
    folder.source = std::string("/home/u/Trip") + rvclient::LocalSeparator();
    folder.destination = "\\Trip\\";
    file.source = "/home/u/a.txt";
    file.destination = "\\a.txt";
    const std::vector<rvclient::Entry> entries = EntriesFrom({folder, file});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].folder());
    EXPECT_EQ(entries[0].destination, "\\Trip\\");
    EXPECT_FALSE(entries[1].folder());

    EXPECT_TRUE(KeyHeld(static_cast<short>(0x8000)));
    EXPECT_TRUE(KeyHeld(static_cast<short>(0xFF81)));
    EXPECT_FALSE(KeyHeld(1));  // toggled on, not held
    EXPECT_FALSE(KeyHeld(0));
}

// The finish page's texts of an outcome, described by the running engine.
FinishText Finish(const RecordingOutcome& o, int drive) {
    const FinishInput in{o.result_status, o.drive_status, o.phase_text, o.detail_text, "D:"};
    const FinishStrings strings{"Completed successfully", "Failed (while %s)",
                                "Not enough space on disc"};
    return ComposeFinishText(in, strings, [drive](int s) { return DescribeStatus(drive, s); });
}

// What the finish page is told of each kind of failure.
TEST(RecordingPageRules, OutcomeOfEachFailure) {
    const struct {
        int status, drive_status, input_status;
        const char* input_path;
        int result_status, shown_drive_status;
        const char* detail;
    } kCases[] = {
        {0, 0, 0, "", 0, 0, ""},                                                  // success
        {0, 0, RV_FILE_NOT_FOUND, "/u/a.txt", RV_FILE_NOT_FOUND, 0, "/u/a.txt"},  // source gone
        {0, -2096365526, RV_FILE_NOT_FOUND, "/u/a.txt", RV_FILE_NOT_FOUND, -2096365526,
         "/u/a.txt"},                                   // both: the input's first
        {RV_DISC_FULL, 0, 0, "", RV_DISC_FULL, 0, ""},  // too small
        {RV_ABORTED, 0, RV_FILE_NOT_FOUND, "/u/a.txt", RV_ABORTED, 0, ""},  // stopped
        {0, RV_ABORTED, 0, "", 0, RV_ABORTED, ""},  // stopped while recording
    };
    for (const auto& c : kCases) {
        rvclient::RecordResult r;
        r.status = c.status;
        r.drive_status = c.drive_status;
        r.input_status = c.input_status;
        r.input_path = c.input_path;
        RecordingOutcome o;
        SetStatusesFrom(r, &o);
        EXPECT_EQ(o.result_status, c.result_status) << c.status << "/" << c.input_status;
        EXPECT_EQ(o.drive_status, c.shown_drive_status);
        EXPECT_EQ(o.detail_text, c.detail);
    }
}

// The finish page names the recording for what failed once the drive was told to record,
// and initializing for everything before.
TEST(RecordingPageRules, PhaseOfEachStep) {
    using A = rvclient::Activity;
    EXPECT_EQ(PhaseTextId(A::Initializing), static_cast<unsigned>(IDS_INITIALIZING));
    EXPECT_EQ(PhaseTextId(A::ReadingDrive), static_cast<unsigned>(IDS_INITIALIZING));
    EXPECT_EQ(PhaseTextId(A::Adding), static_cast<unsigned>(IDS_INITIALIZING));
    EXPECT_EQ(PhaseTextId(A::Recording), static_cast<unsigned>(IDS_RECORDING));
}

// The phases the drive reports, named in the language: the fixed ones by their own text,
// the data phases by zone (DVD) or track (CD) number.
TEST(RecordingPageRules, PhaseNamesInTheLanguage) {
    const struct {
        int phase;
        bool dvd;
        unsigned id;
    } kCases[] = {
        {1001, false, IDS_INITIALIZING},   {1002, true, IDS_PHASE_POWER_CALIBRATION},
        {1003, false, IDS_PHASE_LEAD_IN},  {1004, true, IDS_PHASE_SYNC_CACHE},
        {1005, false, IDS_PHASE_LEAD_OUT}, {1006, false, IDS_PHASE_TERMINATING},
        {1007, true, IDS_PHASE_ERASING},   {1, true, IDS_PHASE_ZONE},
        {1, false, IDS_PHASE_TRACK},       {1008, false, IDS_PHASE_TRACK},
        {0, true, IDS_PHASE_ZONE},
    };
    for (const auto& c : kCases) EXPECT_EQ(PhaseNameId(c.phase, c.dvd), c.id) << c.phase;
    EXPECT_EQ(PhaseNameText("Spur %d", 3), "Spur 3");
    EXPECT_EQ(PhaseNameText("Lead-In", 1003), "Lead-In");
    // A text with other directives is not a format: only the number's place is filled.
    EXPECT_EQ(PhaseNameText("%s piste %d %d", 12), "%s piste 12 %d");
    EXPECT_EQ(PhaseNameText("<rs117>", 2), "<rs117>");
}

// The page's controls as a list of what was set, and the user's answers.
class FakeView : public RecordingView {
  public:
    bool accept_skipped = true;
    bool caps_lock = false;
    // >= 0: press Cancel once that many recording polls were shown.
    int cancel_after_polls = -1;
    unsigned longest_wait_ms = 20;  // the page's pauses, shortened
    RecordingPageModel* model = nullptr;
    std::function<void(const std::string&)> on_status_line;  // called with every status line

    std::vector<std::string> status_lines, activities, percents;
    std::vector<int> ranges;
    int position = 0, steps = 0, beeps = 0, polls = 0;
    int questions = 0;
    size_t asked_count = 0;
    std::string asked_list;
    bool cancel_refused = false;
    int polls_after_cancel = 0;

    std::string Text(unsigned id) override {
        switch (id) {
            case IDS_INITIALIZING:
                return "Initializing";
            case IDS_READING_DRIVE:
                return "Reading drive";
            case IDS_ADDING:
                return "Adding";
            case IDS_RECORDING:
                return "Recording";
            case IDS_EJECTING:
                return "Ejecting";
            case IDS_PHASE_LEAD_OUT:
                return "Lead/Out";
            case IDS_PHASE_ZONE:
                return "Zone %d";
            case IDS_PHASE_TRACK:
                return "Track %d";
        }
        return "<rs" + std::to_string(id) + ">";
    }
    void SetStatusLine(const std::string& t) override {
        status_lines.push_back(t);
        if (on_status_line) on_status_line(t);
    }
    void SetActivity(const std::string& t) override {
        activities.push_back(t);
        if (t.size() > 2 && t.front() == '(') {
            ++polls;
            if (cancelled_) ++polls_after_cancel;
        }
    }
    void SetPercent(const std::string& t) override { percents.push_back(t); }
    void SetProgressRange(int r) override { ranges.push_back(r); }
    void SetProgressPosition(int p) override { position = p; }
    void StepProgress() override { ++steps; }
    bool AskRecordWithoutSkipped(size_t count, const std::string& list) override {
        ++questions;
        asked_count = count;
        asked_list = list;
        return accept_skipped;
    }
    void PumpWait(unsigned ms) override {
        if (ms && longest_wait_ms) RvSleep(std::min(ms, longest_wait_ms));
        if (cancel_after_polls >= 0 && polls >= cancel_after_polls && !cancelled_) {
            cancelled_ = true;
            cancel_refused = model->QueryCancel();
        }
    }
    bool TestWriteKeyHeld() override { return caps_lock; }
    void Beep() override { ++beeps; }

    bool Saw(const std::vector<std::string>& texts, const std::string& t) const {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    }

  private:
    bool cancelled_ = false;
};

// The page's recordings, each in a folder of its own, over one disc at a time.
class RecordingPageRun : public ::testing::Test {
  protected:
    RecordingPageRun()
        : rec_("recpage-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}
    void TearDown() override { EXPECT_EQ(rec_.Stop(), 0); }

    std::string NewDisc(vdrive::MediaKind kind) { return rec_.NewDisc(kind); }
    std::string MakeFile(const std::string& rel, size_t bytes, uint32_t seed) {
        return rec_.MakeFile(rel, bytes, seed);
    }
    std::string Src(const std::string& rel) const { return rec_.Src(rel); }
    int Start(const std::string& disc) {
        const int drive = rec_.Start(disc);
        EXPECT_NE(drive, 0);
        return drive;
    }
    void Stop() { EXPECT_EQ(rec_.Stop(), 0); }

    // One run of the page over `sources`, as the wizard makes it: the start-up's drive
    // check reads the disc into the drive table, and the page takes its facts from there.
    // `before` runs just before the operation and may change what the page is given.
    RecordingOutcome Run(const std::string& disc, const std::vector<std::string>& sources,
                         bool close, FakeView& view,
                         const std::function<void(RecordingInputs&)>& before = {}) {
        Start(disc);
        DriveTable table;
        table.Scan();
        const DriveCheckResult check = CheckWizardDrive(&table, "D:");
        EXPECT_EQ(check.check, DriveCheck::kUsable) << "the start-up refused the disc";
        RecordingInputs in;
        if (check.check == DriveCheck::kUsable) {
            in.drive = table[*check.index].handle;
            in.disc = DiscFactsFrom(table[*check.index].disc);
        }
        for (const std::string& s : sources) in.entries.push_back(rvclient::EntryFor(s));
        in.close_disc = close;
        in.settings = RecordSettingsFrom(Settings::Defaults("/tmp"));
        if (before) before(in);
        RecordingPageModel model(view);
        view.model = &model;
        EXPECT_FALSE(model.QueryCancel()) << "before the run the sheet may close";
        RecordingOutcome out = model.Run(in);
        EXPECT_EQ(model.state(), RecordingPageModel::kFinished);
        EXPECT_FALSE(model.QueryCancel()) << "after the run the sheet may close";
        // The finish page describes the failure while the engine still runs.
        finish_ = Finish(out, in.drive);
        Stop();
        return out;
    }

    // A run in which the drive fails the third write (armed from outside, in the disc's
    // side file).
    RecordingOutcome RunWithWriteError(const std::string& disc,
                                       const std::vector<std::string>& sources, bool close,
                                       FakeView& view) {
        std::ofstream(disc + ".faults") << "op=write10,nth=3,sense=3/0C/00\n"
                                        << "op=write12,nth=3,sense=3/0C/00\n";
        RecordingOutcome out = Run(disc, sources, close, view);
        fs::remove(disc + ".faults");
        return out;
    }

    // The start-up's check of the disc, as a new wizard makes it.
    DriveCheck StartupCheck(const std::string& disc) {
        Start(disc);
        DriveTable table;
        table.Scan();
        const DriveCheck check = CheckWizardDrive(&table, "D:").check;
        Stop();
        return check;
    }

    // The files of the session at `start` (-1: the last recorded one).
    std::map<std::string, std::string> ReadBack(const std::string& disc, long start = -1) {
        const uint32_t at =
            start >= 0 ? static_cast<uint32_t>(start)
                       : rvtest::InProcessRecorder::LastSessionStart(vdrive::describe_disc(disc));
        return rec_.ReadBack(disc, at);
    }

    rvtest::InProcessRecorder rec_;
    FinishText finish_;  // the finish page's texts of the last run
};

struct Medium {
    vdrive::MediaKind kind;
    const char* name;
    const char* first_phase;  // the name of the first data phase
};

class EachMedium : public RecordingPageRun, public ::testing::WithParamInterface<Medium> {};

// A recording to the end: the controls show adding, the phases and the percentage, the
// tray is opened, the finish page says it worked and the disc holds the files; a second
// run appends.
TEST_P(EachMedium, RecordsAndShowsTheProgress) {
    const std::string disc = NewDisc(GetParam().kind);
    const std::string a = MakeFile("docs/a.bin", 16u << 20, 1);
    MakeFile("docs/sub/b.txt", 100, 2);
    const std::string c = MakeFile("c.txt", 10, 3);
    FakeView view;
    view.longest_wait_ms = 1;  // many polls while the data is written
    RecordingOutcome out = Run(disc, {Src("docs"), c}, false, view);
    ASSERT_EQ(out.result_status, 0);
    ASSERT_EQ(out.drive_status, 0);
    EXPECT_FALSE(out.close_wizard);
    EXPECT_FALSE(out.test_write);
    EXPECT_EQ(view.beeps, 0);
    EXPECT_EQ(view.questions, 0);
    EXPECT_EQ(out.phase_text, "Recording");
    EXPECT_EQ(finish_.title, "Completed successfully");

    ASSERT_GE(view.ranges.size(), 2u);
    EXPECT_EQ(view.ranges[0], 2) << "the walk's range is the entry count";
    EXPECT_GT(view.ranges[1], 0) << "the recording's range is its total";
    EXPECT_GE(view.steps, 4) << "every item advances the bar";
    EXPECT_TRUE(view.Saw(view.activities, "Adding"));
    EXPECT_TRUE(view.Saw(view.activities, std::string("(") + GetParam().first_phase + ")"))
        << "phase name of the data: " << ::testing::PrintToString(view.activities);
    EXPECT_TRUE(view.Saw(view.percents, "100%"));
    EXPECT_FALSE(view.Saw(view.status_lines, "Reading drive")) << "a blank disc is not read";
    EXPECT_TRUE(view.Saw(view.status_lines, "Recording..."));
    EXPECT_TRUE(view.Saw(view.status_lines, "Ejecting..."));
    EXPECT_EQ(view.activities.back(), "") << "cleared at the end";
    EXPECT_EQ(view.percents.back(), "");
    EXPECT_EQ(view.position, 0);
    EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Appendable);

    FakeView second;
    const std::string d = MakeFile("d.txt", 20, 4);
    out = Run(disc, {d}, false, second);
    ASSERT_EQ(out.result_status, 0);
    ASSERT_EQ(out.drive_status, 0);
    EXPECT_TRUE(second.Saw(second.status_lines, "Reading drive"));
    if (Shell("command -v xorriso").empty()) return;
    auto files = ReadBack(disc);
    EXPECT_TRUE(files["docs/a.bin"] == ReadFile(a));
    EXPECT_EQ(files["docs/sub/b.txt"].size(), 100u);
    EXPECT_EQ(files["c.txt"].size(), 10u);
    EXPECT_EQ(files["d.txt"].size(), 20u);
}

// A write error armed from outside (the disc's side file) ends on the failure form with
// the engine's description of the drive's error; the earlier session stays readable.
TEST_P(EachMedium, WriteErrorEndsOnFailedWhileRecording) {
    const std::string disc = NewDisc(GetParam().kind);
    MakeFile("one/a.bin", 200000, 5);
    FakeView first;
    ASSERT_EQ(Run(disc, {Src("one")}, false, first).drive_status, 0);
    MakeFile("two/b.bin", 2u << 20, 6);
    FakeView view;
    const RecordingOutcome out = RunWithWriteError(disc, {Src("two")}, false, view);
    EXPECT_EQ(out.result_status, 0);
    ASSERT_NE(out.drive_status, 0);
    EXPECT_FALSE(out.close_wizard);
    EXPECT_TRUE(out.result.recorded);
    EXPECT_TRUE(view.Saw(view.status_lines, "Ejecting...")) << "the tray opens after a failure";
    const FinishText& t = finish_;
    EXPECT_EQ(t.title, "Failed (while Recording)");
    EXPECT_NE(t.detail.find("03-0C-00"), std::string::npos) << t.detail;
    EXPECT_EQ(t.detail.rfind("(D:) ", 0), 0u) << t.detail;
    EXPECT_EQ(t.detail.back(), '.');
    if (Shell("command -v xorriso").empty()) return;
    // (The failed session holds what was written before the error; the first is read.)
    const vdrive::DiscSummary d = vdrive::describe_disc(disc);
    ASSERT_FALSE(d.sessions.empty());
    EXPECT_EQ(ReadBack(disc, d.sessions.front().start).count("one/a.bin"), 1u)
        << "the first session is still there";
}

INSTANTIATE_TEST_SUITE_P(
    Media, EachMedium,
    ::testing::Values(Medium{vdrive::MediaKind::CdR, "CdR", "Track 1"},
                      Medium{vdrive::MediaKind::DvdPlusR, "DvdPlusR", "Zone 1"}),
    [](const ::testing::TestParamInfo<Medium>& i) { return std::string(i.param.name); });

// Cancel while recording: the sheet is refused, the drive is told to stop on every poll
// from then on, and the wizard closes without the finish page.
TEST_F(RecordingPageRun, CancelStopsTheRecordingAndClosesTheWizard) {
    const std::string disc = NewDisc(vdrive::MediaKind::DvdPlusR);
    MakeFile("big/big.bin", 48u << 20, 7);
    FakeView view;
    view.cancel_after_polls = 1;
    const RecordingOutcome out = Run(disc, {Src("big")}, false, view);
    EXPECT_TRUE(view.cancel_refused) << "Cancel while working only asks to stop";
    EXPECT_TRUE(out.close_wizard);
    EXPECT_EQ(out.drive_status, RV_ABORTED);
    EXPECT_GE(view.polls_after_cancel, 1);
}

// The skipped list is shown with its count; Cancel on it ends with 28 and records
// nothing, OK records the rest.
TEST_F(RecordingPageRun, SkippedListAskedAndRefused) {
    const std::string disc = NewDisc(vdrive::MediaKind::CdR);
    MakeFile("one/kept.bin", 5000, 8);
    const std::string gone = MakeFile("gone.txt", 10, 9);
    const auto delete_it = [&](RecordingInputs&) { fs::remove(gone); };
    FakeView refuse;
    refuse.accept_skipped = false;
    RecordingOutcome out = Run(disc, {Src("one"), gone}, false, refuse, delete_it);
    EXPECT_EQ(refuse.questions, 1);
    EXPECT_EQ(refuse.asked_count, 1u);
    EXPECT_EQ(refuse.asked_list, rvclient::ShortenForDisplay(gone, '/') + "\r\n");
    EXPECT_EQ(out.result_status, RV_ABORTED);
    EXPECT_FALSE(out.close_wizard) << "the finish page tells of it";
    EXPECT_EQ(out.phase_text, "Initializing");
    EXPECT_EQ(finish_.title, "Failed (while Initializing)");
    EXPECT_EQ(finish_.detail, "(D:) Err:28 - Operation aborted.");
    EXPECT_FALSE(out.result.recorded);
    EXPECT_FALSE(refuse.Saw(refuse.status_lines, "Ejecting...")) << "nothing was recorded";
    EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Blank);

    MakeFile("gone.txt", 10, 9);
    FakeView accept;
    out = Run(disc, {Src("one"), gone}, false, accept, delete_it);
    EXPECT_EQ(accept.questions, 1);
    EXPECT_EQ(out.result_status, 0);
    EXPECT_EQ(out.drive_status, 0);
}

// Caps Lock held as the recording starts: one beep and a test write (the disc stays blank).
TEST_F(RecordingPageRun, HeldTestWriteKeyBeepsAndTestWrites) {
    const std::string disc = NewDisc(vdrive::MediaKind::CdR);
    MakeFile("one/a.bin", 40000, 10);
    FakeView view;
    view.caps_lock = true;
    const RecordingOutcome out = Run(disc, {Src("one")}, false, view);
    EXPECT_EQ(out.result_status, 0);
    EXPECT_EQ(out.drive_status, 0);
    EXPECT_EQ(view.beeps, 1);
    EXPECT_TRUE(out.test_write);
    EXPECT_TRUE(out.result.recorded);
    EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Blank);
}

// The close-disc choice leaves the program's files of the earlier session out of the
// last one, so the closed disc no longer starts the wizard.
TEST_F(RecordingPageRun, ClosingDropsTheProgramFiles) {
    if (Shell("command -v xorriso").empty()) GTEST_SKIP() << "xorriso is not installed";
    const std::string disc = NewDisc(vdrive::MediaKind::CdR);
    std::vector<std::string> kit;
    for (const char* name : {"Autorun.inf", "Brenk.exe", "Brenk_F.dll", "Brenk_I.dll",
                             "Brenk_G.dll", "Brenk_S.dll", "keep.txt"})
        kit.push_back(MakeFile(std::string("kit/") + name, 300, 11));
    FakeView first;
    ASSERT_EQ(Run(disc, kit, false, first).drive_status, 0);
    const std::string later = MakeFile("later.txt", 30, 12);
    FakeView last;
    const RecordingOutcome out = Run(disc, {later}, true, last);
    ASSERT_EQ(out.result_status, 0);
    ASSERT_EQ(out.drive_status, 0);
    EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Complete);
    const auto files = ReadBack(disc);
    for (const char* name :
         {"autorun.inf", "brenk.exe", "brenk_f.dll", "brenk_i.dll", "brenk_g.dll", "brenk_s.dll"})
        EXPECT_EQ(files.count(name), 0u) << name;
    EXPECT_EQ(files.count("keep.txt"), 1u);
    EXPECT_EQ(files.count("later.txt"), 1u);
    EXPECT_EQ(StartupCheck(disc), DriveCheck::kInvalidDisc) << "the next start refuses it";
}

// Every medium that closes is refused by the next start-up once the close-disc choice was
// recorded on it, blank or holding sessions.
TEST_F(RecordingPageRun, ClosedDiscsAreRefusedAtTheNextStart) {
    using K = vdrive::MediaKind;
    MakeFile("one/a.bin", 40000, 13);
    for (K kind : {K::CdR, K::CdRw, K::DvdR, K::DvdRw, K::DvdPlusR, K::DvdPlusRDl, K::DvdRDl}) {
        for (bool appended : {false, true}) {
            // A DVD-RW the engine appended to is overwritable from then on: never closed.
            if (kind == K::DvdRw && appended) continue;
            const std::string disc = rec_.NewDisc(
                kind, std::string(vdrive::media_name(kind)) + (appended ? "-2.vd" : "-1.vd"));
            FakeView first, last;
            if (appended) {
                ASSERT_EQ(Run(disc, {Src("one")}, false, first).drive_status, 0);
            }
            const RecordingOutcome out = Run(disc, {Src("one")}, true, last);
            EXPECT_EQ(out.result_status, 0) << vdrive::media_name(kind) << appended;
            EXPECT_EQ(out.drive_status, 0) << vdrive::media_name(kind) << appended;
            EXPECT_EQ(StartupCheck(disc), DriveCheck::kInvalidDisc)
                << vdrive::media_name(kind) << (appended ? " appended" : " blank");
        }
    }
}

// A recording to be closed that failed part-way leaves a session open; closing it closes
// the disc, and the next start-up refuses the disc instead of failing on the page.
TEST_F(RecordingPageRun, DiscClosedByTheLeftoversOfAFailedRecordingIsRefusedAtStart) {
    const std::string disc = NewDisc(vdrive::MediaKind::DvdR);
    MakeFile("one/a.bin", 2u << 20, 14);
    FakeView failing;
    const RecordingOutcome out = RunWithWriteError(disc, {Src("one")}, true, failing);
    ASSERT_NE(out.drive_status, 0);
    EXPECT_EQ(StartupCheck(disc), DriveCheck::kInvalidDisc)
        << "disc " << static_cast<int>(vdrive::describe_disc(disc).status);
}

// A DVD-RW another writer recorded in sequence keeps an empty next track after its
// session: the page imports the session before it and appends.
TEST_F(RecordingPageRun, SequentialDvdRwOfAnotherWriterIsAppendedTo) {
    if (Shell("command -v genisoimage").empty() || Shell("command -v xorriso").empty())
        GTEST_SKIP() << "genisoimage and xorriso needed";
    const std::string first = MakeFile("first/a.bin", 40000, 17);
    const std::string iso = (rec_.dir() / "first.iso").string();
    Shell("genisoimage -quiet -J -R -o " + rvtest::Quote(iso) + " " + rvtest::Quote(Src("first")) +
          " 2>&1");
    const std::string disc = NewDisc(vdrive::MediaKind::DvdRw);
    vdrive::ImportOptions o;
    o.mode = vdrive::ImportMode::Session;
    vdrive::import_image(disc, iso, vdrive::MediaKind::DvdRw, o);
    Start(disc);
    DriveTable table;
    table.Scan();
    ASSERT_EQ(CheckWizardDrive(&table, "D:").check, DriveCheck::kUsable);
    EXPECT_EQ(table[0].disc.track_count, 2);
    EXPECT_EQ(table[0].disc.next_track_empty, 1);
    EXPECT_EQ(rvclient::ImportTrackIndex(DiscFactsFrom(table[0].disc)), 0) << "the session";
    Stop();
    const std::string later = MakeFile("later.txt", 30, 18);
    FakeView view;
    const RecordingOutcome out = Run(disc, {later}, false, view);
    ASSERT_EQ(out.result_status, 0) << finish_.detail;
    ASSERT_EQ(out.drive_status, 0) << finish_.detail;
    const auto files = ReadBack(disc);
    EXPECT_TRUE(files.count("a.bin") && files.at("a.bin") == ReadFile(first));
    EXPECT_EQ(files.count("later.txt"), 1u);
}

// A disc smaller than the image: "Not enough space on disc", nothing written, no eject.
TEST_F(RecordingPageRun, TooLittleSpaceEndsOnNotEnoughSpace) {
    const std::string disc = NewDisc(vdrive::MediaKind::DvdPlusR);
    MakeFile("one/a.bin", 1u << 20, 15);
    FakeView view;
    const RecordingOutcome out = Run(disc, {Src("one")}, false, view,
                                     [](RecordingInputs& in) { in.disc.free_blocks = 100; });
    EXPECT_EQ(out.result_status, RV_DISC_FULL);
    EXPECT_EQ(out.drive_status, 0);
    EXPECT_EQ(finish_.title, "Failed (while Initializing)");
    EXPECT_EQ(finish_.detail, "Not enough space on disc.");
    EXPECT_FALSE(view.Saw(view.status_lines, "Ejecting..."));
    EXPECT_EQ(vdrive::describe_disc(disc).status, vdrive::DiscStatus::Blank);
}

// A source that changed after it was listed fails the recording: the engine's description
// of the input's status, then the source it names.
TEST_F(RecordingPageRun, SourceCutShortNamesItAfterTheDescription) {
    const std::string disc = NewDisc(vdrive::MediaKind::CdR);
    const std::string victim = MakeFile("one/cut.bin", 3u << 20, 16);
    FakeView view;
    view.on_status_line = [&](const std::string& t) {
        if (t == "Recording...") fs::resize_file(victim, 100000);
    };
    const RecordingOutcome out = Run(disc, {Src("one")}, false, view);
    EXPECT_EQ(out.result_status, RV_END_OF_FILE);
    EXPECT_EQ(finish_.title, "Failed (while Recording)");
    EXPECT_EQ(finish_.detail, "(D:) Err:204 - End of file reached | " + victim + ".");
}

}  // namespace
}  // namespace brenk
