// The Win32 serial port. Runs under Wine in the Windows check: the test
// script pairs two COM ports through a pseudo-terminal pair
// (KELVARO_TEST_COM_PAIR="COM8,COM9") and maps one COM port to the
// simulated boot loader (KELVARO_TEST_DEVSIM_COM="COM7"); tests whose port
// is not there are skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/messages.h"
#include "link/protocol.h"
#include "link/win_serial_port.h"

namespace kelvaro::link {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Reads until `count` bytes came or a second passed.
std::string readAll(SerialPort& port, std::size_t count) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        auto waited = port.waitForInput(50ms);
        if (!waited) break;
        auto chunk = port.read(count - got.size());
        if (!chunk) break;
        got += *chunk;
    }
    return got;
}

TEST(WinSerialPort, AMissingPortNamesItselfAndTheReason) {
    auto port = makeWinSerialPort();
    auto opened = port->open("COM251");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message.rfind(std::string(kOpenError) + "COM251 (", 0), 0u) << opened.error().message;
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port->bytesWaiting(), -1);
    EXPECT_FALSE(port->write("x"));
}

TEST(WinSerialPort, BytesCrossAPairOfPortsAndWaitsEndOnTime) {
    const std::string pair = env("KELVARO_TEST_COM_PAIR");
    if (pair.find(',') == std::string::npos) GTEST_SKIP() << "no COM port pair mapped";
    auto a = makeWinSerialPort();
    auto b = makeWinSerialPort();
    ASSERT_TRUE(a->open(pair.substr(0, pair.find(','))));
    // A port name in lower case opens the same device.
    std::string second = pair.substr(pair.find(',') + 1);
    for (char& c : second) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(b->open(second));

    // Nothing sent: the wait ends at its time-out, not much later.
    const auto start = std::chrono::steady_clock::now();
    auto waited = b->waitForInput(30ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(waited);
    EXPECT_FALSE(*waited);
    EXPECT_GE(took, 30ms);
    EXPECT_LT(took, 500ms);

    std::string block;
    for (int i = 0; i < 600; ++i) block += static_cast<char>(i * 7);  // all byte values, no translation
    ASSERT_TRUE(a->write(block));
    EXPECT_EQ(readAll(*b, block.size()), block);
    EXPECT_EQ(b->bytesWaiting(), 0);

    // Bytes that arrived before the wait count as new.
    ASSERT_TRUE(a->write("abc"));
    auto early = b->waitForInput(1000ms);
    ASSERT_TRUE(early);
    EXPECT_TRUE(*early);
    EXPECT_EQ(readAll(*b, 3), "abc");

    // A purge drops what is waiting.
    ASSERT_TRUE(a->write("dropped"));
    ASSERT_TRUE(b->waitForInput(1000ms));
    ASSERT_TRUE(b->purge());
    EXPECT_EQ(b->bytesWaiting(), 0);
}

TEST(WinSerialPort, ProbeFindsThePairedPorts) {
    const std::string pair = env("KELVARO_TEST_COM_PAIR");
    if (pair.find(',') == std::string::npos) GTEST_SKIP() << "no COM port pair mapped";
    std::vector<std::string> names;
    for (const ComPort& port : probeComPorts()) names.push_back(port.name);
    EXPECT_NE(std::find(names.begin(), names.end(), pair.substr(0, pair.find(','))), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), pair.substr(pair.find(',') + 1)), names.end());
}

// The protection query against the simulated boot loader: the port at line
// speed, one request, one data answer with a good checksum.
TEST(WinSerialPort, TheSimulatedBootLoaderAnswersAProtectionQuery) {
    const std::string com = env("KELVARO_TEST_DEVSIM_COM");
    if (com.empty()) GTEST_SKIP() << "no simulated boot loader mapped";
    auto port = makeWinSerialPort();
    ASSERT_TRUE(port->open(com));
    ASSERT_TRUE(port->purge());
    ASSERT_TRUE(port->write(buildRequest(kProtectionBlock.area, kProtectionBlock.first, kCommandRead, kBlockSize)));
    const std::string answer = readAll(*port, kDataAnswerLength);
    ASSERT_GE(answer.size(), kDataAnswerLength) << answer;
    const DataAnswer decoded = decodeDataAnswer(answer);
    EXPECT_TRUE(decoded.good);
    EXPECT_EQ(protectionWordFromBlock(decoded.bytes), 0x00048213u);
}

#endif

}  // namespace
}  // namespace kelvaro::link
