#include "core/mbus_wire/master.h"

#include <algorithm>
#include <iterator>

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
constexpr std::size_t kAddressDigits = 16;
constexpr std::size_t kShortFrameBytes = 5;
constexpr std::size_t kSelectBytes = 17;
// A primary scan stops when this many addresses in a row gave only bytes
// that are no answer: a line like that hides whatever is behind it.
constexpr int kNoisyAddressesInARow = 8;
// Where this share of the answers arrive garbled or are lost (a retry
// answers, or a meter that acknowledged keeps silent), a silent address or
// branch gets the tries of one that answered, and a search reports the
// branches it found silent below a collision: their meters' answers may
// all have been lost.
constexpr int kLossyPercent = 8;
constexpr int kNoisyPercent = 12;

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

// Whether bytes that are no valid answer could be a damaged one: an
// acknowledgement with a bit changed, a frame's start. A burst of noise
// between silent tries is not.
bool damagedAnswer(const Bytes& raw) {
    return raw.size() == 1 || raw[0] == kAck || raw[0] == kShortStart || raw[0] == kLongStart;
}

std::string failureText(const Exchange& e, bool cancelled, std::string_view silent) {
    if (cancelled) return std::string(msg::kCancelled);
    switch (e.reply) {
    case Reply::Nothing: return std::string(silent);
    case Reply::Collision: return std::string(msg::kCollision) + ": " + e.detail;
    case Reply::LineLost: return formatText(msg::kLineLost, {e.detail});
    default: return formatText(msg::kGarbled, {e.detail});
    }
}

ScanProblem unreadableAddress(std::uint8_t address) {
    ScanProblem p;
    p.primaryAddress = address;
    p.message = formatText(msg::kAddressUnreadable, {std::to_string(address)});
    return p;
}

ScanProblem notScanned(int from, int to) {
    ScanProblem p;
    p.kind = ScanProblem::Kind::Incomplete;
    p.message = formatText(msg::kAddressesNotScanned, {std::to_string(from), std::to_string(to)});
    return p;
}

ScanProblem silentOnNoisyLine(int silentAddresses, int percent) {
    ScanProblem p;
    p.kind = ScanProblem::Kind::Incomplete;
    p.message = formatText(msg::kSilentOnNoisyLine, {std::to_string(silentAddresses), std::to_string(percent)});
    return p;
}

}  // namespace

bool isMbusBaudRate(long long baud) {
    return std::find(std::begin(kMbusBaudRates), std::end(kMbusBaudRates), baud) != std::end(kMbusBaudRates);
}

std::string mbusBaudRatesText() {
    std::string text;
    for (const std::uint32_t rate : kMbusBaudRates) text += (text.empty() ? "" : ", ") + std::to_string(rate);
    return text;
}

microseconds answerTimeout(std::uint32_t baud) {
    return microseconds(330'000'000LL / std::max<std::uint32_t>(baud, 1)) + milliseconds(50);
}

microseconds lineTime(std::uint32_t baud, std::size_t bytes) {
    return microseconds(static_cast<long long>(bytes) * 11'000'000LL / std::max<std::uint32_t>(baud, 1));
}

microseconds exchangeBound(std::uint32_t baud, std::size_t requestBytes, std::size_t longestAnswer,
                           microseconds allowance) {
    return lineTime(baud, requestBytes) + answerTimeout(baud) + lineTime(baud, longestAnswer) + allowance;
}

namespace {

// Where something answered, a scan tries as often as a read.
int heardTries(const MasterOptions& o) { return 1 + std::max(o.retries, o.scanRetries); }

}  // namespace

microseconds primaryScanBound(const MasterOptions& o, int first, int last, microseconds allowance) {
    allowance += o.latency;
    const int tries = heardTries(o);
    const microseconds perAddress = tries * (exchangeBound(o.baud, kShortFrameBytes, 1, allowance) +
                                             exchangeBound(o.baud, kShortFrameBytes, kMaxFrameBytes, allowance));
    return std::max(0, last - first + 1) * perAddress;
}

microseconds secondaryScanBound(const MasterOptions& o, microseconds allowance) {
    allowance += o.latency;
    const int tries = heardTries(o);
    const microseconds perProbe = tries * (exchangeBound(o.baud, kSelectBytes, 1, allowance) +
                                           exchangeBound(o.baud, kShortFrameBytes, kMaxFrameBytes, allowance));
    return exchangeBound(o.baud, kShortFrameBytes, 1, allowance) + o.maxSearchProbes * perProbe;
}

microseconds readBound(const MasterOptions& o, bool secondary, microseconds allowance) {
    allowance += o.latency;
    const int tries = 1 + o.retries;
    const microseconds start = secondary ? exchangeBound(o.baud, kShortFrameBytes, 1, allowance) +
                                               tries * exchangeBound(o.baud, kSelectBytes, 1, allowance)
                                         : tries * exchangeBound(o.baud, kShortFrameBytes, 1, allowance);
    return start + o.maxFrames * tries * exchangeBound(o.baud, kShortFrameBytes, kMaxFrameBytes, allowance);
}

microseconds primaryScanSilentTime(const MasterOptions& o, int first, int last) {
    const int probes = o.quick ? 1 : 1 + o.scanRetries;
    return std::max(0, last - first + 1) * probes * exchangeBound(o.baud, kShortFrameBytes, 0, o.latency);
}

std::string durationText(microseconds time) {
    const long long seconds = (time.count() + 999'999) / 1'000'000;
    if (seconds < 60) return std::to_string(seconds) + " s";
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
}

bool looksLikeOverlap(const Bytes& raw, bool expectFrame) {
    if (raw.size() < 2) return false;
    // An acknowledgement with more after it, or several of them.
    if (raw[0] == kAck || std::count(raw.begin(), raw.end(), kAck) >= 2) return true;
    if (!expectFrame) return false;
    if (raw[0] == kLongStart) {
        if (raw[1] == kLongStart) return true;                         // two frames begun a character apart
        if (raw.size() >= 3 && raw[1] != raw[2]) return true;          // their lengths disagree
        if (raw.size() > std::size_t{raw[1]} + 6) return true;         // one goes on after the other ended
    }
    if (raw[0] == kShortStart && raw.size() > kShortFrameBytes) return true;
    return false;
}

std::string maskText(const SecondaryMask& mask) {
    const std::size_t fixed = mask.digits.find_last_not_of('F');
    if (fixed == std::string::npos) return mask.digits;
    if (fixed + 1 == mask.digits.size()) return mask.digits;
    return mask.digits.substr(0, fixed + 1) + "…";
}

Master::Master(BytePort& port, MasterOptions options, const std::atomic<bool>* cancel)
    : port_(port), options_(options), cancel_(cancel) {}

Result<void> Master::open() { return port_.setLine(options_.baud, LineParity::Even); }

Result<void> Master::setBaud(std::uint32_t baud) {
    options_.baud = baud;
    return open();
}

struct Master::Received {
    Bytes bytes;
    bool overflow = false;
    std::optional<Error> lost;
};

// Reads the answer to `request`. The last moment is fixed before the first
// read: bytes that keep coming (an echo that does not end, noise, a meter
// that repeats itself) end the exchange at that moment or at the buffer's
// cap, never later.
Master::Received Master::receive(const Bytes& request, bool expectFrame) {
    using Clock = BytePort::Clock;
    const std::uint32_t baud = options_.baud;
    const Clock::time_point start = port_.now();
    const microseconds latency = options_.latency;
    const Clock::time_point firstByte = start + lineTime(baud, request.size()) + answerTimeout(baud) + latency;
    const Clock::time_point end = firstByte + lineTime(baud, expectFrame ? kMaxFrameBytes : 1);
    const microseconds settle = lineTime(baud, 2) + milliseconds(20);
    Received r;
    Bytes& buf = r.bytes;
    bool echoChecked = false;
    Clock::time_point deadline = firstByte;
    while (true) {
        auto chunk = port_.read(std::min(deadline, end));
        if (!chunk) {
            r.lost = chunk.error();
            return r;
        }
        if (chunk->empty()) break;
        buf.insert(buf.end(), chunk->begin(), chunk->end());
        if (!echoChecked) {
            // A converter that echoes sends the request back first.
            const std::size_t n = std::min(buf.size(), request.size());
            if (!std::equal(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n), request.begin())) {
                echoChecked = true;
            } else if (buf.size() >= request.size()) {
                buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(request.size()));
                echoChecked = true;
            }
        }
        if (echoChecked && buf.size() > kMaxFrameBytes) {
            r.overflow = true;
            break;
        }
        if (port_.now() >= end) break;
        if (!echoChecked || buf.empty()) continue;
        const std::size_t missing = expectFrame || buf[0] != kAck ? bytesStillExpected(buf) : 0;
        // Once the answer looks complete, listen a little longer: a second
        // meter answering at once shows as bytes after it.
        deadline = port_.now() + (missing > 0 ? lineTime(baud, missing + 1) + milliseconds(50) + latency : settle);
    }
    if (!echoChecked) buf.clear();  // only (part of) our own request came back
    return r;
}

Exchange Master::exchange(const Bytes& request, bool expectFrame) {
    Exchange e;
    port_.flush();
    if (auto written = port_.write(request); !written) {
        e.reply = Reply::LineLost;
        e.detail = written.error().message;
        return e;
    }
    Received received = receive(request, expectFrame);
    if (received.lost) {
        e.reply = Reply::LineLost;
        e.detail = received.lost->message;
        return e;
    }
    e.raw = std::move(received.bytes);
    if (e.raw.empty()) return e;
    ++answered_;
    if (received.overflow) {
        ++faults_;
        e.reply = Reply::Garbled;
        e.detail = formatText(msg::kAnswerTooLong, {std::to_string(kMaxFrameBytes)});
        return e;
    }
    auto frame = parseFrame(e.raw);
    if (frame && frame->size == e.raw.size()) {
        const bool ack = frame->kind == FrameKind::Ack;
        if (ack == expectFrame) {
            ++faults_;
            e.reply = Reply::Garbled;
            e.detail = std::string(ack ? msg::kDataExpected : msg::kAckExpected);
        } else if (ack) {
            e.reply = Reply::Ack;
        } else {
            e.reply = Reply::Frame;
            e.frame = std::move(*frame);
        }
        return e;
    }
    e.detail = frame ? formatText(msg::kFrameTrailing, {std::to_string(e.raw.size() - frame->size)})
                     : frame.error().message;
    e.reply = looksLikeOverlap(e.raw, expectFrame) ? Reply::Collision : Reply::Garbled;
    if (e.reply == Reply::Garbled) ++faults_;
    return e;
}

int Master::silentTryCount() const {
    if (faults_ >= 2 && faultPercent() >= kLossyPercent) return heardTries(options_);
    return 1 + (options_.quick ? 0 : options_.scanRetries);
}

Exchange Master::tryExchange(const Bytes& request, bool expectFrame, int retries) {
    Exchange e;
    for (int attempt = 0; attempt <= retries && !cancelled(); ++attempt) {
        e = exchange(request, expectFrame);
        if (e.reply == Reply::Ack || e.reply == Reply::Frame || e.reply == Reply::LineLost) return e;
    }
    return e;
}

// What the probes of one primary address heard.
struct Master::AddressProbe {
    bool acked = false;
    bool heard = false;  // anything that may be a meter
    std::optional<std::string> lost;
};

// A silent address gets its probes (one when quick); an address where
// anything at all arrived gets the tries of a read.
Master::AddressProbe Master::probePrimary(std::uint8_t address) {
    AddressProbe p;
    int heardCount = 0;
    int silentSoFar = 0;
    for (int attempt = 0; !p.acked && !cancelled(); ++attempt) {
        const int tries = p.heard ? heardTries(options_) : silentTryCount();
        if (attempt >= tries) break;
        const Exchange e = exchange(buildSndNke(address), false);
        if (e.reply == Reply::LineLost) {
            p.lost = e.detail;
            return p;
        }
        p.acked = e.reply == Reply::Ack;
        if (e.reply == Reply::Nothing) {
            ++silentSoFar;
        } else {
            faults_ += silentSoFar;  // answers lost before this one
            silentSoFar = 0;
            p.heard = true;
            heardCount += damagedAnswer(e.raw) ? 2 : 1;
        }
    }
    if (!p.acked && heardCount < 2) p.heard = false;  // one burst of noise is no meter
    return p;
}

// The meter that acknowledged at `address`, read; nothing when its data is
// garbled or collides. The line's loss goes into `lost`.
std::optional<FoundMeter> Master::readFound(std::uint8_t address, std::optional<std::string>& lost) {
    const Exchange data = tryExchange(buildReqUd2(address, true), true, heardTries(options_) - 1);
    if (data.reply == Reply::LineLost) {
        lost = data.detail;
        return std::nullopt;
    }
    const Answer answer = data.reply == Reply::Frame ? decodeAnswer(data.raw) : Answer{};
    if (!answer.header.present) return std::nullopt;
    FoundMeter meter;
    meter.primaryAddress = address;
    meter.header = answer.header;
    meter.secondary = answer.secondaryAddress();
    return meter;
}

ScanResult Master::scanPrimary(int first, int last, MasterObserver& observer) {
    ScanResult result;
    auto report = [&](ScanProblem p) {
        observer.problem(p);
        result.problems.push_back(std::move(p));
    };
    const int total = last - first + 1;
    int noisyInARow = 0;
    int silentAddresses = 0;
    for (int a = first; a <= last; ++a) {
        if (cancelled()) {
            result.cancelled = true;
            return result;
        }
        observer.progress(a - first, total, std::to_string(a));
        const auto address = static_cast<std::uint8_t>(a);
        const AddressProbe probe = probePrimary(address);
        std::optional<std::string> lost = probe.lost;
        const std::optional<FoundMeter> meter = probe.acked && !lost ? readFound(address, lost) : std::nullopt;
        if (lost) {
            setError(result.error, formatText(msg::kLineLost, {*lost}));
            return result;
        }
        if (!probe.heard || cancelled()) {
            if (!probe.heard) ++silentAddresses;
            noisyInARow = 0;
            continue;
        }
        if (meter) {
            noisyInARow = 0;
            observer.found(*meter);
            result.meters.push_back(*meter);
            continue;
        }
        if (cancelled()) continue;
        report(unreadableAddress(address));
        if (++noisyInARow >= kNoisyAddressesInARow && a < last) {
            report(notScanned(a + 1, last));
            break;
        }
    }
    // On a line that garbles or loses this many answers, an address that
    // stayed silent through its tries may still hold a meter: say so rather
    // than let the list pass for complete.
    const bool cutShort = !result.problems.empty() && result.problems.back().kind == ScanProblem::Kind::Incomplete;
    if (!cancelled() && !cutShort && silentAddresses > 0 && faults_ >= 2 && faultPercent() >= kLossyPercent)
        report(silentOnNoisyLine(silentAddresses, faultPercent()));
    observer.progress(total, total, {});
    result.cancelled = cancelled();
    return result;
}

Master::Probe Master::probeSecondary(const SecondaryMask& mask, FoundMeter& meter, std::string& detail) {
    bool heard = false;
    int heardCount = 0;
    int silentSoFar = 0;
    for (int attempt = 0; !cancelled(); ++attempt) {
        const int tries = heard ? heardTries(options_) : silentTryCount();
        if (attempt >= tries) break;
        const Exchange select = exchange(buildSelect(mask), false);
        if (select.reply == Reply::LineLost) {
            detail = select.detail;
            return Probe::Lost;
        }
        if (select.reply == Reply::Collision) return Probe::Collision;
        if (select.reply == Reply::Nothing) {
            ++silentSoFar;
            continue;
        }
        faults_ += silentSoFar;  // answers lost before this one
        silentSoFar = 0;
        heard = true;
        heardCount += select.reply == Reply::Ack || damagedAnswer(select.raw) ? 2 : 1;
        if (select.reply != Reply::Ack) continue;
        const Exchange data = exchange(buildReqUd2(kAddressNetworkLayer, true), true);
        if (data.reply == Reply::LineLost) {
            detail = data.detail;
            return Probe::Lost;
        }
        if (data.reply == Reply::Collision) return Probe::Collision;
        if (data.reply == Reply::Nothing) ++faults_;  // acknowledged, then silent
        if (data.reply != Reply::Frame) continue;
        const Answer answer = decodeAnswer(data.raw);
        const AnswerHeader& h = answer.header;
        // Damage that kept the checksum right shows as a meter the mask does not select.
        if (!h.present || !mask.matches(h.idBcd, h.manufacturerCode, h.version, h.medium)) continue;
        meter.header = h;
        meter.secondary = answer.secondaryAddress();
        return Probe::Single;
    }
    return heardCount >= 2 ? Probe::Unreadable : Probe::None;  // one burst of noise is no meter
}

struct Master::Search {
    Search(ScanResult& r, MasterObserver& o) : result(r), observer(o) {}

    ScanResult& result;
    MasterObserver& observer;
    int steps = 0;
    int probes = 0;
    std::optional<std::string> stopReason;  // the search stopped before its end
    bool lost = false;

    void incomplete(const SecondaryMask& mask, std::string_view reason) {
        ScanProblem p;
        p.kind = ScanProblem::Kind::Incomplete;
        p.mask = mask.digits;
        p.message = formatText(msg::kSearchIncomplete, {maskText(mask), reason});
        observer.problem(p);
        result.problems.push_back(std::move(p));
    }
    void add(const FoundMeter& meter) {
        const bool known = std::any_of(result.meters.begin(), result.meters.end(), [&](const FoundMeter& m) {
            return m.secondary.digits == meter.secondary.digits;
        });
        if (known) return;
        observer.found(meter);
        result.meters.push_back(meter);
    }
};

// What the values of one digit gave below a mask that collided.
struct Master::Branch {
    int answering = 0;
    int silent = 0;
    int collided = 0;
    int lastDigitCollisions = 0;
    std::optional<SecondaryMask> single;  // the value where one meter answered
};

// Tries each value of the digit at `position` below a mask that collided.
// The identification's digits are decimal; manufacturer, version and
// medium are hexadecimal without F, which selects any digit: meters that
// do not come apart by the other values are reported.
void Master::descend(SecondaryMask mask, std::size_t position, Search& s) {
    const SecondaryMask parent = mask;
    const std::string_view values = position < kIdentificationDigits ? "0123456789" : "0123456789ABCDE";
    Branch branch;
    for (const char digit : values) {
        if (cancelled() || s.lost) return;
        if (!s.stopReason && s.probes >= options_.maxSearchProbes)
            s.stopReason = formatText(msg::kReasonProbeLimit, {std::to_string(options_.maxSearchProbes)});
        if (s.stopReason) {
            s.incomplete(parent, *s.stopReason);
            return;
        }
        mask.digits[position] = digit;
        searchValue(mask, position, branch, s);
    }
    if (cancelled() || s.lost || s.stopReason) return;
    closeBranch(parent, position, branch, s);
}

// One value of the digit: a meter found, a branch to search further, or
// what keeps the search from telling the meters apart.
void Master::searchValue(const SecondaryMask& mask, std::size_t position, Branch& branch, Search& s) {
    s.observer.progress(++s.steps, 0, mask.digits);
    ++s.probes;
    FoundMeter meter;
    std::string detail;
    const Probe probe = probeSecondary(mask, meter, detail);
    if (probe == Probe::None) ++branch.silent;
    else ++branch.answering;
    switch (probe) {
    case Probe::None: break;
    case Probe::Single:
        s.add(meter);
        branch.single = mask;
        break;
    case Probe::Unreadable: s.incomplete(mask, msg::kReasonNoisy); break;
    case Probe::Lost:
        setError(s.result.error, formatText(msg::kLineLost, {detail}));
        s.lost = true;
        break;
    case Probe::Collision:
        ++branch.collided;
        if (position + 1 < kAddressDigits) {
            descend(mask, position + 1, s);
        } else if (++branch.lastDigitCollisions == 1) {
            s.incomplete(mask, msg::kReasonSameAddress);
        } else {
            // Distinct full addresses colliding: what collides is the line.
            s.incomplete(mask, msg::kReasonNoisy);
            s.stopReason = std::string(msg::kReasonNoisy);
        }
        break;
    }
}

void Master::closeBranch(const SecondaryMask& parent, std::size_t position, const Branch& b, Search& s) {
    // Below one identification, answers that overlap exactly can read as one
    // meter's: the one that answered is searched further.
    if (position >= kIdentificationDigits && b.answering == 1 && b.collided == 0 && b.single &&
        position + 1 < kAddressDigits)
        descend(*b.single, position + 1, s);
    else if (position >= kIdentificationDigits && b.answering < 2 && b.collided == 0)
        s.incomplete(parent, msg::kReasonSameAddress);
    // On a line that garbles this much, a meter's answers may all have been
    // lost in a branch that seemed silent.
    else if (b.silent > 0 && faults_ >= 3 && faultPercent() >= kNoisyPercent) s.incomplete(parent, msg::kReasonNoisy);
}

ScanResult Master::scanSecondary(MasterObserver& observer) {
    ScanResult result;
    Search s{result, observer};
    // Deselects any meter left selected.
    if (const Exchange e = exchange(buildSndNke(kAddressNetworkLayer), false); e.reply == Reply::LineLost) {
        setError(result.error, formatText(msg::kLineLost, {e.detail}));
        return result;
    }
    FoundMeter meter;
    std::string detail;
    const SecondaryMask all;
    observer.progress(s.steps, 0, all.digits);
    ++s.probes;
    switch (probeSecondary(all, meter, detail)) {
    case Probe::None: break;
    case Probe::Single: s.add(meter); break;
    case Probe::Unreadable: s.incomplete(all, msg::kReasonNoisy); break;
    case Probe::Lost: setError(result.error, formatText(msg::kLineLost, {detail})); break;
    case Probe::Collision: descend(all, 0, s); break;
    }
    result.cancelled = cancelled();
    return result;
}

ReadResult Master::readPrimary(std::uint8_t address, MasterObserver& observer) {
    const Exchange nke = tryExchange(buildSndNke(address), false, options_.retries);
    if (nke.reply != Reply::Ack) {
        ReadResult r;
        r.lineLost = nke.reply == Reply::LineLost;
        setError(r.error, failureText(nke, cancelled(), msg::kNoAnswer));
        return r;
    }
    return readOut(address, observer);
}

ReadResult Master::readSecondary(const SecondaryMask& mask, MasterObserver& observer) {
    Exchange e = exchange(buildSndNke(kAddressNetworkLayer), false);
    if (e.reply != Reply::LineLost) e = tryExchange(buildSelect(mask), false, options_.retries);
    if (e.reply != Reply::Ack) {
        ReadResult r;
        r.lineLost = e.reply == Reply::LineLost;
        setError(r.error, failureText(e, cancelled(), msg::kSelectNotAcknowledged));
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
            r.lineLost = e.reply == Reply::LineLost;
            setError(r.error, failureText(e, cancelled(), msg::kNoAnswer));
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
