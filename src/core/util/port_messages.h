#pragma once

// Texts about opening a serial port, shared by the configurator's
// front-end, the updater and `kelvaro ports --check`.
namespace kelvaro::core::messages {

// A serial port opened for reading and writing.
inline constexpr const char* kPortOpen = "Port open";

// Linux refused the port for lack of permission: say how to get it.
inline constexpr const char* kPortPermissionDenied =
    "Permission denied: add your user to the group that owns the port (dialout on Debian/Ubuntu) and log in again";

// Another program holds the port: its name as the user knows it ("COM5",
// "/dev/ttyUSB0"), and where a lock file tells, the holder's process id.
inline constexpr const char* kPortInUse = "%s is in use by another program";
inline constexpr const char* kPortLockedBy = "%s is in use (locked by process %d)";

}  // namespace kelvaro::core::messages
