#pragma once

#include <string>

namespace kelvaro::core::util {

// This process's id.
long currentProcessId();

// Whether a process with this id runs on this machine (one of another user
// included).
bool processAlive(long pid);

// This machine's name, as the system reports it (UTF-8); empty when it does
// not.
std::string machineName();

}  // namespace kelvaro::core::util
