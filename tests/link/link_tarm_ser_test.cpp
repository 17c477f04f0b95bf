// Tarm_SER against a scripted line and a fake clock: transfers, retries and
// their bound, reply timing, stop, protection query, port failures.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <numeric>
#include <set>
#include <thread>

#include "devsim/boot_loader.h"
#include "fake_serial_port.h"
#include "link/arm_usb.h"

namespace kelvaro::link {
namespace {

using namespace std::chrono_literals;
using testing::Arrival;
using testing::FakeClock;
using testing::FakeLine;
namespace fs = std::filesystem;

// ProtectionQuery passes this word to ProtectionAccepted as the expected one, and its table varies
// what the device holds.
constexpr std::uint32_t kExpectedWord = 0x4B454C56;

// Within 256 bytes no value repeats, because 7 is odd, and i / 256 shifts each following run by
// one. With seed 1, byte 0 is 1 and byte 256 is 2, so swapped or misplaced blocks do not compare
// equal.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 256);
    return bytes;
}

// A file that does not exist reads as an empty vector, which differs from the contents the tests
// expect.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A device behind a scripted line. By default the boot loader model answers
// every request 1 ms after it; `script` may answer a request differently.
class LinkRig {
public:
    // The responder captures `this`, so a rig has to stay where it was built. It runs on the
    // link's side while the test thread goes on, which the tests that block inside `script` rely
    // on.
    LinkRig() {
        char tmpl[] = "/tmp/kelvaro-link-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        line->responder = [this](const std::string& request) {
            // The index counts requests over the whole life of the rig, retries and later
            // transfers included. A second transfer does not start again at 0.
            const int index = requestIndex_++;
            if (script) {
                // An empty optional hands the request to the device model, while an empty vector
                // is an answer in itself: silence. With an answer from `script` the model does not
                // see the request, so nothing is stored unless the script calls deviceAnswer() or
                // device.process() itself.
                if (auto custom = script(request, index)) return *custom;
            }
            return deviceAnswer(request);
        };
    }
    ~LinkRig() {
        // The link has to end first, since its requests run through the responder into this rig's
        // members and it may hold a transfer file in the folder that is removed next.
        link.reset();
        fs::remove_all(dir_);
    }

    // The device really carries out the request here, so a script that spoils the returned answer
    // has still let the model act on it. No reply from the model becomes an empty list, which the
    // link sees as silence.
    std::vector<Arrival> deviceAnswer(const std::string& request) {
        const auto step = device.process(request);
        if (step.reply.empty()) return {};
        return {{1ms, step.reply}};
    }

    // Kept apart from the constructor so that a test can set the script, the line's failures and
    // the device memory before the link begins to use them. It also passes when the port cannot be
    // opened, because it waits only for the attempt.
    void start() {
        link = std::make_unique<Tarm_SER>(testing::fakePortOpener(line), &clock);
        link->SetPortName("fake");
        link->Start();
        ASSERT_TRUE(link->WaitPortTried(5s));
    }

    // True means that the link is idle again, not that the operation went well; the tests look at
    // the outcome for that.
    bool finish() { return link->WaitIdle(20s); }

    fs::path file(const std::string& name) const { return dir_ / name; }
    // The stream is closed when the function returns, so the caller can hand the path straight to
    // the link.
    fs::path makeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file(name);
    }

    // Returns the requests in the order they were sent, with repeats, over all transfers of the
    // rig so far.
    std::vector<std::string> requestsWithCommand(std::uint8_t command) {
        std::vector<std::string> found;
        for (const auto& w : line->written()) {
            // A request starts with two hex digits of area, six of address and two of command:
            // "00004080030080\r" is area 0, address 0x004080, command 3. The size check keeps
            // substr and stoi away from shorter writes.
            if (w.size() >= 10 && std::stoi(w.substr(8, 2), nullptr, 16) == command) found.push_back(w);
        }
        return found;
    }

    FakeClock clock;
    // The line is built on `clock`, so `clock` has to be declared before it.
    std::shared_ptr<FakeLine> line = std::make_shared<FakeLine>(clock);
    devsim::BootLoader device{devsim::Options{}};
    std::function<std::optional<std::vector<Arrival>>(const std::string&, int)> script;
    std::unique_ptr<Tarm_SER> link;

private:
    fs::path dir_;
    std::atomic<int> requestIndex_{0};
};

TEST(TarmSer, WritesAFileInZeroPaddedBlocks) {
    struct Case {
        std::size_t size;
        int blocks;
    };
    // 200 bytes leave 56 zeros in the second block, 256 fill two blocks exactly and 1 byte leaves
    // 127 zeros. An empty file sends no request and still ends as Done.
    for (const Case c : {Case{200, 2}, Case{256, 2}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.size);
        LinkRig rig;
        rig.start();
        const auto bytes = pattern(c.size);
        rig.link->SetTransferFileName(rig.makeFile("image.bin", bytes).string());
        // A starting value that fits none of the cases shows that the call really sets the length,
        // also to 0 for the empty file.
        std::uint32_t length = 12345;
        ASSERT_EQ(rig.link->StartWriteProgram(1, length), StartResult::Started);
        EXPECT_EQ(length, c.size);
        ASSERT_TRUE(rig.finish());

        EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
        EXPECT_EQ(rig.link->snapshot().blockCount, c.blocks);
        EXPECT_EQ(rig.link->snapshot().errorFlag, 0);
        EXPECT_FALSE(rig.link->snapshot().transferFileOpen);
        const auto writes = rig.requestsWithCommand(kCommandWrite);
        ASSERT_EQ(writes.size(), static_cast<std::size_t>(c.blocks));
        for (int b = 0; b < c.blocks; ++b) {
            // The first 14 characters hold area, address, command and length. The data after them
            // is checked through the device memory instead.
            EXPECT_EQ(writes[b].substr(0, 14), buildRequest(0, 0x024000 + 128 * b, kCommandWrite, 128).substr(0, 14));
        }
        // The file, then zeros to the end of its last block, then untouched memory.
        const auto memory = rig.device.read(kAreaProgram, 0x024000, 128 * c.blocks + 1);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), memory.begin()));
        // The last byte read lies beyond the final block and is left out here. For the empty file
        // that leaves an empty range.
        EXPECT_TRUE(std::all_of(memory.begin() + c.size, memory.end() - 1, [](auto b) { return b == 0; }));
        // Still erased, so the transfer wrote nothing past its last block.
        EXPECT_EQ(memory.back(), 0xFF);
    }
}

TEST(TarmSer, ReadsWholeBlocksIntoTheFile) {
    LinkRig rig;
    const auto firmware = pattern(131072, 3);
    // Program region 0 starts at 0x004000 and is filled completely here: 131072 bytes are 1024
    // blocks of 128.
    rig.device.write(kAreaProgram, 0x004000, firmware);
    rig.start();

    // The first 200 bytes: two blocks, 256 bytes in the file.
    rig.link->SetTransferFileName(rig.file("part.b79").string());
    // The length is rounded up to whole blocks, so 200 bytes become requests for 0x004000 and
    // 0x004080.
    ASSERT_EQ(rig.link->StartReadProgram(0, 200), StartResult::Started);
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
    const auto reads = rig.requestsWithCommand(kCommandRead);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1], "00004080030080\r");
    EXPECT_EQ(readBytes(rig.file("part.b79")), std::vector<std::uint8_t>(firmware.begin(), firmware.begin() + 256));

    // The whole region: 0x004000 to 0x023F80, 131072 bytes.
    rig.link->SetTransferFileName(rig.file("all.b79").string());
    ASSERT_EQ(rig.link->StartReadProgram(0, 0), StartResult::Started);
    ASSERT_TRUE(rig.finish());
    // The count starts anew with each transfer; the two blocks of the first read are not in it.
    EXPECT_EQ(rig.link->snapshot().blockCount, 1024);
    // The last block starts at 0x004000 + 1023 * 128 = 0x023F80. back() is used because the list
    // still begins with the two requests of the first read.
    EXPECT_EQ(rig.requestsWithCommand(kCommandRead).back(), "00023F80030080\r");
    EXPECT_EQ(readBytes(rig.file("all.b79")), firmware);
    EXPECT_EQ(rig.link->Progress(), 100);
}

TEST(TarmSer, AFailedBlockIsSentAgainWithoutRereadingTheFile) {
    LinkRig rig;
    // The write takes requests 0 to 3: block 0, block 1 refused, block 1 again, block 2. The
    // read-back takes 4 to 7 in the same pattern, so index 5 is its second block.
    rig.script = [&](const std::string& request, int index) -> std::optional<std::vector<Arrival>> {
        if (index == 1) return std::vector<Arrival>{{1ms, ">>>ERR!"}};  // second block refused once
        if (index == 5) {  // the second read-back block arrives with a wrong checksum
            auto answer = rig.deviceAnswer(request);
            // Changing one bit of the last character is enough to make the answer fail its check
            // while its length stays the same.
            answer[0].bytes.back() ^= 1;
            return answer;
        }
        return std::nullopt;
    };
    rig.start();
    const auto bytes = pattern(300);
    rig.link->SetTransferFileName(rig.makeFile("pg.bin", bytes).string());
    std::uint32_t length = 0;
    ASSERT_EQ(rig.link->StartWriteExternal(0, length), StartResult::Started);
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
    // The flag records that some try failed, even though the transfer as a whole succeeded.
    EXPECT_EQ(rig.link->snapshot().errorFlag, 1);
    const auto writes = rig.requestsWithCommand(kCommandWrite);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[1], writes[2]);  // same bytes, same address
    // The third block follows at 0x000100 after the repeat, so the retry neither skipped nor
    // repeated a part of the file.
    EXPECT_EQ(writes[3].substr(2, 6), "000100");
    auto memory = rig.device.read(kAreaExternal, 0, 300);
    EXPECT_EQ(memory, bytes);

    rig.link->SetTransferFileName(rig.file("pg.b79").string());
    ASSERT_EQ(rig.link->StartReadExternal(0, 300), StartResult::Started);
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
    const auto reads = rig.requestsWithCommand(kCommandRead);
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[1], reads[2]);
    auto readBack = readBytes(rig.file("pg.b79"));
    // 300 bytes are read as three whole blocks, 384 bytes; only the first 300 are compared with
    // the source.
    ASSERT_EQ(readBack.size(), 384u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), readBack.begin()));
}

TEST(TarmSer, ABlockThatKeepsFailingEndsTheTransfer) {
    enum class Fault { Refused, SilentWrite, SilentRead, BadChecksum };
    struct Case {
        const char* name;
        Fault fault;
        bool write;
        // Where the block succeeds in the end, the successful try counts as well: nine refusals
        // and one success make 10, two silences and one success make 3.
        std::size_t attempts;  // requests for the failing block
        int failuresBeforeSuccess;  // -1: never succeeds
    };
    const Case cases[] = {
        {"write refused every time", Fault::Refused, true, 10, -1},
        {"write never acknowledged: 30 s bound", Fault::SilentWrite, true, 3, -1},
        {"read never answered", Fault::SilentRead, false, 10, -1},
        {"read always with a bad checksum", Fault::BadChecksum, false, 10, -1},
        {"nine failures, then success", Fault::Refused, true, 10, 9},
        {"two silent writes, then success", Fault::SilentWrite, true, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        int failures = 0;
        // The second block fails.
        rig.script = [&](const std::string& request, int) -> std::optional<std::vector<Arrival>> {
            // Other blocks go to the device model. The addresses are those of the second block:
            // 0x024000 + 128 in program region 1 for writes, 0x004000 + 128 in region 0 for reads.
            if (request.substr(2, 6) != (c.write ? "024080" : "004080")) return std::nullopt;
            // Once the planned number of failures is reached the model answers, so the last
            // allowed try can succeed.
            if (c.failuresBeforeSuccess >= 0 && failures >= c.failuresBeforeSuccess) return std::nullopt;
            ++failures;
            switch (c.fault) {
            case Fault::Refused: return std::vector<Arrival>{{1ms, ">>>ERR!"}};
            case Fault::SilentWrite:
            // Both kinds of silence look the same on the line. They differ in how long the link
            // waits: about 11 s for an acknowledgement, so three tries already pass the 30 s
            // bound, but only about half a second for a data answer, which leaves room for all ten
            // tries.
            case Fault::SilentRead: return std::vector<Arrival>{};
            case Fault::BadChecksum: {
                auto answer = rig.deviceAnswer(request);
                answer[0].bytes.back() ^= 1;
                return answer;
            }
            }
            return std::nullopt;
        };
        rig.start();
        const auto before = rig.clock.elapsed();
        if (c.write) {
            rig.link->SetTransferFileName(rig.makeFile("bank.bin", pattern(600)).string());
            std::uint32_t length = 0;
            ASSERT_EQ(rig.link->StartWriteProgram(1, length), StartResult::Started);
        } else {
            rig.link->SetTransferFileName(rig.file("read.b79").string());
            ASSERT_EQ(rig.link->StartReadProgram(0, 600), StartResult::Started);
        }
        ASSERT_TRUE(rig.finish());
        const auto requests = rig.requestsWithCommand(c.write ? kCommandWrite : kCommandRead);
        // Only requests for the failing block count; the good blocks around it have requests of
        // their own.
        const auto attempts = std::count_if(requests.begin(), requests.end(), [&](const std::string& r) {
            return r.substr(2, 6) == (c.write ? "024080" : "004080");
        });
        EXPECT_EQ(static_cast<std::size_t>(attempts), c.attempts);
        EXPECT_EQ(rig.link->snapshot().state, kStateIdle);
        EXPECT_EQ(rig.link->snapshot().errorFlag, 1);
        EXPECT_FALSE(rig.link->snapshot().transferFileOpen);
        if (c.failuresBeforeSuccess >= 0) {
            EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
            // 600 bytes need five blocks, so the transfer went on to its end after the failing
            // block recovered.
            EXPECT_EQ(rig.link->snapshot().blockCount, 5);
        } else {
            EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Failed);
            // The first block went through and the second never did.
            EXPECT_EQ(rig.link->snapshot().blockCount, 1);
            // Measured on the fake clock. Three silent writes of about 11 s each come to some 33
            // s; ten of them would take about 110 s.
            EXPECT_LT(rig.clock.elapsed() - before, 40s);
            // A read that failed leaves no file.
            if (!c.write) {
                EXPECT_FALSE(fs::exists(rig.file("read.b79")));
            }
        }
    }
}

// Failures count per block and in a row: a line that loses the first try of
// every block still carries a transfer many times longer than the bound.
TEST(TarmSer, EveryBlockFailingOnceStillCompletes) {
    // With a bound of 10 failures this gives 30 blocks, so a count kept over the whole transfer
    // would end it long before the last block.
    constexpr int kBlocks = 3 * Tarm_SER::kMaxBlockFailures;
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "write" : "read");
        LinkRig rig;
        std::set<std::string> tried;  // addresses whose first try was spoilt
        rig.script = [&](const std::string& request, int) -> std::optional<std::vector<Arrival>> {
            // The first eight characters are area and address, the same for each try of a block.
            // insert() reports false the second time, and the device model then answers.
            if (!tried.insert(request.substr(0, 8)).second) return std::nullopt;
            if (write) return std::vector<Arrival>{{1ms, ">>>ERR!"}};
            auto answer = rig.deviceAnswer(request);
            answer[0].bytes.back() ^= 1;
            return answer;
        };
        const auto bytes = pattern(kBlocks * kBlockSize, 5);
        // This is the source for the read case, in region 0. The write case goes to region 1 at
        // 0x024000, so this data cannot make its check pass.
        rig.device.write(kAreaProgram, 0x004000, bytes);
        rig.start();
        if (write) {
            rig.link->SetTransferFileName(rig.makeFile("image.bin", bytes).string());
            std::uint32_t length = 0;
            ASSERT_EQ(rig.link->StartWriteProgram(1, length), StartResult::Started);
        } else {
            rig.link->SetTransferFileName(rig.file("image.b79").string());
            ASSERT_EQ(rig.link->StartReadProgram(0, kBlocks * kBlockSize), StartResult::Started);
        }
        ASSERT_TRUE(rig.finish());
        EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
        EXPECT_EQ(rig.link->snapshot().blockCount, kBlocks);
        // One retry for each block, 30 in all and three times the bound for a single block.
        EXPECT_EQ(rig.link->snapshot().retries, kBlocks);
        if (write) {
            EXPECT_EQ(rig.device.read(kAreaProgram, 0x024000, bytes.size()), bytes);
        } else {
            EXPECT_EQ(readBytes(rig.file("image.b79")), bytes);
        }
    }
}

TEST(TarmSer, ReplyTiming) {
    struct Case {
        const char* name;
        bool write;
        // Delays count from the request. A reply the link rejects costs a second request, which
        // the device model answers after 1 ms.
        std::vector<Arrival> firstReply;
        bool firstAccepted;
    };
    // 0xFF is what the erased external memory holds, so this scripted answer agrees with the
    // device model's own.
    const std::string answer = encodeDataAnswer(std::vector<std::uint8_t>(128, 0xFF));
    const Case cases[] = {
        {"acknowledgement in pieces less than 10 ms apart", true,
         {{1ms, ">>"}, {8ms, ">O."}, {17ms, "K."}}, true},
        {"a 12 ms pause ends the acknowledgement", true, {{1ms, ">>>"}, {13ms, "O.K."}}, false},
        {"first byte of the acknowledgement after 10.9 s", true, {{10900ms, ">>>O.K."}}, true},
        {"nothing for 11 s", true, {{11100ms, ">>>O.K."}}, false},
        {"data answer trickling in for 450 ms", false,
         {{100ms, answer.substr(0, 100)}, {300ms, answer.substr(100, 100)}, {450ms, answer.substr(200)}}, true},
        {"data answer complete after 520 ms", false, {{100ms, answer.substr(0, 200)}, {520ms, answer.substr(200)}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.script = [&](const std::string&, int index) -> std::optional<std::vector<Arrival>> {
            // Only the first request gets the scripted reply, which lets each case end as Done and
            // puts the difference into the number of requests.
            if (index == 0) return c.firstReply;
            return std::nullopt;
        };
        rig.start();
        if (c.write) {
            rig.link->SetTransferFileName(rig.makeFile("one.bin", pattern(10)).string());
            std::uint32_t length = 0;
            ASSERT_EQ(rig.link->StartWriteExternal(1, length), StartResult::Started);
        } else {
            rig.link->SetTransferFileName(rig.file("one.b79").string());
            // A length of 1 still reads one whole block, so an accepted first reply means exactly
            // one request.
            ASSERT_EQ(rig.link->StartReadExternal(1, 1), StartResult::Started);
        }
        ASSERT_TRUE(rig.finish());
        EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
        // For example, the pieces at 1, 8 and 17 ms are 7 and 9 ms apart and pass as one reply,
        // while the 12 ms pause after ">>>" forces a second request.
        EXPECT_EQ(rig.line->written().size(), c.firstAccepted ? 1u : 2u);
    }
}

// An acknowledgement ends as soon as "O.K." stands at offsets 3 to 6 while
// the device sends its replies in one go; what it sends right after never
// spoils the next block.
TEST(TarmSer, AcknowledgementEndsAtItsOKWhateverFollows) {
    struct Case {
        const char* name;
        std::vector<Arrival> reply;
        std::chrono::milliseconds decided;  // after the request: when "O.K." is complete
    };
    const Case cases[] = {
        {"plain reply", {{1ms, ">>>O.K."}}, 1ms},
        {"trailing CR LF", {{1ms, ">>>O.K.\r\n"}}, 1ms},
        {"longer reply", {{1ms, ">>>O.K. block written, 128 bytes\r\n"}}, 1ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.script = [&](const std::string& request, int) -> std::optional<std::vector<Arrival>> {
            // The scripted reply takes the place of the model's, so the block has to be handed to
            // the model here for the memory check below to hold.
            rig.device.process(request);  // the device stores the block
            return c.reply;
        };
        rig.start();
        const auto bytes = pattern(4 * 128);
        rig.link->SetTransferFileName(rig.makeFile("four.bin", bytes).string());
        std::uint32_t length = 0;
        const auto before = rig.clock.elapsed();
        // External region 0 starts at address 0, where the device memory is read back below.
        ASSERT_EQ(rig.link->StartWriteExternal(0, length), StartResult::Started);
        ASSERT_TRUE(rig.finish());
        EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
        // Every block acknowledged at its first try.
        EXPECT_EQ(rig.requestsWithCommand(kCommandWrite).size(), 4u);
        EXPECT_EQ(rig.link->snapshot().retries, 0);
        EXPECT_EQ(rig.device.read(kAreaExternal, 0, bytes.size()), bytes);
        // No quiet period of 10 ms after any of them.
        EXPECT_LE(rig.clock.elapsed() - before, 4 * (c.decided + BootWire::kAckDrainTime + 1ms));
        EXPECT_EQ(rig.link->snapshot().ackFallback.fault, AckTimingFault::None);
    }
}

// A reply that is garbled, late or missing shows that the device does not
// fit the early end: from that block on, and in every later operation of the
// link, an acknowledgement ends only after 10 ms without a new byte, so a
// line end that trails the "O.K." is taken with its own reply.
TEST(TarmSer, AFaultyAcknowledgementBringsBackTheQuietPeriod) {
    struct Case {
        const char* name;
        // The reply to the request with this index; replies start once the
        // 273 characters of a request are through (24 ms).
        std::function<std::vector<Arrival>(int index)> reply;
        // What the link is expected to record as its reason for leaving the early end.
        AckTimingFault fault;
        // Counted from 1, which is why the address check below subtracts one: block 3 is at 2 *
        // 128 = 0x100.
        int block;  // where the quiet period begins; 0: never
        std::size_t writes;  // requests of the first transfer (four blocks)
    };
    // The link takes the "O.K." at 24 ms as the end and sends the next request, so the line end at
    // 30 ms falls into the second block's reply. That is why the fault is noted at block 2 and not
    // 1, and no block has to be repeated.
    const auto lateLineEnd = [](int) { return std::vector<Arrival>{{24ms, ">>>O.K."}, {30ms, "\r\n"}}; };
    // The 5 ms gap is shorter than the quiet period, so the reply is still accepted, but it shows
    // that replies do not come in one go. The very first block notes it.
    const auto pausing = [](int) { return std::vector<Arrival>{{24ms, ">>>O"}, {29ms, ".K.\r\n"}}; };
    const auto refusedOnce = [](int index) {
        // Index 2 is the third block of the first transfer. The index runs on into the second
        // transfer, so the refusal does not come back there.
        return std::vector<Arrival>{{24ms, index == 2 ? ">>>ERR!" : ">>>O.K."}};
    };
    const auto silentOnce = [](int index) {
        // The second request stays unanswered and is sent again as index 2, which makes five
        // requests for four blocks.
        return index == 1 ? std::vector<Arrival>{} : std::vector<Arrival>{{24ms, ">>>O.K.\r\n"}};
    };
    const auto noLineEnd = [](int) { return std::vector<Arrival>{{24ms, ">>>O.K."}}; };
    const Case cases[] = {
        // The line end of the first reply arrives after the second request.
        {"line end 6 ms after O.K.", lateLineEnd, AckTimingFault::LateTail, 2, 4},
        {"reply pausing 5 ms inside", pausing, AckTimingFault::Paused, 1, 4},
        {"third block refused once", refusedOnce, AckTimingFault::NoOk, 3, 5},
        {"second block not answered once", silentOnce, AckTimingFault::NoReply, 2, 5},
        {"never a line end", noLineEnd, AckTimingFault::None, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        rig.script = [&](const std::string& request, int index) -> std::optional<std::vector<Arrival>> {
            auto reply = c.reply(index);
            // Only an acknowledged block is stored. The test looks for ">>>O" because the pausing
            // reply brings no more than that in its first piece, and the check for an empty reply
            // comes first because front() needs an element.
            if (!reply.empty() && reply.front().bytes.starts_with(">>>O")) rig.device.process(request);
            return reply;
        };
        rig.start();
        const auto bytes = pattern(4 * 128);
        rig.link->SetTransferFileName(rig.makeFile("four.bin", bytes).string());
        std::uint32_t length = 0;
        ASSERT_EQ(rig.link->StartWriteExternal(0, length), StartResult::Started);
        ASSERT_TRUE(rig.finish());
        EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
        EXPECT_EQ(rig.device.read(kAreaExternal, 0, bytes.size()), bytes);
        EXPECT_EQ(rig.requestsWithCommand(kCommandWrite).size(), c.writes);
        const AckTimingFallback fallback = rig.link->snapshot().ackFallback;
        EXPECT_EQ(fallback.fault, c.fault);
        EXPECT_EQ(fallback.block, c.block);
        if (c.block > 0) {
            EXPECT_EQ(fallback.address, 128u * static_cast<std::uint32_t>(c.block - 1));
        }

        // A second transfer keeps the timing the first one ended with.
        rig.link->SetTransferFileName(rig.makeFile("two.bin", pattern(256, 9)).string());
        ASSERT_EQ(rig.link->StartWriteExternal(1, length), StartResult::Started);
        ASSERT_TRUE(rig.finish());
        // Equality covers fault, block and address: the second transfer neither clears the record
        // nor replaces it with one of its own.
        EXPECT_EQ(rig.link->snapshot().ackFallback, fallback);
        // External region 1 starts at 0x10000.
        EXPECT_EQ(rig.device.read(kAreaExternal, 0x10000, 256), pattern(256, 9));

        // Each request after an answered one follows that reply's last
        // character by the quiet period once the link has gone back to it,
        // and by about the drain before.
        const std::vector<std::string> written = rig.line->written();
        // The line's mutex guards the write times, and the lambda holds it just for the copy.
        const std::vector<Clock::time_point> at = [&] {
            std::lock_guard lock(rig.line->mutex);
            return rig.line->writeTimes;
        }();
        // The index of the first request that follows a quiet period. c.writes - 4 is the number
        // of repeats: for the refused third block it is 1, giving 1 + 3 = 4, since request 2 is
        // refused, 3 repeats it and 4 is the fourth block. Without a fault the limit is the number
        // of requests, so no request reaches it.
        const std::size_t quietFrom = c.block == 0 ? written.size() : c.writes - 4 + static_cast<std::size_t>(c.block);
        for (std::size_t k = 1; k < written.size(); ++k) {
            // The reply depends on the index alone, so it can be worked out again here for each
            // request of both transfers.
            const auto reply = c.reply(static_cast<int>(k - 1));
            if (reply.empty() || written[k] == written[k - 1]) continue;  // a retry after silence or refusal
            // Counted from the last piece of the reply. With the late line end the second request
            // leaves before that piece arrives, so its gap is negative and meets the upper limit
            // below.
            const auto gap = at[k] - (at[k - 1] + reply.back().delay);
            SCOPED_TRACE("request " + std::to_string(k));
            if (k >= quietFrom) {
                EXPECT_GE(gap, BootWire::kAckQuietTime);
            } else {
                EXPECT_LE(gap, BootWire::kAckDrainTime + 1ms);
            }
        }
    }
}

TEST(TarmSer, StopDuringATransferClosesTheFileOnce) {
    for (const bool cancelFirst : {false, true}) {
        SCOPED_TRACE(cancelFirst ? "Cancel, then close" : "StopTransfer");
        LinkRig rig;
        // Two promises order the threads: onWire tells the test that the second request is out,
        // and release lets its reply through. In between the transfer is held at a known point.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> onWire;
        rig.script = [&](const std::string&, int index) -> std::optional<std::vector<Arrival>> {
            if (index == 1) {
                // A promise can be set only once. That holds because the request index is not
                // reset, so the later read does not reach index 1 again.
                onWire.set_value();
                released.wait();  // the second block is on the wire until the test lets go
            }
            return std::nullopt;
        };
        rig.start();
        // The file the read would replace keeps what it held.
        const auto earlier = pattern(300, 9);
        rig.link->SetTransferFileName(rig.makeFile("cut.b79", earlier).string());
        // Length 0 asks for the whole region, so many blocks are left and the read cannot finish
        // on its own before the stop takes effect.
        ASSERT_EQ(rig.link->StartReadExternal(0, 0), StartResult::Started);
        onWire.get_future().wait();
        if (cancelFirst) {
            rig.link->Cancel();  // the progress window's Cancel
        } else {
            // Called while the reply is still held back, so it has to return without waiting for
            // the block on the wire; otherwise release would never be set.
            rig.link->StopTransfer();
        }
        release.set_value();
        ASSERT_TRUE(rig.finish());
        // The worker sees the cancel between two steps, after the block on
        // the wire is stored.
        for (int i = 0; i < 5000 && rig.link->snapshot().outcome == LinkOutcome::Running; ++i) {
            std::this_thread::sleep_for(1ms);
        }
        rig.link->StopTransfer();  // the progress window closing: nothing left to close
        EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Stopped);
        EXPECT_FALSE(rig.link->snapshot().transferFileOpen);
        // Cancel lets the block on the wire complete; a stop drops it.
        // Either way the read did not finish, so its file is left alone.
        EXPECT_EQ(rig.link->snapshot().blockCount, cancelFirst ? 2 : 1);
        EXPECT_EQ(readBytes(rig.file("cut.b79")), earlier);
        // No third request goes out in either case.
        EXPECT_EQ(rig.requestsWithCommand(kCommandRead).size(), 2u);

        // The link stays usable after a stop: the next read opens its own file and completes with
        // one block.
        rig.link->SetTransferFileName(rig.file("again.b79").string());
        ASSERT_EQ(rig.link->StartReadExternal(1, 128), StartResult::Started);
        ASSERT_TRUE(rig.finish());
        EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
        EXPECT_EQ(fs::file_size(rig.file("again.b79")), 128u);
    }
}

TEST(TarmSer, ProtectionQuery) {
    enum class Reply { Device, Silent, BadChecksum, BadChecksumOnce };
    struct Case {
        const char* name;
        std::uint32_t word;
        Reply reply;
        ProtectionStatus status;
        // The snapshot holds the word as a signed number, so 0xFFFFFFFF is published as -1.
        std::int32_t published;
        bool accepted;
        std::size_t queries;  // requests sent
    };
    const Case cases[] = {
        {"expected word", kExpectedWord, Reply::Device, ProtectionStatus::Answered,
         static_cast<std::int32_t>(kExpectedWord), true, 1},
        {"word 0", 0, Reply::Device, ProtectionStatus::Answered, 0, true, 1},
        {"other word", 0x12345678, Reply::Device, ProtectionStatus::Answered, 0x12345678, false, 1},
        {"erased block", 0xFFFFFFFF, Reply::Device, ProtectionStatus::Answered, -1, false, 1},
        // Silence is tried three times, then the device counts as absent.
        {"no answer gives 0, not accepted", 0, Reply::Silent, ProtectionStatus::NoAnswer, 0, false,
         Tarm_SER::kMaxSilentQueries},
        // Garbled answers are asked again up to the block bound.
        {"bad checksum, not accepted", 0, Reply::BadChecksum, ProtectionStatus::BadAnswer, 0, false,
         Tarm_SER::kMaxBlockFailures},
        {"bad checksum once, then the word", kExpectedWord, Reply::BadChecksumOnce, ProtectionStatus::Answered,
         static_cast<std::int32_t>(kExpectedWord), true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        // The word is set before the link starts, so the first query already reads it.
        rig.device.setProtectionWord(c.word);
        rig.script = [&](const std::string& request, int index) -> std::optional<std::vector<Arrival>> {
            if (c.reply == Reply::Silent) return std::vector<Arrival>{};
            auto answer = rig.deviceAnswer(request);
            // The device's genuine answer is spoilt after it is made, each time or just for the
            // first request.
            if (c.reply == Reply::BadChecksum || (c.reply == Reply::BadChecksumOnce && index == 0)) {
                answer[0].bytes.back() ^= 1;
            }
            return answer;
        };
        rig.start();
        // The word is 0 before any query as well, and a device may truly hold 0. The value alone
        // therefore does not tell an answer from silence; the status does.
        EXPECT_EQ(rig.link->snapshot().protectionWord, 0);
        ASSERT_EQ(rig.link->StartProtectionQuery(), StartResult::Started);
        ASSERT_TRUE(rig.finish());
        // Each query reads the 128-byte block at 0x03F000, and a repeat is the same request again.
        EXPECT_EQ(rig.line->written(), std::vector<std::string>(c.queries, "0003F000030080\r"));
        EXPECT_EQ(rig.link->snapshot().protection, c.status);
        EXPECT_EQ(rig.link->snapshot().protectionWord, c.published);
        // A word of 0 is accepted only if the device really answered it: the cases with silence or
        // bad checksums also publish 0 and are turned down.
        EXPECT_EQ(rig.link->ProtectionAccepted(kExpectedWord), c.accepted);
        EXPECT_EQ(rig.link->snapshot().errorFlag, c.queries > 1 ? 1 : 0);
        // The formula takes one off where an answer came, accepted or not, because that last query
        // did not fail. One bad checksum and then the word gives 2 - 1 = 1; three silent queries
        // give 3.
        EXPECT_EQ(rig.link->snapshot().retries, static_cast<std::int32_t>(c.queries) - (c.accepted ? 1 : 0) -
                                                   (c.status == ProtectionStatus::Answered && !c.accepted ? 1 : 0));
    }
}

TEST(TarmSer, StartResults) {
    LinkRig rig;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> onWire;
    rig.script = [&](const std::string&, int index) -> std::optional<std::vector<Arrival>> {
        // The first request of the accepted write is held here, which keeps the link busy for the
        // checks below. The refused starts before it send nothing, so it really has index 0.
        if (index == 0) {
            onWire.set_value();
            released.wait();
        }
        return std::nullopt;
    };
    rig.start();
    std::uint32_t length = 0;

    rig.link->SetTransferFileName(rig.makeFile("too-long.bin", pattern(16385)).string());
    // Program region 1 holds 16384 bytes, one fewer than this file. The length is reported even
    // though the start is refused.
    EXPECT_EQ(rig.link->StartWriteProgram(1, length), StartResult::TooLong);
    EXPECT_EQ(length, 16385u);
    rig.link->SetTransferFileName(rig.makeFile("fits.bin", pattern(16384)).string());
    // The file would fit, so the refusal comes from the region number: 2 is not an external
    // region, while other tests use 0 and 1.
    EXPECT_EQ(rig.link->StartWriteExternal(2, length), StartResult::NoRegion);
    EXPECT_EQ(rig.link->StartReadExternal(2, 0), StartResult::NoRegion);
    EXPECT_EQ(rig.link->StartReadProgram(1, 16385), StartResult::TooLong);
    rig.link->SetTransferFileName(rig.file("missing.bin").string());
    EXPECT_EQ(rig.link->StartWriteProgram(0, length), StartResult::FileError);
    rig.link->SetTransferFileName(rig.file("no-such-folder/read.b79").string());
    // The file for a read cannot be created in a folder that is not there, and this is reported by
    // the start call itself.
    EXPECT_EQ(rig.link->StartReadProgram(0, 0), StartResult::FileError);
    // None of the refused starts reached the line or moved the link out of idle.
    EXPECT_TRUE(rig.line->written().empty());
    EXPECT_EQ(rig.link->snapshot().state, kStateIdle);

    rig.link->SetTransferFileName(rig.file("fits.bin").string());
    ASSERT_EQ(rig.link->StartWriteProgram(1, length), StartResult::Started);
    onWire.get_future().wait();
    // The name is changed in the middle of a write, and the write still ends as Done with its 128
    // blocks.
    rig.link->SetTransferFileName(rig.file("other.b79").string());
    EXPECT_EQ(rig.link->StartReadProgram(0, 0), StartResult::Busy);
    EXPECT_EQ(rig.link->StartProtectionQuery(), StartResult::Busy);
    EXPECT_EQ(rig.link->StartEraseExternal(), StartResult::Busy);
    // A start refused as Busy must not create its file.
    EXPECT_FALSE(fs::exists(rig.file("other.b79")));
    EXPECT_EQ(rig.link->snapshot().state, kStateWrite);
    release.set_value();
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
    EXPECT_EQ(rig.link->snapshot().blockCount, 128);
}

TEST(TarmSer, EraseResetAndTestRequest) {
    LinkRig rig;
    // The first byte of this pattern is 1, so reading 0xFF at the same address afterwards proves
    // the erase.
    rig.device.write(kAreaExternal, 0x100, pattern(10));
    rig.start();
    ASSERT_EQ(rig.link->StartEraseExternal(), StartResult::Started);
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::Done);
    EXPECT_EQ(rig.device.read(kAreaExternal, 0x100, 1)[0], 0xFF);

    rig.link->RequestReset();
    ASSERT_TRUE(rig.finish());
    rig.link->SendTestRequest();
    // The state stays idle around a test request, so the test watches the line itself, for at most
    // about half a second of real time.
    for (int i = 0; i < 500 && rig.line->written().size() < 2; ++i) std::this_thread::sleep_for(1ms);
    // Three calls leave two requests: the erase with command 04 and the test request with command
    // 03. The reset puts nothing on the line.
    EXPECT_EQ(rig.line->written(), (std::vector<std::string>{"01000000040000\r", "01000000030039\r"}));
    EXPECT_EQ(rig.link->snapshot().state, kStateIdle);
    EXPECT_EQ(rig.device.counters().violations, 0u);
}

TEST(TarmSer, PortFailuresAreReported) {
    struct Case {
        const char* name;
        bool failOpen;
        // Counted from 0, with -1 for no failure: 2 lets two write calls through and refuses the
        // third.
        int failWriteAt;
        int failReadAt;
    };
    const Case cases[] = {
        {"port cannot be opened", true, -1, -1},
        {"write refused during the transfer", false, 2, -1},
        {"read refused during the transfer", false, -1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        // The failures are set before start(), because opening the port is already one of the
        // steps that can fail.
        rig.line->failOpen = c.failOpen;
        rig.line->failWriteAt = c.failWriteAt;
        rig.line->failReadAt = c.failReadAt;
        rig.start();
        EXPECT_EQ(rig.link->snapshot().portOpen, c.failOpen ? 0 : 1);

        rig.link->SetTransferFileName(rig.file("dump.b79").string());
        // The start succeeds even if the port never opened; the failure is reported through the
        // outcome.
        ASSERT_EQ(rig.link->StartReadExternal(1, 0), StartResult::Started);
        ASSERT_TRUE(rig.finish());
        EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::PortError);
        EXPECT_EQ(rig.link->snapshot().portOpen, 0);
        EXPECT_EQ(rig.link->snapshot().errorFlag, 1);
        EXPECT_FALSE(rig.link->snapshot().transferFileOpen);
        EXPECT_FALSE(rig.link->PortError().empty());
        // Without a port no block arrives. With the third request refused, two blocks are
        // complete, and in the case of the refused read one is.
        EXPECT_EQ(rig.link->snapshot().blockCount, c.failOpen ? 0 : (c.failWriteAt >= 0 ? 2 : 1));

        // Later operations end at once instead of leaving the link busy.
        ASSERT_EQ(rig.link->StartProtectionQuery(), StartResult::Started);
        ASSERT_TRUE(rig.finish());
        EXPECT_EQ(rig.link->snapshot().outcome, LinkOutcome::PortError);
        EXPECT_EQ(rig.link->snapshot().protection, ProtectionStatus::Failed);
        // A port failure publishes -1, the same number as an erased block, so Failed against
        // Answered is what tells the two apart.
        EXPECT_EQ(rig.link->snapshot().protectionWord, -1);
        EXPECT_FALSE(rig.link->ProtectionAccepted(kExpectedWord));
    }
}

}  // namespace
}  // namespace kelvaro::link
