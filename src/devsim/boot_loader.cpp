/*
 * Plays the device's side of the boot loader link in memory, so a host program can be run without
 * hardware. process() takes the text received so far, has it parsed, and answer() checks the
 * request and hands it to the erase, read or write method. The Step that comes back tells the
 * caller how much input was used, what to send and what to log. The two memory images, the
 * counters, the violation list and the random generator carry over from one request to the next.
 */
#include "devsim/boot_loader.h"

#include <algorithm>
#include <cstdio>

namespace kelvaro::devsim {

namespace {

// Pads with zeros to at least width digits: 0x1F with width 4 gives "001F".
std::string hex(std::uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", width, value);
    return text;
}

// A read of 0x80 bytes at 0x100 in area 0 becomes "read 00 000100 0080". A command that is neither
// read nor write is named "erase".
std::string describe(const link::Request& r) {
    const char* name = r.command == link::kCommandRead    ? "read"
                       : r.command == link::kCommandWrite ? "write"
                                                          : "erase";
    return std::string(name) + " " + hex(r.area, 2) + " " + hex(r.address, 6) + " " + hex(r.length, 4);
}

// A whole request taken, with its reply (empty: none) and its log line.
Step answered(std::size_t consumed, std::string reply, std::string log) {
    Step step;
    step.consumed = consumed;
    step.request = true;
    step.reply = std::move(reply);
    step.log = std::move(log);
    return step;
}

bool overlaps(std::uint32_t address, std::size_t length, const link::Region& region) {
    // region.last is inclusive while end is exclusive: 0x80 bytes at 0x100 end at 0x180 and do not
    // touch a region starting there. The sum is 64 bits wide so that an address near the 32-bit
    // limit cannot wrap to a small one.
    const std::uint64_t end = static_cast<std::uint64_t>(address) + length;  // exclusive
    return address <= region.last && end > region.first;
}

}  // namespace

BootLoader::BootLoader(const Options& options)
    : options_(options),
      program_(kProgramMemorySize, 0xFF),
      external_(kExternalMemorySize, 0xFF),
      random_(options.faultSeed) {
    // Runs after both images are filled with 0xFF, as it writes into program_.
    setProtectionWord(options.protectionWord);
}

void BootLoader::setProtectionWord(std::uint32_t word) {
    // Highest byte first: 0x11223344 is stored as 11 22 33 44.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                                   static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    // Goes straight to write(), since the same block is refused to write requests from the link.
    write(link::kAreaProgram, link::kProtectionBlock.first, bytes);
}

// Null marks an unknown area; answer() relies on this to reject the request.
std::vector<std::uint8_t>* BootLoader::memoryFor(std::uint8_t area) {
    if (area == link::kAreaProgram) return &program_;
    if (area == link::kAreaExternal) return &external_;
    return nullptr;
}

const std::vector<std::uint8_t>& BootLoader::area(std::uint8_t code) const {
    return code == link::kAreaExternal ? external_ : program_;
}

std::vector<std::uint8_t> BootLoader::read(std::uint8_t area, std::uint32_t address,
                                           std::size_t length) const {
    const auto& memory = this->area(area);
    // Bytes beyond the end of the area keep 0xFF, the value of erased memory.
    std::vector<std::uint8_t> bytes(length, 0xFF);
    for (std::size_t i = 0; i < length && address + i < memory.size(); ++i) bytes[i] = memory[address + i];
    return bytes;
}

// Stores without looking at protection or block alignment; answerWrite() checks both first. Bytes
// beyond the end are dropped.
void BootLoader::write(std::uint8_t area, std::uint32_t address, std::span<const std::uint8_t> bytes) {
    auto* memory = memoryFor(area);
    if (!memory) return;
    for (std::size_t i = 0; i < bytes.size() && address + i < memory->size(); ++i) (*memory)[address + i] = bytes[i];
}

// The protection block is refused whatever the options say; the configured regions come on top.
bool BootLoader::refused(std::uint8_t area, std::uint32_t address, std::size_t length) const {
    if (area == link::kProtectionBlock.area && overlaps(address, length, link::kProtectionBlock)) return true;
    return std::any_of(options_.refusedRegions.begin(), options_.refusedRegions.end(),
                       [&](const link::Region& r) { return r.area == area && overlaps(address, length, r); });
}

bool BootLoader::fault() {
    // Returns before drawing a number, so a rate of zero leaves the random sequence where it was.
    if (options_.faultRate <= 0.0) return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < options_.faultRate;
}

void BootLoader::recordViolation(std::string text) {
    ++counters_.violations;
    violations_.push_back(std::move(text));
}

Step BootLoader::violation(std::size_t consumed, std::string text, std::string reply) {
    ++counters_.violations;
    // The list and the log line take copies first, because text is moved into the step at the end.
    violations_.push_back(text);
    Step step;
    step.consumed = consumed;
    step.request = true;
    step.reply = std::move(reply);
    step.log = "violation: " + text;
    step.violation = std::move(text);
    return step;
}

Step BootLoader::process(std::string_view input) {
    const link::ParseResult parsed = link::parseRequest(input);
    switch (parsed.status) {
    // Nothing is counted yet, so a request arriving in pieces is counted once, when it is whole.
    case link::ParseStatus::Incomplete: return {};
    case link::ParseStatus::Invalid:
        ++counters_.requests;
        return violation(parsed.consumed, parsed.error);
    case link::ParseStatus::Complete: break;
    }
    ++counters_.requests;
    return answer(parsed.request, parsed.consumed);
}

Step BootLoader::answer(const link::Request& r, std::size_t consumed) {
    const std::string what = describe(r);
    // An erase must branch off here: its length is 0, which the length check below would reject.
    if (r.command == link::kCommandErase) return answerErase(r, consumed, what);
    const auto* memory = memoryFor(r.area);
    std::string wrong;
    if (!memory) {
        wrong = ": unknown area " + hex(r.area, 2);
    } else if (r.length == 0 || r.length > link::kBlockSize) {
        wrong = ": length is not 1 to 128 bytes";
    } else if (static_cast<std::size_t>(r.address) + r.length > memory->size()) {
        wrong = ": beyond the end of the area";
    }
    if (!wrong.empty()) {
        // answerRead() and answerWrite() do this counting otherwise, but a rejected request does
        // not reach them.
        if (r.command == link::kCommandRead) ++counters_.reads; else ++counters_.writes;
        return violation(consumed, what + wrong);
    }
    return r.command == link::kCommandRead ? answerRead(r, consumed, what) : answerWrite(r, consumed, what);
}

Step BootLoader::answerErase(const link::Request& r, std::size_t consumed, const std::string& what) {
    ++counters_.erases;
    if (r.area != link::kAreaExternal || r.address != link::kEraseAddress || r.length != 0) {
        return violation(consumed, what + ": an erase names area 01, address 000000, length 0000");
    }
    std::fill(external_.begin(), external_.end(), 0xFF);
    ++counters_.acknowledged;
    return answered(consumed, std::string(kAckReply), what + ": erased, O.K.");
}

Step BootLoader::answerRead(const link::Request& r, std::size_t consumed, const std::string& what) {
    ++counters_.reads;
    const auto bytes = read(r.area, r.address, r.length);
    const bool protectionRead =
        r.area == link::kProtectionBlock.area && overlaps(r.address, r.length, link::kProtectionBlock);
    // An exempt read of the protection block skips fault() altogether, so it uses up no random
    // number.
    if ((options_.faultProtection || !protectionRead) && fault()) {
        // A second draw picks the kind of fault, with even odds.
        if (random_() & 1) {
            ++counters_.droppedAnswers;
            return answered(consumed, {}, what + ": answer dropped (fault)");
        }
        ++counters_.badChecksums;
        std::string text = link::encodeDataAnswer(bytes);
        // Swaps the last character for one that surely differs: '0' becomes '1', anything else
        // becomes '0'.
        text[text.size() - 1] = text[text.size() - 1] == '0' ? '1' : '0';
        return answered(consumed, std::move(text), what + ": answered with a bad checksum (fault)");
    }
    return answered(consumed, link::encodeDataAnswer(bytes), what + ": answered");
}

Step BootLoader::answerWrite(const link::Request& r, std::size_t consumed, const std::string& what) {
    ++counters_.writes;
    if (r.address % link::kBlockSize != 0) {
        return violation(consumed, what + ": write not on a block boundary", std::string(kRefusedReply));
    }
    if (refused(r.area, r.address, r.length)) {
        ++counters_.refusedWrites;
        return answered(consumed, std::string(kRefusedReply), what + ": refused (protected region)");
    }
    // Drawn only for a write that would otherwise succeed; the memory stays unchanged, as with the
    // refusals above.
    if (fault()) {
        ++counters_.refusedWrites;
        return answered(consumed, std::string(kRefusedReply), what + ": refused (fault)");
    }
    write(r.area, r.address, r.data);
    ++counters_.acknowledged;
    return answered(consumed, std::string(kAckReply), what + ": written, O.K.");
}

// "2" and "P2" both name program region 2, and "E1" names external region 1. A lone digit above 2
// gives nothing.
std::optional<link::Region> parseRegionName(std::string_view name) {
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '2') return link::programRegion(name[0] - '0');
    if (name.size() != 2 || name[1] < '0' || name[1] > '9') return std::nullopt;
    const int index = name[1] - '0';
    if (name[0] == 'P' || name[0] == 'p') return link::programRegion(index);
    if (name[0] == 'E' || name[0] == 'e') return link::externalRegion(index);
    return std::nullopt;
}

}  // namespace kelvaro::devsim
