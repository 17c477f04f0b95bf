#pragma once

// Gives a meter on the line a new primary address or baud rate (SND_UD
// with CI 0x51 and the bus address record, or CI 0xB8..0xBF), and proves
// the change by reading the meter at its new setting. The meter is reached
// by its primary address or by a secondary selection; whatever goes wrong,
// the result says in what state the meter is left.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/mbus_wire/master.h"

namespace kelvaro::core::mbus_wire {

// The meter a setting goes to: its primary address, else the selection.
struct MeterTarget {
    std::optional<std::uint8_t> primary;
    SecondaryMask secondary;
};

// A meter's secondary address as the user gives it: its identification
// (8 digits), optionally followed by ".MAN.VER.MED" (the manufacturer's
// three letters or four hex digits, version and medium in hex), or all 16
// hex digits at once; "F" digits match anything.
Result<SecondaryMask> parseSecondaryTarget(std::string_view text);

enum class SetupOutcome {
    Verified,         // acknowledged and read back at the new setting
    Refused,          // nothing sent to the meter: reserved address, address in use, rate unknown
    NotFound,         // the meter does not answer where it was addressed
    NotAcknowledged,  // no 0xE5 to the change
    NotVerified,      // acknowledged, but the meter is not read back at the new setting
    LineLost,
    Cancelled,
};

enum class MeterState {
    Unchanged,  // the meter answers as before (or was never reached)
    Changed,    // the meter answers at the new setting
    Unknown,    // the meter answers at neither setting
};

struct SetupResult {
    SetupOutcome outcome = SetupOutcome::Refused;
    MeterState state = MeterState::Unchanged;
    std::string message;                // the user's text: what happened, where the meter is
    std::vector<std::string> warnings;  // e.g. an address in use, overridden
    AnswerHeader meter;                 // the meter, once identified
    Answer answer;                      // what it answered at the new setting, when verified

    bool verified() const { return outcome == SetupOutcome::Verified; }
};

// "verified", "refused", "not found", "not acknowledged", "not verified",
// "line lost", "cancelled"; "unchanged", "changed", "unknown".
std::string_view outcomeName(SetupOutcome outcome);
std::string_view stateName(MeterState state);

// Whether a meter may be given `address` as its primary address: 1 to 250
// (0 is where unconfigured meters answer, 251 to 255 have other uses).
bool assignableAddress(int address);

// `count` addresses from `start` on, skipping those in `used` and those
// not assignable; fewer when 250 is reached.
std::vector<std::uint8_t> consecutiveAddresses(int start, std::size_t count, const std::set<int>& used);

class MeterSetup {
public:
    explicit MeterSetup(Master& master) : master_(master) {}

    // Before sending, the new address is probed: a meter (or anything)
    // answering there refuses the change, unless `force` (then a warning).
    SetupResult setPrimaryAddress(const MeterTarget& target, int newAddress, bool force);
    // The acknowledgement comes at the old rate; the meter is then read at
    // the new one, and where it does not answer there, at the old one. The
    // line is left at the rate the meter answers at (the old one when it
    // answers at neither).
    SetupResult setBaud(const MeterTarget& target, std::uint32_t newBaud);

private:
    // Reads the meter as targeted; its answer, or why there is none.
    ReadResult read(const MeterTarget& target);
    ReadResult reread(const MeterTarget& target, const AnswerHeader& meter);
    // Whether the meter of `header` answers at primary address `address`.
    bool answersAt(std::uint8_t address, const AnswerHeader& header);
    bool identify(const MeterTarget& target, SetupResult& r);
    bool checkNewAddress(int newAddress, bool force, SetupResult& r);
    Exchange sendSetting(const MeterTarget& target, const AnswerHeader& meter, const Bytes& frameToPrimary,
                         const Bytes& frameToSelected);
    std::string failedAddressChange(const MeterTarget& target, std::uint8_t newAddress, SetupResult& r);
    std::string failedBaudChange(const MeterTarget& target, std::uint32_t oldBaud, std::uint32_t newBaud,
                                 SetupResult& r);
    // Sets the outcome when the line is lost or the work cancelled.
    bool lineFailure(const Exchange& e, SetupResult& r);
    bool readFailed(const ReadResult& read, SetupResult& r);

    Master& master_;
    MasterObserver quiet_;
};

}  // namespace kelvaro::core::mbus_wire
