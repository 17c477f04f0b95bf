#pragma once

// The device's end of a pseudo-terminal pair, for a simulator thread that
// serves it, and a pipe that wakes that thread when it is to end.

#include <termios.h>

#include <optional>
#include <string>

#include "core/util/error.h"

namespace kelvaro::devsim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens the pair and the wake pipe and gives the slave side's path, the
    // port a program opens. The slave side is set raw (at `speed` when
    // given) and stays open here, so that the master never reads a hang-up
    // between two programs. Nothing stays open when this fails.
    core::Result<std::string> open(std::optional<speed_t> speed, bool nonBlockingMaster);
    bool isOpen() const { return master_ >= 0; }

    int master() const { return master_; }
    // Readable once wake() was called.
    int wakeFd() const { return wakeRead_; }
    void wake();
    void close();
    // Closes both sides of the pair (a converter unplugged): the program's
    // port hangs up. The wake pipe stays.
    void hangUp();

private:
    int master_ = -1;
    int slave_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};

}  // namespace kelvaro::devsim
