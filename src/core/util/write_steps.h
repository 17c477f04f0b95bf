#pragma once

// What the atomic writer and the journal of a set share: the names of a
// target's folder and temporaries, writing a flushed temporary, removing
// the temporaries of ended writes, the write error and the step hook.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/error.h"
#include "core/util/file_calls.h"

namespace kelvaro::core::util::write_steps {

// Tells the step hook (setWriteStepHook) that a step of a write is done.
void step(std::string_view name);

// A path's last part in UTF-8.
std::string nameOf(const std::filesystem::path& path);

// The folder a target lies in ("." for a bare name).
std::filesystem::path folderOf(const std::filesystem::path& target);

// "Unable to write to <target>: <the system's reason>".
std::unexpected<Error> writeError(const std::filesystem::path& target, file_calls::SysCode code);

// Whether the write of process pid that left file may still be under way:
// its process runs (or is this one) and the file is younger than the
// longest write.
bool writerAtWork(long pid, const std::filesystem::path& file);

// Removes the temporaries of the named targets in the folder that no
// running write will rename any more.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::vector<std::string>& targetNames);

// Writes "<target>.tmp<pid>-<n>" beside the target, flushed, and returns
// its path.
Result<std::filesystem::path> writeTemporary(const std::filesystem::path& target, std::string_view bytes);

}  // namespace kelvaro::core::util::write_steps
