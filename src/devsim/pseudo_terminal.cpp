/*
 * Manages the four descriptors behind a simulated port: both sides of a pseudo-terminal and both
 * ends of a wake pipe. Each is -1 while not open, so close, hangUp and wake can be called before
 * open or twice in a row. No lock guards them, so a thread that polls them has to be woken and
 * joined before close.
 */
#include "devsim/pseudo_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelvaro::devsim {

namespace {

std::unexpected<core::Error> errnoFailure(const char* what) {
    return core::fail(core::ErrorKind::Io, std::string(what) + ": " + std::strerror(errno));
}

// Raw mode turns off echo, line buffering and newline translation, which would change binary
// frames or hold them back.
void setRaw(int fd, std::optional<speed_t> speed) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return;
    ::cfmakeraw(&tio);
    if (speed) {
        ::cfsetispeed(&tio, *speed);
        ::cfsetospeed(&tio, *speed);
    }
    ::tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

core::Result<std::string> PseudoTerminal::open(std::optional<speed_t> speed, bool nonBlockingMaster) {
    close();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return errnoFailure("posix_openpt");
    char name[256];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        // Built before close, whose own calls may change errno.
        auto error = errnoFailure("pseudo-terminal");
        close();
        return error;
    }
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ >= 0) setRaw(slave_, speed);
    if (nonBlockingMaster) ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        auto error = errnoFailure("pipe");
        close();
        return error;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    return std::string(name);
}

void PseudoTerminal::wake() {
    if (wakeWrite_ < 0) return;
    const char c = 0;
    // The result does not matter: the pipe does not block, and a full one is readable already.
    [[maybe_unused]] auto n = ::write(wakeWrite_, &c, 1);
}

void PseudoTerminal::hangUp() {
    for (int* fd : {&master_, &slave_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void PseudoTerminal::close() {
    for (int* fd : {&master_, &slave_, &wakeRead_, &wakeWrite_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

}  // namespace kelvaro::devsim
