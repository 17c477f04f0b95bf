// bench_link_blocks: writes and reads back program region 0 through the boot
// loader link over a pseudo-terminal to the simulated boot loader pacing its
// line at 115200 baud, and prints the time per block against what the line
// itself needs.
//
//   bench_link_blocks [--blocks N] [--rounds R]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devsim/simulator.h"
#include "link/arm_usb.h"

namespace {

using Clock = std::chrono::steady_clock;
// At ten bits per character, start and stop bit included, 115200 baud carries 11520 characters a
// second, which is 11.52 per millisecond.
constexpr double kCharsPerMs = 11.52;
// 280 characters take 24.306 ms. The figure allows for no pause between request and
// acknowledgement, so such pauses show up in the printed excess.
constexpr double kWriteIdealMs = (273 + 7) / kCharsPerMs;  // request, acknowledgement
constexpr double kReadIdealMs = (15 + 258) / kCharsPerMs;         // request, data answer

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    long blocks = 256;
    int rounds = 1;
    // Options are taken in pairs of name and value. A last name without a value is ignored, and an
    // unknown name is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--blocks") blocks = std::strtol(argv[i + 1], nullptr, 10);
        else if (option == "--rounds") rounds = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
    }
    // strtol gives 0 for text that is no number, so such a value ends here too. The upper limit of
    // 1024 blocks is an image of 131072 bytes.
    if (blocks < 1 || blocks > 1024 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_link_blocks [--blocks 1..1024] [--rounds R]\n");
        return 2;
    }

    // The process id in the name keeps runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("bench_link_blocks_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto image = dir / "image.bin";
    const auto readBack = dir / "read.bin";
    {
        std::vector<char> bytes(static_cast<std::size_t>(blocks) * 128);
        // The added i >> 8 keeps one 256-byte stretch from repeating the one before: byte 0 is 0
        // and byte 1 is 131, but byte 256 is 1.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 8)) & 0xFF);
        // The unnamed stream closes at the end of this statement, so the image is completely on
        // disk before the link opens it.
        std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    kelvaro::devsim::Options options;
    options.lineRate = true;
    kelvaro::devsim::Simulator simulator(options);
    auto port = simulator.start();
    if (!port) {
        std::fprintf(stderr, "simulator: %s\n", port.error().message.c_str());
        return 1;
    }
    kelvaro::link::Tarm_SER link;
    link.SetPortName(*port);
    link.Start();
    if (!link.WaitPortTried(std::chrono::seconds(5)) || link.snapshot().portOpen != 1) {
        std::fprintf(stderr, "cannot open %s: %s\n", port->c_str(), link.PortError().c_str());
        return 1;
    }

    // Runs one transfer to its end; the time per block in ms, or a negative
    // value when it failed.
    auto perBlock = [&](const std::filesystem::path& file, auto start) {
        link.SetTransferFileName(file.string());
        const auto begin = Clock::now();
        // The order matters: a refused start is not waited for, and the error flag is read only
        // once the link is idle, when it tells how this transfer ended.
        if (start() != kelvaro::link::StartResult::Started || !link.WaitIdle(std::chrono::minutes(5)) ||
            link.snapshot().errorFlag != 0) {
            return -1.0;
        }
        // The measured time includes starting the transfer and noticing its end, so with few
        // blocks this fixed part weighs more on each block.
        return msSince(begin) / static_cast<double>(blocks);
    };
    int status = 0;
    for (int round = 0; round < rounds; ++round) {
        std::uint32_t length = 0;
        const double writeMs = perBlock(image, [&] { return link.StartWriteProgram(0, length); });
        const double readMs = perBlock(readBack, [&] { return link.StartReadProgram(0, length); });
        if (writeMs < 0 || readMs < 0) {
            std::fprintf(stderr, "the %s failed\n", writeMs < 0 ? "write" : "read");
            status = 1;
            break;
        }
        std::printf("%ld blocks: write %.3f ms/block (ideal %.3f, +%.3f)  read %.3f ms/block (ideal %.3f, +%.3f)\n",
                    blocks, writeMs, kWriteIdealMs, writeMs - kWriteIdealMs, readMs, kReadIdealMs,
                    readMs - kReadIdealMs);
    }
    // A failed round leaves the loop by break and so comes through here as well, with status 1.
    simulator.stop();
    std::filesystem::remove_all(dir);
    return status;
}
