// The wizard's decisions that need no window: the pages and their order, which page the
// welcome page's task leads to, the finish page's texts, when Cancel is refused, and the
// sheet's bitmaps by the display's colour count.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace brenk {

// The six pages by dialog number, in sheet order.
inline constexpr std::array<unsigned, 6> kWizardPages = {158, 174, 172, 161, 164, 163};
inline constexpr unsigned kWelcomePage = 158;
inline constexpr unsigned kAudioPage = 174;
inline constexpr unsigned kPhotoPage = 172;
inline constexpr unsigned kDataPage = 161;
inline constexpr unsigned kRecordingPage = 164;
inline constexpr unsigned kFinishPage = 163;

// Welcome and finish pages show the watermark and no header; the others a header title and
// subtitle.
bool PageHasHeader(unsigned dialog_id);

// What Next on the welcome page does with the checked radio button: the task stored in the
// settings, the page to go to (0 = stay), and which web address to open when it stays.
enum class WebAddress { kNone, kLearnMore, kMusic };
struct TaskChoice {
    int stored_task = 0;
    unsigned next_page = 0;
    WebAddress open = WebAddress::kNone;
};
TaskChoice ChooseTask(int radio);

// The radio button checked at start for the stored task: the stored one when it is a task
// radio, "My Documents" otherwise.
int InitialTaskRadio(int stored_task);

// Where the content pages' buttons go: Next to the recording page, Back to the welcome page;
// the recording page goes on to the finish page. 0 for the sheet's default.
unsigned NextPageAfter(unsigned dialog_id);
unsigned BackPageFrom(unsigned dialog_id);

// Whether the sheet's Cancel is refused on this page before the page's own checks: the
// finish page has only Finish (its Cancel is disabled); every other page lets it through
// unless the page itself refuses (content pages ask first, the recording page stops).
bool CancelAllowedOn(unsigned dialog_id);

// The finish page's title and detail.
struct FinishInput {
    int result_status = 0;
    int drive_status = 0;
    std::string phase_text;
    std::string detail_text;
    std::string drive_name;  // "E:"
};
struct FinishStrings {
    std::string completed;     // "Completed successfully"
    std::string failed_while;  // "Failed (while %s)"
    std::string no_space;      // "Not enough space on disc"
};
struct FinishText {
    bool failed = false;
    std::string title;
    std::string detail;
};
inline constexpr int kStatusNoSpace = 31;
// `describe` gives the engine's description of a status.
FinishText ComposeFinishText(const FinishInput& input, const FinishStrings& strings,
                             const std::function<std::string(int)>& describe);

// The first "%s" of `format` replaced by `value` (the texts are language strings).
std::string FillFirst(std::string_view format, std::string_view value);

// The watermark and header bitmaps: the true-colour pair without a palette (colour count
// -1), the 256-colour pair on palette displays.
struct SheetBitmaps {
    unsigned watermark;
    unsigned header;
};
SheetBitmaps ChooseSheetBitmaps(int colour_count);

// A toolbar button's text is not used when it is empty or begins with "<" (a missing text).
bool ToolbarTextUsable(std::string_view text);

// A task button's caption made a header title: the text ends at a tab, every "(&" + letter
// + ")" and every "..." is removed, a single "&" is dropped ("&&" stays as "&"), and a ":"
// at the very end is dropped.
std::string CleanHeaderTitle(std::string_view caption);

// The addresses the welcome page's links open (configuration values): "Learn more" in
// English and in the other languages, and the music download service.
inline constexpr char kLearnMoreAddressEnglish[] = "http://www.brenk.example/learn-more/en/";
inline constexpr char kLearnMoreAddressOther[] = "http://www.brenk.example/learn-more/intl/";
inline constexpr char kMusicAddress[] = "http://music.brenk.example/";
const char* WebAddressFor(WebAddress which, bool english);

// The language combo's selection leads to a restart only when it names another entry.
bool LanguageSwitchWanted(int selection, std::size_t current);

}  // namespace brenk
