/*
 * Runs boot loader operations on one worker thread while the calls that start them return at once.
 * A start call checks its input under opMutex_, sets up the span and the transfer, then sets State
 * and wakes the worker, whose serveOnce carries out one step of that state per pass. generation_
 * ties a step to its operation: starts, stops, resets and endings raise it, so a block or an
 * ending that comes back under an old number is dropped. The worker opens the port before it
 * serves anything.
 */
#include "link/arm_usb.h"

#include <algorithm>
#include <filesystem>

#include "core/util/atomic_file.h"
#include "core/util/path_text.h"
#include "core/util/serial_port_name.h"
#include "link/messages.h"
#include "serial_line/serial_line.h"

namespace kelvaro::link {

namespace {

// The maintenance panel's fixed test request: 57 bytes of external memory at 0.
constexpr std::uint16_t kTestRequestLength = 0x39;
constexpr std::chrono::milliseconds kReadRetryPause{10};
constexpr std::chrono::milliseconds kErasePause{30};
constexpr std::chrono::milliseconds kIdleRecheck{20};

// A read's file is replaced when the read is done; its folder must be
// there when it starts.
bool canReplace(const std::string& utf8Path) {
    // The error_code overloads give false for a path that cannot be examined, where the others
    // would throw. "dump.bin" has no folder part and passes as a file in the current directory;
    // "out/" has no file name and is refused.
    std::error_code error;
    const std::filesystem::path path = core::util::pathFromUtf8(utf8Path);
    if (path.filename().empty() || std::filesystem::is_directory(path, error)) return false;
    const auto folder = path.parent_path();
    return folder.empty() || std::filesystem::is_directory(folder, error);
}

}  // namespace

core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openBootLoaderPort(const std::string& name) {
    auto port = serial_line::openSerialLine(name, 115200, core::mbus_wire::LineParity::None);
    if (port) return port;
    // The line's own text names the port first; here the reason follows
    // the link's sentence.
    std::string reason = port.error().message;
    const std::string location = core::util::serialPortLocation(name);
    // At most one prefix is cut. For the name "ttyS0", a line text of "ttyS0: busy" ends up as
    // "ttyS0 (busy)" after the link's sentence, with the port named once.
    for (const std::string& prefix : {location + ": ", name + ": "}) {
        if (reason.starts_with(prefix)) {
            reason.erase(0, prefix.size());
            break;
        }
    }
    return core::fail(core::ErrorKind::Io, std::string(kOpenError) + name + " (" + reason + ")");
}

Tarm_SER::Tarm_SER(BootPortOpener openPort, Clock* clock)
    : openPort_(std::move(openPort)), clock_(clock ? clock : &systemClock()) {}

Tarm_SER::~Tarm_SER() {
    // The flag is set before the wake so that the worker sees it when it leaves its sleep; the
    // wire holds a pointer to the same flag. The join has to come before the members go, since the
    // worker uses them until run returns.
    terminate_ = true;
    wake();
    if (worker_.joinable()) worker_.join();
    std::lock_guard lock(opMutex_);
    closeTransferLocked();
}

void Tarm_SER::FileCloser::operator()(std::FILE* file) const { std::fclose(file); }

Tarm_SER::File Tarm_SER::openFile(const std::string& utf8Path) {
    const std::filesystem::path path = core::util::pathFromUtf8(utf8Path);
#ifdef _WIN32
    return File(::_wfopen(path.c_str(), L"rb"));
#else
    return File(std::fopen(path.c_str(), "rb"));
#endif
}

// Takes no lock, and the worker reads PortName as its first act, so the name has to be set before
// Start.
void Tarm_SER::SetPortName(std::string name) { PortName = std::move(name); }

void Tarm_SER::SetTransferFileName(std::string name) {
    std::lock_guard lock(opMutex_);
    TransferFileName = std::move(name);
}

void Tarm_SER::Start() {
    if (worker_.joinable()) return;
    worker_ = std::thread([this] { run(); });
}

// ---------------------------------------------------------------------------
// Start operations (window thread)

StartResult Tarm_SER::beginOperation(std::int32_t state) {
    // Call with opMutex_ held. State is stored after the counters and Outcome, because WaitIdle
    // and the worker's sleep read it without that lock. wake takes wakeMutex_ inside opMutex_, so
    // code holding wakeMutex_ must not lock opMutex_.
    ++generation_;
    ErrorFlag = 0;
    BlockCount = 0;
    RetryCount = 0;
    Outcome = LinkOutcome::Running;
    State = state;
    wake();
    return StartResult::Started;
}

void Tarm_SER::setSpan(std::uint8_t area, std::uint32_t first, std::uint32_t end) {
    Area = area;
    StartAddress = first;
    Address = first;
    EndAddress = end;
}

// The checks run before any field changes, so a refused start leaves the last operation's results
// standing. A length of 0 means the whole region. The bytes gather in memory, and the target file
// is not touched until the operation ends well.
StartResult Tarm_SER::startRead(std::uint8_t area, std::optional<Region> region, std::uint32_t length) {
    std::lock_guard lock(opMutex_);
    if (State.load() != kStateIdle) return StartResult::Busy;
    if (!region) return StartResult::NoRegion;
    if (length > region->size()) return StartResult::TooLong;
    const std::uint32_t bytes = length == 0 ? region->size() : length;
    if (!canReplace(TransferFileName)) return StartResult::FileError;
    transfer_ = Transfer{};
    transfer_.reading = true;
    // The name is copied, so a later SetTransferFileName does not redirect a read already running.
    transfer_.target = TransferFileName;
    setSpan(area, region->first, endAddressFor(region->first, bytes));
    transferLength_ = bytes;
    return beginOperation(kStateRead);
}

// fileLength is filled in once the size is known, also when the answer is TooLong; Busy, NoRegion
// and FileError leave it as the caller had it.
StartResult Tarm_SER::startWrite(std::uint8_t area, std::optional<Region> region, std::uint32_t& fileLength) {
    std::lock_guard lock(opMutex_);
    if (State.load() != kStateIdle) return StartResult::Busy;
    if (!region) return StartResult::NoRegion;
    File file = openFile(TransferFileName);
    if (!file) return StartResult::FileError;
    long size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
    // A failed seek or tell leaves size at -1. The second seek puts the file back at its start,
    // where loadBlock begins to read.
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return StartResult::FileError;
    fileLength = static_cast<std::uint32_t>(std::min<long>(size, 0x7FFFFFFF));
    // An image that does not fit is refused before anything is written:
    // it would run into the next region.
    if (static_cast<unsigned long>(size) > region->size()) return StartResult::TooLong;
    transfer_ = Transfer{};
    // From here the transfer owns the open file; on the returns above, the local handle closes it.
    transfer_.source = std::move(file);
    // An empty file moves no block; its end stays at the start so the
    // progress reads 0 and no address wraps.
    setSpan(area, region->first, size == 0 ? region->first : endAddressFor(region->first, fileLength));
    transferLength_ = fileLength;
    // A flag left over from an earlier write would make the first step send the old Buffer instead
    // of loading from this file.
    RetryFlag = 0;
    return beginOperation(kStateWrite);
}

StartResult Tarm_SER::StartReadProgram(int region, std::uint32_t length) {
    return startRead(kAreaProgram, programRegion(region), length);
}

StartResult Tarm_SER::StartReadExternal(int region, std::uint32_t length) {
    return startRead(kAreaExternal, externalRegion(region), length);
}

StartResult Tarm_SER::StartWriteProgram(int region, std::uint32_t& fileLength) {
    return startWrite(kAreaProgram, programRegion(region), fileLength);
}

StartResult Tarm_SER::StartWriteExternal(int region, std::uint32_t& fileLength) {
    return startWrite(kAreaExternal, externalRegion(region), fileLength);
}

StartResult Tarm_SER::StartEraseExternal() {
    std::lock_guard lock(opMutex_);
    if (State.load() != kStateIdle) return StartResult::Busy;
    // An erase is a single request that moves no blocks, so its span is one address.
    setSpan(kAreaExternal, kEraseAddress, kEraseAddress);
    return beginOperation(kStateErase);
}

StartResult Tarm_SER::StartProtectionQuery() {
    std::lock_guard lock(opMutex_);
    if (State.load() != kStateIdle) return StartResult::Busy;
    setSpan(kAreaProgram, kProtectionBlock.first, kProtectionBlock.last);
    // The old word and status are cleared before the query starts, so an earlier answer cannot be
    // taken for this one.
    ProtectionWord = -1;
    Protection = ProtectionStatus::Pending;
    return beginOperation(kStateProtection);
}

// Has no Busy check: it takes over from whatever runs, and the raised generation makes a step
// still on the wire drop its block. The worker sends nothing for this state and ends it as Done.
void Tarm_SER::RequestReset() {
    {
        std::lock_guard lock(opMutex_);
        // A transfer cut short by the reset gives its file back.
        closeTransferLocked();
        if (Protection.load() == ProtectionStatus::Pending) Protection = ProtectionStatus::Failed;
        ++generation_;
        Outcome = LinkOutcome::Running;
        State = kStateReset;
    }
    wake();
}

// Ends the operation on the caller's thread without waiting for the worker; a request already on
// the wire runs out there and its block is dropped.
void Tarm_SER::StopTransfer() {
    {
        std::lock_guard lock(opMutex_);
        ++generation_;
        closeTransferLocked();
        // An operation that had already ended keeps its outcome, such as Done. Idle with Outcome
        // still Running is what Cancel leaves behind, and that becomes Stopped.
        if (State.load() != kStateIdle || Outcome.load() == LinkOutcome::Running) {
            Outcome = LinkOutcome::Stopped;
        }
        if (Protection.load() == ProtectionStatus::Pending) Protection = ProtectionStatus::Failed;
        State = kStateIdle;
    }
    notifyIdle();
}

// Changes State alone, without the lock or a new generation, so a step under way may still count
// its block. takeState does the rest: it closes the transfer, sets the outcome and wakes those in
// WaitIdle.
void Tarm_SER::Cancel() {
    State = kStateIdle;
    wake();
}

void Tarm_SER::SendTestRequest() {
    // A flag rather than a queue: calls made before the worker looks merge into one request.
    testRequest_ = true;
    wake();
}

// ---------------------------------------------------------------------------
// Queries (any thread)

LinkSnapshot Tarm_SER::snapshot() const {
    // An ending changes Outcome and State under this lock, so a snapshot shows both from before it
    // or both from after it.
    std::lock_guard lock(opMutex_);
    LinkSnapshot shot;
    shot.portOpen = PortOpen.load();
    shot.portTried = PortTried.load();
    shot.state = State.load();
    shot.blockCount = BlockCount.load();
    shot.errorFlag = ErrorFlag.load();
    shot.retries = RetryCount.load();
    shot.protectionWord = ProtectionWord.load();
    shot.address = Address.load();
    shot.startAddress = StartAddress.load();
    shot.endAddress = EndAddress.load();
    shot.outcome = Outcome.load();
    shot.protection = Protection.load();
    shot.transferFileOpen = transfer_.open();
    shot.ackFallback = ackFallback_;
    return shot;
}

int Tarm_SER::Progress() const {
    return progressPercent(Address.load(), StartAddress.load(), EndAddress.load());
}

bool Tarm_SER::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(idleMutex_);
    return idleCv_.wait_for(lock, timeout, [this] { return State.load() == kStateIdle; });
}

bool Tarm_SER::WaitPortTried(std::chrono::milliseconds timeout) {
    std::unique_lock lock(idleMutex_);
    return idleCv_.wait_for(lock, timeout, [this] { return PortTried.load(); });
}

bool Tarm_SER::ProtectionAccepted(std::uint32_t expected) const {
    // -1 stands for no word but casts to 0xFFFFFFFF, which is also a possible word, so the status
    // is passed along to tell them apart.
    return protectionAccepted(Protection.load() == ProtectionStatus::Answered,
                              static_cast<std::uint32_t>(ProtectionWord.load()), expected);
}

std::string Tarm_SER::PortError() const {
    std::lock_guard lock(opMutex_);
    return portError_;
}

// ---------------------------------------------------------------------------
// Worker

void Tarm_SER::wake() {
    { std::lock_guard lock(wakeMutex_); }
    // The empty lock above makes the notify wait until a sleeper has either seen the change or is
    // really asleep. Without it, a wake between the sleeper's check and its sleep would be lost.
    wakeCv_.notify_all();
}

void Tarm_SER::notifyIdle() {
    { std::lock_guard lock(idleMutex_); }
    idleCv_.notify_all();
}

void Tarm_SER::run() {
    openPort();
    while (!terminate_) serveOnce();
    // The wire was built on a reference to the port, so it goes first.
    wire_.reset();
    port_.reset();
}

// The state to serve and its operation. A state the window set to idle
// directly (Cancel) ends the transfer here, and its file is given back.
std::pair<std::int32_t, std::uint64_t> Tarm_SER::takeState() {
    bool stoppedByWindow = false;
    std::pair<std::int32_t, std::uint64_t> taken;
    {
        std::lock_guard lock(opMutex_);
        // State and number are read under one lock, so a step never serves a new operation under
        // an old number.
        taken = {State.load(), generation_};
        // A new operation starts with the whole retry budget.
        if (generation_ != servedGeneration_) {
            servedGeneration_ = generation_;
            budget_.reset();
        }
        if (taken.first == kStateIdle && Outcome.load() == LinkOutcome::Running) {
            closeTransferLocked();
            Outcome = LinkOutcome::Stopped;
            if (Protection.load() == ProtectionStatus::Pending) Protection = ProtectionStatus::Failed;
            stoppedByWindow = true;
        }
    }
    if (stoppedByWindow) notifyIdle();
    return taken;
}

void Tarm_SER::serveOnce() {
    // Test requests go out between steps, so they cannot mix with a block's request and its
    // answer.
    if (testRequest_.exchange(false)) testRequestStep();
    const auto [state, generation] = takeState();
    switch (state) {
    case kStateRead: readStep(generation); break;
    case kStateErase: eraseStep(generation); break;
    case kStateWrite: writeStep(generation); break;
    case kStateReset: endOperation(generation, LinkOutcome::Done); break;
    case kStateProtection: protectionStep(generation); break;
    default: {
        // Idle (or a state nobody serves): sleep until a start wakes us.
        std::unique_lock lock(wakeMutex_);
        // A state just found to have no step does not count as a reason to wake, which keeps the
        // loop from spinning on it. Other changes, such as Cancel, are noticed after at most about
        // 20 ms, when the wait runs out.
        wakeCv_.wait_for(lock, kIdleRecheck, [this, state] {
            const auto s = State.load();
            return terminate_.load() || testRequest_.load() || (s != kStateIdle && s != state);
        });
        return;
    }
    }
    std::this_thread::yield();
}

void Tarm_SER::openPort() {
    std::string error;
    if (!openPort_) {
        error = std::string(kOpenError) + PortName;
    } else if (auto opened = openPort_(PortName); !opened) {
        error = opened.error().message;
    } else {
        port_ = std::move(*opened);
        wire_ = std::make_unique<BootWire>(*port_, &terminate_);
    }
    {
        std::lock_guard lock(opMutex_);
        portError_ = error;
        PortOpen = error.empty() ? 1 : 0;
    }
    BlockCount = 0;
    {
        // PortTried is set after portError_ and PortOpen, so a thread released from WaitPortTried
        // finds the result in place. Holding idleMutex_ keeps that waiter from missing the change.
        std::lock_guard lock(idleMutex_);
        PortTried = true;
    }
    idleCv_.notify_all();
}

bool Tarm_SER::portUsable() const { return wire_ && PortOpen.load() == 1; }

// Assigning an empty Transfer closes the source file through its deleter and drops the bytes
// received. Call with opMutex_ held.
void Tarm_SER::closeTransferLocked() { transfer_ = Transfer{}; }

void Tarm_SER::endOperation(std::uint64_t generation, LinkOutcome outcome) {
    {
        std::lock_guard lock(opMutex_);
        if (generation != generation_) return;  // stopped or restarted meanwhile
        // A read replaces its file only when every block came; the file is
        // written before the window can see idle, so a read-back file is
        // complete when the state reads 0.
        if (outcome == LinkOutcome::Done && transfer_.reading) {
            if (!core::util::writeFileAtomic(core::util::pathFromUtf8(transfer_.target), transfer_.received)) {
                ErrorFlag = 1;
                outcome = LinkOutcome::Failed;
            }
        }
        closeTransferLocked();
        Outcome = outcome;
        // Raising the number makes a second ending from the same step do nothing. State follows
        // Outcome, so a reader that sees idle finds the outcome already set.
        ++generation_;
        State = kStateIdle;
    }
    notifyIdle();
}

void Tarm_SER::portFailed(std::uint64_t generation, const core::Error& error) {
    wire_.reset();
    port_.reset();
    {
        std::lock_guard lock(opMutex_);
        // Steps that find no usable port pass an empty error, which keeps the text of the failure
        // that closed it.
        if (!error.message.empty()) portError_ = error.message;
        PortOpen = 0;
    }
    ErrorFlag = 1;
    if (State.load() == kStateProtection && Protection.load() == ProtectionStatus::Pending) {
        Protection = ProtectionStatus::Failed;
    }
    endOperation(generation, LinkOutcome::PortError);
}

// A failed try of the current block: true when the operation ended on it.
bool Tarm_SER::blockFailed(std::uint64_t generation) {
    // While the budget lasts, State and Address stay as they are, so the next pass tries the same
    // block again. RetryCount adds up over the whole operation, whereas the budget starts afresh
    // after a good block.
    ErrorFlag = 1;
    ++RetryCount;
    if (budget_.failed(clock_->now())) {
        endOperation(generation, LinkOutcome::Failed);
        return true;
    }
    return false;
}

// The current block went through: the next one. True when that was the last.
bool Tarm_SER::blockDone(std::uint64_t generation) {
    bool done = false;
    {
        std::lock_guard lock(opMutex_);
        if (generation != generation_) return false;  // stopped: the block is dropped
        budget_.reset();
        ++BlockCount;
        Address += static_cast<std::uint32_t>(kBlockSize);
        // The distance covered is compared, not the end address, so the unsigned difference holds
        // even if Address wraps past 0. A length of two and a half blocks is done after the third.
        done = Address.load() - StartAddress.load() >= transferLength_;
    }
    if (done) endOperation(generation, LinkOutcome::Done);
    return done;
}

void Tarm_SER::noteAckFallback(AckTimingFault fault) {
    if (fault == AckTimingFault::None) return;
    std::lock_guard lock(opMutex_);
    // BlockCount holds finished blocks, so with two done the faulty reply belongs to block 3. A
    // reply without a fault returns above and leaves an earlier record alone.
    ackFallback_ = {fault, BlockCount.load() + 1, Address.load()};
}

// An error here means the port failed; a garbled or missing answer comes back as a reply whose
// answer is not good, which callers may ask for again.
core::Result<DataReply> Tarm_SER::askData(std::uint8_t area, std::uint32_t address, std::uint16_t length) {
    if (auto sent = wire_->send(buildRequest(area, address, kCommandRead, length)); !sent) {
        return std::unexpected(sent.error());
    }
    return wire_->receiveDataAnswer();
}

core::Result<bool> Tarm_SER::askAcknowledged(std::string_view frame) {
    if (auto sent = wire_->send(frame); !sent) return std::unexpected(sent.error());
    auto reply = wire_->waitAcknowledge();
    if (!reply) return std::unexpected(reply.error());
    // Noted before the caller acts on the reply, while BlockCount and Address still belong to this
    // block.
    noteAckFallback(reply->fallback);
    return reply->acknowledged;
}

void Tarm_SER::readStep(std::uint64_t generation) {
    if (!portUsable()) return portFailed(generation, {});
    budget_.beginTry(clock_->now());
    auto reply = askData(Area.load(), Address.load(), kBlockSize);
    if (!reply) return portFailed(generation, reply.error());
    if (!reply->answer.good) {
        // The pause is skipped when the budget is spent, since the operation has then already
        // ended.
        if (!blockFailed(generation)) clock_->sleepFor(kReadRetryPause);
        return;
    }
    storeBlock(generation, reply->answer);
}

// Keeps a block read: only whole blocks, as many bytes as were decoded.
void Tarm_SER::storeBlock(std::uint64_t generation, const DataAnswer& answer) {
    {
        std::lock_guard lock(opMutex_);
        if (generation != generation_ || !transfer_.reading) return;  // stopped: the block is dropped
        const std::size_t count = std::min<std::size_t>(answer.count, kBlockSize);
        transfer_.received.append(reinterpret_cast<const char*>(answer.bytes.data()), count);
    }
    // Called with the lock released, because blockDone takes opMutex_ itself and checks the
    // generation again.
    blockDone(generation);
}

// Reads the next block of the file into Buffer, zero-padded. False when the
// operation ended (the file failed) or was stopped.
bool Tarm_SER::loadBlock(std::uint64_t generation) {
    bool readFailed = false;
    {
        std::lock_guard lock(opMutex_);
        if (generation != generation_ || !transfer_.source) return false;
        Buffer.fill(0);
        // A short read at the end of the file is normal and leaves the zeros behind it; ferror
        // below separates that from a real read error.
        std::fread(Buffer.data(), 1, kBlockSize, transfer_.source.get());
        readFailed = std::ferror(transfer_.source.get()) != 0;
    }
    if (readFailed) {
        ErrorFlag = 1;
        endOperation(generation, LinkOutcome::Failed);
    }
    return !readFailed;
}

void Tarm_SER::writeStep(std::uint64_t generation) {
    bool done = false;
    {
        std::lock_guard lock(opMutex_);
        if (generation != generation_) return;
        // Checked before anything is sent, so an empty file, with length 0, ends as Done without a
        // request.
        done = Address.load() - StartAddress.load() >= transferLength_;
    }
    if (done) return endOperation(generation, LinkOutcome::Done);
    if (!portUsable()) return portFailed(generation, {});
    // A block that failed goes out again from the buffer, to the same address.
    if (!RetryFlag.load() && !loadBlock(generation)) return;
    RetryFlag = 0;
    budget_.beginTry(clock_->now());
    auto acknowledged = askAcknowledged(buildWriteRequest(Area.load(), Address.load(), Buffer));
    if (!acknowledged) return portFailed(generation, acknowledged.error());
    if (!*acknowledged) {
        // The file position is already past this block, so the flag makes the next step skip
        // loadBlock and send Buffer again.
        RetryFlag = 1;
        blockFailed(generation);
        return;
    }
    blockDone(generation);
}

void Tarm_SER::eraseStep(std::uint64_t generation) {
    if (!portUsable()) return portFailed(generation, {});
    auto acknowledged = askAcknowledged(buildRequest(Area.load(), Address.load(), kCommandErase, 0));
    if (!acknowledged) return portFailed(generation, acknowledged.error());
    if (!*acknowledged) ErrorFlag = 1;
    // State stays at erase during the pause, so start calls get Busy until it is over. An erase
    // that is not acknowledged fails without a retry.
    clock_->sleepFor(kErasePause);
    endOperation(generation, *acknowledged ? LinkOutcome::Done : LinkOutcome::Failed);
}

void Tarm_SER::protectionStep(std::uint64_t generation) {
    ProtectionWord = -1;
    if (!portUsable()) return portFailed(generation, {});
    // No failures yet means this is the first try, because takeState reset the budget for the new
    // operation. The count of silent tries starts over with it.
    if (budget_.failures() == 0) silentQueries_ = 0;
    budget_.beginTry(clock_->now());
    auto reply = askData(kAreaProgram, kProtectionBlock.first, kBlockSize);
    if (!reply) return portFailed(generation, reply.error());
    const bool good = reply->answer.good;
    ProtectionStatus status = ProtectionStatus::Answered;
    if (!good) {
        // A garbled answer is asked again within the block's budget; a
        // device that stays silent is given up sooner.
        ErrorFlag = 1;
        ++RetryCount;
        if (reply->silent) ++silentQueries_;
        const bool spent = budget_.failed(clock_->now());
        if (!spent && silentQueries_ < kMaxSilentQueries) {
            clock_->sleepFor(kReadRetryPause);
            return;
        }
        // The last try decides the status: silence gives NoAnswer, a garbled reply BadAnswer,
        // whatever the tries before it gave.
        status = reply->silent ? ProtectionStatus::NoAnswer : ProtectionStatus::BadAnswer;
    }
    {
        std::lock_guard lock(opMutex_);
        if (generation != generation_) return;
        // The word is stored before the status, so a reader that sees Answered finds the word
        // already there. After a failed query the status, not the word, tells that nothing valid
        // came.
        ProtectionWord = static_cast<std::int32_t>(protectionWordFromBlock(reply->answer.bytes));
        Protection = status;
    }
    endOperation(generation, good ? LinkOutcome::Done : LinkOutcome::Failed);
}

void Tarm_SER::testRequestStep() {
    if (!portUsable()) return;
    // The answer is dropped; a write block waiting to be sent again stays.
    if (auto reply = askData(kAreaExternal, 0, kTestRequestLength); !reply) {
        std::uint64_t generation;
        {
            std::lock_guard lock(opMutex_);
            // A test request has no operation of its own, so a port failure is reported under the
            // current number and ends whatever is running.
            generation = generation_;
        }
        portFailed(generation, reply.error());
    }
}

}  // namespace kelvaro::link
