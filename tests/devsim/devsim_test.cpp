// The simulated boot loader: its answers, its strictness, its faults, its
// options, and the kelvaro-devsim program's start line and dumps.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "devsim/boot_loader.h"
#include "devsim/command_line.h"
#include "devsim/simulator.h"
#include "link/protocol.h"

namespace kelvaro::devsim {
namespace {

namespace fs = std::filesystem;
using link::buildRequest;
using link::buildWriteRequest;

// Builds a 128-byte test block whose byte i is seed + 3 * i, cut to eight bits. As 3 shares no
// factor with 256, the 128 values all differ, so a shifted or repeated byte shows up in a
// comparison.
std::vector<std::uint8_t> block(std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(128);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + 3 * i);
    return bytes;
}

TEST(DevsimBootLoader, AnswersReadsWritesAndErase) {
    Options options;
    options.protectionWord = 0x4B454C56;
    BootLoader device(options);

    // Fresh memory reads 0xFF; the protection block starts with the word.
    auto step = device.process(buildRequest(0, 0x004000, link::kCommandRead, 128));
    // A read request is two hex digits of area, six of address, two of command and four of length,
    // then CR: 14 + 1 = 15 characters. The answer holds two digits a byte plus two more
    // characters: 2 * 128 + 2 = 258.
    EXPECT_EQ(step.consumed, 15u);
    EXPECT_EQ(step.reply, link::encodeDataAnswer(std::vector<std::uint8_t>(128, 0xFF)));
    EXPECT_EQ(step.reply.size(), 258u);
    step = device.process(buildRequest(0, 0x03F000, link::kCommandRead, 128));
    // The protection word is stored with its most significant byte first, and the byte after its
    // four is still unwritten.
    EXPECT_EQ(step.reply.substr(0, 10), "4B454C56FF");

    // A write is acknowledged with "O.K." at offsets 3 to 6 and read back.
    const auto data = block(9);
    step = device.process(buildWriteRequest(1, 0x010080, data));
    // 14 header digits, 256 data digits, 2 checksum digits and the CR make 273.
    EXPECT_EQ(step.consumed, 273u);
    EXPECT_TRUE(link::isAcknowledgement(step.reply));
    EXPECT_EQ(step.reply.size(), 7u);
    EXPECT_EQ(device.process(buildRequest(1, 0x010080, link::kCommandRead, 128)).reply,
              link::encodeDataAnswer(data));
    // The test request: 57 bytes.
    EXPECT_EQ(device.process("01000000030039\r").reply.size(), 2u * 57 + 2);

    // Erase sets external memory back to 0xFF, program memory stays.
    device.process(buildWriteRequest(0, 0x024000, data));
    // Area 01, address 000000, command 04, length 0000. The block written just before in area 00
    // is there to show that the erase does not reach it.
    step = device.process("01000000040000\r");
    EXPECT_TRUE(link::isAcknowledgement(step.reply));
    EXPECT_EQ(device.read(1, 0x010080, 1)[0], 0xFF);
    EXPECT_EQ(device.read(0, 0x024000, 128), data);

    // Only requests passed to process() count, not the direct read() calls: four reads, two writes
    // and one erase give seven.
    const auto& c = device.counters();
    EXPECT_EQ(c.requests, 7u);
    EXPECT_EQ(c.reads, 4u);
    EXPECT_EQ(c.writes, 2u);
    EXPECT_EQ(c.erases, 1u);
    EXPECT_EQ(c.violations, 0u);
}

TEST(DevsimBootLoader, ReportsProtocolViolations) {
    std::string badChecksum = buildWriteRequest(0, 0x4000, block(1));
    // Index 271 is the last checksum digit, just before the CR at 272. Swapping it for another
    // valid hex digit leaves the format intact, so only the sum can be the reason for the refusal.
    badChecksum[271] = badChecksum[271] == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string request;
    };
    // Each request breaks one rule. The read at 0x01FF81, for example, has 0x01FF81 + 127 =
    // 0x020000 as its last byte, and 0x4010 is not a multiple of the block size 0x80.
    const Case cases[] = {
        {"lower-case digits", "0003f000030080\r"},
        {"unknown area", buildRequest(2, 0, link::kCommandRead, 128)},
        {"read past the end of the area", buildRequest(1, 0x01FF81, link::kCommandRead, 128)},
        {"read longer than a block", buildRequest(0, 0x4000, link::kCommandRead, 129)},
        {"erase elsewhere", buildRequest(1, 0x010000, link::kCommandErase, 0)},
        {"erase of program memory", buildRequest(0, 0, link::kCommandErase, 0)},
        {"write checksum wrong", badChecksum},
        {"write off a block boundary", buildWriteRequest(0, 0x4010, block(1))},
        {"missing CR", "00004000030080\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case keeps the violation count at exactly one and the memory
        // blank.
        BootLoader device(Options{});
        const auto step = device.process(c.request);
        // A rejected request must still be consumed whole; otherwise its remains would be taken
        // for the start of the next one.
        EXPECT_EQ(step.consumed, c.request.size());
        ASSERT_TRUE(step.violation);
        EXPECT_FALSE(link::isAcknowledgement(step.reply));
        EXPECT_EQ(device.counters().violations, 1u);
        EXPECT_EQ(device.read(0, 0x4000, 1)[0], 0xFF);  // nothing written
    }
    // The next good request after a broken one is answered.
    BootLoader device(Options{});
    // The broken part ends at its own CR. Were more than those three characters consumed, the good
    // request behind them would be damaged and the second call could not return 258 characters.
    const std::string stream = "xx\r" + buildRequest(0, 0x4000, link::kCommandRead, 128);
    auto step = device.process(stream);
    ASSERT_TRUE(step.violation);
    step = device.process(std::string_view(stream).substr(step.consumed));
    EXPECT_EQ(step.reply.size(), 258u);
}

TEST(DevsimBootLoader, RefusedRegionsAndTheProtectionBlock) {
    Options options;
    // P1 starts at 0x024000. The block at 0x023F80 ends right before it (0x023F80 + 0x80 =
    // 0x024000) and must still be accepted, which pins the lower edge of the region.
    options.refusedRegions.push_back(*parseRegionName("P1"));
    BootLoader device(options);
    EXPECT_EQ(device.process(buildWriteRequest(0, 0x024000, block(1))).reply, kRefusedReply);
    EXPECT_EQ(device.process(buildWriteRequest(0, 0x03F000, block(1))).reply, kRefusedReply);
    EXPECT_EQ(device.process(buildWriteRequest(0, 0x023F80, block(1))).reply, kAckReply);
    EXPECT_EQ(device.read(0, 0x024000, 1)[0], 0xFF);
    // A refusal is an answer to a well-formed request, so it has its own counter and leaves the
    // violations at zero.
    EXPECT_EQ(device.counters().refusedWrites, 2u);
    EXPECT_EQ(device.counters().violations, 0u);
}

TEST(DevsimBootLoader, InjectedFaults) {
    Options options;
    options.faultRate = 0.3;
    options.faultSeed = 5;
    BootLoader device(options);
    int bad = 0, dropped = 0, good = 0, refused = 0;
    // Each round sends a read, a write and a read of the protection block. At a rate of 0.3 about
    // 60 of the 200 ordinary reads and 60 of the writes should fail; the limits below lie well
    // away from that, so they do not depend on the exact random sequence.
    for (int i = 0; i < 200; ++i) {
        const auto reply = device.process(buildRequest(0, 0x004000, link::kCommandRead, 128)).reply;
        if (reply.empty()) {
            ++dropped;
        } else if (link::decodeDataAnswer(reply).good) {
            ++good;
        } else {
            ++bad;
            // A spoiled answer keeps its full length, so a reader can't tell it by size and has to
            // decode it.
            EXPECT_EQ(reply.size(), 258u);
        }
        if (!link::isAcknowledgement(device.process(buildWriteRequest(1, 0, block(2))).reply)) ++refused;
        // The protection block is spared unless asked.
        EXPECT_TRUE(link::decodeDataAnswer(device.process(buildRequest(0, 0x03F000, link::kCommandRead, 128)).reply).good);
    }
    EXPECT_GT(bad, 10);
    EXPECT_GT(dropped, 10);
    EXPECT_GT(refused, 30);
    EXPECT_GT(good, 100);
    const auto& c = device.counters();
    // The device's own counts must match what was seen from outside. As dropped counts reads
    // alone, the equality also shows that a failed write is reported as a refusal and not as a
    // dropped answer.
    EXPECT_EQ(c.badChecksums, static_cast<std::uint64_t>(bad));
    EXPECT_EQ(c.droppedAnswers, static_cast<std::uint64_t>(dropped));
    EXPECT_EQ(c.refusedWrites, static_cast<std::uint64_t>(refused));

    // Same seed, same faults.
    BootLoader again(options);
    // Two new devices are needed, because the one above has already moved on through its random
    // sequence. Equal faults also require the same requests in the same order.
    BootLoader first(options);
    for (int i = 0; i < 50; ++i) {
        const auto request = buildRequest(0, 0x004000, link::kCommandRead, 128);
        EXPECT_EQ(again.process(request).reply, first.process(request).reply);
    }
}

TEST(DevsimCommandLine, Options) {
    auto line = parseCommandLine({"--protection", "0x4B454C56", "--line-rate", "--fault-rate", "3%",
                                  "--fault-seed", "42", "--refuse-region", "E1", "--refuse-region", "1",
                                  "--dump-area00", "a.bin", "--dump-area01", "b.bin", "--log", "l.txt"});
    ASSERT_TRUE(line) << line.error().message;
    const Options& o = line->options;
    // The word may be given in hex with 0x or in decimal, as the 1234 further down shows. Likewise
    // a fault rate is either a percentage (3% becomes 0.03) or a plain fraction.
    EXPECT_EQ(o.protectionWord, 0x4B454C56u);
    EXPECT_TRUE(o.lineRate);
    EXPECT_DOUBLE_EQ(o.faultRate, 0.03);
    EXPECT_EQ(o.faultSeed, 42u);
    // Repeating the option adds a region instead of replacing the last one, and the order given is
    // kept. The bare "1" names the region at 0x024000.
    ASSERT_EQ(o.refusedRegions.size(), 2u);
    EXPECT_EQ(o.refusedRegions[0].first, 0x010000u);
    EXPECT_EQ(o.refusedRegions[1].first, 0x024000u);
    EXPECT_EQ(o.dumpArea00, "a.bin");
    EXPECT_EQ(o.dumpArea01, "b.bin");
    EXPECT_EQ(o.logPath, "l.txt");
    EXPECT_EQ(parseCommandLine({"--protection", "1234"})->options.protectionWord, 1234u);
    EXPECT_DOUBLE_EQ(parseCommandLine({"--fault-rate", "0.05"})->options.faultRate, 0.05);
    EXPECT_EQ(o.lineEnd, LineEnd::None);
    EXPECT_EQ(parseCommandLine({"--line-end", "now"})->options.lineEnd, LineEnd::Now);
    const auto late = parseCommandLine({"--line-end", "3-8", "--answer-pause", "5"});
    ASSERT_TRUE(late) << late.error().message;
    EXPECT_EQ(late->options.lineEnd, LineEnd::Late);
    EXPECT_EQ(late->options.lineEndMinMs, 3u);
    EXPECT_EQ(late->options.lineEndMaxMs, 8u);
    EXPECT_EQ(late->options.answerPauseMs, 5u);

    // Besides missing values and unknown names, these probe the limits: 4294967296 is 2^32, one
    // more than a 32-bit word holds, 8-3 is a range turned round, and 3- lacks its upper end.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--protection"}, {"--protection", "0xZZ"}, {"--protection", "4294967296"},
             {"--fault-rate", "2"}, {"--fault-rate", "-0.1"}, {"--fault-seed", "x"},
             {"--refuse-region", "E2"}, {"--refuse-region", "P3"}, {"--frobnicate"},
             {"--line-end", "later"}, {"--line-end", "8-3"}, {"--line-end", "3-"}, {"--line-end", "0-1001"},
             {"--answer-pause", "-1"}, {"--answer-pause"}}) {
        EXPECT_FALSE(parseCommandLine(bad)) << bad[0];
    }
    // --help names every option of both modes, the M-Bus one's included.
    for (const char* option : {"--protection", "--line-rate", "--fault-rate", "--fault-seed", "--fault-protection",
                               "--refuse-region", "--dump-area00", "--dump-area01", "--log", "--version", "--help",
                               "--mbus", "--baud", "--echo", "--no-pacing", "--faults", "--noise", "--close-after", "--seed"})
        EXPECT_NE(std::string(kUsage).find(std::string("  ") + option + " "), std::string::npos) << option;
}

// At line rate no character of an answer reaches the port before a real
// 115200 baud line could have carried the request and the answer up to that
// character. Only this lower bound is checked: a busy machine may deliver
// later, never earlier.
TEST(DevsimLineRate, NoCharacterArrivesBeforeTheLineCouldCarryIt) {
    using Clock = std::chrono::steady_clock;
    Options options;
    options.lineRate = true;
    Simulator simulator(options);
    auto path = simulator.start();
    ASSERT_TRUE(path) << path.error().message;
    // O_NOCTTY keeps the port from becoming the controlling terminal of the test. With O_NONBLOCK
    // a read can't hang, so the waiting is left to poll and its time limit.
    const int port = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(port, 0);

    // One case has a long request and a short answer, the other the reverse, so both directions of
    // the line are seen to take time.
    const struct {
        std::string request;
        std::size_t answerLength;
    } cases[] = {
        {buildWriteRequest(0, 0x004000, block(5)), 7},
        {buildRequest(0, 0x004000, link::kCommandRead, 128), 258},
    };
    for (const auto& c : cases) {
        // The clock is read before the request is written, and again only after an answer chunk is
        // in. Delays in the test itself thus lengthen the measured time and can't make an answer
        // look too early.
        const auto sent = Clock::now();
        ASSERT_EQ(::write(port, c.request.data(), c.request.size()), static_cast<ssize_t>(c.request.size()));
        std::string answer;
        while (answer.size() < c.answerLength) {
            pollfd in{port, POLLIN, 0};
            ASSERT_EQ(::poll(&in, 1, 2000), 1) << "answer stopped after " << answer.size() << " characters";
            char chunk[512];
            const ssize_t n = ::read(port, chunk, sizeof chunk);
            ASSERT_GT(n, 0);
            answer.append(chunk, static_cast<std::size_t>(n));
            const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
            // The time passed, as a number of characters, less those the request used up. After 20
            // character times and a 15-character request, at most 5 characters of the answer may
            // be there. The 0.01 below absorbs rounding.
            const double carried = seconds * kLineCharsPerSecond - static_cast<double>(c.request.size());
            EXPECT_LE(static_cast<double>(answer.size()), carried + 0.01)
                << answer.size() << " characters of the answer after " << seconds * 1000 << " ms";
        }
        // The loop stops at this length or beyond, so this catches surplus characters that came
        // with the last chunk.
        EXPECT_EQ(answer.size(), c.answerLength);
    }
    EXPECT_EQ(simulator.readMemory(0, 0x004000, 128), block(5));
    ::close(port);
    simulator.stop();
}

// Runs the program, reads its first line, stops it with SIGTERM.
TEST(DevsimProgram, PrintsThePortAndDumpsMemoryAtExit) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kelvaro-devsim-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const std::string program = std::string(KELVARO_BIN_DIR) + "/kelvaro-devsim";
    const std::string dump0 = (dir / "area00.bin").string();
    const std::string dump1 = (dir / "area01.bin").string();

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child sends its standard output into the pipe and becomes the program. If execl fails,
    // _exit leaves at once without running the exit handlers and buffer flushes copied from the
    // test process.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(program.c_str(), program.c_str(), "--protection", "0x01020304", "--dump-area00", dump0.c_str(),
                "--dump-area01", dump1.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // With the parent's copy of the write end closed, a child that dies without printing gives end
    // of file here, and the loop ends instead of waiting forever. Single-byte reads stop exactly
    // at the newline.
    std::string first;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') first += c;
    ::close(out[0]);
    ASSERT_TRUE(first.starts_with("/dev/pts/")) << first;

    // Write a block through the port, as a link would, and read its answer.
    const int port = ::open(first.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(port, 0);
    const std::string request = buildWriteRequest(0, 0x004000, block(4));
    ASSERT_EQ(::write(port, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    std::string reply;
    while (reply.size() < 7 && ::read(port, &c, 1) == 1) reply += c;
    EXPECT_TRUE(link::isAcknowledgement(reply)) << reply;
    ::close(port);

    ::kill(pid, SIGTERM);
    // Waiting for the child comes before looking at the dumps, as they are written at its exit.
    // WIFEXITED is true only if the program ended by itself, so SIGTERM must have been handled and
    // not simply have killed it.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(fs::file_size(dump0), kProgramMemorySize);
    ASSERT_EQ(fs::file_size(dump1), kExternalMemorySize);
    std::ifstream in(dump0, std::ios::binary);
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    std::vector<char> memory((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(static_cast<std::uint8_t>(memory[0x004000]), block(4)[0]);
    // The cast matters where char is signed: the last byte is 4 + 3 * 127 = 385, cut to 129, which
    // would otherwise read as negative.
    EXPECT_EQ(static_cast<std::uint8_t>(memory[0x004000 + 127]), block(4)[127]);
    // The first byte after the written block is untouched, so the write did not run over its end.
    EXPECT_EQ(static_cast<std::uint8_t>(memory[0x004080]), 0xFF);
    // The last byte of 0x01020304, which fills 0x03F000 to 0x03F003 with its highest byte first.
    EXPECT_EQ(memory[0x03F003], 4);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvaro::devsim
