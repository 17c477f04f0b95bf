#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "link/update/sequence.h"

namespace kelvaro::updater {

// Prints the automatic update on a text stream: every change of a status
// line as "CAPTION : text", and the progress of each transfer. On a terminal
// the progress line is redrawn in place; elsewhere (a pipe, a log file) each
// transfer gets one plain line when it ends, "FIRMWARE write: 100%".
class StatusPrinter {
public:
    StatusPrinter(std::ostream& out, bool terminal, bool showProgress);

    void show(const link::StatusCodes& codes);
    void progress(int percent);

private:
    void endTransfer();

    std::ostream& out_;
    bool terminal_;
    bool showProgress_;
    std::optional<link::StatusCodes> last_;
    std::string transfer_;  // "FIRMWARE write" while one runs
    int percent_ = 0;
};

// True when standard output is a terminal.
bool stdoutIsTerminal();

}  // namespace kelvaro::updater
