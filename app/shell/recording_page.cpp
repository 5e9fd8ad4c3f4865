/*
 * Builds a record request from the page's inputs, runs it through the recording client and
 * translates the client's callbacks into view updates. RecordingPageModel passes itself to the
 * client as progress sink, question handler and waiter, so its private overrides run inside Run.
 * They share the flags that Run resets at its start, and StopRequested hands the client the stop
 * flag that QueryCancel sets. When the client returns, Run reduces its result to the outcome the
 * caller keeps. The free functions do the conversions and hold no recording state.
 */
#include "recording_page.h"

#include <cstdio>

#include "drive_table.h"
#include "resource.h"
#include "rvkit.h"
#include "settings.h"

namespace brenk {

// The list is built on the first call, and later calls return a reference to the same vector.
const std::vector<std::string>& ProgramFiles() {
    static const std::vector<std::string> kFiles = {"\\Autorun.inf", "\\Brenk.exe",
                                                    "\\Brenk_F.dll", "\\Brenk_I.dll",
                                                    "\\Brenk_G.dll", "\\Brenk_S.dll"};
    return kFiles;
}

RecordSettings RecordSettingsFrom(const Settings& s) {
    RecordSettings r;
    r.input_start_low = s.Int(Settings::kInputStartLow);
    r.input_buffer_kb = s.Int(Settings::kInputBufferKb);
    r.underrun_protection = s.Int(Settings::kUnderrunProtection) != 0;
    r.dvd_plus_r_closing = s.Int(Settings::kDvdPlusRClosing) != 0;
    return r;
}

// The test-write flag is not set here; TestWrite turns it on in the stored request while the
// client runs.
rvclient::RecordRequest BuildRequest(const RecordingInputs& in) {
    rvclient::RecordRequest r;
    r.drive = in.drive;
    r.disc = in.disc;
    r.entries = in.entries;
    r.close_disc = in.close_disc;
    r.erase_when_closing = ProgramFiles();
    r.underrun_protection = in.settings.underrun_protection;
    // The engine's record flag 0x8 is the DVD+R closing variant of the settings.
    r.close_after_failure = in.settings.dvd_plus_r_closing;
    r.ring_megabytes = static_cast<unsigned>(in.settings.input_start_low);
    r.batch_kilobytes = static_cast<unsigned>(in.settings.input_buffer_kb);
    r.eject = true;
    r.pauses = rvclient::Pauses{100, 750, 500, 250};
    return r;
}

std::vector<rvclient::Entry> EntriesFrom(const std::vector<EntryFacts>& list) {
    std::vector<rvclient::Entry> entries;
    entries.reserve(list.size());
    for (const EntryFacts& f : list) entries.push_back(rvclient::Entry{f.source, f.destination});
    return entries;
}

rvclient::DiscFacts DiscFactsFrom(const DiscFields& f) {
    rvclient::DiscFacts d;
    d.kind = f.media_kind;
    d.blank = f.blank;
    d.writable = f.writable;
    d.free_blocks = f.free_blocks;
    d.tracks = f.track_count;
    d.next_track_empty = f.next_track_empty;
    return d;
}

// The product is widened because done * 100 would overflow an int once done passes 21,474,836. The
// division truncates and the width pads to two places: 1 of 3 gives "33%", 7 of 100 gives " 7%".
std::string PercentText(int done, int total) {
    if (total <= 0) return std::string();
    char text[16];
    std::snprintf(text, sizeof text, "%2d%%",
                  static_cast<int>(static_cast<long long>(done) * 100 / total));
    return text;
}

// Phases 1001 to 1007 are fixed steps and index the table from 0, so 1004 gives
// IDS_PHASE_SYNC_CACHE. Any other value counts as a zone or track number. The table's order must
// therefore follow the phase numbers.
unsigned PhaseNameId(int phase, bool dvd) {
    static constexpr unsigned kIds[] = {
        IDS_INITIALIZING,   IDS_PHASE_POWER_CALIBRATION, IDS_PHASE_LEAD_IN, IDS_PHASE_SYNC_CACHE,
        IDS_PHASE_LEAD_OUT, IDS_PHASE_TERMINATING,       IDS_PHASE_ERASING};
    if (phase >= 1001 && phase <= 1007) return kIds[phase - 1001];
    return dvd ? IDS_PHASE_ZONE : IDS_PHASE_TRACK;
}

// With phase 3, "Zone %d" becomes "Zone 3". Names without a "%d" come back unchanged, which lets
// Recording pass every phase name through here.
std::string PhaseNameText(const std::string& text, int phase) {
    // Only the number's place is filled: the text is never used as a format.
    const std::size_t at = text.find("%d");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + std::to_string(phase) + text.substr(at + 2);
}

unsigned PhaseTextId(rvclient::Activity phase) {
    return phase == rvclient::Activity::Recording ? IDS_RECORDING : IDS_INITIALIZING;
}

// The client's status wins over the input status. With status 0 and input status 5 the result is 5
// and the detail is the input path; with status 3 the result is 3 and the detail stays empty,
// whatever the input status.
void SetStatusesFrom(const rvclient::RecordResult& r, RecordingOutcome* out) {
    out->result_status = r.status != 0 ? r.status : r.input_status;
    out->drive_status = r.drive_status;
    out->detail_text = r.status == 0 && r.input_status != 0 ? r.input_path : std::string();
}

RecordingOutcome RecordingPageModel::Run(const RecordingInputs& inputs) {
    // The flags are reset on every run, so a stop or an eject from an earlier run of the same
    // model cannot affect this one.
    stop_ = false;
    first_poll_ = true;
    cleared_ = false;
    ejected_ = false;
    view_.SetStatusLine(std::string());
    request_ = BuildRequest(inputs);
    dvd_ = rvclient::IsDvd(inputs.disc.kind);
    // Must be set before the client starts: QueryCancel refuses to close only in this state.
    state_ = kWorking;
    rvclient::RecordResult result = rvclient::Record(request_, *this, *this, *this);

    RecordingOutcome out;
    SetStatusesFrom(result, &out);
    out.phase_text = view_.Text(PhaseTextId(result.phase));
    // Read after the client has returned, because TestWrite may have changed the request during
    // the call.
    out.test_write = request_.test_write;
    out.close_wizard = stop_;
    // Moved last, since the statuses and the phase above are still read from the result.
    out.result = std::move(result);
    state_ = kFinished;
    return out;
}

// Only raises a flag; the recording ends when the client next asks StopRequested and acts on it.
// The call can arrive while Run is still on the stack, through messages dispatched in Wait.
bool RecordingPageModel::QueryCancel() {
    if (state_ != kWorking) return false;
    stop_ = true;
    return true;
}

// Both Ejecting and Done come here, and the flag makes the second call do nothing.
void RecordingPageModel::ClearRecordingControls() {
    if (cleared_) return;
    cleared_ = true;
    view_.SetPercent(std::string());
    view_.SetActivity(std::string());
    view_.SetProgressPosition(0);
}

// The key is read as the recording starts.
bool RecordingPageModel::TestWrite(bool requested) {
    // The key can only turn a test write on; when it is not held, the requested value passes
    // through.
    if (!view_.TestWriteKeyHeld()) return requested;
    view_.Beep();
    request_.test_write = true;  // what the finish page reports
    return true;
}

void RecordingPageModel::Doing(rvclient::Activity a) {
    switch (a) {
        case rvclient::Activity::Initializing:
            break;
        case rvclient::Activity::ReadingDrive:
            view_.SetStatusLine(view_.Text(IDS_READING_DRIVE));
            break;
        case rvclient::Activity::Adding:
            view_.SetActivity(view_.Text(IDS_ADDING));
            break;
        case rvclient::Activity::Recording:
            view_.SetActivity(std::string());
            // Only the position goes back to zero here. The new range waits for the first
            // Recording call, which brings the total.
            view_.SetProgressPosition(0);
            view_.SetStatusLine(view_.Text(IDS_RECORDING) + "...");
            break;
        case rvclient::Activity::Ejecting:
            ClearRecordingControls();
            ejected_ = true;
            view_.SetStatusLine(view_.Text(IDS_EJECTING) + "...");
            break;
        case rvclient::Activity::Done:
            ClearRecordingControls();
            // Without an eject, the last status text stays on the page.
            if (ejected_) view_.SetStatusLine(std::string());
            break;
    }
}

void RecordingPageModel::AddingStarted(size_t entries) {
    view_.SetProgressRange(static_cast<int>(entries));
    view_.SetProgressPosition(0);
}

void RecordingPageModel::ItemAdded() {
    view_.StepProgress();
}

void RecordingPageModel::Recording(int phase, int done, int total) {
    // The range is taken once, from the first poll's total, while the percentage below uses the
    // total of each poll.
    if (first_poll_) {
        view_.SetProgressRange(total);
        first_poll_ = false;
    }
    view_.SetActivity("(" + PhaseNameText(view_.Text(PhaseNameId(phase, dvd_)), phase) + ")");
    view_.SetProgressPosition(done);
    view_.SetPercent(PercentText(done, total));
}

bool RecordingPageModel::RecordWithoutSkipped(const rvclient::SkippedList& skipped) {
    return view_.AskRecordWithoutSkipped(skipped.count(), skipped.text());
}

void RecordingPageModel::Wait(unsigned ms) {
    view_.PumpWait(ms);
}

std::string DescribeStatus(int drive, int status) {
    char text[128] = {};
    // A nonzero return means there is no description, so status 5 reads "Err:5".
    if (RvDescribeError(drive, status, 1, text) != 0)
        std::snprintf(text, sizeof text, "Err:%d", status);
    return text;
}

}  // namespace brenk
