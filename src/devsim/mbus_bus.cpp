/*
 * Simulates the meters on an M-Bus and computes what the line carries back after a request. Meters
 * are added singly or loaded from a directory; after that, answer() decides which of them hear and
 * are addressed, updates their selection and frame position, and collects their replies. Several
 * replies are merged into one collision, then faults are applied and noise may be appended. All
 * random choices come from one generator in call order, so the same seed, meters and requests give
 * the same line in the same build.
 */
#include "devsim/mbus_bus.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace kelvaro::devsim {

namespace wire = core::mbus_wire;

namespace {

Bytes ack() { return Bytes{wire::kAck}; }

core::Result<Bytes> readHexFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return core::fail(core::ErrorKind::NotFound, path.string() + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    auto bytes = wire::parseHexText(text.str());
    // The path is put in front of the parser's message, since a directory holds many such files
    // and the message alone would not tell which one is malformed.
    if (!bytes) return core::fail(core::ErrorKind::NotWellFormed, path.string() + ": " + bytes.error().message);
    return bytes;
}

}  // namespace

MBusBus::MBusBus(BusFaults faults) : faults_(faults), random_(faults.seed) {}

core::Result<void> MBusBus::addMeter(std::string name, std::uint8_t primaryAddress, std::vector<Bytes> frames,
                                     std::uint32_t baud) {
    if (frames.empty()) return core::fail(core::ErrorKind::NotWellFormed, name + ": no answer");
    // The header of the first frame serves as the meter's secondary address when a selection is
    // matched later, so a meter without one is refused. The name is moved away only after both
    // checks, because their messages use it.
    const wire::Answer first = wire::decodeAnswer(frames.front());
    if (!first.header.present) return core::fail(core::ErrorKind::NotWellFormed, name + ": the answer has no header");
    SimMeter m;
    m.name = std::move(name);
    m.primaryAddress = primaryAddress;
    m.baud = baud;
    m.frames = std::move(frames);
    m.header = first.header;
    meters_.push_back(std::move(m));
    return {};
}

core::Result<MBusBus> MBusBus::load(const std::filesystem::path& dir, BusFaults faults, std::uint32_t baud) {
    std::map<std::string, int> addresses;
    std::map<std::string, std::uint32_t> rates;
    // The address list is optional: without it the maps stay empty and the fallbacks below apply.
    // A line that does not start with a name and a number is skipped, and the rate after them may
    // be left out.
    if (std::ifstream list(dir / "addresses.txt"); list) {
        std::string line;
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            std::string name;
            int address = 0;
            std::uint32_t rate = 0;
            if (!(fields >> name >> address)) continue;
            addresses[name] = address;
            if (fields >> rate) rates[name] = rate;
        }
    }
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".hex") files.push_back(entry.path());
    // The iterator reports a directory that can't be opened through ec and yields no entries, so
    // the check after the loop catches it.
    if (ec) return core::fail(core::ErrorKind::NotFound, dir.string() + ": " + ec.message());
    // Directory order is unspecified. Sorting fixes the order of the meters, and with it which
    // random shift falls to which meter in a collision.
    std::sort(files.begin(), files.end());
    MBusBus bus(faults);
    for (const auto& file : files) {
        auto bytes = readHexFile(file);
        if (!bytes) return std::unexpected(bytes.error());
        const std::string name = file.stem().string();
        // A listed address wins. Otherwise byte 5 is used, the address field of a long frame
        // (start, length twice, start, control, address); an answer too short to have one gets 0.
        const int address = addresses.contains(name) ? addresses[name] : (bytes->size() > 5 ? (*bytes)[5] : 0);
        const std::uint32_t rate = rates.contains(name) ? rates[name] : baud;
        if (auto added = bus.addMeter(name, static_cast<std::uint8_t>(address), {*bytes}, rate); !added)
            return std::unexpected(added.error());
    }
    if (bus.meters_.empty()) return core::fail(core::ErrorKind::NotFound, dir.string() + ": no .hex answer files");
    return bus;
}

// The meter's next frame: a REQ_UD2 with the other FCB than the last one
// moves on to the following frame; the same FCB repeats the last one.
Bytes MBusBus::frameOf(SimMeter& m, std::uint8_t address, std::optional<bool> fcb) {
    std::size_t index = m.nextFrame;
    if (m.lastFcb && fcb && *m.lastFcb == *fcb && index > 0) index = index - 1;
    else m.nextFrame = (index + 1) % m.frames.size();
    m.lastFcb = fcb;
    Bytes f = m.frames[index % m.frames.size()];
    // A recorded long frame carries the address it was recorded with, so the address that was
    // asked is written over it. The checksum covers f[1] bytes from the control field on and
    // stands just before the stop byte; without the update the receiver would reject the frame.
    if (f.size() > 6 && f[0] == wire::kLongStart) {
        f[5] = address;
        f[f.size() - 2] = wire::checksum(f.data() + 4, f[1]);
    }
    return f;
}

Bytes MBusBus::answer(const Bytes& frame, std::uint32_t lineBaud) {
    auto request = wire::parseWholeFrame(frame);
    // A request that can't be parsed reaches no meter and changes no state; at most noise comes
    // back.
    if (!request) return noiseBurst();
    const std::uint8_t c = request->control;
    const std::uint8_t a = request->address;
    // A meter at another rate hears only garbage and keeps its state.
    auto hears = [&](const SimMeter& m) { return lineBaud == 0 || m.baud == 0 || m.baud == lineBaud; };
    auto addressed = [&](const SimMeter& m) {
        if (!hears(m)) return false;
        // The network layer address reaches whichever meters the last selection left selected,
        // possibly several or none.
        if (a == wire::kAddressNetworkLayer) return m.selected;
        if (a == wire::kAddressBroadcastAnswer || a == wire::kAddressBroadcast) return true;
        return m.primaryAddress == a;
    };
    std::vector<Bytes> answers;
    if (request->kind == wire::FrameKind::Short && c == wire::kSndNke) {
        for (auto& m : meters_) {
            if (!addressed(m)) continue;
            // The silent broadcast address still resets the meters below; it only leaves out the
            // acknowledgement.
            if (a != wire::kAddressBroadcast) answers.push_back(ack());
            if (a == wire::kAddressNetworkLayer) m.selected = false;
            m.nextFrame = 0;
            // With no remembered FCB, the next request can't count as a repeat, so reading starts
            // at the first frame whichever FCB it carries.
            m.lastFcb.reset();
        }
    } else if (request->kind == wire::FrameKind::Short && (c & ~wire::kFcb) == wire::kReqUd2) {
        for (auto& m : meters_)
            if (addressed(m) && a != wire::kAddressBroadcast) answers.push_back(frameOf(m, a, (c & wire::kFcb) != 0));
    } else if (request->kind == wire::FrameKind::Long && (c & ~wire::kFcb) == wire::kSndUd && a == wire::kAddressNetworkLayer &&
               request->ci == wire::kCiSelect && request->userData.size() == 8) {
        const Bytes& d = request->userData;
        // The identification and manufacturer arrive least significant byte first and are turned
        // round for the mask: identification bytes 78 56 34 12 become the digits 12345678. Version
        // and medium are single bytes and keep their order.
        const std::string digits = wire::toHex({d[3], d[2], d[1], d[0], d[5], d[4], d[6], d[7]}, "");
        const wire::SecondaryMask mask{digits};
        for (auto& m : meters_) {
            if (!hears(m)) continue;
            // Assigned on a mismatch too, so a new selection drops the meters chosen before. A
            // mask that fits several meters selects them all, and their acknowledgements collide.
            m.selected = mask.matches(m.header.idBcd, m.header.manufacturerCode, m.header.version, m.header.medium);
            if (m.selected) answers.push_back(ack());
        }
    }
    // Faults strike the merged line once, not each meter's reply. Noise is added afterwards, so it
    // can follow a lost answer or a request nobody answered.
    Bytes line = answers.empty() ? Bytes{} : withFaults(answers.size() == 1 ? answers.front() : overlap(answers));
    const Bytes noise = noiseBurst();
    line.insert(line.end(), noise.begin(), noise.end());
    return line;
}

// Interference after a request: 1 to 64 random bytes.
Bytes MBusBus::noiseBurst() {
    // Returns before any draw, so with noise off the generator is left to shifts and faults alone.
    if (faults_.noise <= 0.0) return {};
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (chance(random_) >= faults_.noise) return {};
    Bytes burst(std::uniform_int_distribution<std::size_t>(1, 64)(random_));
    for (auto& b : burst) b = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(random_));
    return burst;
}

// Several meters at once: each starts 0 to 2 characters after the first,
// and where characters overlap a space bit of either wins (bitwise AND).
Bytes MBusBus::overlap(const std::vector<Bytes>& answers) {
    ++collisions_;
    Bytes line;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const std::size_t shift = i == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, 2)(random_);
        // The line grows with 0xFF because that leaves the other operand of the AND unchanged.
        // Where 0x68 and 0xE5 meet, the result is 0x60; two equal acknowledgements with shift 0
        // look like one.
        if (line.size() < shift + answers[i].size()) line.resize(shift + answers[i].size(), 0xFF);
        for (std::size_t k = 0; k < answers[i].size(); ++k) line[shift + k] &= answers[i][k];
    }
    return line;
}

Bytes MBusBus::withFaults(Bytes bytes) {
    if (faults_.rate <= 0.0 || bytes.empty()) return bytes;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (chance(random_) >= faults_.rate) return bytes;
    // Half of the faults lose the whole answer and the others flip one bit: a rate of 0.2 gives
    // about 10% lost and 10% damaged. The XOR makes sure that the chosen byte really changes.
    if (chance(random_) < 0.5) return {};  // lost
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random_);
    bytes[at] ^= static_cast<std::uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(random_));
    return bytes;
}

}  // namespace kelvaro::devsim
