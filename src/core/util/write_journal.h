#pragma once

// The journal of a set of files written together (writeFilesAtomic): it
// lets the renames of the set be carried out to the new set, or back to the
// earlier one, by whoever comes next when a write was cut off.

#include <filesystem>
#include <span>

#include "core/util/error.h"

namespace kelvaro::core::util {

// What finishInterruptedWrite found beside the set's first target.
enum class InterruptedWrite {
    None,        // no journal: the files are a whole set
    Completed,   // a journal was carried out to the new set
    Undone,      // a journal was carried out back to the earlier set
    Discarded,   // a damaged journal, or one naming other files, was removed unread
    Running,     // the journal of a write still under way was left alone
    Unfinished,  // a journal could not be carried out to its end (a rename or
                 // removal failed); it stays for a later attempt
};

// Completes a set write that was killed while its journal was in place, and
// removes the temporaries that ended writes left for the target. Every write
// does this first; the journal of a write that is still running (its
// process runs and the journal is less than ten minutes old) is left alone.
// Readers of a set call it before they read, so that they never take files
// from two different writes; the set is whole after None, Completed, Undone
// and Discarded.
Result<InterruptedWrite> finishInterruptedWrite(const std::filesystem::path& firstTarget);

namespace write_journal {

// Renames the flushed temporaries fresh[i] over targets[i] (all in one
// folder), in order, under a journal "<first target>.journal"; on a failed
// rename the targets already renamed get their earlier bytes back and the
// error of that rename is returned. The earlier bytes of every target but
// the last are kept in temporaries until the set is whole.
Result<void> renameSet(std::span<const std::filesystem::path> targets,
                       std::span<const std::filesystem::path> fresh);

}  // namespace write_journal

}  // namespace kelvaro::core::util
