#include "devsim/mbus_bus.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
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
    if (!bytes) return core::fail(core::ErrorKind::NotWellFormed, path.string() + ": " + bytes.error().message);
    return bytes;
}

// The answer files of `dir` by meter: NAME.hex is a meter of one frame;
// NAME.1.hex, NAME.2.hex, … are the frames of a meter that answers in
// several (more records follow), in the order of their numbers. A name
// that ends in a number without a NAME.1.hex beside it ("Finder-7E.23.8")
// is a meter of its own.
using AnswerFiles = std::map<std::string, std::map<int, std::filesystem::path>>;

std::optional<std::pair<std::string, int>> frameOfSeveral(const std::string& stem) {
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string::npos || dot + 1 == stem.size() || stem.size() - dot > 4) return std::nullopt;
    if (!std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(dot) + 1, stem.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::make_pair(stem.substr(0, dot), std::stoi(stem.substr(dot + 1)));
}

core::Result<AnswerFiles> answerFiles(const std::filesystem::path& dir) {
    std::map<std::string, std::filesystem::path> byStem;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".hex") byStem[entry.path().stem().string()] = entry.path();
    if (ec) return core::fail(core::ErrorKind::NotFound, dir.string() + ": " + ec.message());
    AnswerFiles files;
    for (const auto& [stem, path] : byStem) {
        const auto frame = frameOfSeveral(stem);
        if (frame && byStem.contains(frame->first + ".1")) files[frame->first][frame->second] = path;
        else files[stem][0] = path;
    }
    return files;
}

}  // namespace

MBusBus::MBusBus(BusFaults faults) : faults_(faults), random_(faults.seed) {}

core::Result<void> MBusBus::addMeter(std::string name, std::uint8_t primaryAddress, std::vector<Bytes> frames,
                                     std::uint32_t baud) {
    if (frames.empty()) return core::fail(core::ErrorKind::InvalidValue, name + ": no answer");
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

namespace {

struct MeterSettings {
    std::map<std::string, int> addresses;
    std::map<std::string, std::uint32_t> rates;

    template <typename T>
    std::optional<T> of(const std::map<std::string, T>& values, const std::string& name) const {
        if (auto it = values.find(name); it != values.end()) return it->second;
        if (auto it = values.find("*"); it != values.end()) return it->second;
        return std::nullopt;
    }
};

MeterSettings readSettings(const std::filesystem::path& file) {
    MeterSettings settings;
    std::ifstream list(file);
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name;
        int address = 0;
        std::uint32_t rate = 0;
        if (!(fields >> name >> address)) continue;
        settings.addresses[name] = address;
        if (fields >> rate) settings.rates[name] = rate;
    }
    return settings;
}

}  // namespace

core::Result<MBusBus> MBusBus::load(const std::filesystem::path& dir, BusFaults faults, std::uint32_t baud,
                                    const std::filesystem::path& addresses) {
    if (!addresses.empty() && !std::filesystem::is_regular_file(addresses))
        return core::fail(core::ErrorKind::NotFound, addresses.string() + ": cannot be read");
    const MeterSettings settings = readSettings(addresses.empty() ? dir / "addresses.txt" : addresses);
    auto files = answerFiles(dir);
    if (!files) return std::unexpected(files.error());
    MBusBus bus(faults);
    for (const auto& [name, paths] : *files) {
        std::vector<Bytes> frames;
        for (const auto& [number, file] : paths) {
            auto bytes = readHexFile(file);
            if (!bytes) return std::unexpected(bytes.error());
            frames.push_back(std::move(*bytes));
        }
        const Bytes& first = frames.front();
        const int address = settings.of(settings.addresses, name).value_or(first.size() > 5 ? first[5] : 0);
        const std::uint32_t rate = settings.of(settings.rates, name).value_or(baud);
        if (auto added = bus.addMeter(name, static_cast<std::uint8_t>(address), std::move(frames), rate); !added)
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
    if (f.size() > 6 && f[0] == wire::kLongStart) {
        f[5] = address;
        f[f.size() - 2] = wire::checksum(f.data() + 4, f[1]);
    }
    return f;
}

Bytes MBusBus::answer(const Bytes& frame, std::uint32_t lineBaud) {
    auto request = wire::parseWholeFrame(frame);
    if (!request) return noiseBurst();
    const std::uint8_t c = request->control;
    const std::uint8_t a = request->address;
    // A meter at another rate hears only garbage and keeps its state.
    auto hears = [&](const SimMeter& m) { return lineBaud == 0 || m.baud == 0 || m.baud == lineBaud; };
    auto addressed = [&](const SimMeter& m) {
        if (!hears(m)) return false;
        if (a == wire::kAddressNetworkLayer) return m.selected;
        if (a == wire::kAddressBroadcastAnswer || a == wire::kAddressBroadcast) return true;
        return m.primaryAddress == a;
    };
    std::vector<Bytes> answers;
    if (request->kind == wire::FrameKind::Short && c == wire::kSndNke) {
        for (auto& m : meters_) {
            if (!addressed(m)) continue;
            if (a != wire::kAddressBroadcast) answers.push_back(ack());
            if (a == wire::kAddressNetworkLayer) m.selected = false;
            m.nextFrame = 0;
            m.lastFcb.reset();
        }
    } else if (request->kind == wire::FrameKind::Short && (c & ~wire::kFcb) == wire::kReqUd2) {
        for (auto& m : meters_)
            if (addressed(m) && a != wire::kAddressBroadcast) answers.push_back(frameOf(m, a, (c & wire::kFcb) != 0));
    } else if (request->kind == wire::FrameKind::Long && (c & ~wire::kFcb) == wire::kSndUd && a == wire::kAddressNetworkLayer &&
               request->ci == wire::kCiSelect && request->userData.size() == 8) {
        const Bytes& d = request->userData;
        const std::string digits = wire::toHex({d[3], d[2], d[1], d[0], d[5], d[4], d[6], d[7]}, "");
        const wire::SecondaryMask mask{digits};
        for (auto& m : meters_) {
            if (!hears(m)) continue;
            m.selected = mask.matches(m.header.idBcd, m.header.manufacturerCode, m.header.version, m.header.medium);
            if (m.selected) answers.push_back(ack());
        }
    } else if (request->kind != wire::FrameKind::Short && (c & ~wire::kFcb) == wire::kSndUd) {
        for (auto& m : meters_)
            if (addressed(m) && applySetting(m, *request) && a != wire::kAddressBroadcast) answers.push_back(ack());
    }
    Bytes line = answers.empty() ? Bytes{} : withFaults(answers.size() == 1 ? answers.front() : overlap(answers));
    const Bytes noise = noiseBurst();
    line.insert(line.end(), noise.begin(), noise.end());
    return line;
}

// A data send or a rate change the meter takes for the session: a bus
// address record (DIF 0x01, VIF 0x7A) gives it its primary address, CI
// 0xB8..0xBF its rate, which holds from after the acknowledgement on. A data
// send of other records is acknowledged and ignored.
bool MBusBus::applySetting(SimMeter& m, const wire::Frame& request) {
    const Bytes& d = request.userData;
    if (request.ci == wire::kCiDataSend) {
        if (d.size() == 3 && d[0] == wire::kDifOneByte && d[1] == wire::kVifBusAddress) m.primaryAddress = d[2];
        return true;
    }
    if (const std::uint32_t rate = wire::baudOfCi(request.ci); rate != 0 && d.empty()) {
        m.baud = rate;
        return true;
    }
    return false;
}

// Interference after a request: 1 to 64 random bytes.
Bytes MBusBus::noiseBurst() {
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
        if (line.size() < shift + answers[i].size()) line.resize(shift + answers[i].size(), 0xFF);
        for (std::size_t k = 0; k < answers[i].size(); ++k) line[shift + k] &= answers[i][k];
    }
    return line;
}

Bytes MBusBus::withFaults(Bytes bytes) {
    if (faults_.rate <= 0.0 || bytes.empty()) return bytes;
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (chance(random_) >= faults_.rate) return bytes;
    if (chance(random_) < 0.5) return {};  // lost
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random_);
    bytes[at] ^= static_cast<std::uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(random_));
    return bytes;
}

}  // namespace kelvaro::devsim
