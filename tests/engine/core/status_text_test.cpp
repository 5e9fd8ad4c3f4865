#include "core/status_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rv {
namespace {

// Rows of a table up to its empty terminator; stops at `cap` so a missing terminator
// fails the count checks instead of running on.
std::vector<std::string_view> Rows(const char* const* table, size_t cap = 1000) {
    std::vector<std::string_view> rows;
    for (size_t i = 0; i < cap && table[i][0] != '\0'; ++i) rows.emplace_back(table[i]);
    return rows;
}

// The one sense row whose code is `code` ("KK-AA-QQ"), or nullptr.
const char* SenseRow(std::string_view code) {
    const char* found = nullptr;
    for (const char* const* row = kSenseRows; (*row)[0] != '\0'; ++row) {
        if (std::string_view(*row).substr(0, 8) == code) {
            EXPECT_EQ(found, nullptr) << "code appears twice: " << code;
            found = *row;
        }
    }
    return found;
}

bool IsUpperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

unsigned HexField(std::string_view row, size_t at) {
    return static_cast<unsigned>(std::stoul(std::string(row.substr(at, 2)), nullptr, 16));
}

// ---- Status table ------------------------------------------------------------------

TEST(StatusTable, RowsAreExactlyTheEngineStatuses) {
    const std::vector<std::string_view> expected = {
        "0 No error",
        "1 No error, but the drive layout changed",
        "2 No error, running",
        "21 Internal error",
        "22 Parameter error",
        "23 Sequence error",
        "24 Drive not found",
        "25 No more memory",
        "26 Invalid disc format",
        "27 No more handles",
        "28 Operation aborted",
        "29 Drive is busy",
        "30 File format error",
        "31 Disc full",
        "32 The function or mode is not supported",
        "33 Verify mismatch",
        "34 Recorded, but the disc was closed: it takes no further session",
        "101 Directory not found in file database",
        "102 Directory already exists in file database",
        "201 Too many opened files",
        "202 File not found",
        "203 Access denied",
        "204 End of file reached",
        "205 File already exists",
        "206 Disk full",
        "207 File creation error",
        "208 File is empty",
        "209 Disk physical error",
        "210 The file is a directory instead",
    };
    EXPECT_EQ(Rows(kStatusRows), expected);
}

TEST(StatusLookup, EveryRowIsFoundByItsCode) {
    for (std::string_view row : Rows(kStatusRows)) {
        SCOPED_TRACE(std::string(row));
        const size_t space = row.find(' ');
        ASSERT_NE(space, std::string_view::npos);
        const int code = std::stoi(std::string(row.substr(0, space)));
        // The lookup hands out the table's own text, not a copy.
        EXPECT_EQ(StatusDescription(code), row.data() + space + 1);
    }
}

TEST(StatusLookup, Cases) {
    const std::vector<std::pair<int, const char*>> cases = {
        {22, "Parameter error"},
        {0, "No error"},
        {2, "No error, running"},  // not taken for the "21"... rows
        {21, "Internal error"},
        {210, "The file is a directory instead"},
        {55, nullptr},
        {3, nullptr},
        {20, nullptr},
        {2100, nullptr},  // "210" is a prefix of it
        {-22, nullptr},
        {INT_MAX, nullptr},
        {INT_MIN, nullptr},
    };
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(status);
        const char* got = StatusDescription(status);
        if (text == nullptr) {
            EXPECT_EQ(got, nullptr) << got;
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, text);
        }
    }
}

// ---- Sense table -------------------------------------------------------------------

TEST(SenseTable, KeysInOrderWithTheirRowCounts) {
    const std::vector<std::pair<std::string, int>> expected = {
        {"00", 12}, {"01", 31}, {"02", 27}, {"03", 100}, {"04", 55},
        {"05", 58}, {"06", 46}, {"07", 6},  {"08", 1},   {"09", 8},
        {"0B", 9},  {"0E", 1},  {"DC", 8},  {"0C", 1},   {"0D", 1},
    };
    std::vector<std::pair<std::string, int>> runs;
    for (std::string_view row : Rows(kSenseRows)) {
        const std::string key(row.substr(0, 2));
        if (runs.empty() || runs.back().first != key) runs.emplace_back(key, 0);
        ++runs.back().second;
    }
    EXPECT_EQ(runs, expected);
}

TEST(SenseTable, HasExactly364RowsThenTheTerminator) {
    ASSERT_EQ(Rows(kSenseRows).size(), 364u);
    EXPECT_STREQ(kSenseRows[364], "");
}

TEST(SenseTable, EveryRowIsCodeSpaceDescription) {
    for (std::string_view row : Rows(kSenseRows)) {
        SCOPED_TRACE(std::string(row));
        EXPECT_LE(row.size(), 99u);
        ASSERT_GT(row.size(), 9u);
        const bool any_key = row.substr(0, 2) == "DC";
        EXPECT_TRUE(any_key || (IsUpperHex(row[0]) && IsUpperHex(row[1])));
        EXPECT_EQ(row[2], '-');
        EXPECT_TRUE(IsUpperHex(row[3]) && IsUpperHex(row[4]));
        EXPECT_EQ(row[5], '-');
        const bool any_ascq = row.substr(6, 2) == "NN";
        EXPECT_TRUE(any_ascq || (IsUpperHex(row[6]) && IsUpperHex(row[7])));
        EXPECT_EQ(row[8], ' ');
        EXPECT_NE(row[9], ' ');
        EXPECT_NE(row.back(), ' ');
        // Real sense keys are four bits wide.
        if (!any_key) {
            EXPECT_LE(HexField(row, 0), 0x0Fu);
        }
    }
}

TEST(SenseTable, FixedRowTexts) {
    const std::vector<std::string_view> expected = {
        "00-00-00 No error",
        "01-73-01 Power Calibration Area Almost Full",
        "02-04-01 Logical Unit Is In Process Of Becoming Ready",
        "02-04-08 Logical Unit Not Ready, Long Write In Progress",
        "02-3A-00 Medium Not Present",
        "02-3A-01 Medium Not Present - Tray Closed",
        "02-3A-02 Medium Not Present - Tray Open",
        "03-0C-09 Write Error - Loss Of Streaming",
        "03-72-00 Session Fixation Error",
        "03-73-02 Power Calibration Area Is Full",
        "03-73-03 Power Calibration Area Error",
        "05-21-02 Invalid Address For Write Incremental",
        "05-24-00 Invalid Field In CDB",
        "05-30-09 Current Session Not Fixated For Append",
        "05-64-00 Illegal Mode For This Track",
        "06-28-00 Not Ready To Ready Change, Medium May Have Changed",
        "06-29-00 Power On, Reset, Or Bus Device Reset Occurred",
        "08-21-02 INVALID ADDRESS FOR WRITE (Blank Check)",
        "0E-1D-00 Miscompare During Verify Operation",
        "03-70-NN Decompression Exception Short Algorithm Id Of NN",
        "04-40-NN Diagnostic Failure On Component Nn (80h-FFh)",
        "0B-4D-NN Tagged Overlapped Commands (NN = Queue Tag)",
        "03-00-14 Audio Play Operation Stopped Due Error (Plextor)",
        "03-02-80 Servo Seek Error (Plextor)",
        "03-02-81 Servo Seek Error Sync error (Plextor)",
        "03-02-82 Servo Seek Error Header error (Plextor)",
        "03-02-83 Servo Seek Error Target not met (Plextor)",
        "04-B6-00 Media load mechanism failed (Plextor)",
        "05-81-00 Logical unit is reserved (Plextor)",
        "05-85-00 Audio address not valid (Plextor)",
        "09-80-00 Illegal media (Plextor)",
        "09-80-01 Illegal write page parameter (Plextor)",
        "09-80-05 Illegal pause length (Plextor)",
        "09-80-06 Illegal track num over 99 (Plextor)",
        "09-80-07 Illegal incomplete track exist (Plextor)",
        "09-80-0A Over transfer data (Plextor)",
        "09-80-0B There is no pit (Plextor)",
        "09-80-0C Search NWA fail (Plextor)",
        "0B-43-00 Message error (Plextor)",
        "0B-B9-00 Audio play operation aborted (Plextor)",
        "DC-50-00 Write Append Error",
        "DC-50-01 Write Append Position Error",
        "DC-50-02 Position Error Related To Timing",
        "DC-53-01 Unload Tape Failure",
        "DC-54-00 SCSI To Host System Interface Failure",
        "DC-55-01 System Buffer Full",
        "DC-58-00 Generation Does Not Exist",
        "DC-59-00 Updated Block",
        "0C-00-00 Command communication failure",
        "0D-00-00 Command Time-out",
    };
    for (std::string_view want : expected) {
        SCOPED_TRACE(std::string(want));
        const char* row = SenseRow(want.substr(0, 8));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(std::string_view(row), want);
    }
}

// ---- Sense lookup ------------------------------------------------------------------

TEST(SenseLookup, EveryExactRowIsTheFirstMatchForItsCodes) {
    for (std::string_view row : Rows(kSenseRows)) {
        if (row.substr(0, 2) == "DC" || row.substr(6, 2) == "NN") continue;
        SCOPED_TRACE(std::string(row));
        EXPECT_EQ(SenseDescription(HexField(row, 0), HexField(row, 3), HexField(row, 6)),
                  row.data() + 9);
    }
}

struct SenseCase {
    unsigned key, asc, ascq;
    const char* text;  // nullptr: no row matches
};

TEST(SenseLookup, Cases) {
    const std::vector<SenseCase> cases = {
        {0x03, 0x50, 0x01, "Write Append Position Error"},  // any-key row
        {0x00, 0x59, 0x00, "Updated Block"},
        {0x0B, 0x4D, 0x2A, "Tagged Overlapped Commands (NN = Queue Tag)"},  // any-ASCQ row
        {0x03, 0x70, 0xFF, "Decompression Exception Short Algorithm Id Of NN"},
        {0x04, 0x40, 0x00, "RAM Failure (Should Use 40 NN)"},  // exact row listed first
        {0x04, 0x40, 0x85, "Diagnostic Failure On Component Nn (80h-FFh)"},
        {0x02, 0x3A, 0x00, "Medium Not Present"},
        {0x02, 0x3A, 0x02, "Medium Not Present - Tray Open"},
        {0x0D, 0x00, 0x00, "Command Time-out"},
        {0x0C, 0x00, 0x00, "Command communication failure"},
        {0x05, 0x21, 0x02, "Invalid Address For Write Incremental"},
        {0x08, 0x21, 0x02, "INVALID ADDRESS FOR WRITE (Blank Check)"},
        {0x0E, 0x1D, 0x00, "Miscompare During Verify Operation"},
        {0x05, 0x3A, 0x00, nullptr},   // known ASC/ASCQ, other key
        {0x02, 0x3A, 0x03, nullptr},   // known key and ASC, other ASCQ
        {0x0F, 0x00, 0x00, nullptr},   // key with no rows
        {0x0B, 0x4E, 0x01, nullptr},   // "NN" applies only to its own row
        {0x102, 0x3A, 0x00, nullptr},  // values are not truncated to a byte
        {0x02, 0x13A, 0x00, nullptr},
        {0x02, 0x3A, 0x100, nullptr},
    };
    for (const SenseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << '/' << c.asc << '/' << c.ascq);
        const char* got = SenseDescription(c.key, c.asc, c.ascq);
        if (c.text == nullptr) {
            EXPECT_EQ(got, nullptr) << got;
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.text);
        }
    }
}

TEST(SenseLookup, KeyedRowWinsOverLaterAnyKeyRow) {
    const char* keyed = SenseRow("04-54-00");
    const char* any = SenseRow("DC-54-00");
    ASSERT_NE(keyed, nullptr);
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(SenseDescription(0x04, 0x54, 0x00), keyed + 9);
    EXPECT_EQ(SenseDescription(0x0B, 0x54, 0x00), any + 9);
}

}  // namespace
}  // namespace rv
