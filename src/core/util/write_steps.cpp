#include "core/util/write_steps.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>

#include "core/util/atomic_file.h"
#include "core/util/messages.h"
#include "core/util/path_text.h"
#include "core/util/process_id.h"
#include "core/util/text_format.h"

namespace kelvaro::core::util {

namespace {

std::atomic<WriteStepHook> stepHook{nullptr};

}  // namespace

void setWriteStepHook(WriteStepHook hook) { stepHook.store(hook); }

namespace write_steps {

namespace fs = std::filesystem;
using namespace file_calls;

void step(std::string_view name) {
    if (const WriteStepHook hook = stepHook.load()) hook(name);
}

std::string nameOf(const fs::path& p) { return utf8FromPath(p.filename()); }

fs::path folderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

std::unexpected<Error> writeError(const fs::path& target, SysCode code) {
    ErrorWhere where;
    where.file = utf8FromPath(target);
    return fail(ErrorKind::Io, formatText(messages::kUnableToWrite, {where.file, systemReason(code)}), where);
}

namespace {

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A write takes moments: a temporary or journal older than this belongs to no
// running write, even when its process id has gone to another process since
// (after a restart, say).
constexpr auto kLongestWrite = std::chrono::minutes(10);

// Whether a file of the folder is a temporary of targetName that no running
// write will rename any more: "<target>.tmp<pid>-<n>" of an ended process (or
// an old one), or the older naming "<target>.tmp<n>", which named no process.
bool isStaleTemporary(const fs::path& file, std::string_view targetName) {
    const std::string name = nameOf(file);
    if (!name.starts_with(targetName) || !std::string_view(name).substr(targetName.size()).starts_with(".tmp"))
        return false;
    const std::string_view rest = std::string_view(name).substr(targetName.size() + 4);
    const std::size_t dash = rest.find('-');
    const std::string_view pidText = rest.substr(0, dash);
    if (!allDigits(pidText) || pidText.size() > 9) return false;
    if (dash == std::string_view::npos) return true;
    if (!allDigits(rest.substr(dash + 1))) return false;
    long pid = 0;
    std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    return !writerAtWork(pid, file);
}

}  // namespace

bool writerAtWork(long pid, const fs::path& file) {
    if (pid != currentProcessId() && !processAlive(pid)) return false;
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    return ec || fs::file_time_type::clock::now() - written < kLongestWrite;
}

void removeStaleTemporaries(const fs::path& folder, const std::vector<std::string>& targetNames) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        for (const std::string& target : targetNames)
            if (isStaleTemporary(it->path(), target)) {
                removeFile(it->path());
                break;
            }
    }
}

Result<fs::path> writeTemporary(const fs::path& target, std::string_view bytes) {
    static std::atomic<std::uint32_t> sequence{std::random_device{}()};
    const std::string prefix = nameOf(target) + ".tmp" + std::to_string(currentProcessId()) + "-";
    for (int attempt = 0;; ++attempt) {
        const fs::path temp = folderOf(target) / pathFromUtf8(prefix + std::to_string(sequence++ % 1000000));
        const SysCode code = writeNewFile(temp, bytes);
        if (code == 0) {
            step("temporary written");
            return temp;
        }
        if (!alreadyExists(code) || attempt == 15) return writeError(target, code);
    }
}

}  // namespace write_steps

}  // namespace kelvaro::core::util
