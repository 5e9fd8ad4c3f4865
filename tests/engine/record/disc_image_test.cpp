#include <string>
#include <vector>

#include "record_test_support.h"

namespace rv::test {
namespace {

using SourceFileDiscImage = StartedEngineTest;

TEST_F(SourceFileDiscImage, DeletesEveryPartOfEveryTrackAndTheBaseFile) {
    const std::string base = Path("img");
    std::vector<std::string> gone = {"", "01a", "01b", "03a", "99a"};
    for (char part = 'a'; part <= 'z'; ++part) gone.push_back(std::string("05") + part);
    // A gap in a track's letters ends that track; a gap in the tracks ends nothing.
    const std::vector<std::string> kept = {"01d", "00a", "100a", "1a"};
    for (const auto& s : gone) ASSERT_TRUE(WriteBytes(base + s, "part"));
    for (const auto& s : kept) ASSERT_TRUE(WriteBytes(base + s, "part"));

    TraceCapture capture;
    SetTraceCallback(TraceCapture::Collect, &capture);
    SetTrace(2, "");
    EXPECT_EQ(RvDIDelete(base.c_str()), 0);
    SetTrace(0, "");
    for (const auto& s : gone) EXPECT_FALSE(os::FileExists((base + s).c_str())) << s;
    for (const auto& s : kept) EXPECT_TRUE(os::FileExists((base + s).c_str())) << s;
    ASSERT_FALSE(capture.lines.empty());
    const std::string& exit_line = capture.lines.back();
    EXPECT_NE(exit_line.find("x00000000 = RvDIDelete ( " + base + " ) \r\n"), std::string::npos)
        << exit_line;
}

TEST_F(SourceFileDiscImage, DeletingNothingStillSucceeds) {
    EXPECT_EQ(RvDIDelete(Path("absent").c_str()), 0);
    EXPECT_EQ(RvDIDelete(nullptr), 22);
}

using SourceFileDiscImageStopped = EngineTest;

TEST_F(SourceFileDiscImageStopped, BeforeTheEngineStartsIsASequenceError) {
    EXPECT_EQ(RvDIDelete("anything"), 23);
}

}  // namespace
}  // namespace rv::test
