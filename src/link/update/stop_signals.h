#pragma once

namespace kelvaro::link {

// Ctrl+C, SIGINT, SIGTERM and SIGHUP (on Windows Ctrl+C, Ctrl+Break and
// closing the console) as a request to stop the windowless update: while an
// object of this class lives they set a flag, which the update's event loop
// looks at, instead of ending the program before its report is written. The
// handlers in place before are put back at destruction. One at a time.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool requested() const;
    // The run is over and its report written. On Windows a closed console
    // ends the process as soon as its handler returns: the handler waits
    // (a few seconds at most) for this call.
    void runEnded();
};

}  // namespace kelvaro::link
