#include "core/util/serial_port_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/util/port_messages.h"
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

// A lock file names the holder as text (UUCP, Qt) or as four bytes; only
// another process that runs holds the port.
TEST(SerialPortLock, ALockFileOfARunningProcessNamesIt) {
    const auto folder = std::filesystem::temp_directory_path() / ("kelvaro-lock-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::int32_t other = ::getppid();  // runs as long as this test
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", other);
    const struct Case {
        std::string file, bytes, location;
        std::optional<long> holder;
    } cases[] = {
        {"LCK..ttyUSB0", text, "/dev/ttyUSB0", other},
        {"LCK..pts_7", std::to_string(other) + "\nkelvaro\nhost\n", "/dev/pts/7", other},
        {"LCK..ttyS1", std::string(reinterpret_cast<const char*>(&other), 4), "/dev/ttyS1", other},
        {"LCK..ttyS5", std::to_string(::getpid()) + "\n", "/dev/ttyS5", std::nullopt},  // our own
        {"LCK..ttyS2", std::to_string(ended) + "\n", "/dev/ttyS2", std::nullopt},  // stale
        {"LCK..ttyS3", "garbage", "/dev/ttyS3", std::nullopt},
        {"LCK..other", text, "/dev/ttyS4", std::nullopt},  // no lock of its own
    };
    for (const auto& c : cases) write(c.file, c.bytes);
    for (const auto& c : cases) EXPECT_EQ(serialPortLockHolder(c.location, {folder}), c.holder) << c.location;
    std::filesystem::remove_all(folder);
}

// The system's error of a failed open decides: busy is "in use" (with the
// lock's holder when there is one), EACCES the permission, the rest the
// system's own words.
TEST(SerialPortRefusal, BusyIsInUseOnlyEaccesIsPermission) {
    const std::string port = "/dev/kelvaro-no-lock";
    EXPECT_EQ(serialPortRefusal(port, EBUSY, "Device or resource busy"), port + " is in use by another program");
    EXPECT_EQ(serialPortRefusal(port, EACCES, "Permission denied"), messages::kPortPermissionDenied);
    EXPECT_EQ(serialPortRefusal(port, ENOENT, "No such file or directory"), "No such file or directory");
    EXPECT_EQ(serialPortRefusal(port, 0, "No such file or directory"), "No such file or directory");
}

// A pseudo-terminal that another program opened exclusively (TIOCEXCL, as
// serial programs and Qt SerialPort do) is in use, not a matter of
// permission, also when only the port's name is known. Root may open it all
// the same, so the check runs as another user then.
TEST(SerialPortRefusal, APortHeldExclusivelyIsInUse) {
    int controller = -1, device = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&controller, &device, name, nullptr, nullptr), 0);
    ASSERT_EQ(::ioctl(device, TIOCEXCL), 0);
    ASSERT_EQ(::chmod(name, 0666), 0);
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        const std::string text = serialPortRefusal(name, 0, "system text");
        ::ssize_t written = ::write(answer[1], text.data(), text.size());
        ::_exit(written == static_cast<::ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(answer[1]);
    std::string text(512, '\0');
    const ::ssize_t got = ::read(answer[0], text.data(), text.size());
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(answer[0]);
    ::close(device);
    ::close(controller);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text, std::string(name) + " is in use by another program");
}
#endif

}  // namespace
}  // namespace kelvaro::core::util
