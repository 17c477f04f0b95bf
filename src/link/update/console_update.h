#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>

#include "core/util/error.h"
#include "link/update/command_line.h"
#include "link/update/update_link.h"

namespace kelvaro::link {

// Runs the automatic update without a window, on the calling thread (see
// ConsoleClock), printing status and progress lines on out. Returns 0 when every requested stage ended "OK", 1 otherwise, and
// UpdateSequence::kExitStopped when Ctrl+C, SIGINT, SIGTERM or SIGHUP (on
// Windows Ctrl+C, Ctrl+Break or closing the console) stopped it; the report
// is written in every case.
int runWithoutWindow(const UpdaterCommandLine& line, std::uint32_t expectedProtection,
                     const UpdateLinkFactory& linkFactory, std::ostream& out, bool terminal);

// The protection word the updater of `programFolder` expects: from its
// settings file in the data folder, or the default.
core::Result<std::uint32_t> updaterProtectionSetting(const std::filesystem::path& programFolder);

// The whole windowless update as a script meets it, the same for
// `Ser_48213_Update --no-window` and `kelvaro update`: nothing to write is
// "No update" on err and 2; a bad settings file is its message and 1;
// otherwise the run on the system's serial port with its exit code. A given
// protection word stands in for the settings file's.
int runConsoleUpdate(const UpdaterCommandLine& line, std::optional<std::uint32_t> protection,
                     const std::filesystem::path& programFolder, std::ostream& out, std::ostream& err);

// The exit code of an update with nothing to write.
inline constexpr int kExitNoUpdate = 2;

}  // namespace kelvaro::link
