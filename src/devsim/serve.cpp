/*
 * Runs a device between its start and stop callbacks, with the calling thread waiting for the end
 * signal in between.
 */
#include "devsim/serve.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>

namespace kelvaro::devsim {

int reportError(const std::string& message, int exitCode) {
    std::fprintf(stderr, "kelvaro-devsim: %s\n", message.c_str());
    return exitCode;
}

int serveUntilEndSignal(const std::function<core::Result<std::string>()>& start, const std::function<void()>& stop) {
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&endSignals, s);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    auto path = start();
    if (!path) return reportError(path.error().message);
    std::printf("%s\n", path->c_str());
    // Standard output is fully buffered on a pipe, so without this a program waiting for the path
    // would not get it while the device runs.
    std::fflush(stdout);
    int received = 0;
    sigwait(&endSignals, &received);
    stop();
    return 0;
}

}  // namespace kelvaro::devsim
