// Faults armed from outside the recording process: the list grammar, and arming through
// the environment and the disc's side file.
#include "vdrive/fault_spec.h"

#include <cstdlib>
#include <fstream>

#include "mmc.h"

namespace vdrive::test {
namespace {

struct GoodSpec {
    const char* text;
    Fault::Action action;
    std::optional<uint8_t> opcode;
    std::optional<uint32_t> lba;
    uint32_t nth;
    Sense sense;
    uint32_t commands;
    bool repeat;
    const char* disc;
};

TEST(FaultSpec, GoodSpecsGiveTheirFaults) {
    using A = Fault::Action;
    const Sense write_error{3, 0x0C, 0};
    const Sense long_write{2, 4, 8};
    const GoodSpec table[] = {
        {"op=write10,nth=3,sense=3/0C/00", A::Sense, 0x2A, {}, 3, write_error, 1, false, ""},
        {" OP = Write10 , sense = 5/21/00 ", A::Sense, 0x2A, {}, 1, {5, 0x21, 0}, 1, false, ""},
        {"op=0x5B,timeout", A::Timeout, 0x5B, {}, 1, write_error, 1, false, ""},
        {"op=synchronize-cache,nth=2,timeout,repeat",
         A::Timeout,
         0x35,
         {},
         2,
         write_error,
         1,
         true,
         ""},
        {"lba=0x1000,sense=3/11/00", A::Sense, {}, 0x1000, 1, {3, 0x11, 0}, 1, false, ""},
        {"op=write12,not-ready=5", A::NotReady, 0xAA, {}, 1, long_write, 5, false, ""},
        {"op=write10,not-ready", A::NotReady, 0x2A, {}, 1, long_write, 1, false, ""},
        {"op=write10,sense=2/04/07,not-ready=2", A::NotReady, 0x2A, {}, 1, {2, 4, 7}, 2, false, ""},
        {"op=close-track-session,remove", A::RemoveMedium, 0x5B, {}, 1, write_error, 1, false, ""},
        {"disc=b.vd,op=read-disc-information,sense=2/3a/00",
         A::Sense,
         0x51,
         {},
         1,
         {2, 0x3A, 0},
         1,
         false,
         "b.vd"},
        {"nth=40,timeout", A::Timeout, {}, {}, 40, write_error, 1, false, ""},
    };
    for (const GoodSpec& g : table) {
        SCOPED_TRACE(g.text);
        std::vector<FaultSpec> specs;
        ASSERT_NO_THROW(specs = parse_fault_specs(g.text, "test"));
        ASSERT_EQ(specs.size(), 1u);
        const Fault& f = specs[0].fault;
        EXPECT_EQ(f.action, g.action);
        EXPECT_EQ(f.opcode, g.opcode);
        EXPECT_EQ(f.lba, g.lba);
        EXPECT_EQ(f.nth, g.nth);
        if (g.action == A::Sense || g.action == A::NotReady) {
            EXPECT_EQ(f.sense, g.sense);
        }
        EXPECT_EQ(f.commands, g.commands);
        EXPECT_EQ(f.repeat, g.repeat);
        EXPECT_EQ(specs[0].disc, g.disc);
    }
}

TEST(FaultSpec, ListsSplitAtSemicolonsAndLinesAndSkipComments) {
    const auto specs = parse_fault_specs(
        "# a side file\n"
        "op=write10,nth=2,sense=3/0C/00 ; op=synchronize-cache,timeout\n"
        "\n"
        "  op=read10,sense=3/11/00   # the read-back fails\r\n"
        ";;\n",
        "test");
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_EQ(specs[0].fault.opcode, 0x2A);
    EXPECT_EQ(specs[1].fault.action, Fault::Action::Timeout);
    EXPECT_EQ(specs[2].fault.sense, (Sense{3, 0x11, 0}));
    EXPECT_TRUE(parse_fault_specs("", "test").empty());
    EXPECT_TRUE(parse_fault_specs(" ; # nothing", "test").empty());
}

TEST(FaultSpec, BadSpecsSayWhereAndWhatIsWrong) {
    struct Bad {
        const char* text;
        const char* says;
    };
    const Bad table[] = {
        {"op=wrte10,sense=3/0C/00", "unknown command \"wrte10\""},
        {"op=0x12A,sense=3/0C/00", "unknown command \"0x12A\""},
        {"op=,sense=3/0C/00", "op needs a value"},
        {"op=write10", "no action"},
        {"op=write10,sense=3/0C", "is not K/ASC/ASCQ"},
        {"op=write10,sense=3/0C/00/1", "is not K/ASC/ASCQ"},
        {"op=write10,sense=13/0C/00", "is not K/ASC/ASCQ"},
        {"op=write10,sense=3/0G/00", "is not K/ASC/ASCQ"},
        {"op=write10,sense=3/100/00", "is not K/ASC/ASCQ"},
        {"op=write10,nth=0,timeout", "not a count from 1"},
        {"op=write10,nth=-1,timeout", "not a count from 1"},
        {"op=write10,nth=99999999999,timeout", "not a count from 1"},
        {"lba=12x,timeout", "is not a block address"},
        {"op=write10,timeout,remove", "more than one of"},
        {"op=write10,timeout,sense=3/0C/00", "sense does not go with timeout"},
        {"op=write10,remove,sense=3/0C/00", "sense does not go with remove"},
        {"op=write10,timeout=3", "timeout takes no value"},
        {"op=write10,not-ready=0", "not a count of commands"},
        {"op=write10,op=read10,timeout", "op given twice"},
        {"op=write10,,timeout", "an empty item"},
        {"op=write10,phase=close,timeout", "unknown item \"phase=close\""},
    };
    for (const Bad& b : table) {
        SCOPED_TRACE(b.text);
        try {
            parse_fault_specs(std::string("op=read10,timeout;\n") + b.text, "ORIGIN");
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(b.says), std::string::npos) << what;
            // The origin, the fault's number in the list and its own text.
            EXPECT_EQ(what.rfind(std::string("ORIGIN: fault 2 \"") + b.text + "\": ", 0), 0u)
                << what;
        }
    }
}

void set_faults_env(const char* value) {
#ifdef _WIN32
    _putenv_s("VDRIVE_FAULTS", value ? value : "");
#else
    if (value)
        setenv("VDRIVE_FAULTS", value, 1);
    else
        unsetenv("VDRIVE_FAULTS");
#endif
}

// Restores an unset VDRIVE_FAULTS however the test ends.
struct FaultsEnv {
    explicit FaultsEnv(const char* value) { set_faults_env(value); }
    ~FaultsEnv() { set_faults_env(nullptr); }
};

TEST(FaultSpec, SideFileAndEnvironmentArmTheDiscWhenItIsLoaded) {
    TempDir dir;
    const std::string a = dir.file("a.vd"), b = dir.file("b.vd");
    create_disc(a, MediaKind::CdR);
    create_disc(b, MediaKind::CdR);
    std::ofstream(a + ".faults") << "# armed beside the disc\nop=read-disc-information,nth=2,"
                                    "sense=3/0C/00\n";
    FaultsEnv env("op=read-capacity,sense=4/44/00;disc=b.vd,op=read-disc-information,timeout");
    const std::vector<uint8_t> disc_info = {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0};
    const std::vector<uint8_t> capacity = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    Drive drive(a, DriveSettings{});
    Host host{drive};
    host.settle();
    std::vector<uint8_t> buf(34);
    EXPECT_EQ(host.sense_of(disc_info, Direction::In, &buf), Sense{}) << "the first passes";
    EXPECT_EQ(host.sense_of(disc_info, Direction::In, &buf), (Sense{3, 0x0C, 0}));
    buf.resize(8);
    EXPECT_EQ(host.sense_of(capacity, Direction::In, &buf), (Sense{4, 0x44, 0}));
    buf.resize(34);
    CommandResult r = host.run(disc_info, Direction::In, &buf);
    EXPECT_TRUE(r.good()) << "the timeout is meant for b.vd";

    // A medium change arms the new disc's faults: b.vd has no side file, and the
    // environment's fault for it applies.
    drive.load(b);
    host.settle();
    r = host.run(disc_info, Direction::In, &buf);
    EXPECT_TRUE(r.timed_out);
}

TEST(FaultSpec, ABadListRefusesTheDisc) {
    TempDir dir;
    const std::string a = dir.file("a.vd");
    create_disc(a, MediaKind::CdR);
    {
        FaultsEnv env("op=write10,sense=3/0C");
        try {
            Drive drive(a, DriveSettings{});
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("VDRIVE_FAULTS: fault 1"), std::string::npos)
                << e.what();
        }
    }
    std::ofstream(a + ".faults") << "op=write10,timeout\nop=write10,bogus\n";
    try {
        Drive drive(a, DriveSettings{});
        ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("a.vd.faults: fault 2"), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace vdrive::test
