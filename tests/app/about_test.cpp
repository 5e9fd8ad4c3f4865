/*
 * Compares the about box lines and two short message texts with exact strings, so a change of
 * wording, spacing or line breaks fails here. The about box tests start from the same Facts and
 * vary single fields.
 */
#include "about.h"

#include <gtest/gtest.h>

namespace brenk {
namespace {

// Build 29 has two digits so that the padding to "029" shows.
AboutFacts Facts() {
    AboutFacts f;
    f.own = FileVersion{2, 0, 29};
    f.language = "Deutsch";
    f.engine_version = "2.0.329";
    f.transport = kTransport9xDriver;
    f.os_description = "Windows 98 SE";
    return f;
}

TEST(About, VersionLineWithBuildInThreeDigits) {
    EXPECT_EQ(VersionLine(Facts()), "Version 2.0.029 - Deutsch");
}

TEST(About, EngineLinesByTransport) {
    // Row 14 sets a driver version that its expected text leaves out; the second row 13 has none
    // and shows the bare driver name.
    struct Case {
        int transport;
        bool driver;
        bool media;
        const char* text;
    } cases[] = {
        {13, true, false, "- RvKit 2.0.329 for Windows via RvVXD.vxd 1.2.003\n- Windows 98 SE"},
        {13, false, false, "- RvKit 2.0.329 for Windows via RvVXD.vxd\n- Windows 98 SE"},
        {14, true, false, "- RvKit 2.0.329 for Windows via WinASPI32\n- Windows 98 SE"},
        {11, true, true,
         "- RvKit 2.0.329 for Windows via RvWDM.sys 1.2.003\n- Windows 98 SE\n"
         "- Windows Media version 9.0.040"},
        {69, false, true,
         "- RvKit 2.0.329 for Windows via Device Driver\n- Windows 98 SE\n"
         "- Windows Media version 9.0.040"},
    };
    for (const auto& c : cases) {
        // Fresh facts per row: otherwise the driver version of row 11 would carry over into row
        // 69.
        AboutFacts f = Facts();
        f.transport = c.transport;
        if (c.driver) f.driver = FileVersion{1, 2, 3};
        if (c.media) f.windows_media = FileVersion{9, 0, 40};
        EXPECT_EQ(EngineLines(f), c.text) << c.transport;
    }
}

TEST(About, CopyAndParameterTexts) {
    EXPECT_EQ(CopyingLine("Initializing...", "Brenk_G.dll"), "Initializing... (Brenk_G.dll)");
    EXPECT_EQ(InvalidParameterText("Invalid launch parameter", "/d:E:"),
              "Invalid launch parameter: </d:E:>");
}

}  // namespace
}  // namespace brenk
