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

#include "link/ack_timing.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "link/start_result.h"

class QThread;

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

class Tarm_SER {
public:
    // Retry bound of one block: this many failures in a row, or this long
    // without succeeding, ends the transfer as failed.
    static constexpr int kMaxBlockFailures = 10;
    static constexpr std::chrono::milliseconds kMaxBlockTime{30000};
    // A protection query that gets no answer at all is tried this often.
    static constexpr int kMaxSilentQueries = 3;

    // Reply time-outs.
    static constexpr std::chrono::milliseconds kDataAnswerTimeout{500};
    static constexpr std::chrono::milliseconds kAckFirstByteTimeout{11000};
    static constexpr std::chrono::milliseconds kAckQuietTime{10};
    // After a complete acknowledgement: how long the line may pause before
    // the rest of the reply counts as ended, and the most time spent on it.
    // A reply that pauses longer than the drain before its "O.K." is whole
    // puts the link back on the quiet period.
    static constexpr std::chrono::milliseconds kAckDrainTime{1};
    static constexpr std::chrono::milliseconds kAckDrainLimit{20};

    // `portFactory` is called on the worker thread; by default the
    // platform's port.
    explicit Tarm_SER(SerialPortFactory portFactory = makeSystemSerialPort, Clock* clock = nullptr);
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
    // bytes (whole blocks) of it into TransferFileName, which is created.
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
    // Called on the worker thread each time an operation ends (the state
    // went idle) and once after the port was tried. Set before Start().
    void SetOperationEndedCallback(std::function<void()> callback);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const;
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;
    // Opens a file by its UTF-8 path (wide on Windows).
    static File openFile(const std::string& utf8Path, bool forWriting);

    StartResult startRead(std::uint8_t area, std::optional<Region> region, std::uint32_t length);
    StartResult startWrite(std::uint8_t area, std::optional<Region> region, std::uint32_t& fileLength);
    StartResult beginOperation(std::int32_t state);  // under opMutex_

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

    // Worker only, but for the names, which the window sets before it
    // starts the worker or an operation (under opMutex_).
    std::array<char, kTxFrameSize> TxFrame{};
    std::array<std::uint8_t, 132> Buffer{};  // block data; byte 129 = bytes decoded
    File TransferFile;                       // under opMutex_
    std::string PortName;
    std::string TransferFileName;            // under opMutex_
    std::atomic<std::int32_t> RetryFlag{0};
    void wake();

    void run();
    void openPort();
    void readStep(std::uint64_t generation);
    void writeStep(std::uint64_t generation);
    void eraseStep(std::uint64_t generation);
    void protectionStep(std::uint64_t generation);
    void testRequestStep();
    bool blockFailed(std::uint64_t generation);
    void endOperation(std::uint64_t generation, LinkOutcome outcome);
    void portFailed(std::uint64_t generation, const std::string& message);
    void closeTransferFileLocked();
    bool portUsable();

    bool SendRequest(std::uint8_t area, std::uint32_t address, std::uint8_t command,
                     std::uint16_t length);
    bool SendWriteRequest(std::uint8_t area, std::uint32_t address, std::uint16_t length);
    // Collects a data answer into Buffer. Fails on time-out or bad checksum.
    bool ReceiveDataAnswer();
    bool WaitAcknowledge();
    // Takes the rest of an acknowledged reply off the line. False when the
    // port failed.
    bool drainReply();
    // The end of an acknowledgement's wait: true when it holds "O.K.".
    bool ackDecided(std::string_view reply);
    // A reply showed that the device does not fit the early end: every
    // later acknowledgement ends after the quiet period.
    void ackTimingFailed(AckTimingFault fault);
    bool sendFrame(std::size_t length);

    SerialPortFactory portFactory_;
    Clock* clock_;
    std::unique_ptr<SerialPort> port_;  // worker thread only
    // The worker is a QThread so that Qt's serial port, created and used on
    // it, finds the event dispatcher its notifiers expect; no event loop runs.
    std::unique_ptr<QThread> worker_;
    std::atomic<bool> terminate_{false};
    std::atomic<bool> testRequest_{false};

    // Guards the transfer file and the hand-over between a start (or stop)
    // and the worker's step results.
    mutable std::mutex opMutex_;
    std::uint64_t generation_ = 0;  // bumped by every start and stop
    std::uint32_t transferLength_ = 0;  // bytes covered by the current transfer
    // Worker only: the retry count of the current block and when it began.
    std::uint64_t servedGeneration_ = 0;
    int blockFailures_ = 0;
    Clock::time_point blockStarted_{};
    int silentQueries_ = 0;        // worker only: protection queries without any answer
    bool answerSilent_ = false;    // worker only: the last data answer brought no byte at all
    bool quietAcks_ = false;       // worker only: acknowledgements end after the quiet period
    AckTimingFallback ackFallback_;  // under opMutex_: where quietAcks_ was set
    bool portHardError_ = false;   // worker only: the last wire call failed
    std::string wireError_;        // worker only: its text
    std::string portError_;

    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    std::mutex idleMutex_;
    std::condition_variable idleCv_;
    std::function<void()> onOperationEnded_;
};

}  // namespace kelvaro::link
