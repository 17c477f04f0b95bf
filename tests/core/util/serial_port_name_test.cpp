#include "core/util/serial_port_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif


namespace kelvaro::core::util {
namespace {

TEST(SerialPortLocation, PathsStayBareNamesGoBelowDev) {
#ifdef _WIN32
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"COM12", "\\\\.\\COM12"}, {" COM3 ", "\\\\.\\COM3"}, {"\\\\.\\COM3", "\\\\.\\COM3"}, {"   ", ""},
    };
#else
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/pts/3", "/dev/pts/3"}, {"  /dev/ttyUSB0 ", "/dev/ttyUSB0"}, {"ttyUSB0", "/dev/ttyUSB0"},
        {"COM12", "/dev/COM12"},      {"\\\\.\\COM3", "\\\\.\\COM3"},      {"   ", ""},
    };
#endif
    for (const auto& [typed, location] : cases) EXPECT_EQ(serialPortLocation(typed), location) << typed;
}

// The Windows rule, checked on every platform: COM port names upper-cased,
// other bare names below \\.\ as typed, paths as they stand.
TEST(SerialPortLocation, WindowsDeviceNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"COM3", "\\\\.\\COM3"},         {"com10", "\\\\.\\COM10"},    {" cOm256\t", "\\\\.\\COM256"},
        {"\\\\.\\COM10", "\\\\.\\COM10"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"COM", "\\\\.\\COM"},
        {"COMX", "\\\\.\\COMX"},         {"CNCa0", "\\\\.\\CNCa0"},    {"", ""},
    };
    for (const auto& [typed, location] : cases) EXPECT_EQ(windowsSerialPortLocation(typed), location) << typed;
}

TEST(NaturalLess, NumbersCountByValue) {
    std::vector<std::string> names = {"ttyUSB10", "COM10", "ttyS0", "COM2", "ttyUSB1", "ttyUSB0", "COM1", "ttyACM0"};
    std::sort(names.begin(), names.end(), naturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM10", "ttyACM0", "ttyS0", "ttyUSB0", "ttyUSB1",
                                               "ttyUSB10"}));
    EXPECT_FALSE(naturalLess("COM2", "COM2"));
    EXPECT_TRUE(naturalLess("COM", "COM1"));
    EXPECT_TRUE(naturalLess("com2", "COM10"));
}

#ifndef _WIN32
TEST(SerialPortPermission, ADeviceFileWithoutReadWriteIsRefused) {
    EXPECT_FALSE(serialPortPermissionDenied(""));
    EXPECT_FALSE(serialPortPermissionDenied("/no/such/port"));  // missing is not a permission matter
    std::string port = "/tmp/kelvaro-port-XXXXXX";
    const int fd = ::mkstemp(port.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(serialPortPermissionDenied(port));
    ASSERT_EQ(::chmod(port.c_str(), 0), 0);
    // root may open anything, so only another user sees the refusal.
    EXPECT_EQ(serialPortPermissionDenied(port), ::geteuid() != 0);
    ::unlink(port.c_str());
}
#endif

}  // namespace
}  // namespace kelvaro::core::util
