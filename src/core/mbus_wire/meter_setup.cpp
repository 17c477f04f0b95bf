/*
 * Gives a meter a new primary address or baud rate and proves the result by reading the meter
 * back. Both commands first refuse unusable values, then read the meter's header into the result,
 * send the setting, and compare the header of a second read with the stored one. If the
 * acknowledgement or that proof is missing, a search at the new and the old setting decides which
 * state is reported. The steps share one result that they fill in as they go, and the master,
 * whose line rate the baud change moves, so their order matters.
 */
#include "core/mbus_wire/meter_setup.h"

#include <cctype>

#include "core/mbus_wire/messages.h"
#include "core/util/text_format.h"

namespace kelvaro::core::mbus_wire {

namespace msg = messages;
using util::formatText;

namespace {

// Compares the four fields that make up a secondary address. Two absent headers do not match
// either, so an answer without a header never proves an identity.
bool sameMeter(const AnswerHeader& a, const AnswerHeader& b) {
    return a.present && b.present && a.idBcd == b.idBcd && a.manufacturerCode == b.manufacturerCode &&
           a.version == b.version && a.medium == b.medium;
}

std::string meterText(const AnswerHeader& h) { return formatText(msg::kSetupMeterText, {h.id, h.manufacturer}); }

// The primary address wins when it is set, the same precedence by which `read` and `sendSetting`
// choose how to address the meter.
std::string targetText(const MeterTarget& t) {
    return t.primary ? formatText(msg::kSetupPrimaryTarget, {std::to_string(*t.primary)})
                     : formatText(msg::kSetupSecondaryTarget, {maskText(t.secondary)});
}

// Built from the header the meter sent, not from what the user typed, so a target with wildcards
// is narrowed to the meter that was identified.
SecondaryMask fullMask(const AnswerHeader& h) { return SecondaryMask::of(h.idBcd, h.manufacturerCode, h.version, h.medium); }

// Why a read gave no answer of the meter `header`.
std::string readFailure(const ReadResult& read, const AnswerHeader& header) {
    // `identify` passes an empty header, which matches nothing, but it gets here only without
    // frames or without a header, so this branch is not taken for it.
    if (!read.frames.empty() && read.combined.header.present && !sameMeter(read.combined.header, header))
        return formatText(msg::kSetupOtherMeter, {meterText(read.combined.header)});
    return read.error ? read.error->message : std::string(msg::kNoAnswer);
}

// Four characters count as hex digits already and are not checked here; SecondaryMask::parse
// judges them later. Three letters are packed into the manufacturer code.
std::optional<std::string> manufacturerDigits(std::string_view text) {
    if (text.size() == 4) return std::string(text);
    if (text.size() != 3) return std::nullopt;
    unsigned code = 0;
    for (const char c : text) {
        // '@' comes right before 'A', so A is 1 and Z is 26; a digit gives a negative number and
        // is rejected. The cast is needed because toupper is undefined for negative char values.
        const int letter = std::toupper(static_cast<unsigned char>(c)) - '@';
        if (letter < 1 || letter > 26) return std::nullopt;
        // Five bits a letter, the first one highest: KAM is 11, 1, 13, so 11·1024 + 1·32 + 13 =
        // 11309 = 0x2C2D, and the result is "2C2D".
        code = code << 5 | static_cast<unsigned>(letter);
    }
    return hexByte(static_cast<std::uint8_t>(code >> 8)) + hexByte(static_cast<std::uint8_t>(code));
}

// A version or medium of one or two hex digits, as two.
std::optional<std::string> byteDigits(std::string_view text) {
    // "4" becomes "04", which keeps the joined address at 16 digits. Whether the characters are
    // hex digits is left to SecondaryMask::parse.
    if (text.empty() || text.size() > 2) return std::nullopt;
    return std::string(2 - text.size(), '0') + std::string(text);
}

}  // namespace

// Accepts plain digits or the dotted form, which is rewritten as plain digits:
// "12345678.KAM.01.04" becomes "123456782C2D0104" before it is parsed.
Result<SecondaryMask> parseSecondaryTarget(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t dot = text.find('.', from);
        // An empty piece is kept as a part, so "12345678." has two parts and is refused, not read
        // as a plain identification.
        parts.push_back(text.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
        if (dot == std::string_view::npos) break;
        from = dot + 1;
    }
    const auto bad = [&] { return fail(ErrorKind::InvalidValue, formatText(msg::kBadSecondaryTarget, {text})); };
    // Only the length is tested here; for 8 or 16 characters the parser's own error reaches the
    // caller.
    if (parts.size() == 1) return parts[0].size() == 8 || parts[0].size() == 16 ? SecondaryMask::parse(text) : bad();
    if (parts.size() != 4 || parts[0].size() != 8) return bad();
    const auto manufacturer = manufacturerDigits(parts[1]);
    const auto version = byteDigits(parts[2]);
    const auto medium = byteDigits(parts[3]);
    if (!manufacturer || !version || !medium) return bad();
    auto mask = SecondaryMask::parse(std::string(parts[0]) + *manufacturer + *version + *medium);
    // The parser's error is replaced, because it would concern the joined digits and not the text
    // the user typed.
    return mask ? mask : bad();
}

// Without a default label, compilers can warn when an enumerator has no case; the empty name after
// the switch covers values outside the enumeration.
std::string_view outcomeName(SetupOutcome outcome) {
    switch (outcome) {
    case SetupOutcome::Verified: return "verified";
    case SetupOutcome::Refused: return "refused";
    case SetupOutcome::NotFound: return "not found";
    case SetupOutcome::NotAcknowledged: return "not acknowledged";
    case SetupOutcome::NotVerified: return "not verified";
    case SetupOutcome::LineLost: return "line lost";
    case SetupOutcome::Cancelled: return "cancelled";
    }
    return {};
}

std::string_view stateName(MeterState state) {
    switch (state) {
    case MeterState::Unchanged: return "unchanged";
    case MeterState::Changed: return "changed";
    case MeterState::Unknown: return "unknown";
    }
    return {};
}

bool assignableAddress(int address) { return address >= 1 && address <= kMaxPrimaryAddress; }

// Takes the free addresses from `start` upward, stepping over used ones: start 5, count 3 and used
// {6} give 5, 7, 8. The result is shorter than `count` when the range runs out, so callers must
// check its size.
std::vector<std::uint8_t> consecutiveAddresses(int start, std::size_t count, const std::set<int>& used) {
    std::vector<std::uint8_t> out;
    for (int a = std::max(start, 1); a <= kMaxPrimaryAddress && out.size() < count; ++a)
        if (!used.contains(a)) out.push_back(static_cast<std::uint8_t>(a));
    return out;
}

ReadResult MeterSetup::read(const MeterTarget& target) {
    return target.primary ? master_.readPrimary(*target.primary, quiet_) : master_.readSecondary(target.secondary, quiet_);
}

// Silence, a failed read and a different meter all give false.
bool MeterSetup::answersAt(std::uint8_t address, const AnswerHeader& header) {
    const ReadResult r = master_.readPrimary(address, quiet_);
    return !r.frames.empty() && sameMeter(r.combined.header, header);
}

// Tells whether the command must stop, and fills in the result if so. Cancel is tested before the
// reply, since a cancelled exchange could otherwise pass for silence, which `checkNewAddress`
// takes as a free address.
bool MeterSetup::lineFailure(const Exchange& e, SetupResult& r) {
    if (master_.cancelled()) {
        r.outcome = SetupOutcome::Cancelled;
        r.message = std::string(msg::kCancelled);
        return true;
    }
    if (e.reply != Reply::LineLost) return false;
    r.outcome = SetupOutcome::LineLost;
    r.state = MeterState::Unknown;
    r.message = formatText(msg::kLineLost, {e.detail});
    return true;
}

// Wraps the read as an exchange so that cancel and line loss are reported by the same code for
// both. Any other failed read becomes Nothing, and the caller gives its own reason.
bool MeterSetup::readFailed(const ReadResult& read, SetupResult& r) {
    Exchange e;
    e.reply = read.lineLost ? Reply::LineLost : Reply::Nothing;
    e.detail = read.error ? read.error->message : std::string();
    return lineFailure(e, r);
}

// The meter as addressed: its identification is what the new setting must
// answer with.
bool MeterSetup::identify(const MeterTarget& target, SetupResult& r) {
    // `this->` is required: the local variable is already in scope in its own initialiser and
    // hides the method.
    const ReadResult read = this->read(target);
    // Frames alone are not enough; without a header there would be nothing to compare the later
    // reads with.
    if (!read.frames.empty() && read.combined.header.present) {
        r.meter = read.combined.header;
        return true;
    }
    if (readFailed(read, r)) return false;
    r.outcome = SetupOutcome::NotFound;
    r.message = formatText(msg::kSetupNotFound, {targetText(target), readFailure(read, {})});
    return false;
}

// Anything that answers at the new address (a meter, several, noise that
// looks like an answer) makes it an address in use.
bool MeterSetup::checkNewAddress(int newAddress, bool force, SetupResult& r) {
    const auto address = static_cast<std::uint8_t>(newAddress);
    const Exchange probe = master_.request(buildSndNke(address), false);
    if (lineFailure(probe, r)) return false;
    // Only silence means free. Garbled bytes and collisions fall through and count as in use.
    if (probe.reply == Reply::Nothing) return true;
    std::string who(msg::kSetupSomethingText);
    // A clean acknowledgement makes a read worthwhile to name the occupant; in the other cases
    // `who` stays "something".
    if (probe.reply == Reply::Ack) {
        const ReadResult there = master_.readPrimary(address, quiet_);
        if (!there.frames.empty() && there.combined.header.present) who = meterText(there.combined.header);
    }
    const std::string number = std::to_string(newAddress);
    if (force) {
        r.warnings.push_back(formatText(msg::kSetupAddressInUseForced, {number, who}));
        return true;
    }
    r.outcome = SetupOutcome::Refused;
    r.message = formatText(msg::kSetupAddressInUse, {number, who});
    return false;
}

// Addresses the identified meter afresh (SND_NKE; a selection by its full
// secondary address) and sends it the setting, which it acknowledges.
Exchange MeterSetup::sendSetting(const MeterTarget& target, const AnswerHeader& meter, const Bytes& frameToPrimary,
                                 const Bytes& frameToSelected) {
    if (target.primary) {
        const Exchange reset = master_.request(buildSndNke(*target.primary), false);
        // Only a lost line stops here. A missing acknowledgement of the reset is ignored, because
        // the setting's own reply decides.
        if (reset.reply == Reply::LineLost) return reset;
        return master_.request(frameToPrimary, false);
    }
    // Clears an earlier selection, so that only the meter selected next takes the setting. It is
    // sent once without retries, as silence is normal when no meter was selected.
    if (const Exchange e = master_.exchange(buildSndNke(kAddressNetworkLayer), false); e.reply == Reply::LineLost)
        return e;
    const Exchange select = master_.request(buildSelect(fullMask(meter)), false);
    // The setting is not sent without an acknowledged selection; the caller then sees this reply
    // as if it were the setting's.
    if (select.reply != Reply::Ack) return select;
    return master_.request(frameToSelected, false);
}

SetupResult MeterSetup::setPrimaryAddress(const MeterTarget& target, int newAddress, bool force) {
    SetupResult r;
    const std::string number = std::to_string(newAddress);
    if (!assignableAddress(newAddress)) {
        r.message = formatText(msg::kSetupReservedAddress, {number});
        return r;
    }
    // An empty optional equals no number, so a target given by secondary address passes this test.
    if (target.primary == newAddress) {
        r.message = formatText(msg::kSetupAlreadyAt, {number});
        return r;
    }
    // Nothing is changed on the meter until both steps succeed. Each one has filled in `r` when it
    // returns false.
    if (!checkNewAddress(newAddress, force, r) || !identify(target, r)) return r;
    const auto to = static_cast<std::uint8_t>(newAddress);
    // Both frames are built, and `sendSetting` uses the one that fits the target. The 0 is only a
    // filler for a target without a primary address, whose first frame is not sent.
    const Exchange sent = sendSetting(target, r.meter, buildSetPrimaryAddress(target.primary.value_or(0), to),
                                      buildSetPrimaryAddress(kAddressNetworkLayer, to));
    if (lineFailure(sent, r)) return r;
    if (sent.reply != Reply::Ack) {
        r.outcome = SetupOutcome::NotAcknowledged;
        // The call also sets r.state. A meter can have moved although its acknowledgement was
        // lost, in which case retries to the old address find nobody.
        r.message = formatText(msg::kSetupNoAck, {failedAddressChange(target, to, r)});
        return r;
    }
    const ReadResult verify = master_.readPrimary(to, quiet_);
    if (!verify.frames.empty() && sameMeter(verify.combined.header, r.meter)) {
        r.outcome = SetupOutcome::Verified;
        r.state = MeterState::Changed;
        r.answer = verify.combined;
        r.message = formatText(msg::kSetupAddressVerified, {r.meter.id, r.meter.manufacturer, number});
        return r;
    }
    // Must come before NotVerified, or a cancel or a lost line would be reported as the meter's
    // failure.
    if (readFailed(verify, r)) return r;
    r.outcome = SetupOutcome::NotVerified;
    const std::string why = formatText(msg::kVerifyAtAddress, {number}) + " (" + readFailure(verify, r.meter) + ")";
    r.message = formatText(msg::kSetupNotVerified, {why, failedAddressChange(target, to, r)});
    return r;
}

// Where the meter is after a change that did not prove itself: the state
// and its text.
std::string MeterSetup::failedAddressChange(const MeterTarget& target, std::uint8_t newAddress, SetupResult& r) {
    const std::string number = std::to_string(newAddress);
    const ReadResult there = master_.readPrimary(newAddress, quiet_);
    if (!there.frames.empty() && sameMeter(there.combined.header, r.meter)) {
        r.state = MeterState::Changed;
        return formatText(msg::kStateAtNewAddress, {number});
    }
    // Answers that collide there may hide the meter among others.
    if (there.error && there.error->message.starts_with(msg::kCollision)) {
        r.state = MeterState::Unknown;
        return formatText(msg::kStateSharedAddress, {number});
    }
    // In the secondary case `reread` has emptied the frames of any other meter, so frames left
    // over belong to this one.
    const bool atOld = target.primary ? answersAt(*target.primary, r.meter) : !reread(target, r.meter).frames.empty();
    r.state = atOld ? MeterState::Unchanged : MeterState::Unknown;
    if (!atOld) return formatText(msg::kStateAddressUnknown, {number, targetText(target)});
    return target.primary ? formatText(msg::kStateAtOldAddress, {std::to_string(*target.primary)})
                          : formatText(msg::kStateKeepsAddress, {number});
}

// The identified meter read again as targeted; by its full secondary
// address when it was selected.
ReadResult MeterSetup::reread(const MeterTarget& target, const AnswerHeader& meter) {
    if (target.primary) return master_.readPrimary(*target.primary, quiet_);
    ReadResult r = master_.readSecondary(fullMask(meter), quiet_);
    // Dropping a stranger's frames lets callers that selected the meter test for an empty list
    // alone.
    if (!r.frames.empty() && !sameMeter(r.combined.header, meter)) r.frames.clear();
    return r;
}

SetupResult MeterSetup::setBaud(const MeterTarget& target, std::uint32_t newBaud) {
    SetupResult r;
    // Copied before the line moves: `failedBaudChange` needs the old rate after master_.setBaud
    // has been called.
    const std::uint32_t oldBaud = master_.options().baud;
    if (!isMbusBaudRate(newBaud)) {
        r.message = formatText(msg::kSetupBadBaud, {std::to_string(newBaud), mbusBaudRatesText()});
        return r;
    }
    if (newBaud == oldBaud) {
        r.message = formatText(msg::kSetupBaudSame, {std::to_string(newBaud)});
        return r;
    }
    if (!identify(target, r)) return r;
    // Sent at the old rate, at which the acknowledgement is awaited too; the line moves only after
    // it has arrived.
    const Exchange sent = sendSetting(target, r.meter, buildSetBaud(target.primary.value_or(0), newBaud),
                                      buildSetBaud(kAddressNetworkLayer, newBaud));
    if (lineFailure(sent, r)) return r;
    if (sent.reply != Reply::Ack) {
        r.outcome = SetupOutcome::NotAcknowledged;
        r.message = formatText(msg::kSetupNoAck, {failedBaudChange(target, oldBaud, newBaud, r)});
        return r;
    }
    // The read-back needs the line at the new rate. After a verified change it stays there, so
    // later commands on this master run at that rate.
    if (auto set = master_.setBaud(newBaud); !set) {
        r.outcome = SetupOutcome::LineLost;
        r.state = MeterState::Unknown;
        r.message = set.error().message;
        return r;
    }
    const ReadResult verify = reread(target, r.meter);
    if (!verify.frames.empty() && sameMeter(verify.combined.header, r.meter)) {
        r.outcome = SetupOutcome::Verified;
        r.state = MeterState::Changed;
        r.answer = verify.combined;
        r.message = formatText(msg::kSetupBaudVerified, {r.meter.id, r.meter.manufacturer, std::to_string(newBaud)});
        return r;
    }
    if (readFailed(verify, r)) return r;
    r.outcome = SetupOutcome::NotVerified;
    const std::string why =
        formatText(msg::kVerifyAtBaud, {std::to_string(newBaud)}) + " (" + readFailure(verify, r.meter) + ")";
    r.message = formatText(msg::kSetupNotVerified, {why, failedBaudChange(target, oldBaud, newBaud, r)});
    return r;
}

// Looks for the meter at the new rate, then at the old one; the line stays
// at the rate where it answers, else at the old one.
std::string MeterSetup::failedBaudChange(const MeterTarget& target, std::uint32_t oldBaud, std::uint32_t newBaud,
                                         SetupResult& r) {
    // The order matters: with the old rate last, a search that finds nothing leaves the line
    // there. For a change from 2400 to 9600 it tries 9600, then 2400.
    for (const std::uint32_t rate : {newBaud, oldBaud}) {
        // A rate the port refuses is skipped without a read, since an answer would then come from
        // another rate and give a wrong state.
        if (!master_.setBaud(rate) || reread(target, r.meter).frames.empty()) continue;
        r.state = rate == newBaud ? MeterState::Changed : MeterState::Unchanged;
        return formatText(rate == newBaud ? msg::kStateAtNewBaud : msg::kStateAtOldBaud, {std::to_string(rate)});
    }
    r.state = MeterState::Unknown;
    return formatText(msg::kStateBaudUnknown, {std::to_string(newBaud), std::to_string(oldBaud)});
}

}  // namespace kelvaro::core::mbus_wire
