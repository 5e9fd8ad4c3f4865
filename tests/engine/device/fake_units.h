// Drives for the transport tests: what a unit answers to one command block, a scripted
// unit with a small MMC model (identity, profiles, features, mode pages), and the log
// of the commands it saw.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace rv::test {

// Direction as the fakes see it.
enum class Dir { None, In, Out };

struct Answer {
    enum class Kind { Good, Check, TimedOut, NoSense };
    Kind kind = Kind::Good;
    uint8_t key = 0, asc = 0, ascq = 0;

    static Answer Good() { return {}; }
    static Answer Check(uint8_t k, uint8_t a, uint8_t q) { return {Kind::Check, k, a, q}; }
    static Answer TimedOut() { return {Kind::TimedOut}; }
    static Answer NoSense() { return {Kind::NoSense}; }
    // Fixed-format sense data of a Check answer.
    void FillSense(uint8_t* sense, size_t size) const;
};

struct Seen {
    std::vector<uint8_t> cdb;
    Dir dir = Dir::None;
    uint32_t length = 0;
    uint32_t timeout_s = 0;
};

class Unit {
  public:
    virtual ~Unit() = default;
    virtual Answer Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf,
                       uint32_t length, uint32_t timeout_s) = 0;
};

// A CD/DVD drive model: INQUIRY from its identity, GET CONFIGURATION from its profiles
// and feature descriptors (or refused), MODE SENSE(10) from its pages, READ BUFFER
// CAPACITY from two numbers; everything else GOOD. Answers queued per operation code
// come first and replace the command.
class ScriptedUnit : public Unit {
  public:
    std::string vendor = "BRENK";
    std::string product = "TEST RECORDER";
    std::string revision = "1.00";
    uint8_t device_type = 5;
    bool get_configuration = true;
    std::vector<uint16_t> profiles = {0x0008, 0x0009, 0x000A};
    // Feature number -> descriptor bytes from descriptor byte 4 on.
    std::map<uint16_t, std::vector<uint8_t>> features;
    // Page code -> page bytes from page byte 2 on.
    std::map<uint8_t, std::vector<uint8_t>> pages;
    uint32_t buffer_length = 0, buffer_blank = 0;

    std::map<uint8_t, std::deque<Answer>> queued;
    std::vector<Seen> log;

    void Queue(uint8_t opcode, Answer a) { queued[opcode].push_back(a); }
    // Operation codes of the logged commands.
    std::vector<uint8_t> Opcodes() const;

    Answer Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf, uint32_t length,
               uint32_t timeout_s) override;
};

}  // namespace rv::test
