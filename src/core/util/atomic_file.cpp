/*
 * Replaces a file, or a set of files in one folder, by writing the new bytes to temporaries and
 * then renaming these over the targets. A single file takes the same path as a set of one and
 * parts from it at the last step, where a set goes through the journal. Leftovers of earlier
 * writes are dealt with before the first new temporary is written.
 */
#include "core/util/atomic_file.h"

#include <vector>

#include "core/util/file_calls.h"
#include "core/util/messages.h"
#include "core/util/path_text.h"
#include "core/util/text_format.h"
#include "core/util/write_steps.h"

namespace kelvaro::core::util {

namespace fs = std::filesystem;
using namespace file_calls;
using namespace write_steps;

namespace {

// Finishes what an interrupted write of the set left and clears the
// temporaries of ended writes; the files must lie in one folder.
Result<void> prepareFolder(std::span<const FileContent> files) {
    const fs::path folder = folderOf(files.front().target);
    for (const FileContent& f : files)
        if (folderOf(f.target) != folder)
            return fail(ErrorKind::Refused, formatText(messages::kSetInOneFolder, {utf8FromPath(f.target)}));
    auto found = finishInterruptedWrite(files.front().target);
    if (!found) return std::unexpected(found.error());
    // While an earlier write stays unfinished the clearing below is skipped, and the new write
    // still goes on.
    if (*found == InterruptedWrite::Unfinished) return {};
    std::vector<std::string> names;
    for (const FileContent& f : files) names.push_back(nameOf(f.target));
    removeStaleTemporaries(folder, names);
    return {};
}

void removeAll(std::span<const fs::path> files) {
    for (const fs::path& f : files) removeFile(f);
}

// One file needs no journal: the rename alone replaces it whole.
Result<void> renameOne(const fs::path& fresh, const fs::path& target) {
    if (const SysCode code = replaceFile(fresh, target); code != 0) {
        removeFile(fresh);
        return writeError(target, code);
    }
    step("renamed");
    flushFolder(folderOf(target));
    return {};
}

}  // namespace

Result<void> writeFilesAtomic(std::span<const FileContent> files) {
    if (files.empty()) return {};
    if (auto ok = prepareFolder(files); !ok) return ok;
    std::vector<fs::path> fresh;
    std::vector<fs::path> targets;
    for (const FileContent& f : files) {
        auto temp = writeTemporary(f.target, f.bytes);
        if (!temp) {
            // fresh holds the temporaries completed so far: a failure at the third file removes
            // the first two, before any rename of this set has begun.
            removeAll(fresh);
            return std::unexpected(temp.error());
        }
        fresh.push_back(*temp);
        targets.push_back(f.target);
    }
    // targets and fresh run in parallel: fresh[i] is renamed over targets[i].
    if (files.size() > 1) return write_journal::renameSet(targets, fresh);
    return renameOne(fresh.front(), targets.front());
}

Result<void> writeFileAtomic(const fs::path& target, std::string_view bytes) {
    const FileContent file{target, bytes};
    return writeFilesAtomic(std::span<const FileContent>(&file, 1));
}

}  // namespace kelvaro::core::util
