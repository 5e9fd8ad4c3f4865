/*
 * Checks the text made from a status in its two forms: small engine numbers, which need neither a
 * started engine nor a drive, and packed command statuses, which need both. The tests that expect
 * a command text therefore start the engine, put a drive record into a slot and pass the handle
 * they get back. The last test reads the same text again from the captured trace.
 */
#include <cstring>

#include "engine_test_support.h"

namespace rv::test {
namespace {

using DescribeError = EngineTest;

TEST_F(DescribeError, EngineStatusesWorkWithoutTheEngine) {
    struct Case {
        int status, with_text;
        const char* text;
    } cases[] = {
        {22, 1, "Err:22 - Parameter error"},
        {55, 1, "Err:55"},
        {0, 1, "Err:0 - No error"},
        {210, 1, "Err:210 - The file is a directory instead"},
        {22, 0, "Err:22"},
    };
    for (const auto& c : cases) {
        char text[128];
        EXPECT_EQ(RvDescribeError(0, c.status, c.with_text, text), 0);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(DescribeError, CommandStatusesNeedTheEngineAndAValidHandle) {
    char text[128] = "untouched";
    EXPECT_EQ(RvDescribeError(26985, static_cast<int>(0x823A0000u), 1, text), 23);
    EXPECT_STREQ(text, "untouched");
    ASSERT_EQ(RvInit(Transport(), nullptr), 0);
    // Handle 26985 is slot 0, still empty here, and 27113 lies one past the last slot's 27112.
    // Both give 22 and leave the text buffer as it was.
    EXPECT_EQ(RvDescribeError(26985, static_cast<int>(0x823A0000u), 1, text), 22);
    EXPECT_EQ(RvDescribeError(27113, static_cast<int>(0x823A0000u), 1, text), 22);
    EXPECT_STREQ(text, "untouched");
}

TEST_F(DescribeError, CommandStatusesReadAsSenseTriples) {
    ASSERT_EQ(RvInit(Transport(), nullptr), 0);
    // The drive is added after the start because RvInit empties the drive table.
    int drive = AddDrive(0, "E:");
    struct Case {
        uint32_t status;
        int with_text;
        const char* text;
    } cases[] = {
        {0x823A0000u, 1, "Err:02-3A-00 Cmd:00 - Medium Not Present"},
        {0x8D000000u + 0x2A, 1, "Err:0D-00-00 Cmd:2A - Command Time-out"},
        {0x8C000000u + 0x28, 1, "Err:0C-00-00 Cmd:28 - Command communication failure"},
        {0x80000000u + 0x5A, 1, "Err:00-00-00 Cmd:5A - No error"},
        {0x83500100u + 0x2A, 1, "Err:03-50-01 Cmd:2A - Write Append Position Error"},
        {0x8B4D2A00u + 0x28, 1,
         "Err:0B-4D-2A Cmd:28 - Tagged Overlapped Commands (NN = Queue Tag)"},
        {0x85240000u + 0x55, 1, "Err:05-24-00 Cmd:55 - Invalid Field In CDB"},
        {0x85EEEE00u + 0x43, 1, "Err:05-EE-EE Cmd:43 - Vendor specific error triple"},
        {0x823A0000u, 0, "Err:02-3A-00 Cmd:00"},
    };
    // A status packs four bytes: 0x8350012A is the high bit over sense key 03, then 50 and 01,
    // then command 2A, which reads Err:03-50-01 Cmd:2A.
    for (const auto& c : cases) {
        char text[128];
        EXPECT_EQ(RvDescribeError(drive, static_cast<int>(c.status), c.with_text, text), 0);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(DescribeError, TraceLineShowsTheDriveAndTheText) {
    ASSERT_EQ(RvInit(Transport(), nullptr), 0);
    int drive = AddDrive(1, "h0t1");
    TraceCapture capture;
    SetTraceCallback(&TraceCapture::Collect, &capture);
    SetTrace(2, "");
    char text[128];
    RvDescribeError(drive, static_cast<int>(0x823A0000u), 1, text);
    ASSERT_EQ(capture.lines.size(), 2u);
    // Slot 1 makes the handle 26985 + 1 = 26986, printed here in hex as x696A.
    EXPECT_NE(capture.lines[1].find("x00000000 = RvDescribeError ( x696A h0t1, x823A0000, 1, "
                                    "*Err:02-3A-00 Cmd:00 - Medium Not Present ) \r\n"),
              std::string::npos)
        << capture.lines[1];
}

}  // namespace
}  // namespace rv::test
