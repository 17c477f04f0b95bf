#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/util/error.h"

namespace kelvaro::core::workspace {

// How a wait for a started program ended.
enum class RunOutcome {
    Ended,     // the program ended within the time limit (its exit code is not looked at)
    TimedOut,  // the time limit passed; the program goes on running on its own
    Stopped,   // asked to stop, the program was ended
};

// Asks a RunAndWait under way, from any thread, to end its program: it is
// asked to end (SIGTERM; on Windows it is terminated at once), and killed
// when it is still running after the grace time.
struct StopRequest {
    std::atomic<bool> requested{false};
    std::chrono::milliseconds grace{3000};
};

// The longest time RunAndWait waits for the program by default.
inline constexpr std::chrono::milliseconds kRunAndWaitTimeout{150000};
// No time limit: wait until the program ends, however long it takes.
inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::milliseconds::max();
// How often the program's exit state is polled.
inline constexpr std::chrono::milliseconds kRunAndWaitPoll{10};

// Starts program with the given arguments (each one, in UTF-8, reaches the
// program as it stands: no shell, no word splitting, no quoting for the caller
// to do), then polls every 10 ms until it ends or timeout has passed since the
// start. The path is used as given, never searched for along PATH.
// The program is started without a working folder of its own (it inherits
// ours); hidden asks for no window on platforms that have one.
// onPoll, when set, runs on every poll, so that a window can keep repainting
// while it waits. A program still running at the time-out keeps running, and
// is reaped in the background when it ends, so no zombie is left.
// Fails, naming the program, when it cannot be started. When the program
// ended and exitCode is given, it receives the program's exit code (-1 when
// the program did not end by itself, e.g. it was killed by a signal).
// stop, when given, is looked at on every poll; once requested, the program
// is ended and the outcome is Stopped.
Result<RunOutcome> RunAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              bool hidden = false, std::chrono::milliseconds timeout = kRunAndWaitTimeout,
                              const std::function<void()>& onPoll = {}, int* exitCode = nullptr,
                              StopRequest* stop = nullptr);

}  // namespace kelvaro::core::workspace
