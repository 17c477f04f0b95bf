#include "devsim/simulator.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "core/util/atomic_file.h"

namespace kelvaro::devsim {

namespace {

using SteadyClock = std::chrono::steady_clock;

// An incomplete request that gets no further characters for this long is
// dropped, so one broken frame does not block the line.
constexpr auto kStaleInput = std::chrono::seconds(1);

SteadyClock::duration lineTime(std::size_t characters) {
    return std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(static_cast<double>(characters) / kLineCharsPerSecond));
}

// Sleeps until `when`: the last stretch is spent spinning, because a
// sleeping thread wakes up late on a busy machine and a late wake-up here
// shows as a slower line.
void waitUntil(SteadyClock::time_point when) {
    constexpr auto kSpin = std::chrono::microseconds(400);
    if (SteadyClock::now() + kSpin < when) std::this_thread::sleep_until(when - kSpin);
    while (SteadyClock::now() < when) {
    }
}

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Simulator::Simulator(Options options)
    : options_(std::move(options)), loader_(options_), lineEndRandom_(options_.faultSeed) {}

Simulator::~Simulator() { stop(); }

core::Result<std::string> Simulator::start() {
    if (pty_.isOpen()) return portPath_;
    auto path = pty_.open(B115200, true);
    if (!path) return path;
    portPath_ = *path;
    const std::tuple<const char*, const std::string*, std::FILE**> files[] = {
        {"log file ", &options_.logPath, &log_}, {"trace file ", &options_.tracePath, &trace_}};
    for (const auto& [what, name, file] : files) {
        if (name->empty()) continue;
        *file = std::fopen(name->c_str(), "w");
        if (!*file) {
            auto error = core::fail(core::ErrorKind::Io, errnoText((what + *name).c_str()));
            stop();
            return error;
        }
    }
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return portPath_;
}

void Simulator::stop() {
    stop_ = true;
    pty_.wake();
    if (thread_.joinable()) thread_.join();
    pty_.close();
    for (std::FILE** file : {&log_, &trace_}) {
        if (*file) std::fclose(*file);
        *file = nullptr;
    }
}

std::vector<std::uint8_t> Simulator::readMemory(std::uint8_t area, std::uint32_t address,
                                                std::size_t length) const {
    std::lock_guard lock(mutex_);
    return loader_.read(area, address, length);
}

void Simulator::writeMemory(std::uint8_t area, std::uint32_t address, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    loader_.write(area, address, bytes);
}

void Simulator::setProtectionWord(std::uint32_t word) {
    std::lock_guard lock(mutex_);
    loader_.setProtectionWord(word);
}

Counters Simulator::counters() const {
    std::lock_guard lock(mutex_);
    return loader_.counters();
}

std::vector<std::string> Simulator::violations() const {
    std::lock_guard lock(mutex_);
    return loader_.violations();
}

void Simulator::setViolationHandler(std::function<void(const std::string&)> handler) {
    onViolation_ = std::move(handler);
}

core::Result<void> Simulator::writeDumps() const {
    std::lock_guard lock(mutex_);
    const std::pair<const std::string*, std::uint8_t> dumps[] = {
        {&options_.dumpArea00, link::kAreaProgram}, {&options_.dumpArea01, link::kAreaExternal}};
    for (const auto& [path, area] : dumps) {
        if (path->empty()) continue;
        const auto& memory = loader_.area(area);
        auto written = core::util::writeFileAtomic(
            *path, std::string_view(reinterpret_cast<const char*>(memory.data()), memory.size()));
        if (!written) return written;
    }
    return {};
}

void Simulator::log(const std::string& line) {
    if (!log_) return;
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
}

void Simulator::trace(char direction, std::string_view bytes) {
    if (!trace_ || bytes.empty()) return;
    std::string line{direction, ' '};
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            line += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            line += escaped;
        }
    }
    std::fprintf(trace_, "%s\n", line.c_str());
    std::fflush(trace_);
}

void Simulator::run() {
    // Wake-ups as close to the requested time as the kernel allows.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    SteadyClock::time_point firstArrival{};
    SteadyClock::time_point lastArrival{};
    char chunk[4096];
    while (!stop_) {
        pollfd fds[2] = {{pty_.master(), POLLIN, 0}, {pty_.wakeFd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, 200);
        if (stop_) break;
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(pty_.master(), chunk, sizeof chunk);
            if (n > 0) {
                const auto now = SteadyClock::now();
                if (input_.empty()) firstArrival = now;
                lastArrival = now;
                input_.append(chunk, static_cast<std::size_t>(n));
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Nobody on the slave side right now; do not spin.
            ::usleep(10000);
        }
        if (input_.empty()) continue;
        answerInput(firstArrival);
        if (!input_.empty() && SteadyClock::now() - lastArrival > kStaleInput) {
            const std::string text = "incomplete request dropped: " + std::to_string(input_.size()) + " characters";
            {
                std::lock_guard lock(mutex_);
                loader_.recordViolation(text);
            }
            log("violation: " + text);
            trace('>', input_);
            trace('!', "dropped");
            if (onViolation_) onViolation_(text);
            input_.clear();
        }
    }
}

// Answers every whole request in the input. `firstArrival` is when the
// first character of the input came, and moves on with each request taken.
void Simulator::answerInput(SteadyClock::time_point& firstArrival) {
    for (;;) {
        Step step;
        {
            std::lock_guard lock(mutex_);
            step = loader_.process(input_);
        }
        if (step.consumed == 0) break;
        // On a real line the request's last character arrives this long
        // after its first; the answer cannot begin before that. The request
        // is taken at once and only its answer waits: one timed wake-up per
        // answer, at the moment its characters are due.
        const bool paced = options_.lineRate && step.request;
        const auto reaction = paced ? firstArrival + lineTime(step.consumed) : SteadyClock::now();
        trace('>', std::string_view(input_).substr(0, step.consumed));
        input_.erase(0, step.consumed);
        // Characters already here queue on the line behind this request.
        firstArrival = reaction;
        log(step.log);
        if (step.violation && onViolation_) onViolation_(*step.violation);
        if (!step.reply.empty()) sendAnswer(step.reply, reaction);
        if (stop_ || input_.empty()) break;
    }
}

void Simulator::sendAnswer(std::string reply, SteadyClock::time_point start) {
    // Line ends follow the replies to writes and erases only: a data answer
    // ends with its checksum digits.
    const bool acknowledgement = reply == kAckReply || reply == kRefusedReply;
    const LineEnd lineEnd = acknowledgement ? options_.lineEnd : LineEnd::None;
    if (lineEnd == LineEnd::Now) reply += "\r\n";
    std::size_t half = 0;
    if (options_.answerPauseMs > 0 && reply.size() > 1) {
        half = reply.size() / 2;
        sendPaced(reply.substr(0, half), start);
        // The second half starts the pause after the first one has left.
        const auto resume = std::max(SteadyClock::now(), options_.lineRate ? start + lineTime(half) : start) +
                            std::chrono::milliseconds(options_.answerPauseMs);
        waitUntil(resume);
        start = resume;
    }
    sendPaced(reply.substr(half), start);
    if (lineEnd != LineEnd::Late) return;
    const double ms = std::uniform_real_distribution<double>(options_.lineEndMinMs, options_.lineEndMaxMs)(lineEndRandom_);
    const auto end = (options_.lineRate ? std::max(SteadyClock::now(), start + lineTime(reply.size() - half))
                                        : SteadyClock::now()) +
                     std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::milli>(ms));
    waitUntil(end);
    sendPaced("\r\n", end);
}

void Simulator::sendPaced(const std::string& reply, std::chrono::steady_clock::time_point start) {
    trace('<', reply);
    auto writeSome = [this](const char* data, std::size_t length) {
        std::size_t sent = 0;
        while (sent < length && !stop_) {
            const ssize_t n = ::write(pty_.master(), data + sent, length - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd out{pty_.master(), POLLOUT, 0};
                ::poll(&out, 1, 100);
            } else {
                return;
            }
        }
    };
    if (!options_.lineRate) {
        writeSome(reply.data(), reply.size());
        return;
    }
    // Character i is on the far side when its ten bits have gone out:
    // start + (i + 1) / 11520 s, counted from the moment a device would have
    // begun to answer. Characters go out in small batches; a late wake-up
    // lets more through, so the pace holds on average.
    constexpr std::size_t kBatch = 32;
    std::size_t sent = 0;
    while (sent < reply.size() && !stop_) {
        const double elapsed = std::max(0.0, std::chrono::duration<double>(SteadyClock::now() - start).count());
        const auto due = std::min(reply.size(), static_cast<std::size_t>(elapsed * kLineCharsPerSecond));
        if (due > sent) {
            writeSome(reply.data() + sent, due - sent);
            sent = due;
            continue;
        }
        const std::size_t next = std::min(reply.size(), sent + kBatch);
        if (next == reply.size()) {
            waitUntil(start + lineTime(next));
        } else {
            std::this_thread::sleep_until(start + lineTime(next));
        }
    }
}

}  // namespace kelvaro::devsim
