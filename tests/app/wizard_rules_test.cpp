#include "wizard_rules.h"

#include <gtest/gtest.h>

namespace brenk {
namespace {

TEST(WizardRules, TaskChoiceByRadio) {
    struct Case {
        int radio;
        int stored;
        unsigned page;
        WebAddress open;
    } cases[] = {
        {1277, 1277, kDataPage, WebAddress::kNone},
        {1278, 1278, kAudioPage, WebAddress::kNone},
        {1281, 1281, kPhotoPage, WebAddress::kNone},
        {1279, 1279, kDataPage, WebAddress::kNone},
        // The two links stay on the welcome page and store a task of their own.
        {1282, 1277, 0, WebAddress::kLearnMore},
        {1284, 1278, 0, WebAddress::kMusic},
    };
    for (const auto& c : cases) {
        const TaskChoice choice = ChooseTask(c.radio);
        EXPECT_EQ(choice.stored_task, c.stored) << c.radio;
        EXPECT_EQ(choice.next_page, c.page) << c.radio;
        EXPECT_EQ(choice.open, c.open) << c.radio;
    }
}

TEST(WizardRules, InitialRadioFromStoredTask) {
    EXPECT_EQ(InitialTaskRadio(0), 1277);  // nothing stored: My Documents
    EXPECT_EQ(InitialTaskRadio(1281), 1281);
    EXPECT_EQ(InitialTaskRadio(1279), 1279);
    // A link or garbage is never preselected.
    EXPECT_EQ(InitialTaskRadio(1282), 1277);
    EXPECT_EQ(InitialTaskRadio(-5), 1277);
}

TEST(WizardRules, PagesAndNavigation) {
    // The sheet order, and the two watermark pages without header.
    EXPECT_EQ(kWizardPages.front(), kWelcomePage);
    EXPECT_EQ(kWizardPages.back(), kFinishPage);
    for (unsigned page : kWizardPages)
        EXPECT_EQ(PageHasHeader(page), page != kWelcomePage && page != kFinishPage) << page;
    // Content pages go on to recording and back to welcome, skipping the pages between
    // them in the sheet; recording goes on to the finish page.
    for (unsigned page : {kAudioPage, kPhotoPage, kDataPage}) {
        EXPECT_EQ(NextPageAfter(page), kRecordingPage) << page;
        EXPECT_EQ(BackPageFrom(page), kWelcomePage) << page;
        EXPECT_TRUE(CancelAllowedOn(page));
    }
    EXPECT_EQ(NextPageAfter(kRecordingPage), kFinishPage);
    EXPECT_TRUE(CancelAllowedOn(kWelcomePage));
    EXPECT_FALSE(CancelAllowedOn(kFinishPage));
}

TEST(WizardRules, FinishTexts) {
    const FinishStrings strings{"Completed successfully", "Failed (while %s)",
                                "Not enough space on disc"};
    const auto describe = [](int status) { return "status " + std::to_string(status); };
    struct Case {
        int result, drive;
        const char* detail_text;
        bool failed;
        const char* title;
        const char* detail;
    } cases[] = {
        {0, 0, "", false, "Completed successfully", ""},
        // The detail text of a success is never shown.
        {0, 0, "ignored", false, "Completed successfully", ""},
        {31, 0, "extra", true, "Failed (while Recording)", "Not enough space on disc."},
        {31, 7, "", true, "Failed (while Recording)", "Not enough space on disc."},
        {12, 0, "", true, "Failed (while Recording)", "(E:) status 12."},
        {12, 0, "the file", true, "Failed (while Recording)", "(E:) status 12 | the file."},
        {12, 9, "", true, "Failed (while Recording)", "(E:) status 12."},
        // Only the drive reported a failure: its status is described, no detail text.
        {0, 9, "the file", true, "Failed (while Recording)", "(E:) status 9."},
    };
    for (const auto& c : cases) {
        const FinishInput input{c.result, c.drive, "Recording", c.detail_text, "E:"};
        const FinishText text = ComposeFinishText(input, strings, describe);
        EXPECT_EQ(text.failed, c.failed) << c.result << "/" << c.drive;
        EXPECT_EQ(text.title, c.title) << c.result << "/" << c.drive;
        EXPECT_EQ(text.detail, c.detail) << c.result << "/" << c.drive;
    }
    // A translated format keeps its words around the phase.
    EXPECT_EQ(FillFirst("Fallo (durante %s) %s", "X"), "Fallo (durante X) %s");
    EXPECT_EQ(FillFirst("no format", "X"), "no format");
}

TEST(WizardRules, BitmapsToolbarTextsAndLanguageSwitch) {
    EXPECT_EQ(ChooseSheetBitmaps(-1).watermark, 156u);
    EXPECT_EQ(ChooseSheetBitmaps(-1).header, 158u);
    for (int colours : {16, 256, 0}) {
        EXPECT_EQ(ChooseSheetBitmaps(colours).watermark, 171u) << colours;
        EXPECT_EQ(ChooseSheetBitmaps(colours).header, 172u) << colours;
    }
    EXPECT_TRUE(ToolbarTextUsable("Explore Disc"));
    EXPECT_FALSE(ToolbarTextUsable(""));
    EXPECT_FALSE(ToolbarTextUsable("<rs321>"));
    EXPECT_FALSE(LanguageSwitchWanted(2, 2));
    EXPECT_FALSE(LanguageSwitchWanted(-1, 0));  // CB_ERR: nothing selected
    EXPECT_TRUE(LanguageSwitchWanted(1, 0));
}

}  // namespace
}  // namespace brenk

namespace brenk {
namespace {

TEST(WizardRules, HeaderTitleCleaning) {
    struct Case {
        const char* caption;
        const char* title;
    } cases[] = {
        {"Record &Photos", "Record Photos"},
        {"Record \"&My Documents\"", "Record \"My Documents\""},
        {"Fotos && Musik", "Fotos & Musik"},
        {"Enregistrer des photos (&P)", "Enregistrer des photos "},
        {"Record other &Data...", "Record other Data"},
        {"Record M&usic:", "Record Music"},
        {"Record &Data\tCtrl+D", "Record Data"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanHeaderTitle(c.caption), c.title) << c.caption;
    EXPECT_STREQ(WebAddressFor(WebAddress::kLearnMore, true), kLearnMoreAddressEnglish);
    EXPECT_STREQ(WebAddressFor(WebAddress::kLearnMore, false), kLearnMoreAddressOther);
    EXPECT_STREQ(WebAddressFor(WebAddress::kMusic, false), kMusicAddress);
    EXPECT_EQ(WebAddressFor(WebAddress::kNone, true), nullptr);
}

}  // namespace
}  // namespace brenk
