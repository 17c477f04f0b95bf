#pragma once

// An M-Bus master on a level converter's serial line: requests with the
// answer time-outs of EN 13757-2, bounded retries, removal of the echo some
// converters send back, collision detection; primary and secondary scans
// and the read-out of one meter. Runs on the caller's thread; progress and
// cancel go through `MasterObserver` and an atomic flag.
//
// Every exchange ends by a deadline fixed when the request is sent and
// keeps at most one long frame's bytes, whatever the line does, so every
// command has a worst case that the functions below state.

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

// The longest valid answer: a long frame with 255 bytes of length.
inline constexpr std::size_t kMaxFrameBytes = 261;
// Selections a secondary search makes at most (ten for each of 250 meters).
inline constexpr int kMaxSearchProbes = 2500;

// The rates a level converter and its meters use.
inline constexpr std::uint32_t kMbusBaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
bool isMbusBaudRate(long long baud);
// "300, 600, …, 38400" for messages.
std::string mbusBaudRatesText();

struct MasterOptions {
    std::uint32_t baud = 2400;
    int retries = 2;          // further tries after an exchange without a valid answer
    int scanRetries = 1;      // the same for each address of a scan
    int maxFrames = 16;       // frames of one read-out ("more records follow")
    bool quick = false;       // scans: a silent address or mask gets one probe only
    int maxSearchProbes = kMaxSearchProbes;
    // Time the converter adds to every answer beyond the line (a USB or
    // network converter, a simulator the system schedules late): added to
    // the time-out of each answer and to the pause allowed inside one. A
    // network transport sets it here; the port itself adds nothing.
    std::chrono::microseconds latency{};
};

// 330 bit times + 50 ms: how long a meter may take to begin its answer.
std::chrono::microseconds answerTimeout(std::uint32_t baud);
// Time the bytes take on the line (11 bits a character: start, 8 data, parity, stop).
std::chrono::microseconds lineTime(std::uint32_t baud, std::size_t bytes);
// The longest one exchange lasts: the request's line time, the answer
// time-out, the longest valid answer's line time and the transport's
// allowance. A silent line ends it after all but the answer's line time.
std::chrono::microseconds exchangeBound(std::uint32_t baud, std::size_t requestBytes, std::size_t longestAnswer,
                                        std::chrono::microseconds allowance = {});

// Worst cases of the commands, whatever the line sends.
std::chrono::microseconds primaryScanBound(const MasterOptions& o, int first, int last,
                                           std::chrono::microseconds allowance = {});
std::chrono::microseconds secondaryScanBound(const MasterOptions& o, std::chrono::microseconds allowance = {});
std::chrono::microseconds readBound(const MasterOptions& o, bool secondary, std::chrono::microseconds allowance = {});
// How long a primary scan of addresses where no meter answers takes (the
// estimate the scan window shows for each mode).
std::chrono::microseconds primaryScanSilentTime(const MasterOptions& o, int first, int last);
// A time as the scan shows it, rounded up to the second: "53 s", "1 min 46 s".
std::string durationText(std::chrono::microseconds time);

// What came back for one request.
enum class Reply {
    Nothing,    // silence
    Ack,
    Frame,
    Garbled,    // bytes that are no valid answer
    Collision,  // bytes that look like several answers at once
    LineLost,   // the port failed: unplugged, closed
};

struct Exchange {
    Reply reply = Reply::Nothing;
    Frame frame;             // when reply is Frame
    Bytes raw;               // the bytes received, echo removed
    std::string detail;      // why a reply is garbled or a collision; the port's error
};

// Whether garbled bytes look like answers that overlapped on the line:
// several acknowledgements, or a frame whose lengths disagree.
bool looksLikeOverlap(const Bytes& raw, bool expectFrame);

// A meter found by a scan.
struct FoundMeter {
    std::optional<std::uint8_t> primaryAddress;  // primary scan
    SecondaryMask secondary;                     // from its answer header
    AnswerHeader header;
};

// Where a scan could not tell which meters are there.
struct ScanProblem {
    enum class Kind {
        Unreadable,  // a primary address answers, but its data is garbled or collides
        Incomplete,  // part of the search not done (line too noisy, limit reached)
    };
    Kind kind = Kind::Unreadable;
    std::optional<std::uint8_t> primaryAddress;
    std::string mask;     // the secondary search branch
    std::string message;  // the user's text
};

class MasterObserver {
public:
    virtual ~MasterObserver() = default;
    // `done` of `total` steps; total 0 when not known ahead (secondary scan).
    virtual void progress(int /*done*/, int /*total*/, const std::string& /*what*/) {}
    virtual void found(const FoundMeter& /*meter*/) {}
    virtual void problem(const ScanProblem& /*problem*/) {}
};

struct ScanResult {
    std::vector<FoundMeter> meters;
    std::vector<ScanProblem> problems;
    bool cancelled = false;
    std::optional<Error> error;  // the line was lost: the scan stopped

    bool complete() const { return !cancelled && !error && problems.empty(); }
};

struct ReadResult {
    std::vector<Answer> frames;
    Answer combined;  // the first frame's header with the records of all frames
    std::optional<Error> error;
    bool lineLost = false;
};

class Master {
public:
    Master(BytePort& port, MasterOptions options, const std::atomic<bool>* cancel = nullptr);

    Result<void> open();  // sets the line: the baud rate, 8E1
    // Sets the line to another rate; the time-outs follow it.
    Result<void> setBaud(std::uint32_t baud);
    const MasterOptions& options() const { return options_; }
    bool cancelled() const { return cancel_ && cancel_->load(); }
    Exchange exchange(const Bytes& request, bool expectFrame);
    // The exchange with the read's retries: until an acknowledgement or a
    // frame arrives or the line is lost.
    Exchange request(const Bytes& request, bool expectFrame) { return tryExchange(request, expectFrame, options_.retries); }

    ScanResult scanPrimary(int first, int last, MasterObserver& observer);
    ScanResult scanSecondary(MasterObserver& observer);
    ReadResult readPrimary(std::uint8_t address, MasterObserver& observer);
    ReadResult readSecondary(const SecondaryMask& mask, MasterObserver& observer);

private:
    struct Search;
    enum class Probe { None, Single, Collision, Unreadable, Lost };

    // Faults seen (garbled answers, lost ones a retry revealed) among the
    // answers that arrived, in percent.
    int faultPercent() const { return answered_ == 0 ? 0 : faults_ * 100 / answered_; }
    int silentTryCount() const;
    Exchange tryExchange(const Bytes& request, bool expectFrame, int retries);
    struct Received;
    Received receive(const Bytes& request, bool expectFrame);
    struct AddressProbe;
    AddressProbe probePrimary(std::uint8_t address);
    std::optional<FoundMeter> readFound(std::uint8_t address, std::optional<std::string>& lost);
    Probe probeSecondary(const SecondaryMask& mask, FoundMeter& meter, std::string& detail);
    struct Branch;
    void descend(SecondaryMask mask, std::size_t position, Search& search);
    void searchValue(const SecondaryMask& mask, std::size_t position, Branch& branch, Search& search);
    void closeBranch(const SecondaryMask& parent, std::size_t position, const Branch& branch, Search& search);
    ReadResult readOut(std::uint8_t address, MasterObserver& observer);

    BytePort& port_;
    MasterOptions options_;
    const std::atomic<bool>* cancel_;
    int answered_ = 0;  // exchanges where anything arrived
    int faults_ = 0;    // garbled answers and answers found lost
};

// "5" (0..250) or 16 hex digits / 8 digits of a secondary address.
struct MeterAddress {
    std::optional<std::uint8_t> primary;
    SecondaryMask secondary;
};
Result<MeterAddress> parseMeterAddress(std::string_view text);

// A mask as the user reads it: its fixed digits and "…" for the rest.
std::string maskText(const SecondaryMask& mask);

}  // namespace kelvaro::core::mbus_wire
