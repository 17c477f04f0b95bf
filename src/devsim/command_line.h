#pragma once

#include <string>
#include <vector>

#include "core/util/error.h"
#include "devsim/boot_loader.h"

namespace kelvaro::devsim {

struct CommandLine {
    Options options;
    bool help = false;
};

// Reads the simulator's options (the arguments after the program name).
core::Result<CommandLine> parseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
extern const char* const kUsage;

}  // namespace kelvaro::devsim
