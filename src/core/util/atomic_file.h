#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/util/error.h"
#include "core/util/write_journal.h"

namespace kelvaro::core::util {

// Writes the bytes to a temporary file in the same folder, flushes it to the
// disk and renames it over the target, then flushes the folder, so neither a
// failure nor a power cut leaves a half-written or empty file behind. The
// error names the target file and gives the system's reason ("Unable to
// write to /p/bin/bank.bin: No space left on device").
//
// Temporaries are named "<target>.tmp<process id>-<number>". Those that an
// earlier write of the same target left behind are removed on the next
// write once their process has ended or they are older than ten minutes (a
// process id may have gone to another process since a restart).
Result<void> writeFileAtomic(const std::filesystem::path& target, std::string_view bytes);

// One file of a set written together.
struct FileContent {
    std::filesystem::path target;
    std::string_view bytes;
};

// Replaces the files of one folder together: afterwards either every target
// holds its new bytes or each holds what it held before. All temporaries are
// written and flushed first; then a journal "<first target>.journal" lists
// the renames, and the temporaries are renamed one after the other. When a
// rename fails, the targets already renamed get their earlier bytes back
// (one that did not exist is removed) and the error of the failed rename is
// returned. A program killed between two renames leaves the journal: the
// next write of the set completes the renames first (finishInterruptedWrite,
// write_journal.h).
// Meant for small files: the earlier bytes are held in memory.
Result<void> writeFilesAtomic(std::span<const FileContent> files);

// For fault-injection tests: called with the name of each step of a write
// ("temporary written", "journal written", "renamed", ...), so that a test
// can end the process between two steps. Null (the default) calls nothing.
using WriteStepHook = void (*)(std::string_view step);
void setWriteStepHook(WriteStepHook hook);

}  // namespace kelvaro::core::util
