#pragma once

// The concentrator's boot loader as seen from the serial line: its memory,
// its answers and its faults, without any port. The simulator feeds it the
// characters it receives and sends back what it answers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/protocol.h"

namespace kelvaro::devsim {

// Sizes of the two memory areas.
inline constexpr std::size_t kProgramMemorySize = 0x40000;   // area 00, up to the protection block
inline constexpr std::size_t kExternalMemorySize = 0x20000;  // area 01, regions PG and Var

// Replies to a write or an erase.
inline constexpr std::string_view kAckReply = ">>>O.K.";
inline constexpr std::string_view kRefusedReply = ">>>ERR!";

// What follows each reply to a write or an erase on the line (used by the
// pseudo-terminal runner).
enum class LineEnd {
    None,  // nothing: the answer ends with its last character
    Now,   // CR LF right after it
    Late,  // CR LF after a pause of lineEndMinMs to lineEndMaxMs
};

struct Options {
    std::uint32_t protectionWord = 0;
    bool lineRate = false;        // used by the pseudo-terminal runner
    LineEnd lineEnd = LineEnd::None;
    unsigned lineEndMinMs = 0;
    unsigned lineEndMaxMs = 0;
    unsigned answerPauseMs = 0;   // every answer stops this long halfway (pseudo-terminal runner)
    double faultRate = 0.0;       // probability of a fault per request, 0..1
    std::uint64_t faultSeed = 1;
    bool faultProtection = false; // faults also hit reads of the protection block
    std::vector<link::Region> refusedRegions;  // writes into these are always refused
    std::string logPath;
    std::string tracePath;        // every character each way, a line per request and per piece of answer
    std::string dumpArea00;
    std::string dumpArea01;
};

struct Counters {
    std::uint64_t requests = 0;
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
    std::uint64_t erases = 0;
    std::uint64_t acknowledged = 0;   // writes and erases answered "O.K."
    std::uint64_t refusedWrites = 0;  // refused regions, the protection block and injected refusals
    std::uint64_t badChecksums = 0;   // injected
    std::uint64_t droppedAnswers = 0; // injected
    std::uint64_t violations = 0;     // requests that break the protocol
};

// What one call of `process` did.
struct Step {
    std::size_t consumed = 0;      // characters taken from the input; 0 = need more
    bool request = false;          // a whole request (valid or not) was taken
    std::string reply;             // to send; may be empty (dropped answer, violation)
    std::string log;               // one line describing the request and the reply
    std::optional<std::string> violation;  // set when the request broke the protocol
};

class BootLoader {
public:
    explicit BootLoader(const Options& options);

    // Takes the first request at the start of `input`, checking it
    // strictly, and answers it.
    Step process(std::string_view input);

    std::vector<std::uint8_t> read(std::uint8_t area, std::uint32_t address, std::size_t length) const;
    void write(std::uint8_t area, std::uint32_t address, std::span<const std::uint8_t> bytes);
    void setProtectionWord(std::uint32_t word);
    // Counts a violation found outside a request (a frame that never ended).
    void recordViolation(std::string text);
    const std::vector<std::uint8_t>& area(std::uint8_t code) const;
    const Counters& counters() const { return counters_; }
    const std::vector<std::string>& violations() const { return violations_; }

private:
    Step answer(const link::Request& request, std::size_t consumed);
    Step answerErase(const link::Request& request, std::size_t consumed, const std::string& what);
    Step answerRead(const link::Request& request, std::size_t consumed, const std::string& what);
    Step answerWrite(const link::Request& request, std::size_t consumed, const std::string& what);
    Step violation(std::size_t consumed, std::string text, std::string reply = {});
    std::vector<std::uint8_t>* memoryFor(std::uint8_t area);
    bool refused(std::uint8_t area, std::uint32_t address, std::size_t length) const;
    bool fault();

    Options options_;
    std::vector<std::uint8_t> program_;
    std::vector<std::uint8_t> external_;
    std::mt19937_64 random_;
    Counters counters_;
    std::vector<std::string> violations_;
};

// Parses a region name for refusals: "P0", "P1", "P2" (or just the digit)
// for the program regions, "E0", "E1" for the external ones.
std::optional<link::Region> parseRegionName(std::string_view name);

}  // namespace kelvaro::devsim
