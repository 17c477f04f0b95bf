#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "link/update/sequence.h"

namespace kelvaro::link {

// Prints the automatic update on a text stream: every change of a status
// line as "CAPTION : text", and the progress of each transfer. On a terminal
// the progress line is redrawn in place; elsewhere (a pipe, a log file) each
// transfer gets one plain line when it ends, "FIRMWARE write: 100%".
class StatusPrinter {
public:
    StatusPrinter(std::ostream& out, bool terminal, bool showProgress);

    void show(const StatusCodes& codes);
    void progress(int percent);
    // The whole run: on a terminal it joins the redrawn progress line;
    // elsewhere it gets a line of its own at every tenth.
    void overall(const OverallProgress& overall);
    // A line of its own: a port's failure, where the report went.
    void note(const std::string& text);

private:
    void endTransfer();
    void redraw();

    std::ostream& out_;
    bool terminal_;
    bool showProgress_;
    std::optional<StatusCodes> last_;
    std::string transfer_;  // "FIRMWARE write" while one runs
    int percent_ = 0;
    std::optional<OverallProgress> overall_;
    int overallTenth_ = -1;       // last tenth printed off a terminal
    std::size_t drawnLength_ = 0; // of the line redrawn in place
};

// True when standard output is a terminal.
bool stdoutIsTerminal();

}  // namespace kelvaro::link
