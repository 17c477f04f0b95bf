#pragma once

// A set write ended abruptly between its renames, as a killed build leaves
// it: the first file new, the others as they were, the journal beside them.
// POSIX only (the write runs in a child process that ends itself).

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string_view>

#include "core/util/atomic_file.h"

namespace kelvaro::test {

// Runs `write` in a child process that ends at once after the first rename
// of a set. True when the child ended there.
inline bool cutOffAfterFirstRename(const std::function<bool()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        core::util::setWriteStepHook([](std::string_view step) {
            if (step == "renamed") ::_exit(9);
        });
        ::_exit(write() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 9;
}

}  // namespace kelvaro::test
