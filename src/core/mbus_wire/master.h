#pragma once

// An M-Bus master on a level converter's serial line: requests with the
// answer time-outs of EN 13757-2, bounded retries, removal of the echo some
// converters send back, collision detection; primary and secondary scans
// and the read-out of one meter. Runs on the caller's thread; progress and
// cancel go through `MasterObserver` and an atomic flag.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/mbus_wire/answer.h"
#include "core/mbus_wire/byte_port.h"

namespace kelvaro::core::mbus_wire {

struct MasterOptions {
    std::uint32_t baud = 2400;
    int retries = 2;          // further tries after an exchange without a valid answer
    int scanRetries = 1;      // the same for each address of a scan
    int maxFrames = 16;       // frames of one read-out ("more records follow")
};

// 330 bit times + 50 ms: how long a meter may take to begin its answer.
std::chrono::microseconds answerTimeout(std::uint32_t baud);
// Time the bytes take on the line (11 bits a character: start, 8 data, parity, stop).
std::chrono::microseconds lineTime(std::uint32_t baud, std::size_t bytes);

// What came back for one request.
enum class Reply { Nothing, Ack, Frame, Collision };

struct Exchange {
    Reply reply = Reply::Nothing;
    Frame frame;             // when reply is Frame
    Bytes raw;               // the bytes received, echo removed
    std::string detail;      // why a reply counts as a collision
};

// A meter found by a scan.
struct FoundMeter {
    std::optional<std::uint8_t> primaryAddress;  // primary scan
    SecondaryMask secondary;                     // from its answer header
    AnswerHeader header;
};

class MasterObserver {
public:
    virtual ~MasterObserver() = default;
    // `done` of `total` steps; total 0 when not known ahead (secondary scan).
    virtual void progress(int /*done*/, int /*total*/, const std::string& /*what*/) {}
    virtual void found(const FoundMeter& /*meter*/) {}
};

struct ScanResult {
    std::vector<FoundMeter> meters;
    std::vector<std::string> unresolved;  // masks where meters still collided
    bool cancelled = false;
};

struct ReadResult {
    std::vector<Answer> frames;
    Answer combined;  // the first frame's header with the records of all frames
    std::optional<Error> error;
};

class Master {
public:
    Master(BytePort& port, MasterOptions options, const std::atomic<bool>* cancel = nullptr);

    Result<void> open();  // sets the line: the baud rate, 8E1
    Exchange exchange(const Bytes& request, bool expectFrame);

    ScanResult scanPrimary(int first, int last, MasterObserver& observer);
    ScanResult scanSecondary(MasterObserver& observer);
    ReadResult readPrimary(std::uint8_t address, MasterObserver& observer);
    ReadResult readSecondary(const SecondaryMask& mask, MasterObserver& observer);

private:
    bool cancelled() const { return cancel_ && cancel_->load(); }
    Exchange tryExchange(const Bytes& request, bool expectFrame, int retries);
    Bytes receive(const Bytes& request, bool expectFrame);
    enum class Probe { None, Single, Collision };
    Probe probeSecondary(const SecondaryMask& mask, FoundMeter& meter);
    void descend(SecondaryMask mask, std::size_t position, ScanResult& result, MasterObserver& observer,
                 int& steps);
    ReadResult readOut(std::uint8_t address, MasterObserver& observer);

    BytePort& port_;
    MasterOptions options_;
    const std::atomic<bool>* cancel_;
};

// "5" (0..250) or 16 hex digits / 8 digits of a secondary address.
struct MeterAddress {
    std::optional<std::uint8_t> primary;
    SecondaryMask secondary;
};
Result<MeterAddress> parseMeterAddress(std::string_view text);

}  // namespace kelvaro::core::mbus_wire
