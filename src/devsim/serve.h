#pragma once

// What both simulators of kelvaro-devsim do around their device: report an
// error on standard error, print the pseudo-terminal's path on the first
// line and run until SIGTERM, SIGINT or SIGHUP.

#include <functional>
#include <string>

#include "core/util/error.h"

namespace kelvaro::devsim {

// Writes "kelvaro-devsim: <message>" to standard error and gives `exitCode`.
int reportError(const std::string& message, int exitCode = 1);

// Blocks the end signals (the threads `start` begins inherit the mask, so
// that only the wait here takes them), starts the device, prints the path
// `start` gives on standard output and waits for an end signal; then runs
// `stop`. 0 when the device ran, else 1 after reporting why it did not start.
int serveUntilEndSignal(const std::function<core::Result<std::string>()>& start, const std::function<void()>& stop);

}  // namespace kelvaro::devsim
