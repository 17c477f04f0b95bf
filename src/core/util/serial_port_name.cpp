/*
 * Turns a typed port name into a device path, explains why a port did not open and orders port
 * names for display. An explanation draws on lock files, on access rights and on the system's
 * error code; when the caller has no code, a trial open supplies one. The lock file search and the
 * permission check belong to POSIX, and on Windows they answer with nothing found. No state is
 * kept between calls.
 */
#include "core/util/serial_port_name.h"

#include <algorithm>
#include <cctype>

#include <cstring>
#include <fstream>
#include <iterator>

#include "core/util/port_messages.h"
#include "core/util/text_format.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvaro::core::util {

namespace {

// The cast is needed here and in the two functions below: a negative char is undefined input for
// the cctype functions, and bytes of UTF-8 text above 127 are negative where char is signed.
bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// "COM" in any case and a number: a name Windows gives a serial port.
bool isComPortName(std::string_view name) {
    return name.size() > 3 && lower(name[0]) == 'c' && lower(name[1]) == 'o' && lower(name[2]) == 'm' &&
           std::all_of(name.begin() + 3, name.end(), isDigit);
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string windowsDevice(std::string_view name) {
    // Windows needs this prefix to open COM10 and above. Upper-casing the whole string leaves the
    // prefix alone, as it has no letters; a name that is not COM and a number keeps its case.
    std::string device = "\\\\.\\" + std::string(name);
    if (isComPortName(name)) std::transform(device.begin(), device.end(), device.begin(), upper);
    return device;
}

#ifndef _WIN32
std::string posixDevice(std::string_view name) { return "/dev/" + std::string(name); }
#endif

// The typed text trimmed: a path as it stands, a bare name below the device
// folder.
std::string locate(std::string_view typed, std::string (*below)(std::string_view)) {
    const std::string_view name = trimmed(typed);
    // A slash of either kind marks a path on every platform, so "/dev/ttyUSB0" passes unchanged
    // through the Windows form too.
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) return std::string(name);
    return below(name);
}

// Compares the digit runs starting at a[i] and b[j] by value, moving i and j
// past them: negative, zero or positive.
int compareNumbers(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
    while (i < a.size() && a[i] == '0') ++i;
    while (j < b.size() && b[j] == '0') ++j;
    const std::size_t startA = i, startB = j;
    while (i < a.size() && isDigit(a[i])) ++i;
    while (j < b.size() && isDigit(b[j])) ++j;
    // Without leading zeros the longer run is the larger number, and runs of equal length compare
    // digit by digit. Nothing is converted, so no run is too long. For "007" and "10" the lengths
    // are 1 and 2, which gives -1; a run of zeros alone has length 0 and sorts below "1".
    const std::size_t lengthA = i - startA, lengthB = j - startB;
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    return a.substr(startA, lengthA).compare(b.substr(startB, lengthB));
}

}  // namespace

std::string windowsSerialPortLocation(std::string_view typed) { return locate(typed, windowsDevice); }

std::string serialPortLocation(std::string_view typed) {
#ifdef _WIN32
    return locate(typed, windowsDevice);
#else
    return locate(typed, posixDevice);
#endif
}

bool serialPortPermissionDenied(const std::string& location) {
#ifdef _WIN32
    (void)location;
    return false;
#else
    // The first call rules out a missing device. errno is read right after the second call has
    // failed, so the order of the three tests matters.
    return !location.empty() && ::access(location.c_str(), F_OK) == 0 &&
           ::access(location.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
#endif
}

std::vector<std::filesystem::path> serialLockFolders() {
#ifdef _WIN32
    return {};
#else
    return {"/var/lock", "/run/lock", "/var/spool/locks", "/var/spool/uucp", "/etc/locks", "/tmp", "/var/tmp"};
#endif
}

namespace {

#ifndef _WIN32
// A process id in a lock file: decimal text with blanks before it and a line
// end after, or the four bytes of an int.
std::optional<long> lockFileProcess(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    bytes.resize(64);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short file is normal here: gcount tells how much was read, and the rest of the 64 bytes is
    // dropped.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    long pid = 0;
    // Four bytes are taken as a binary id unless the last is a line end, so "123\n" is read as
    // text.
    if (bytes.size() == 4 && bytes.back() != '\n') {
        std::int32_t binary = 0;
        std::memcpy(&binary, bytes.data(), 4);
        pid = binary;
    } else {
        for (std::size_t i = bytes.find_first_not_of(" \t"); i < bytes.size() && isDigit(bytes[i]) && pid < 1000000000L; ++i)
            pid = pid * 10 + (bytes[i] - '0');
    }
    // Text without a leading number leaves pid at 0. To kill, zero and negative values mean
    // process groups, so they are not handed on as ids.
    if (pid <= 0) return std::nullopt;
    return pid;
}

// Signal 0 delivers nothing and just tests for the process; EPERM means that it exists but belongs
// to another user.
bool processRuns(long pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
#endif

// The port's name as people know it: "COM5" for "\\.\COM5", else as given.
std::string shownPortName(std::string_view location) {
    constexpr std::string_view kDevicePrefix = "\\\\.\\";
    if (location.starts_with(kDevicePrefix)) location.remove_prefix(kDevicePrefix.size());
    return std::string(location);
}

std::string inUseText(std::string_view location, std::optional<long> holder) {
    // formatText takes text for "%d" as well, hence to_string. The temporary strings live until
    // the whole expression ends, so the views of them stay valid during the call.
    if (holder) return formatText(messages::kPortLockedBy, {shownPortName(location), std::to_string(*holder)});
    return formatText(messages::kPortInUse, {shownPortName(location)});
}

}  // namespace

std::optional<long> serialPortLockHolder(std::string_view location, const std::vector<std::filesystem::path>& folders) {
#ifdef _WIN32
    (void)location;
    (void)folders;
    return std::nullopt;
#else
    std::string name(location);
    if (name.starts_with("/dev/")) name.erase(0, 5);
    // A file name cannot hold a slash: "/dev/serial/by-id/a" is looked up as
    // "LCK..serial_by-id_a".
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty()) return std::nullopt;
    for (const auto& folder : folders) {
        const auto pid = lockFileProcess(folder / ("LCK.." + name));
        // A lock of this process itself is no obstacle, and one whose process has ended is stale;
        // in both cases the search goes on to the next folder.
        if (pid && *pid != ::getpid() && processRuns(*pid)) return pid;
    }
    return std::nullopt;
#endif
}

std::optional<std::string> serialPortLockedText(std::string_view location) {
    const auto holder = serialPortLockHolder(location);
    if (!holder) return std::nullopt;
    return inUseText(location, holder);
}

std::string serialPortRefusal(std::string_view location, int systemError, std::string systemReason) {
#ifdef _WIN32
    if (systemError == ERROR_ACCESS_DENIED || systemError == ERROR_SHARING_VIOLATION || systemError == ERROR_BUSY)
        return inUseText(location, std::nullopt);
    return systemReason;
#else
    const std::string path(location);
    if (systemError == 0) {
        // Look again: a lock file first, which opening cannot show, then
        // what an open of our own says.
        if (const auto locked = serialPortLockedText(path)) return *locked;
        if (serialPortPermissionDenied(path)) return messages::kPortPermissionDenied;
        // O_NONBLOCK keeps the open from waiting for a modem's carrier, O_NOCTTY keeps the port
        // from becoming the controlling terminal, and O_CLOEXEC keeps the descriptor out of
        // programs started meanwhile.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            // The port opens now, so this look explains nothing and the caller's reason stands.
            return systemReason;
        }
        // From here on, an error found by the trial is treated like one the caller passed in.
        systemError = errno;
    }
    if (systemError == EBUSY) return inUseText(path, serialPortLockHolder(path));
    if (systemError == EACCES || systemError == EPERM) return messages::kPortPermissionDenied;
    return systemReason;
#endif
}

bool naturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Equal numbers decide nothing yet. Both positions are already past their runs, which
            // may differ in length, as in "05" and "5".
            if (const int order = compareNumbers(a, i, b, j); order != 0) return order < 0;
            continue;
        }
        if (lower(a[i]) != lower(b[j])) return lower(a[i]) < lower(b[j]);
        ++i;
        ++j;
    }
    // One name is the beginning of the other, and the shorter sorts first.
    if (i < a.size() || j < b.size()) return j < b.size();
    // Names equal so far may still differ in case or leading zeros. Comparing bytes gives them a
    // fixed order, "COM05" before "COM5", so different names do not count as equivalent in a sort.
    return a < b;
}

}  // namespace kelvaro::core::util
