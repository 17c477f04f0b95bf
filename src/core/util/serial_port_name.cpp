#include "core/util/serial_port_name.h"

#include <algorithm>
#include <cctype>

#ifndef _WIN32
#include <cerrno>
#include <unistd.h>
#endif

namespace kelvaro::core::util {

namespace {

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
    return !location.empty() && ::access(location.c_str(), F_OK) == 0 &&
           ::access(location.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
#endif
}

bool naturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            if (const int order = compareNumbers(a, i, b, j); order != 0) return order < 0;
            continue;
        }
        if (lower(a[i]) != lower(b[j])) return lower(a[i]) < lower(b[j]);
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return j < b.size();
    return a < b;
}

}  // namespace kelvaro::core::util
