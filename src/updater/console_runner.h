#pragma once

#include <cstdint>
#include <ostream>

#include "link/update/command_line.h"
#include "link/update/update_link.h"

namespace kelvaro::updater {

// Runs the automatic update without a window, on an event loop of its own
// (a QCoreApplication must exist), printing status and progress lines on
// out. Returns 0 when every requested stage ended "OK", 1 otherwise.
int runWithoutWindow(const link::UpdaterCommandLine& line, std::uint32_t expectedProtection,
                     const link::UpdateLinkFactory& linkFactory, std::ostream& out, bool terminal);

}  // namespace kelvaro::updater
