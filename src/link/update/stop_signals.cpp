#include "link/update/stop_signals.h"

#include <csignal>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelvaro::link {

namespace {

// Set from the signal handler: only a lock-free store happens there.
volatile std::sig_atomic_t stopSignal = 0;

#ifdef _WIN32

HANDLE runEndedEvent = nullptr;
// The system ends a process five seconds after a close, log-off or
// shut-down event; the report is written well within that.
constexpr DWORD kCloseWaitMs = 4500;

BOOL WINAPI onConsoleEvent(DWORD event) {
    stopSignal = 1;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;
    default:
        // The process ends when this returns: let the run write its report.
        if (runEndedEvent != nullptr) WaitForSingleObject(runEndedEvent, kCloseWaitMs);
        return TRUE;
    }
}

#else

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction earlier[std::size(kSignals)];

extern "C" void onStopSignal(int) { stopSignal = 1; }

#endif

}  // namespace

StopSignals::StopSignals() {
    stopSignal = 0;
#ifdef _WIN32
    // One event for the life of the process: a handler may still wait on it.
    if (runEndedEvent == nullptr) runEndedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (runEndedEvent != nullptr) ResetEvent(runEndedEvent);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &earlier[i]);
#endif
}

StopSignals::~StopSignals() {
#ifdef _WIN32
    runEnded();
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#else
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &earlier[i], nullptr);
#endif
}

bool StopSignals::requested() const { return stopSignal != 0; }

void StopSignals::runEnded() {
#ifdef _WIN32
    if (runEndedEvent != nullptr) SetEvent(runEndedEvent);
#endif
}

}  // namespace kelvaro::link
