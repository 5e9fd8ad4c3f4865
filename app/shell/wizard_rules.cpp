/*
 * Settles the wizard's choices with free functions that take plain numbers and strings, keep no
 * state and return their answer by value or as a constant. A radio button passes through
 * ChooseTask to a page number, and NextPageAfter and BackPageFrom carry on from that page, with 0
 * meaning that no particular page is named. ComposeFinishText builds on FillFirst, while the
 * remaining functions each answer one question about bitmaps, captions, addresses or languages.
 */
#include "wizard_rules.h"

#include <algorithm>

namespace brenk {
namespace {

// The welcome page's radio buttons.
constexpr int kMyDocuments = 1277;
constexpr int kMusic = 1278;
constexpr int kData = 1279;
constexpr int kPhotos = 1281;
constexpr int kLearnMore = 1282;
constexpr int kDownloadMusic = 1284;

}  // namespace

bool PageHasHeader(unsigned dialog_id) {
    return dialog_id != kWelcomePage && dialog_id != kFinishPage;
}

// The two link radios name no page but still yield a task to store: kLearnMore falls back to
// kMyDocuments and kDownloadMusic to kMusic. An unknown number is treated as kMyDocuments, which
// shares kDataPage with kData.
TaskChoice ChooseTask(int radio) {
    switch (radio) {
        case kMusic:
            return {kMusic, kAudioPage, WebAddress::kNone};
        case kPhotos:
            return {kPhotos, kPhotoPage, WebAddress::kNone};
        case kData:
            return {kData, kDataPage, WebAddress::kNone};
        case kLearnMore:
            return {kMyDocuments, 0, WebAddress::kLearnMore};
        case kDownloadMusic:
            return {kMusic, 0, WebAddress::kMusic};
        case kMyDocuments:
        default:
            return {kMyDocuments, kDataPage, WebAddress::kNone};
    }
}

int InitialTaskRadio(int stored_task) {
    switch (stored_task) {
        case kMyDocuments:
        case kMusic:
        case kData:
        case kPhotos:
            return stored_task;
        // The link radios 1282 and 1284 land here too, so the wizard does not start with a link
        // checked.
        default:
            return kMyDocuments;
    }
}

unsigned NextPageAfter(unsigned dialog_id) {
    switch (dialog_id) {
        case kAudioPage:
        case kPhotoPage:
        case kDataPage:
            return kRecordingPage;
        case kRecordingPage:
            return kFinishPage;
        default:
            return 0;
    }
}

unsigned BackPageFrom(unsigned dialog_id) {
    switch (dialog_id) {
        case kAudioPage:
        case kPhotoPage:
        case kDataPage:
            return kWelcomePage;
        default:
            return 0;
    }
}

bool CancelAllowedOn(unsigned dialog_id) {
    return dialog_id != kFinishPage;
}

// With "Failed (while %s)" and "writing", the marker is found at 14, the tail resumes at 16, and
// the result is "Failed (while writing)". The inserted value is not searched again, so a "%s"
// inside it stays as text.
std::string FillFirst(std::string_view format, std::string_view value) {
    const std::size_t at = format.find("%s");
    if (at == std::string_view::npos) return std::string(format);
    std::string out(format.substr(0, at));
    out += value;
    out += format.substr(at + 2);
    return out;
}

FinishText ComposeFinishText(const FinishInput& input, const FinishStrings& strings,
                             const std::function<std::string(int)>& describe) {
    FinishText text;
    if (input.result_status == 0 && input.drive_status == 0) {
        text.title = strings.completed;
        return text;
    }
    text.failed = true;
    text.title = FillFirst(strings.failed_while, input.phase_text);
    // The result status outranks the drive status, which is described only when the result is 0.
    // For drive "E:", a description "Write error" and detail text "Track 2", the outcome is "(E:)
    // Write error | Track 2."; the no-space text takes neither drive nor detail.
    if (input.result_status == kStatusNoSpace) {
        text.detail = strings.no_space;
    } else if (input.result_status != 0) {
        text.detail = "(" + input.drive_name + ") " + describe(input.result_status);
        if (!input.detail_text.empty()) text.detail += " | " + input.detail_text;
    } else {
        text.detail = "(" + input.drive_name + ") " + describe(input.drive_status);
    }
    text.detail += ".";
    return text;
}

SheetBitmaps ChooseSheetBitmaps(int colour_count) {
    if (colour_count == -1) return {156, 158};
    return {171, 172};
}

bool ToolbarTextUsable(std::string_view text) {
    return !text.empty() && text.front() != '<';
}

std::string CleanHeaderTitle(std::string_view caption) {
    // Without a tab, find gives npos and substr keeps the whole caption. "Copy && &burn:" becomes
    // "Copy & burn".
    std::string_view text = caption.substr(0, caption.find('\t'));
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // Exactly one char may stand between "(&" and ")". The length test has to come before
        // text[i + 3] is read.
        if (text.substr(i, 2) == "(&" && i + 3 < text.size() && text[i + 3] == ')') {
            i += 4;
        } else if (text.substr(i, 3) == "...") {
            i += 3;
        } else if (text[i] == '&') {
            // "&&" is a literal ampersand; a single one marks the access key.
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&';
            i += (i + 1 < text.size() && text[i + 1] == '&') ? 2 : 1;
        } else {
            out += text[i++];
        }
    }
    if (!out.empty() && out.back() == ':') out.pop_back();
    return out;
}

const char* WebAddressFor(WebAddress which, bool english) {
    switch (which) {
        case WebAddress::kLearnMore:
            return english ? kLearnMoreAddressEnglish : kLearnMoreAddressOther;
        case WebAddress::kMusic:
            return kMusicAddress;
        case WebAddress::kNone:
        default:
            return nullptr;
    }
}

bool LanguageSwitchWanted(int selection, std::size_t current) {
    // The sign is tested before the cast, because -1, a combo box's answer for no selection, would
    // turn into a huge index that differs from every real one.
    return selection >= 0 && static_cast<std::size_t>(selection) != current;
}

}  // namespace brenk
