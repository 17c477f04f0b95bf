// The Win32 serial line as the boot loader link opens it. Runs under Wine in the Windows check: the test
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
#include <thread>
#include <vector>

#include "link/arm_usb.h"
#include "link/messages.h"
#include "link/protocol.h"
#include "serial_line/serial_line.h"

namespace kelvaro::link {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

using core::mbus_wire::BytePort;
using Port = std::unique_ptr<BytePort>;

std::string text(const core::mbus_wire::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
core::mbus_wire::Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }

Port openPort(const std::string& name) {
    auto opened = openBootLoaderPort(name);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
    return opened ? std::move(*opened) : nullptr;
}

// Reads until `count` bytes came or a second passed.
std::string readAll(BytePort& port, std::size_t count) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        auto chunk = port.read(std::chrono::steady_clock::now() + 50ms);
        if (!chunk) break;
        got += text(*chunk);
    }
    return got;
}

TEST(WinSerialLine, AMissingPortNamesItselfAndTheReason) {
    auto opened = openBootLoaderPort("COM251");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message.rfind(std::string(kOpenError) + "COM251 (", 0), 0u) << opened.error().message;
}

TEST(WinSerialLine, BytesCrossAPairOfPortsAndWaitsEndOnTime) {
    const std::string pair = env("KELVARO_TEST_COM_PAIR");
    if (pair.find(',') == std::string::npos) GTEST_SKIP() << "no COM port pair mapped";
    Port a = openPort(pair.substr(0, pair.find(',')));
    // A port name in lower case opens the same device.
    std::string second = pair.substr(pair.find(',') + 1);
    for (char& c : second) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Port b = openPort(second);
    ASSERT_TRUE(a && b);

    // Nothing sent: the wait ends at its deadline, not much later; a
    // deadline already passed does not wait at all.
    const auto start = std::chrono::steady_clock::now();
    auto waited = b->read(start + 30ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(waited);
    EXPECT_TRUE(waited->empty());
    EXPECT_GE(took, 30ms);
    EXPECT_LT(took, 500ms);
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(b->read(before));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 20ms);

    std::string block;
    for (int i = 0; i < 600; ++i) block += static_cast<char>(i * 7);  // all byte values, no translation
    ASSERT_TRUE(a->write(bytes(block)));
    EXPECT_EQ(readAll(*b, block.size()), block);

    // Bytes that arrived before the read are returned at once.
    ASSERT_TRUE(a->write(bytes("abc")));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(readAll(*b, 3), "abc");

    // A flush drops what is waiting.
    ASSERT_TRUE(a->write(bytes("dropped")));
    std::this_thread::sleep_for(100ms);
    b->flush();
    auto after = b->read(std::chrono::steady_clock::now() + 20ms);
    ASSERT_TRUE(after);
    EXPECT_EQ(text(*after), "");
}

TEST(WinSerialLine, ProbeFindsThePairedPorts) {
    const std::string pair = env("KELVARO_TEST_COM_PAIR");
    if (pair.find(',') == std::string::npos) GTEST_SKIP() << "no COM port pair mapped";
    std::vector<std::string> names;
    for (const auto& port : serial_line::probeComPorts()) names.push_back(port.name);
    EXPECT_NE(std::find(names.begin(), names.end(), pair.substr(0, pair.find(','))), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), pair.substr(pair.find(',') + 1)), names.end());
}

// The protection query against the simulated boot loader: the port at line
// speed, one request, one data answer with a good checksum.
TEST(WinSerialLine, TheSimulatedBootLoaderAnswersAProtectionQuery) {
    const std::string com = env("KELVARO_TEST_DEVSIM_COM");
    if (com.empty()) GTEST_SKIP() << "no simulated boot loader mapped";
    Port port = openPort(com);
    ASSERT_TRUE(port);
    port->flush();
    ASSERT_TRUE(port->write(bytes(buildRequest(kProtectionBlock.area, kProtectionBlock.first, kCommandRead, kBlockSize))));
    const std::string answer = readAll(*port, kDataAnswerLength);
    ASSERT_GE(answer.size(), kDataAnswerLength) << answer;
    const DataAnswer decoded = decodeDataAnswer(answer);
    EXPECT_TRUE(decoded.good);
    EXPECT_EQ(protectionWordFromBlock(decoded.bytes), 0x00048213u);
}

#endif

}  // namespace
}  // namespace kelvaro::link
