#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "engine_test_support.h"
#include "platform/platform.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace rv::test {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder for log files.
std::string TempFolder(const char* leaf) {
#ifdef _WIN32
    std::string base = os::GetEnv("TEMP");
    if (base.empty()) base = "C:\\";
    std::string dir = base + "\\" + leaf;
#else
    std::string dir = "/tmp/" + std::string(leaf) + "-" + std::to_string(getpid());
#endif
    os::CreateDirectory(dir.c_str());
    return dir;
}

const char* const kHeader =
    " Sequence | sssss.mmmuuu | Thr. |     Reply = RvCall(...) \r\n"
    "==========|==============|======|===================================================\r\n"
    "          |              |      |             \r\n";

// Removes the log folders it made once the test is over.
class Trace : public EngineTest {
  protected:
    void TearDown() override {
        EngineTest::TearDown();
        for (const auto& dir : folders_) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
    std::string TempFolder(const char* leaf) {
        folders_.push_back(rv::test::TempFolder(leaf));
        return folders_.back();
    }

  private:
    std::vector<std::string> folders_;
};

TEST(TraceSetting, ParsesModeAndTarget) {
    struct Case {
        const char* text;
        bool ok;
        int mode;
        const char* target;
    } cases[] = {
        {"1:F", true, 1, "F"},
        {"2", true, 2, ""},
        {"1:/tmp/rv.log", true, 1, "/tmp/rv.log"},
        {"1:C:\\Logs\\rv.txt", true, 1, "C:\\Logs\\rv.txt"},
        {"0:", true, 0, ""},
        {"x:F", false, 0, ""},
        {"", false, 0, ""},
        {"1F", false, 0, ""},
    };
    for (const auto& c : cases) {
        int mode = -5;
        std::string target = "?";
        EXPECT_EQ(ParseTraceSetting(c.text, &mode, &target), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(mode, c.mode) << c.text;
            EXPECT_EQ(target, c.target) << c.text;
        }
    }
}

TEST(TraceSetting, LogFileBesideTheProgramEndsAtTheFirstDot) {
    EXPECT_EQ(TraceLogFileFor("C:\\Prog\\Brenk.exe"), "C:\\Prog\\Brenk.inf");
    EXPECT_EQ(TraceLogFileFor("C:\\My.Dir\\Brenk.exe"), "C:\\My.inf");
    EXPECT_EQ(TraceLogFileFor("/opt/brenk/rvkit"), "/opt/brenk/rvkit.inf");
}

TEST_F(Trace, CallbackModeHasNoHeaderLinesButEntryAndExitLines) {
    TraceCapture capture;
    SetTraceCallback(&TraceCapture::Collect, &capture);
    SetTrace(2, "");
    EXPECT_EQ(RvTerminate(), 23);
    ASSERT_EQ(capture.lines.size(), 2u) << capture.joined();
    EXPECT_TRUE(std::regex_match(capture.lines[0],
                                 std::regex("\r\n000001      \\d{5}\\.\\d{6}   [0-9A-F]{4,}\r\n")))
        << capture.lines[0];
    EXPECT_TRUE(std::regex_match(
        capture.lines[1],
        std::regex(
            "   000001   \\d{5}\\.\\d{6}   [0-9A-F]{4,}   x00000017 = RvTerminate \\( \\) \r\n")))
        << capture.lines[1];
}

TEST_F(Trace, CallsBeforeStartFailWithSequenceErrorAndStillTrace) {
    TraceCapture capture;
    SetTraceCallback(&TraceCapture::Collect, &capture);
    SetTrace(2, "");
    char text[128] = "untouched";
    EXPECT_EQ(RvDescribeError(26985, static_cast<int>(0x823A0000u), 1, text), 23);
    EXPECT_STREQ(text, "untouched");
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_NE(capture.lines[1].find("x00000017 = RvDescribeError ( x6969 (NULL), x823A0000, 1, "),
              std::string::npos)
        << capture.lines[1];
    EXPECT_NE(capture.lines[0].find("000001"), std::string::npos);
    RvTerminate();
    EXPECT_NE(capture.lines[2].find("000002"), std::string::npos) << "the counter goes on";
}

TEST_F(Trace, ModeZeroWritesNothing) {
    TraceCapture capture;
    SetTraceCallback(&TraceCapture::Collect, &capture);
    SetTrace(0, "");
    RvTerminate();
    EXPECT_TRUE(capture.lines.empty());
}

TEST_F(Trace, FileTargetIsCreatedWithBannerAndHeadersThenAppended) {
    std::string dir = TempFolder("rvtrace-file");
    std::string path = dir + os::PathSeparator() + "rv.log";
    os::DeleteFile(path.c_str());
    SetTrace(1, path.c_str());
    RvTerminate();
    RvTerminate();
    std::string log = ReadFile(path);
    std::string banner_start = "\r\n Rv Kit Build 2.0.329 - PalDebug from " + path + " on ";
    ASSERT_EQ(log.compare(0, banner_start.size(), banner_start), 0) << log;
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex(
            " on [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\r\n\r\n\r\n")))
        << log;
    size_t header = log.find(kHeader);
    ASSERT_NE(header, std::string::npos) << log;
    EXPECT_EQ(log.find(kHeader, header + 1), std::string::npos) << "headers only once";
    EXPECT_NE(log.find("000001"), std::string::npos);
    EXPECT_NE(log.find("   000002   "), std::string::npos) << "second call appended";

    // Another target starts a new file; coming back to the first one recreates it.
    std::string other = dir + os::PathSeparator() + "other.log";
    SetTrace(1, other.c_str());
    RvTerminate();
    SetTrace(1, path.c_str());
    RvTerminate();
    std::string again = ReadFile(path);
    EXPECT_EQ(again.find("\r\n000001 "), std::string::npos) << "truncated when the name changed";
    EXPECT_NE(again.find("   000004   "), std::string::npos);
    os::DeleteFile(path.c_str());
    os::DeleteFile(other.c_str());
}

TEST_F(Trace, UnopenableFileDropsTheLine) {
    std::string dir = TempFolder("rvtrace-bad");
    std::string path = dir + os::PathSeparator() + "missing" + os::PathSeparator() + "rv.log";
    SetTrace(1, path.c_str());
    EXPECT_EQ(RvTerminate(), 23);
    EXPECT_FALSE(os::FileExists(path.c_str()));
}

// The "F" target writes beside the program, naming the file from the program path up
// to its first dot.
TEST_F(Trace, LogFileBesideTheProgram) {
#ifdef _WIN32
    const std::string prog_dir = "C:\\Prog", dotted_dir = "C:\\My.Dir";
    const std::string expected_plain = "C:\\Prog\\Brenk.inf", expected_dotted = "C:\\My.inf";
    os::CreateDirectory(prog_dir.c_str());
    os::CreateDirectory(dotted_dir.c_str());
#else
    std::string base = TempFolder("rvtrace-prog");
    const std::string prog_dir = base + "/Prog", dotted_dir = base + "/My.Dir";
    const std::string expected_plain = prog_dir + "/Brenk.inf";
    const std::string expected_dotted = base + "/My.inf";
    os::CreateDirectory(prog_dir.c_str());
    os::CreateDirectory(dotted_dir.c_str());
#endif
    struct Case {
        std::string program, log;
    } cases[] = {
        {prog_dir + os::PathSeparator() + "Brenk.exe", expected_plain},
        {dotted_dir + os::PathSeparator() + "Brenk.exe", expected_dotted},
    };
    for (const auto& c : cases) {
        Reset();
        os::DeleteFile(c.log.c_str());
        SetTraceProgramPathForTest(c.program.c_str());
        SetTrace(1, "F");
        RvTerminate();
        std::string log = ReadFile(c.log);
        EXPECT_EQ(log.rfind("\r\n Rv Kit Build 2.0.329 - PalDebug from " + c.program + " on ", 0),
                  0u)
            << c.log << ": " << log;
        size_t header = log.find(kHeader);
        size_t entry = log.find("\r\n000001      ");
        size_t exit = log.find("   000001   ");
        EXPECT_NE(header, std::string::npos);
        EXPECT_LT(header, entry);
        EXPECT_LT(entry, exit);
        EXPECT_NE(log.find("x00000017 = RvTerminate ( ) \r\n"), std::string::npos);
        // Later lines are appended to the remembered file.
        RvTerminate();
        EXPECT_NE(ReadFile(c.log).find("   000002   "), std::string::npos);
        os::DeleteFile(c.log.c_str());
    }
}

TEST_F(Trace, ClockCountsMicroseconds) {
    uint32_t a = MicrosecondClock();
    os::Sleep(20);
    uint32_t b = MicrosecondClock();
    EXPECT_GE(b - a, 15000u);
    EXPECT_LT(b - a, 5000000u);
}

}  // namespace
}  // namespace rv::test

namespace rv::test {
namespace {

// The input and record threads trace too: lines from several threads at once keep
// their sequence numbers unique and every file line complete.
TEST_F(Trace, SeveralThreadsTraceAtOnce) {
    std::string dir = TempFolder("rvtrace-threads");
    std::string path = dir + os::PathSeparator() + "threads.log";
    os::DeleteFile(path.c_str());
    SetTrace(1, path.c_str());
    constexpr int kThreads = 4, kCalls = 50;
    auto work = [](void*) {
        char text[128];
        for (int i = 0; i < kCalls; ++i) RvDescribeError(0, 22, 1, text);
    };
    os::Thread threads[kThreads];
    for (auto& t : threads)
        ASSERT_TRUE(t.start(work, nullptr, 128 * 1024, os::ThreadPriority::Normal));
    for (auto& t : threads) ASSERT_TRUE(t.join(30000));
    std::string log = ReadFile(path);
    std::set<std::string> sequences;
    size_t pos = 0, exits = 0;
    while ((pos = log.find(
                "RvDescribeError ( x0000 (NULL), x00000016, 1, *Err:22 - Parameter error ) \r\n",
                pos)) != std::string::npos) {
        ++exits;
        ++pos;
    }
    EXPECT_EQ(exits, static_cast<size_t>(kThreads * kCalls));
    std::regex entry("\r\n(\\d{6})      ");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), entry);
         it != std::sregex_iterator(); ++it)
        sequences.insert((*it)[1].str());
    EXPECT_EQ(sequences.size(), static_cast<size_t>(kThreads * kCalls));
    os::DeleteFile(path.c_str());
}

}  // namespace
}  // namespace rv::test
