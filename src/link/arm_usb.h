#pragma once

// The boot loader link: one serial port, one worker thread, one transfer at
// a time. The window starts operations and watches the published counters;
// the worker carries all device traffic.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <thread>

#include "core/mbus_wire/byte_port.h"
#include "core/util/error.h"
#include "link/ack_timing.h"
#include "link/boot_wire.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "link/retry_budget.h"
#include "link/start_result.h"

namespace kelvaro::link {

// Worker states (the command word). Non-zero means busy.
enum LinkState : std::int32_t {
    kStateIdle = 0,
    kStateErase = 4,
    kStateRead = 5,
    kStateWrite = 6,
    kStateReset = 7,
    kStateProtection = 10,
};


// How the last operation ended. Cleared to Running by every start.
enum class LinkOutcome : std::int32_t {
    None = 0,      // nothing started yet
    Running = 1,
    Done = 2,      // every block went through (or the erase was acknowledged)
    Failed = 3,    // a block failed too often or too long, or the erase was not acknowledged
    Stopped = 4,   // StopTransfer or a state set to idle by the window
    PortError = 5, // the port is not open or failed; see PortError()
};

// The protection query's result.
enum class ProtectionStatus : std::int32_t {
    NotRun = 0,
    Pending = 1,   // query under way
    Answered = 2,  // ProtectionWord comes from an answer whose checksum holds
    Failed = 3,    // the port is not open or failed, or the query was stopped
    NoAnswer = 4,  // the device stayed silent: nothing came back to any try
    BadAnswer = 5, // answers came, but none with a checksum that holds
};

// What the window sees of the link, read in one go: the fields that the
// operations change together (state, addresses, counters, outcome) come
// from the same moment.
struct LinkSnapshot {
    std::int32_t portOpen = 0;      // 1 once the port was opened and set up
    bool portTried = false;         // the worker has tried to open the port
    std::int32_t state = 0;         // the command word; non-zero means busy
    std::int32_t blockCount = 0;    // blocks completed in the current operation
    std::uint8_t errorFlag = 0;     // a block, an erase or a query failed
    std::int32_t retries = 0;       // failed tries of blocks in the current operation
    std::int32_t protectionWord = 0;
    std::uint32_t address = 0;      // of the next block
    std::uint32_t startAddress = 0;
    std::uint32_t endAddress = 0;
    LinkOutcome outcome = LinkOutcome::None;
    ProtectionStatus protection = ProtectionStatus::NotRun;
    bool transferFileOpen = false;
    // Where the link went back to the quiet period after acknowledgements;
    // it stays there for the rest of its life.
    AckTimingFallback ackFallback;
};

// Opens the port by its name on the link's worker thread. An error carries
// the text the window shows.
using BootPortOpener =
    std::function<core::Result<std::unique_ptr<core::mbus_wire::BytePort>>(const std::string& name)>;

// The system's serial port at 115200 baud 8N1 with DTR raised; a refusal
// reads "Error accessing specified device: NAME (reason)".
core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openBootLoaderPort(const std::string& name);

class Tarm_SER {
public:
    // Retry bound of one block: this many failures in a row, or this long
    // without succeeding, ends the transfer as failed.
    static constexpr int kMaxBlockFailures = 10;
    static constexpr std::chrono::milliseconds kMaxBlockTime{30000};
    // A protection query that gets no answer at all is tried this often.
    static constexpr int kMaxSilentQueries = 3;

    // `openPort` is called on the worker thread; by default the system's
    // serial port.
    explicit Tarm_SER(BootPortOpener openPort = openBootLoaderPort, Clock* clock = nullptr);
    ~Tarm_SER();  // stops and joins the worker, closes the port and any transfer file

    Tarm_SER(const Tarm_SER&) = delete;
    Tarm_SER& operator=(const Tarm_SER&) = delete;

    // The device name of the port (UTF-8), given before Start.
    void SetPortName(std::string name);
    // Starts the worker: it opens the port and then serves the state. Only
    // the first call has an effect.
    void Start();

    // The file (UTF-8 path) that the next read fills or the next write drains.
    void SetTransferFileName(std::string name);

    // Start operations: Started, Busy (nothing changed), FileError (nothing
    // started), TooLong or NoRegion (refused before anything is sent).
    // Each clears the error flag and sets the block count to 0.
    //
    // Reads: length 0 reads the whole region, otherwise the first `length`
    // bytes (whole blocks) of it into TransferFileName. The file is
    // replaced only when the read is done: a read that fails or is stopped
    // leaves it as it was (FileError when its folder does not exist).
    // A length beyond the region is refused (kTooLong).
    StartResult StartReadProgram(int region, std::uint32_t length);
    StartResult StartReadExternal(int region, std::uint32_t length);
    // Writes: TransferFileName into the start of the region; `fileLength`
    // receives the file's length. A file longer than the region is refused
    // (kTooLong). An empty file moves no block: the start returns kStarted
    // and the worker ends the transfer at once with outcome Done.
    StartResult StartWriteProgram(int region, std::uint32_t& fileLength);
    StartResult StartWriteExternal(int region, std::uint32_t& fileLength);
    StartResult StartEraseExternal();
    StartResult StartProtectionQuery();
    void RequestReset();
    // The progress window's Cancel: a stop request. The block on the wire
    // completes and is kept; no further block starts.
    void Cancel();
    // Makes the link idle and closes the transfer file unless the worker has
    // closed it already. The block on the wire completes first, its data is
    // dropped.
    void StopTransfer();
    // Sends the fixed test request (57 bytes of external memory at 0) from
    // the worker between two steps, whatever the state; the answer is
    // collected and dropped. Returns at once.
    void SendTestRequest();

    // The shared state, read in one go.
    LinkSnapshot snapshot() const;
    // Progress of the current transfer in percent, 0..100.
    int Progress() const;
    bool Busy() const { return State.load() != kStateIdle; }
    // Waits (real time) until the worker is idle, or the time-out passes.
    bool WaitIdle(std::chrono::milliseconds timeout);
    // Waits (real time) until the worker has tried to open the port.
    bool WaitPortTried(std::chrono::milliseconds timeout);
    // True when the last protection query got a good answer and its word is
    // the expected value or 0.
    bool ProtectionAccepted(std::uint32_t expected) const;
    // The text of the last port failure (open or during a transfer).
    std::string PortError() const;

private:
    struct FileCloser {
        void operator()(std::FILE* file) const;
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;
    // Opens a file by its UTF-8 path (wide on Windows).
    static File openFile(const std::string& utf8Path);

    StartResult startRead(std::uint8_t area, std::optional<Region> region, std::uint32_t length);
    StartResult startWrite(std::uint8_t area, std::optional<Region> region, std::uint32_t& fileLength);
    void setSpan(std::uint8_t area, std::uint32_t first, std::uint32_t end);  // under opMutex_
    StartResult beginOperation(std::int32_t state);                         // under opMutex_

    // The state shared with the window. Each value is atomic; the fields
    // that change together are written under opMutex_, which snapshot()
    // takes too. The window writes only through the operations above.
    std::atomic<std::int32_t> PortOpen{0};
    std::atomic<std::int32_t> State{kStateIdle};
    std::atomic<std::int32_t> BlockCount{0};
    std::atomic<std::int32_t> ProtectionWord{0};
    std::atomic<std::uint32_t> Address{0};
    std::atomic<std::uint32_t> StartAddress{0};
    std::atomic<std::uint32_t> EndAddress{0};
    std::atomic<std::uint8_t> Area{0};
    std::atomic<std::uint8_t> ErrorFlag{0};
    std::atomic<bool> PortTried{false};
    std::atomic<std::int32_t> RetryCount{0};
    std::atomic<LinkOutcome> Outcome{LinkOutcome::None};
    std::atomic<ProtectionStatus> Protection{ProtectionStatus::NotRun};

    // The transfer file: a write drains `source`; a read collects its blocks
    // in `received` and replaces `target` with them when it is done.
    struct Transfer {
        File source;
        bool reading = false;
        std::string target;
        std::string received;
        bool open() const { return source || reading; }
    };

    // Worker only, but for the names, which the window sets before it
    // starts the worker or an operation (under opMutex_).
    std::array<std::uint8_t, kBlockSize> Buffer{};  // the block to write
    Transfer transfer_;                              // under opMutex_
    std::string PortName;
    std::string TransferFileName;                    // under opMutex_
    std::atomic<std::int32_t> RetryFlag{0};
    void wake();

    void run();
    void serveOnce();
    std::pair<std::int32_t, std::uint64_t> takeState();
    void openPort();
    void readStep(std::uint64_t generation);
    void storeBlock(std::uint64_t generation, const DataAnswer& answer);
    void writeStep(std::uint64_t generation);
    bool loadBlock(std::uint64_t generation);
    void eraseStep(std::uint64_t generation);
    void protectionStep(std::uint64_t generation);
    void testRequestStep();
    bool blockFailed(std::uint64_t generation);
    bool blockDone(std::uint64_t generation);
    void endOperation(std::uint64_t generation, LinkOutcome outcome);
    void portFailed(std::uint64_t generation, const core::Error& error);
    void closeTransferLocked();
    bool portUsable() const;
    void noteAckFallback(AckTimingFault fault);
    void notifyIdle();

    // A request on the wire: its data answer, or an acknowledgement.
    core::Result<DataReply> askData(std::uint8_t area, std::uint32_t address, std::uint16_t length);
    core::Result<bool> askAcknowledged(std::string_view frame);

    BootPortOpener openPort_;
    Clock* clock_;
    std::unique_ptr<core::mbus_wire::BytePort> port_;  // worker thread only
    std::unique_ptr<BootWire> wire_;                   // worker thread only
    std::thread worker_;
    std::atomic<bool> terminate_{false};
    std::atomic<bool> testRequest_{false};

    // Guards the transfer file and the hand-over between a start (or stop)
    // and the worker's step results.
    mutable std::mutex opMutex_;
    std::uint64_t generation_ = 0;  // bumped by every start and stop
    std::uint32_t transferLength_ = 0;  // bytes covered by the current transfer
    // Worker only: the operation served, and the retry budget of its block.
    std::uint64_t servedGeneration_ = 0;
    RetryBudget budget_{kMaxBlockFailures, kMaxBlockTime};
    int silentQueries_ = 0;          // worker only: protection queries without any answer
    AckTimingFallback ackFallback_;  // under opMutex_: where the wire went back to the quiet period
    std::string portError_;

    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    std::mutex idleMutex_;
    std::condition_variable idleCv_;
};

}  // namespace kelvaro::link
