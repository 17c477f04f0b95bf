#pragma once

// A simulated M-Bus: meters that answer from recorded RSP_UD frames, at
// their primary address and, once selected, at their secondary address.
// What several meters send at once overlaps on the line, as on a real bus.
// No device, no thread: the pseudo-terminal runner and the tests drive it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/mbus_wire/answer.h"
#include "core/util/error.h"

namespace kelvaro::devsim {

using core::mbus_wire::Bytes;

struct SimMeter {
    std::string name;
    std::uint8_t primaryAddress = 0;
    std::uint32_t baud = 0;     // the only rate it understands; 0: any
    std::vector<Bytes> frames;  // the answer, frame after frame (more records follow)
    core::mbus_wire::AnswerHeader header;
    bool selected = false;
    std::size_t nextFrame = 0;
    std::optional<bool> lastFcb;
};

struct BusFaults {
    double rate = 0.0;   // share of answers that are lost or get a byte changed
    std::uint32_t seed = 1;
    double noise = 0.0;  // share of requests after which a burst of noise follows
    int closeAfter = 0;  // the converter goes away after this many requests (0: never)
};

class MBusBus {
public:
    explicit MBusBus(BusFaults faults = {});

    // Adds a meter; its secondary address comes from its first frame's header.
    core::Result<void> addMeter(std::string name, std::uint8_t primaryAddress, std::vector<Bytes> frames,
                                std::uint32_t baud = 0);
    // Every NAME.hex in `dir` (NAME.1.hex, NAME.2.hex, …: the frames of a
    // meter that answers in several), at the primary address its frame
    // carries, or the one `dir/addresses.txt` gives ("NAME ADDRESS [BAUD]"
    // lines; NAME "*" for every meter without a line of its own); each
    // answers at the rate given there, else at `baud` (0: at any rate).
    // `addresses` is read in place of dir/addresses.txt when given: the same
    // meters in another setting, such as all at address 0 as they leave the
    // factory.
    static core::Result<MBusBus> load(const std::filesystem::path& dir, BusFaults faults = {},
                                      std::uint32_t baud = 0, const std::filesystem::path& addresses = {});

    // The bytes the line carries back after the request `frame` (one whole
    // frame) sent at `lineBaud` (0: a rate every meter understands); empty
    // when no meter answers.
    Bytes answer(const Bytes& frame, std::uint32_t lineBaud = 0);

    const std::vector<SimMeter>& meters() const { return meters_; }
    std::uint64_t collisions() const { return collisions_; }

private:
    bool applySetting(SimMeter& m, const core::mbus_wire::Frame& request);
    Bytes frameOf(SimMeter& m, std::uint8_t address, std::optional<bool> fcb);
    Bytes overlap(const std::vector<Bytes>& answers);
    Bytes withFaults(Bytes bytes);
    Bytes noiseBurst();

    std::vector<SimMeter> meters_;
    BusFaults faults_;
    std::mt19937 random_;
    std::uint64_t collisions_ = 0;
};

}  // namespace kelvaro::devsim
