#include "core/mbus_wire/master.h"

#include <algorithm>

#include "core/mbus_wire/messages.h"
#include "core/util/int_parse.h"
#include "core/util/text_format.h"

namespace kelvaro::core::mbus_wire {

namespace msg = messages;
using util::formatText;
using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

constexpr std::size_t kIdentificationDigits = 8;
constexpr char kDecimalDigits[] = "0123456789";

// How many bytes the frame begun in `buf` still needs; 0 when it is complete
// or cannot be told.
std::size_t bytesStillExpected(const Bytes& buf) {
    if (buf.empty()) return 1;
    if (buf[0] == kShortStart) return buf.size() < 5 ? 5 - buf.size() : 0;
    if (buf[0] == kLongStart) {
        if (buf.size() < 2) return 1;
        const std::size_t total = std::size_t{buf[1]} + 6;
        return buf.size() < total ? total - buf.size() : 0;
    }
    return 0;
}

void setError(std::optional<Error>& error, std::string why) {
    error.emplace();
    error->message = std::move(why);
    error->kind = ErrorKind::Io;
}

}  // namespace

microseconds answerTimeout(std::uint32_t baud) {
    return microseconds(330'000'000LL / std::max<std::uint32_t>(baud, 1)) + milliseconds(50);
}

microseconds lineTime(std::uint32_t baud, std::size_t bytes) {
    return microseconds(static_cast<long long>(bytes) * 11'000'000LL / std::max<std::uint32_t>(baud, 1));
}

Master::Master(BytePort& port, MasterOptions options, const std::atomic<bool>* cancel)
    : port_(port), options_(options), cancel_(cancel) {}

Result<void> Master::open() { return port_.setLine(options_.baud, LineParity::Even); }

Bytes Master::receive(const Bytes& request, bool expectFrame) {
    using Clock = BytePort::Clock;
    const microseconds settle = lineTime(options_.baud, 2) + milliseconds(20);
    auto deadline = Clock::now() + lineTime(options_.baud, request.size()) + answerTimeout(options_.baud);
    Bytes buf;
    bool echoChecked = false;
    while (true) {
        auto chunk = port_.read(deadline);
        if (!chunk || chunk->empty()) break;
        buf.insert(buf.end(), chunk->begin(), chunk->end());
        if (!echoChecked) {
            // A converter that echoes sends the request back first.
            const std::size_t n = std::min(buf.size(), request.size());
            if (!std::equal(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n), request.begin())) {
                echoChecked = true;
            } else if (buf.size() >= request.size()) {
                buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(request.size()));
                echoChecked = true;
                deadline = Clock::now() + answerTimeout(options_.baud);
                if (buf.empty()) continue;
            } else {
                continue;
            }
        }
        const std::size_t missing = expectFrame || buf[0] != kAck ? bytesStillExpected(buf) : 0;
        // Once the answer looks complete, listen a little longer: a second
        // meter answering at once shows as bytes after it.
        deadline = Clock::now() + (missing > 0 ? lineTime(options_.baud, missing + 1) + milliseconds(50) : settle);
    }
    return buf;
}

Exchange Master::exchange(const Bytes& request, bool expectFrame) {
    Exchange e;
    port_.flush();
    if (auto written = port_.write(request); !written) {
        e.reply = Reply::Collision;
        e.detail = written.error().message;
        return e;
    }
    e.raw = receive(request, expectFrame);
    if (e.raw.empty()) return e;
    auto frame = parseFrame(e.raw);
    if (!frame) {
        e.reply = Reply::Collision;
        e.detail = frame.error().message;
    } else if (frame->size != e.raw.size()) {
        e.reply = Reply::Collision;
        e.detail = formatText(msg::kFrameTrailing, {std::to_string(e.raw.size() - frame->size)});
    } else if (frame->kind == FrameKind::Ack) {
        e.reply = Reply::Ack;
    } else {
        e.reply = Reply::Frame;
        e.frame = std::move(*frame);
    }
    return e;
}

Exchange Master::tryExchange(const Bytes& request, bool expectFrame, int retries) {
    Exchange e;
    for (int attempt = 0; attempt <= retries && !cancelled(); ++attempt) {
        e = exchange(request, expectFrame);
        if (e.reply == Reply::Ack || e.reply == Reply::Frame) return e;
    }
    return e;
}

ScanResult Master::scanPrimary(int first, int last, MasterObserver& observer) {
    ScanResult result;
    const int total = last - first + 1;
    for (int a = first; a <= last; ++a) {
        if (cancelled()) {
            result.cancelled = true;
            return result;
        }
        observer.progress(a - first, total, std::to_string(a));
        const auto address = static_cast<std::uint8_t>(a);
        const Exchange e = tryExchange(buildSndNke(address), false, options_.scanRetries);
        if (e.reply == Reply::Nothing) continue;
        if (e.reply != Reply::Ack) {
            result.unresolved.push_back(std::to_string(a) + ": " + e.detail);
            continue;
        }
        const Exchange data = tryExchange(buildReqUd2(address, true), true, options_.scanRetries);
        FoundMeter meter;
        meter.primaryAddress = address;
        if (data.reply == Reply::Frame) {
            const Answer answer = decodeAnswer(data.raw);
            meter.header = answer.header;
            meter.secondary = answer.secondaryAddress();
        }
        observer.found(meter);
        result.meters.push_back(meter);
    }
    observer.progress(total, total, {});
    result.cancelled = cancelled();
    return result;
}

Master::Probe Master::probeSecondary(const SecondaryMask& mask, FoundMeter& meter) {
    const Exchange select = tryExchange(buildSelect(mask), false, options_.scanRetries);
    if (select.reply == Reply::Nothing) return Probe::None;
    if (select.reply != Reply::Ack) return Probe::Collision;
    const Exchange data = tryExchange(buildReqUd2(kAddressNetworkLayer, true), true, options_.scanRetries);
    if (data.reply == Reply::Nothing) return Probe::None;
    if (data.reply != Reply::Frame) return Probe::Collision;
    const Answer answer = decodeAnswer(data.raw);
    if (!answer.header.present) return Probe::Collision;
    meter.header = answer.header;
    meter.secondary = answer.secondaryAddress();
    return Probe::Single;
}

void Master::descend(SecondaryMask mask, std::size_t position, ScanResult& result, MasterObserver& observer,
                     int& steps) {
    for (const char digit : std::string_view(kDecimalDigits)) {
        if (cancelled()) return;
        mask.digits[position] = digit;
        observer.progress(++steps, 0, mask.digits);
        FoundMeter meter;
        const Probe probe = probeSecondary(mask, meter);
        if (probe == Probe::Single) {
            const bool known = std::any_of(result.meters.begin(), result.meters.end(), [&](const FoundMeter& m) {
                return m.secondary.digits == meter.secondary.digits;
            });
            if (!known) {
                observer.found(meter);
                result.meters.push_back(meter);
            }
        } else if (probe == Probe::Collision) {
            if (position + 1 < kIdentificationDigits)
                descend(mask, position + 1, result, observer, steps);
            else
                result.unresolved.push_back(mask.digits);
        }
    }
}

ScanResult Master::scanSecondary(MasterObserver& observer) {
    ScanResult result;
    int steps = 0;
    exchange(buildSndNke(kAddressNetworkLayer), false);  // deselects any meter left selected
    FoundMeter meter;
    const SecondaryMask all;
    observer.progress(steps, 0, all.digits);
    const Probe probe = probeSecondary(all, meter);
    if (probe == Probe::Single) {
        observer.found(meter);
        result.meters.push_back(meter);
    } else if (probe == Probe::Collision) {
        descend(all, 0, result, observer, steps);
    }
    result.cancelled = cancelled();
    return result;
}

ReadResult Master::readPrimary(std::uint8_t address, MasterObserver& observer) {
    const Exchange nke = tryExchange(buildSndNke(address), false, options_.retries);
    if (nke.reply != Reply::Ack) {
        ReadResult r;
        setError(r.error, cancelled()                     ? std::string(msg::kCancelled)
                          : nke.reply == Reply::Nothing ? std::string(msg::kNoAnswer)
                                                        : formatText(msg::kGarbled, {nke.detail}));
        return r;
    }
    return readOut(address, observer);
}

ReadResult Master::readSecondary(const SecondaryMask& mask, MasterObserver& observer) {
    exchange(buildSndNke(kAddressNetworkLayer), false);
    const Exchange select = tryExchange(buildSelect(mask), false, options_.retries);
    if (select.reply != Reply::Ack) {
        ReadResult r;
        setError(r.error, cancelled()                        ? std::string(msg::kCancelled)
                          : select.reply == Reply::Nothing ? std::string(msg::kSelectNotAcknowledged)
                                                           : std::string(msg::kCollision));
        return r;
    }
    return readOut(kAddressNetworkLayer, observer);
}

ReadResult Master::readOut(std::uint8_t address, MasterObserver& observer) {
    ReadResult r;
    bool fcb = true;
    Bytes firstUserData;
    for (int n = 0; n < options_.maxFrames; ++n) {
        observer.progress(n, 0, std::to_string(n + 1));
        const Exchange e = tryExchange(buildReqUd2(address, fcb), true, options_.retries);
        if (e.reply != Reply::Frame) {
            const std::string why = cancelled()                  ? std::string(msg::kCancelled)
                                    : e.reply == Reply::Nothing ? std::string(msg::kNoAnswer)
                                                                : formatText(msg::kGarbled, {e.detail});
            setError(r.error, why);
            break;
        }
        // A meter that has no more frames than it announced starts over.
        if (n > 0 && e.frame.userData == firstUserData) break;
        if (n == 0) firstUserData = e.frame.userData;
        r.frames.push_back(decodeAnswer(e.raw));
        if (!r.frames.back().moreRecordsFollow) break;
        fcb = !fcb;  // the next frame; a repeated FCB would ask the meter to repeat this one
        if (n + 1 == options_.maxFrames)
            setError(r.error, formatText(msg::kTooManyFrames, {std::to_string(options_.maxFrames)}));
    }
    if (r.frames.empty()) return r;
    r.combined = r.frames.front();
    for (std::size_t i = 1; i < r.frames.size(); ++i) {
        const Answer& more = r.frames[i];
        r.combined.records.insert(r.combined.records.end(), more.records.begin(), more.records.end());
        r.combined.manufacturerData = more.manufacturerData;
        r.combined.moreRecordsFollow = more.moreRecordsFollow;
        if (!r.combined.error && more.error) r.combined.error = more.error;
    }
    return r;
}

Result<MeterAddress> parseMeterAddress(std::string_view text) {
    MeterAddress a;
    if (text.size() <= 3) {
        auto n = util::parseInt(text);
        if (!n || *n < 0 || *n > kMaxPrimaryAddress)
            return fail(ErrorKind::InvalidValue, formatText(msg::kBadAddressText, {text}));
        a.primary = static_cast<std::uint8_t>(*n);
        return a;
    }
    auto mask = SecondaryMask::parse(text);
    if (!mask) return std::unexpected(mask.error());
    a.secondary = *mask;
    return a;
}

}  // namespace kelvaro::core::mbus_wire
