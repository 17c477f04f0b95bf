#include "link/arm_usb.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/util/path_text.h"
#include "link/messages.h"

namespace kelvaro::link {

namespace {

// The maintenance panel's fixed test request: 57 bytes of external memory at 0.
constexpr std::uint16_t kTestRequestLength = 0x39;
constexpr std::chrono::milliseconds kReadRetryPause{10};
constexpr std::chrono::milliseconds kErasePause{30};
constexpr std::chrono::milliseconds kIdleRecheck{20};
constexpr std::size_t kDecodedCountIndex = 129;

// An acknowledgement, also when the end of the previous reply (its line
// end, sent after a pause) arrived after the purge and stands before it.
bool acknowledged(std::string_view reply) {
    if (isAcknowledgement(reply)) return true;
    const auto start = reply.find_first_not_of("\r\n");
    return start != 0 && start != std::string_view::npos && isAcknowledgement(reply.substr(start));
}

// Long waits are cut into slices so that closing the link is not held up
// by a reply time-out.
std::chrono::milliseconds waitSlice(Clock::duration left) {
    return std::min(std::chrono::ceil<std::chrono::milliseconds>(left),
                    std::chrono::milliseconds(100));
}

}  // namespace

Tarm_SER::Tarm_SER(SerialPortFactory portFactory, Clock* clock)
    : portFactory_(std::move(portFactory)), clock_(clock ? clock : &systemClock()) {}

Tarm_SER::~Tarm_SER() {
    terminate_ = true;
    wake();
    if (worker_) worker_->wait();
    std::lock_guard lock(opMutex_);
    closeTransferFileLocked();
}

void Tarm_SER::FileCloser::operator()(std::FILE* file) const { std::fclose(file); }

Tarm_SER::File Tarm_SER::openFile(const std::string& utf8Path, bool forWriting) {
    const std::filesystem::path path = core::util::pathFromUtf8(utf8Path);
#ifdef _WIN32
    return File(::_wfopen(path.c_str(), forWriting ? L"wb" : L"rb"));
#else
    return File(std::fopen(path.c_str(), forWriting ? "wb" : "rb"));
#endif
}

void Tarm_SER::SetPortName(std::string name) { PortName = std::move(name); }

void Tarm_SER::SetTransferFileName(std::string name) {
    std::lock_guard lock(opMutex_);
    TransferFileName = std::move(name);
}

void Tarm_SER::Start() {
    if (worker_) return;
    worker_.reset(QThread::create([this] { run(); }));
    worker_->start();
}

void Tarm_SER::SetOperationEndedCallback(std::function<void()> callback) {
    onOperationEnded_ = std::move(callback);
}

// ---------------------------------------------------------------------------
// Start operations (window thread)

StartResult Tarm_SER::beginOperation(std::int32_t state) {
    ++generation_;
    ErrorFlag = 0;
    BlockCount = 0;
    RetryCount = 0;
    Outcome = LinkOutcome::Running;
    State = state;
    wake();
    return StartResult::Started;
}

StartResult Tarm_SER::startRead(std::uint8_t area, std::optional<Region> region, std::uint32_t length) {
    std::lock_guard lock(opMutex_);
    if (State.load() != kStateIdle) return StartResult::Busy;
    if (!region) return StartResult::NoRegion;
    if (length > region->size()) return StartResult::TooLong;
    const std::uint32_t bytes = length == 0 ? region->size() : length;
    File file = openFile(TransferFileName, true);
    if (!file) return StartResult::FileError;
    TransferFile = std::move(file);
    Area = area;
    StartAddress = region->first;
    Address = region->first;
    EndAddress = endAddressFor(region->first, bytes);
    transferLength_ = bytes;
    return beginOperation(kStateRead);
}

StartResult Tarm_SER::startWrite(std::uint8_t area, std::optional<Region> region, std::uint32_t& fileLength) {
    std::lock_guard lock(opMutex_);
    if (State.load() != kStateIdle) return StartResult::Busy;
    if (!region) return StartResult::NoRegion;
    File file = openFile(TransferFileName, false);
    if (!file) return StartResult::FileError;
    long size = -1;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return StartResult::FileError;
    fileLength = static_cast<std::uint32_t>(std::min<long>(size, 0x7FFFFFFF));
    // An image that does not fit is refused before anything is written:
    // it would run into the next region.
    if (static_cast<unsigned long>(size) > region->size()) return StartResult::TooLong;
    TransferFile = std::move(file);
    Area = area;
    StartAddress = region->first;
    Address = region->first;
    // An empty file moves no block; its end stays at the start so the
    // progress reads 0 and no address wraps.
    EndAddress = size == 0 ? region->first : endAddressFor(region->first, fileLength);
    transferLength_ = fileLength;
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
    Area = kAreaExternal;
    Address = kEraseAddress;
    StartAddress = kEraseAddress;
    EndAddress = kEraseAddress;
    return beginOperation(kStateErase);
}

StartResult Tarm_SER::StartProtectionQuery() {
    std::lock_guard lock(opMutex_);
    if (State.load() != kStateIdle) return StartResult::Busy;
    Area = kAreaProgram;
    Address = kProtectionBlock.first;
    StartAddress = kProtectionBlock.first;
    EndAddress = kProtectionBlock.last;
    ProtectionWord = -1;
    Protection = ProtectionStatus::Pending;
    return beginOperation(kStateProtection);
}

void Tarm_SER::RequestReset() {
    {
        std::lock_guard lock(opMutex_);
        // A transfer cut short by the reset gives its file back.
        closeTransferFileLocked();
        if (Protection.load() == ProtectionStatus::Pending) Protection = ProtectionStatus::Failed;
        ++generation_;
        Outcome = LinkOutcome::Running;
        State = kStateReset;
    }
    wake();
}

void Tarm_SER::StopTransfer() {
    {
        std::lock_guard lock(opMutex_);
        ++generation_;
        closeTransferFileLocked();
        if (State.load() != kStateIdle || Outcome.load() == LinkOutcome::Running) {
            Outcome = LinkOutcome::Stopped;
        }
        if (Protection.load() == ProtectionStatus::Pending) Protection = ProtectionStatus::Failed;
        State = kStateIdle;
    }
    { std::lock_guard lock(idleMutex_); }
    idleCv_.notify_all();
}

void Tarm_SER::Cancel() {
    State = kStateIdle;
    wake();
}

void Tarm_SER::SendTestRequest() {
    testRequest_ = true;
    wake();
}

// ---------------------------------------------------------------------------
// Queries (any thread)

LinkSnapshot Tarm_SER::snapshot() const {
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
    shot.transferFileOpen = TransferFile != nullptr;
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
    wakeCv_.notify_all();
}

void Tarm_SER::run() {
    openPort();
    while (!terminate_) {
        if (testRequest_.exchange(false)) testRequestStep();

        std::int32_t state;
        std::uint64_t generation;
        bool stoppedByWindow = false;
        {
            std::lock_guard lock(opMutex_);
            state = State.load();
            generation = generation_;
            // A new operation starts with a clean failure count.
            if (generation != servedGeneration_) {
                servedGeneration_ = generation;
                blockFailures_ = 0;
            }
            // The window may set the state to idle directly (Cancel): the
            // transfer ends here and its file is given back.
            if (state == kStateIdle && Outcome.load() == LinkOutcome::Running) {
                closeTransferFileLocked();
                Outcome = LinkOutcome::Stopped;
                if (Protection.load() == ProtectionStatus::Pending) Protection = ProtectionStatus::Failed;
                stoppedByWindow = true;
            }
        }
        if (stoppedByWindow) {
            { std::lock_guard lock(idleMutex_); }
            idleCv_.notify_all();
            if (onOperationEnded_) onOperationEnded_();
        }

        switch (state) {
        case kStateRead: readStep(generation); break;
        case kStateErase: eraseStep(generation); break;
        case kStateWrite: writeStep(generation); break;
        case kStateReset: endOperation(generation, LinkOutcome::Done); break;
        case kStateProtection: protectionStep(generation); break;
        default: {
            // Idle (or a state nobody serves): sleep until a start wakes us.
            std::unique_lock lock(wakeMutex_);
            wakeCv_.wait_for(lock, kIdleRecheck, [this, state] {
                const auto s = State.load();
                return terminate_.load() || testRequest_.load() ||
                       (s != kStateIdle && s != state);
            });
            continue;
        }
        }
        std::this_thread::yield();
    }
    if (port_) port_->close();
    port_.reset();
}

void Tarm_SER::openPort() {
    port_ = portFactory_ ? portFactory_() : nullptr;
    std::string error;
    if (!port_) {
        error = std::string(kOpenError) + PortName;
    } else if (auto opened = port_->open(PortName); !opened) {
        error = opened.error().message;
        port_.reset();
    }
    {
        std::lock_guard lock(opMutex_);
        portError_ = error;
        PortOpen = error.empty() ? 1 : 0;
    }
    BlockCount = 0;
    {
        std::lock_guard lock(idleMutex_);
        PortTried = true;
    }
    idleCv_.notify_all();
    if (onOperationEnded_) onOperationEnded_();
}

bool Tarm_SER::portUsable() { return port_ && port_->isOpen() && PortOpen.load() == 1; }

void Tarm_SER::closeTransferFileLocked() { TransferFile.reset(); }

void Tarm_SER::endOperation(std::uint64_t generation, LinkOutcome outcome) {
    {
        std::lock_guard lock(opMutex_);
        if (generation != generation_) return;  // stopped or restarted meanwhile
        closeTransferFileLocked();
        Outcome = outcome;
        ++generation_;
        // The file is closed before the window can see idle, so a read-back
        // file is complete when the state reads 0.
        State = kStateIdle;
    }
    { std::lock_guard lock(idleMutex_); }
    idleCv_.notify_all();
    if (onOperationEnded_) onOperationEnded_();
}

void Tarm_SER::portFailed(std::uint64_t generation, const std::string& message) {
    if (port_) port_->close();
    {
        std::lock_guard lock(opMutex_);
        if (!message.empty()) portError_ = message;
        PortOpen = 0;
    }
    ErrorFlag = 1;
    if (State.load() == kStateProtection && Protection.load() == ProtectionStatus::Pending) {
        Protection = ProtectionStatus::Failed;
    }
    endOperation(generation, LinkOutcome::PortError);
}

bool Tarm_SER::blockFailed(std::uint64_t generation) {
    ErrorFlag = 1;
    ++RetryCount;
    ++blockFailures_;
    if (blockFailures_ >= kMaxBlockFailures || clock_->now() - blockStarted_ >= kMaxBlockTime) {
        endOperation(generation, LinkOutcome::Failed);
        return true;
    }
    return false;
}

void Tarm_SER::readStep(std::uint64_t generation) {
    if (!portUsable()) return portFailed(generation, {});
    if (blockFailures_ == 0) blockStarted_ = clock_->now();
    portHardError_ = false;
    if (!SendRequest(Area.load(), Address.load(), kCommandRead, kBlockSize)) {
        return portFailed(generation, wireError_);
    }
    const bool good = ReceiveDataAnswer();
    if (portHardError_) return portFailed(generation, wireError_);
    if (!good) {
        if (!blockFailed(generation)) clock_->sleepFor(kReadRetryPause);
        return;
    }
    bool done = false;
    bool fileFailed = false;
    {
        std::lock_guard lock(opMutex_);
        if (generation != generation_) return;  // stopped: the block is dropped
        const std::size_t count = std::min<std::size_t>(Buffer[kDecodedCountIndex], kBlockSize);
        if (!TransferFile || std::fwrite(Buffer.data(), 1, count, TransferFile.get()) != count) {
            fileFailed = true;
        } else {
            blockFailures_ = 0;
            ++BlockCount;
            Address += static_cast<std::uint32_t>(kBlockSize);
            done = Address.load() - StartAddress.load() >= transferLength_;
        }
    }
    if (fileFailed) {
        ErrorFlag = 1;
        endOperation(generation, LinkOutcome::Failed);
    } else if (done) {
        endOperation(generation, LinkOutcome::Done);
    }
}

void Tarm_SER::writeStep(std::uint64_t generation) {
    bool done = false;
    {
        std::lock_guard lock(opMutex_);
        if (generation != generation_) return;
        done = Address.load() - StartAddress.load() >= transferLength_;
    }
    if (done) return endOperation(generation, LinkOutcome::Done);
    if (!portUsable()) return portFailed(generation, {});

    if (!RetryFlag.load()) {
        bool readFailed = false;
        {
            std::lock_guard lock(opMutex_);
            if (generation != generation_ || !TransferFile) return;
            std::fill(Buffer.begin(), Buffer.begin() + kBlockSize, 0);
            std::fread(Buffer.data(), 1, kBlockSize, TransferFile.get());
            readFailed = std::ferror(TransferFile.get()) != 0;
        }
        if (readFailed) {
            ErrorFlag = 1;
            return endOperation(generation, LinkOutcome::Failed);
        }
    }
    RetryFlag = 0;
    if (blockFailures_ == 0) blockStarted_ = clock_->now();

    portHardError_ = false;
    if (!SendWriteRequest(Area.load(), Address.load(), kBlockSize)) {
        return portFailed(generation, wireError_);
    }
    const bool acknowledged = WaitAcknowledge();
    if (portHardError_) return portFailed(generation, wireError_);
    if (!acknowledged) {
        RetryFlag = 1;  // the same buffer goes out again, to the same address
        blockFailed(generation);
        return;
    }
    {
        std::lock_guard lock(opMutex_);
        if (generation != generation_) return;
        blockFailures_ = 0;
        ++BlockCount;
        Address += static_cast<std::uint32_t>(kBlockSize);
        done = Address.load() - StartAddress.load() >= transferLength_;
    }
    if (done) endOperation(generation, LinkOutcome::Done);
}

void Tarm_SER::eraseStep(std::uint64_t generation) {
    if (!portUsable()) return portFailed(generation, {});
    portHardError_ = false;
    if (!SendRequest(Area.load(), Address.load(), kCommandErase, 0)) {
        return portFailed(generation, wireError_);
    }
    const bool acknowledged = WaitAcknowledge();
    if (portHardError_) return portFailed(generation, wireError_);
    if (!acknowledged) ErrorFlag = 1;
    clock_->sleepFor(kErasePause);
    endOperation(generation, acknowledged ? LinkOutcome::Done : LinkOutcome::Failed);
}

void Tarm_SER::protectionStep(std::uint64_t generation) {
    ProtectionWord = -1;
    if (!portUsable()) return portFailed(generation, {});
    if (blockFailures_ == 0) {
        blockStarted_ = clock_->now();
        silentQueries_ = 0;
    }
    portHardError_ = false;
    if (!SendRequest(kAreaProgram, kProtectionBlock.first, kCommandRead, kBlockSize)) {
        return portFailed(generation, wireError_);
    }
    const bool good = ReceiveDataAnswer();
    if (portHardError_) return portFailed(generation, wireError_);
    ProtectionStatus status = ProtectionStatus::Answered;
    if (!good) {
        // A garbled answer is asked again within the block bound; a device
        // that stays silent is given up sooner.
        ErrorFlag = 1;
        ++RetryCount;
        if (answerSilent_) ++silentQueries_;
        ++blockFailures_;
        const bool givenUp = silentQueries_ >= kMaxSilentQueries || blockFailures_ >= kMaxBlockFailures ||
                             clock_->now() - blockStarted_ >= kMaxBlockTime;
        if (!givenUp) {
            clock_->sleepFor(kReadRetryPause);
            return;
        }
        status = answerSilent_ ? ProtectionStatus::NoAnswer : ProtectionStatus::BadAnswer;
    }
    {
        std::lock_guard lock(opMutex_);
        if (generation != generation_) return;
        ProtectionWord = static_cast<std::int32_t>(protectionWordFromBlock(Buffer));
        Protection = status;
    }
    endOperation(generation, good ? LinkOutcome::Done : LinkOutcome::Failed);
}

void Tarm_SER::testRequestStep() {
    if (!portUsable()) return;
    // The block buffer may hold a write block waiting to be sent again.
    const auto saved = Buffer;
    portHardError_ = false;
    if (SendRequest(kAreaExternal, 0, kCommandRead, kTestRequestLength)) ReceiveDataAnswer();
    Buffer = saved;
    if (portHardError_) {
        std::uint64_t generation;
        {
            std::lock_guard lock(opMutex_);
            generation = generation_;
        }
        portFailed(generation, wireError_);
    }
}

// ---------------------------------------------------------------------------
// Wire

bool Tarm_SER::sendFrame(std::size_t length) {
    if (auto purged = port_->purge(); !purged) {
        portHardError_ = true;
        wireError_ = purged.error().message;
        return false;
    }
    if (auto written = port_->write(std::string_view(TxFrame.data(), length)); !written) {
        portHardError_ = true;
        wireError_ = written.error().message;
        return false;
    }
    return true;
}

bool Tarm_SER::SendRequest(std::uint8_t area, std::uint32_t address, std::uint8_t command,
                           std::uint16_t length) {
    const std::string frame = buildRequest(area, address, command, length);
    std::memcpy(TxFrame.data(), frame.data(), frame.size());
    return sendFrame(frame.size());
}

bool Tarm_SER::SendWriteRequest(std::uint8_t area, std::uint32_t address, std::uint16_t length) {
    const std::uint16_t bytes = std::min<std::uint16_t>(length, kBlockSize);
    const std::string frame =
        buildWriteRequest(area, address, std::span<const std::uint8_t>(Buffer.data(), bytes));
    std::memcpy(TxFrame.data(), frame.data(), frame.size());
    return sendFrame(frame.size());
}

bool Tarm_SER::ReceiveDataAnswer() {
    std::fill(Buffer.begin(), Buffer.begin() + kBlockSize, 0);
    Buffer[kDecodedCountIndex] = 0;
    bool good = false;
    auto failPort = [this](const std::string& message) {
        portHardError_ = true;
        wireError_ = message.empty() ? std::string(kReadError) : message;
        return false;
    };

    // The answer is taken once a whole answer's worth of characters is
    // waiting; the request is given up when that has not happened within
    // the time-out.
    const auto deadline = clock_->now() + kDataAnswerTimeout;
    answerSilent_ = true;
    for (;;) {
        const int waiting = port_->bytesWaiting();
        if (waiting < 0) return failPort({});
        if (waiting > 0) answerSilent_ = false;
        if (static_cast<std::size_t>(waiting) >= kDataAnswerLength) {
            auto text = port_->read(kDataAnswerBufferSize);
            if (!text) return failPort(text.error().message);
            const DataAnswer answer = decodeDataAnswer(*text);
            std::copy(answer.bytes.begin(), answer.bytes.end(), Buffer.begin());
            Buffer[kDecodedCountIndex] = static_cast<std::uint8_t>(answer.count);
            good = answer.good;
            break;
        }
        const auto now = clock_->now();
        if (now >= deadline) break;
        if (terminate_) break;
        auto arrived = port_->waitForInput(waitSlice(deadline - now));
        if (!arrived) return failPort(arrived.error().message);
    }
    // Whatever else came is not part of this answer.
    for (int waiting = port_->bytesWaiting(); waiting > 0; waiting = port_->bytesWaiting()) {
        if (auto dropped = port_->read(static_cast<std::size_t>(waiting)); !dropped) {
            return failPort(dropped.error().message);
        }
    }
    return good;
}

bool Tarm_SER::WaitAcknowledge() {
    auto failPort = [this](const std::string& message) {
        portHardError_ = true;
        wireError_ = message.empty() ? std::string(kReadError) : message;
        return false;
    };

    // Nothing at all within the time-out: no acknowledgement.
    const auto deadline = clock_->now() + kAckFirstByteTimeout;
    for (;;) {
        const int waiting = port_->bytesWaiting();
        if (waiting < 0) return failPort({});
        if (waiting > 0) break;
        const auto now = clock_->now();
        if (terminate_) return false;
        if (now >= deadline) {
            ackTimingFailed(AckTimingFault::NoReply);
            return false;
        }
        auto arrived = port_->waitForInput(waitSlice(deadline - now));
        if (!arrived) return failPort(arrived.error().message);
    }
    // The reply is taken as it comes. Its first seven characters decide:
    // once "O.K." stands at offsets 3 to 6 nothing that follows can change
    // the outcome, so the reply ends there while the device has shown that
    // it sends its replies in one go; anything else ends after one quiet
    // period without a new byte, as a reply that is still arriving may yet
    // complete. Line ends alone are what the previous reply left behind:
    // the reply itself is still to come, within the time-out.
    std::string reply;
    for (;;) {
        auto piece = port_->read(kAckBufferSize - reply.size());
        if (!piece) return failPort(piece.error().message);
        reply += *piece;
        // The end of the previous reply came after that reply was taken.
        if (!reply.empty() && reply.find_first_not_of("\r\n") != 0) ackTimingFailed(AckTimingFault::LateTail);
        if (!quietAcks_ && acknowledged(reply)) break;
        if (reply.size() >= kAckBufferSize) return ackDecided(reply);
        const bool leftoverOnly = reply.find_first_not_of("\r\n") == std::string::npos;
        auto wait = kAckQuietTime;
        if (leftoverOnly) {
            const auto now = clock_->now();
            if (terminate_) return false;
            if (now >= deadline) {
                ackTimingFailed(AckTimingFault::NoReply);
                return false;
            }
            wait = waitSlice(deadline - now);
        }
        const auto waitStarted = clock_->now();
        auto arrived = port_->waitForInput(wait);
        if (!arrived) return failPort(arrived.error().message);
        if (!*arrived && !leftoverOnly) return ackDecided(reply);
        // A device that stops inside its reply may stop as long after its
        // "O.K.", where the drain would no longer wait for it.
        if (*arrived && !leftoverOnly && clock_->now() - waitStarted > kAckDrainTime) {
            ackTimingFailed(AckTimingFault::Paused);
        }
    }
    return drainReply();
}

bool Tarm_SER::ackDecided(std::string_view reply) {
    if (acknowledged(reply)) return true;
    ackTimingFailed(AckTimingFault::NoOk);
    return false;
}

void Tarm_SER::ackTimingFailed(AckTimingFault fault) {
    if (quietAcks_) return;
    quietAcks_ = true;
    std::lock_guard lock(opMutex_);
    ackFallback_ = {fault, BlockCount.load() + 1, Address.load()};
}

bool Tarm_SER::drainReply() {
    // What the device sends after its "O.K." (a line end, more text) is
    // taken while it keeps coming without a pause; later bytes are dropped
    // by the purge before the next request.
    const auto limit = clock_->now() + kAckDrainLimit;
    for (;;) {
        const int waiting = port_->bytesWaiting();
        if (waiting < 0) {
            portHardError_ = true;
            wireError_ = kReadError;
            return false;
        }
        if (waiting > 0) {
            if (auto dropped = port_->read(static_cast<std::size_t>(waiting)); !dropped) {
                portHardError_ = true;
                wireError_ = dropped.error().message;
                return false;
            }
        }
        if (clock_->now() >= limit) return true;
        auto arrived = port_->waitForInput(kAckDrainTime);
        if (!arrived || !*arrived) return true;
    }
}

}  // namespace kelvaro::link
