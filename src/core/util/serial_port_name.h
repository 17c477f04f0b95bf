#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::core::util {

// The device path a program opens for a port the user picked or typed,
// blanks trimmed: a path ("/dev/ttyUSB0", a pseudo-terminal "/dev/pts/3",
// "\\.\COM12") as it stands; a bare name ("ttyUSB0", "COM12") below the
// platform's device folder ("/dev/ttyUSB0", "\\.\COM12"; a COM port name
// in any case upper-cased: "com12" gives "\\.\COM12"). Empty stays empty.
std::string serialPortLocation(std::string_view typed);

// The Windows form of serialPortLocation, on every platform.
std::string windowsSerialPortLocation(std::string_view typed);

// True when the system refuses this user the port at `location` for lack of
// permission: on POSIX, a device file that exists but is not readable and
// writable for this user. Always false on Windows, where a refused port is
// one in use.
bool serialPortPermissionDenied(const std::string& location);

// The folders where programs leave a lock file LCK..NAME for a serial port
// they hold (the UUCP convention, which minicom, ModemManager's peers and
// Qt SerialPort follow). Empty on Windows.
std::vector<std::filesystem::path> serialLockFolders();

// The other process that holds the port at `location` by a lock file in one
// of `folders` ("LCK..ttyUSB0", "LCK..pts_3" for /dev/pts/3), when that
// process runs. The file holds the id as text (UUCP, Qt) or as four bytes
// (old UUCP).
std::optional<long> serialPortLockHolder(std::string_view location,
                                         const std::vector<std::filesystem::path>& folders = serialLockFolders());

// "/dev/ttyUSB0 is in use (locked by process 1234)" when another program
// holds the port by a lock file. Asked before opening: an open would succeed
// on a port that is only locked (and Qt SerialPort takes a lock it cannot
// read for a stale one and removes it).
std::optional<std::string> serialPortLockedText(std::string_view location);

// Why the port at `location` did not open, in words that send the user the
// right way: held by another program ("COM5 is in use by another program";
// with a lock file "/dev/ttyUSB0 is in use (locked by process 1234)"),
// refused for lack of permission (how to get it), else `systemReason`.
// `systemError` is the errno (POSIX) or GetLastError (Windows) of the failed
// open, 0 when the caller does not know it (Qt SerialPort keeps it to
// itself): the port is then looked at again by a trial open of its own.
// Being busy (EBUSY: opened exclusively; on Windows a port refused to a
// second program) tells "in use"; only EACCES tells "permission".
std::string serialPortRefusal(std::string_view location, int systemError, std::string systemReason);

// Port names in the order people count: runs of digits compare by their
// value ("COM2" before "COM10", "ttyUSB2" before "ttyUSB10"), the rest by
// character without regard to case; equal names by their bytes.
bool naturalLess(std::string_view a, std::string_view b);

}  // namespace kelvaro::core::util
