// The recording page's decisions, without Windows: the request it gives the recording
// client (flags from the settings and the test-write key), what its controls show while
// the operation runs (activity texts, phase names, percentage), the Cancel rule, and what
// the finish page is told afterwards. The Win32 page is a thin view over this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compile_list.h"
#include "rvclient/operation.h"

namespace brenk {

class Settings;
struct DiscFields;

// The program's own files, removed from the imported tree when the disc is closed, so
// that a closed disc no longer starts the wizard.
const std::vector<std::string>& ProgramFiles();

// The settings the recording reads.
struct RecordSettings {
    int input_start_low = 64;  // ring buffer, megabytes
    int input_buffer_kb = 64;  // batch, kilobytes
    bool underrun_protection = false;
    bool dvd_plus_r_closing = false;
};
RecordSettings RecordSettingsFrom(const Settings& settings);

// What the page records: the current drive, its disc as the drive table read it, the
// compile list's entries and the content page's close-disc choice.
struct RecordingInputs {
    int drive = 0;
    rvclient::DiscFacts disc;
    std::vector<rvclient::Entry> entries;
    bool close_disc = false;
    RecordSettings settings;
};
rvclient::RecordRequest BuildRequest(const RecordingInputs& in);
// The compile list's entries as the client walks them (a folder's source ends with the
// local separator).
std::vector<rvclient::Entry> EntriesFrom(const std::vector<EntryFacts>& list);
// The drive table's disc fields as the client takes them.
rvclient::DiscFacts DiscFactsFrom(const DiscFields& fields);

// True when the key state (GetKeyState's result) says the key is held down.
inline bool KeyHeld(short key_state) {
    return (static_cast<unsigned short>(key_state) & 0x8000u) != 0;
}

// The percentage text of a poll: "%2d%%" of done over total; empty while the total is
// not known (0).
std::string PercentText(int done, int total);

// The page's controls and the system around it, as the model sees them.
class RecordingView {
  public:
    virtual ~RecordingView() = default;
    // A text by number in the current language.
    virtual std::string Text(unsigned id) = 0;
    virtual void SetStatusLine(const std::string& text) = 0;  // 1097
    virtual void SetActivity(const std::string& text) = 0;    // 1187
    virtual void SetPercent(const std::string& text) = 0;     // 1140
    virtual void SetProgressRange(int range) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void StepProgress() = 0;
    // Message 413 with the count and the list; true for OK.
    virtual bool AskRecordWithoutSkipped(size_t count, const std::string& list) = 0;
    // Waits while dispatching window messages (0: what is queued, once).
    virtual void PumpWait(unsigned ms) = 0;
    // The test-write key (Caps Lock) is held down now.
    virtual bool TestWriteKeyHeld() = 0;
    // Announces a test write.
    virtual void Beep() = 0;
};

// What the wizard context keeps of a finished recording.
struct RecordingOutcome {
    int result_status = 0;  // a failure before the drive records (or 28)
    int drive_status = 0;   // a failure the drive reported (or 28)
    std::string phase_text;
    std::string detail_text;
    bool test_write = false;
    // The user pressed Cancel: the wizard closes without the finish page.
    bool close_wizard = false;
    rvclient::RecordResult result;
};

// The string number of the name of a phase RvComoVa reports ("Lead/In", "Zone %d" on
// DVD media, "Track %d" on CD media), and that name made from its text in the language.
unsigned PhaseNameId(int phase, bool dvd);
std::string PhaseNameText(const std::string& text, int phase);

// The string number of the phase the finish page names for a failure in the client's
// step `phase`: the recording from the drive's start on, initializing before it.
unsigned PhaseTextId(rvclient::Activity phase);

// The statuses and the detail the finish page gets from the client's result: an input
// failure counts as a failure before the drive's own, naming its source as the detail.
void SetStatusesFrom(const rvclient::RecordResult& result, RecordingOutcome* outcome);

class RecordingPageModel : private rvclient::Progress,
                           private rvclient::Questions,
                           private rvclient::Waiter {
  public:
    static constexpr int kIdle = 0;
    static constexpr int kWorking = 40;
    static constexpr int kFinished = 1;

    explicit RecordingPageModel(RecordingView& view) : view_(view) {}

    // The whole operation (the page's timer): the client's steps from reserving the drive
    // to releasing it, the controls kept up to date meanwhile.
    RecordingOutcome Run(const RecordingInputs& inputs);

    // The sheet asks whether it may close: while the page works, no; the recording is
    // asked to stop instead. True when closing is refused.
    bool QueryCancel();

    int state() const { return state_; }
    bool stop_requested() const { return stop_; }

  private:
    void Doing(rvclient::Activity a) override;
    void AddingStarted(size_t entries) override;
    void ItemAdded() override;
    void Recording(int phase, int done, int total) override;
    bool RecordWithoutSkipped(const rvclient::SkippedList& skipped) override;
    bool TestWrite(bool requested) override;
    void Wait(unsigned ms) override;
    bool StopRequested() override { return stop_; }
    void ClearRecordingControls();

    RecordingView& view_;
    rvclient::RecordRequest request_;
    int state_ = kIdle;
    bool stop_ = false;
    bool dvd_ = false;
    bool first_poll_ = true;
    bool cleared_ = false;
    bool ejected_ = false;
};

// The engine's description of a status (drive 0 for one that is no drive's).
std::string DescribeStatus(int drive, int status);

}  // namespace brenk
