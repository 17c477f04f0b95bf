// The link on the system's serial line against the simulated boot loader on a
// real pseudo-terminal.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "devsim/simulator.h"
#include "link/arm_usb.h"

namespace kelvaro::link {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The first test loads this word into the simulator and expects it back. It is not zero, so it
// cannot be mistaken for a word field that was never filled in.
constexpr std::uint32_t kExpectedWord = 0x4B454C56;

// The i / 251 term breaks the 256-byte period that i * 13 alone would have, so a block stored 256
// bytes off does not match. With seed 0x5A, byte 0 is 0x5A and byte 256 is 0x5B.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed ^ (i * 13 + i / 251));
    return bytes;
}

// A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
// comparison and not as an exception.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LinkOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kelvaro-pty-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        // The link goes before the simulator, because stopping the simulator under an open link is
        // a port failure to it. sim_ is null in the test that starts a link without a device.
        link_.reset();
        if (sim_) sim_->stop();
        fs::remove_all(dir_);
    }

    void startDevice(devsim::Options options) {
        sim_ = std::make_unique<devsim::Simulator>(std::move(options));
        // The simulator has to run first: the name of its pseudo-terminal is known only once
        // start() returns it, and the link needs that name.
        auto path = sim_->start();
        ASSERT_TRUE(path) << path.error().message;
        startLink(*path);
    }

    void startLink(const std::string& port) {
        link_ = std::make_unique<Tarm_SER>();
        link_->SetPortName(port);
        link_->Start();
        // This waits for the attempt to open the port, not for its success. With a missing port it
        // passes too, and portOpen is then 0, so each test checks portOpen itself.
        ASSERT_TRUE(link_->WaitPortTried(5s));
    }

    // Writes `bytes` into program region 1 and reads them back.
    void writeAndReadBack(const std::vector<std::uint8_t>& bytes) {
        {
            // The inner scope closes the stream, so all bytes are in the file before the link
            // opens it.
            std::ofstream out(dir_ / "bank.bin", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        link_->SetTransferFileName((dir_ / "bank.bin").string());
        // The start call sets this to the size of the file, and the read below passes it on as the
        // number of bytes wanted.
        std::uint32_t length = 0;
        ASSERT_EQ(link_->StartWriteProgram(1, length), StartResult::Started);
        ASSERT_TRUE(link_->WaitIdle(120s));
        ASSERT_EQ(link_->snapshot().outcome, LinkOutcome::Done);
        // Transfers move whole blocks: 1000 bytes take 8 blocks, so 1024 bytes are compared and
        // the last 24 must be zero. For 16384 bytes there is no padding and the zero check runs
        // over an empty range.
        const std::size_t padded = blocksFor(bytes.size()) * kBlockSize;
        auto memory = sim_->readMemory(kAreaProgram, 0x024000, padded);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), memory.begin()));
        EXPECT_TRUE(std::all_of(memory.begin() + static_cast<long>(bytes.size()), memory.end(),
                                [](auto b) { return b == 0; }));

        link_->SetTransferFileName((dir_ / "bank.b79").string());
        ASSERT_EQ(link_->StartReadProgram(1, length), StartResult::Started);
        ASSERT_TRUE(link_->WaitIdle(120s));
        ASSERT_EQ(link_->snapshot().outcome, LinkOutcome::Done);
        // The file is compared with the device memory and not with `bytes`, since a read also
        // brings back the padding of the last block.
        EXPECT_EQ(readBytes(dir_ / "bank.b79"), memory);
    }

    fs::path dir_;
    std::unique_ptr<devsim::Simulator> sim_;
    std::unique_ptr<Tarm_SER> link_;
};

TEST_F(LinkOnPty, WritesReadsBackAndChecksProtection) {
    devsim::Options options;
    options.protectionWord = kExpectedWord;
    startDevice(options);
    ASSERT_EQ(link_->snapshot().portOpen, 1) << link_->PortError();

    ASSERT_EQ(link_->StartProtectionQuery(), StartResult::Started);
    ASSERT_TRUE(link_->WaitIdle(10s));
    EXPECT_EQ(link_->snapshot().protection, ProtectionStatus::Answered);
    EXPECT_EQ(static_cast<std::uint32_t>(link_->snapshot().protectionWord), kExpectedWord);
    EXPECT_TRUE(link_->ProtectionAccepted(kExpectedWord));

    writeAndReadBack(pattern(1000, 0x5A));
    EXPECT_EQ(link_->snapshot().errorFlag, 0);

    ASSERT_EQ(link_->StartEraseExternal(), StartResult::Started);
    ASSERT_TRUE(link_->WaitIdle(20s));
    EXPECT_EQ(link_->snapshot().outcome, LinkOutcome::Done);

    const auto counters = sim_->counters();
    EXPECT_EQ(counters.violations, 0u) << (sim_->violations().empty() ? "" : sim_->violations().front());
    EXPECT_EQ(counters.writes, 8u);
    // One read is the protection query and eight are the blocks of the 1000-byte read-back.
    EXPECT_EQ(counters.reads, 9u);
    EXPECT_EQ(counters.erases, 1u);
}

TEST_F(LinkOnPty, FaultsAtAFewPercentStillSucceed) {
    devsim::Options options;
    options.faultRate = 0.05;
    options.faultSeed = 11;
    startDevice(options);
    ASSERT_EQ(link_->snapshot().portOpen, 1) << link_->PortError();

    writeAndReadBack(pattern(16384, 0xC3));
    const auto counters = sim_->counters();
    // Without at least one injected fault the run would prove nothing about retries, so the test
    // insists on one over its 128 written and 128 read blocks.
    EXPECT_GT(counters.refusedWrites + counters.badChecksums + counters.droppedAnswers, 0u);
    EXPECT_EQ(counters.violations, 0u);
    EXPECT_EQ(link_->snapshot().errorFlag, 1);  // the failures were seen and repeated
}

TEST_F(LinkOnPty, ARegionThatRefusesEveryWriteEndsFailed) {
    devsim::Options options;
    // The refused region is the one that StartWriteProgram(1, ...) writes to.
    options.refusedRegions.push_back(*programRegion(1));
    startDevice(options);
    {
        std::ofstream out(dir_ / "bank.bin", std::ios::binary);
        out << std::string(300, 'x');
    }
    link_->SetTransferFileName((dir_ / "bank.bin").string());
    std::uint32_t length = 0;
    ASSERT_EQ(link_->StartWriteProgram(1, length), StartResult::Started);
    ASSERT_TRUE(link_->WaitIdle(60s));
    EXPECT_EQ(link_->snapshot().outcome, LinkOutcome::Failed);
    EXPECT_EQ(link_->snapshot().errorFlag, 1);
    // The 300 bytes would need three blocks, but the transfer ends when the first one has used up
    // its tries. The refusals therefore equal the bound for one block, not three times that.
    EXPECT_EQ(sim_->counters().refusedWrites, static_cast<std::uint64_t>(Tarm_SER::kMaxBlockFailures));
}

TEST_F(LinkOnPty, PortThatDoesNotExistIsReported) {
    startLink((dir_ / "no-such-port").string());
    EXPECT_EQ(link_->snapshot().portOpen, 0);
    EXPECT_FALSE(link_->PortError().empty());
    // The start is accepted even without a port; the failure appears in the status once the link
    // is idle again.
    ASSERT_EQ(link_->StartProtectionQuery(), StartResult::Started);
    ASSERT_TRUE(link_->WaitIdle(5s));
    EXPECT_EQ(link_->snapshot().protection, ProtectionStatus::Failed);
    EXPECT_FALSE(link_->ProtectionAccepted(0));
}

TEST_F(LinkOnPty, DeviceGoneDuringATransferEndsIt) {
    startDevice({});
    ASSERT_EQ(link_->snapshot().portOpen, 1);
    link_->SetTransferFileName((dir_ / "all.b79").string());
    // Length 0 asks for the whole region, 1024 blocks, so the transfer is still far from its end
    // when five blocks are in and the device goes away.
    ASSERT_EQ(link_->StartReadProgram(0, 0), StartResult::Started);
    while (link_->snapshot().blockCount < 5) std::this_thread::sleep_for(1ms);
    sim_->stop();
    ASSERT_TRUE(link_->WaitIdle(60s));
    // The hang-up of the far side is a port failure, reported as such.
    EXPECT_EQ(link_->snapshot().outcome, LinkOutcome::PortError);
    EXPECT_EQ(link_->snapshot().portOpen, 0);
    EXPECT_FALSE(link_->PortError().empty());
    EXPECT_FALSE(link_->snapshot().transferFileOpen);
    // A read cut short leaves no file behind.
    EXPECT_FALSE(fs::exists(dir_ / "all.b79"));
}

}  // namespace
}  // namespace kelvaro::link
