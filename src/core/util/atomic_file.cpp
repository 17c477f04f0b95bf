#include "core/util/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "core/util/messages.h"
#include "core/util/path_text.h"
#include "core/util/process_id.h"
#include "core/util/text_format.h"
#include "core/util/win_text.h"

namespace kelvaro::core::util {

namespace fs = std::filesystem;

namespace {

std::atomic<WriteStepHook> stepHook{nullptr};

void step(std::string_view name) {
    if (const WriteStepHook hook = stepHook.load()) hook(name);
}

// ---- The platform -----------------------------------------------------------
//
// Each operation returns 0 or the system's error code (errno, or
// GetLastError on Windows), so that messages can give the system's reason.

using SysCode = unsigned long;

#ifdef _WIN32

std::string systemReason(SysCode code) { return systemErrorText(code); }

bool isMissing(SysCode code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }
bool alreadyExists(SysCode code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

// Creates the file (it must not exist), writes all bytes and flushes them
// to the disk. A file that could not be completed is removed.
SysCode writeNewFile(const fs::path& path, std::string_view bytes) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    SysCode code = 0;
    for (std::size_t done = 0; done < bytes.size() && code == 0;) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            code = GetLastError();
        else
            done += written;
    }
    if (code == 0 && !FlushFileBuffers(file)) code = GetLastError();
    if (!CloseHandle(file) && code == 0) code = GetLastError();
    if (code != 0) DeleteFileW(path.c_str());
    return code;
}

SysCode readWholeFile(const fs::path& path, std::string& out) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    out.clear();
    SysCode code = 0;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            code = GetLastError();
            break;
        }
        if (got == 0) break;
        out.append(buffer, got);
    }
    CloseHandle(file);
    return code;
}

// Another program (a virus scanner, an indexer) may hold the target open
// for a moment after it was written: retry for about a second before giving
// up. MoveFileExW rather than ReplaceFileW: when ReplaceFileW fails half-way
// it can leave the target removed.
SysCode replaceFile(const fs::path& from, const fs::path& to) {
    const ULONGLONG deadline = GetTickCount64() + 1000;
    for (;;) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
        const SysCode code = GetLastError();
        const bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
        if (!held || GetTickCount64() >= deadline) return code;
        Sleep(50);
    }
}

SysCode removeFile(const fs::path& path) { return DeleteFileW(path.c_str()) ? 0 : GetLastError(); }

// MOVEFILE_WRITE_THROUGH has flushed the rename already.
void flushFolder(const fs::path&) {}

#else

std::string systemReason(SysCode code) { return std::generic_category().message(static_cast<int>(code)); }

bool isMissing(SysCode code) { return code == ENOENT; }
bool alreadyExists(SysCode code) { return code == EEXIST; }

SysCode lastError() { return static_cast<SysCode>(errno); }

// Creates the file (it must not exist), writes all bytes and flushes them
// to the disk. A file that could not be completed is removed.
SysCode writeNewFile(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return lastError();
    SysCode code = 0;
    for (std::size_t done = 0; done < bytes.size() && code == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            code = lastError();
        else if (n == 0)
            code = EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    if (code == 0 && ::fsync(fd) != 0) code = lastError();
    if (::close(fd) != 0 && code == 0) code = lastError();
    if (code != 0) ::unlink(path.c_str());
    return code;
}

SysCode readWholeFile(const fs::path& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lastError();
    out.clear();
    SysCode code = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) code = lastError();
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return code;
}

SysCode replaceFile(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : lastError();
}

SysCode removeFile(const fs::path& path) { return ::unlink(path.c_str()) == 0 ? 0 : lastError(); }

// Makes the renames in the folder durable. Some file systems cannot flush a
// folder; the rename has happened all the same.
void flushFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

#endif

// ---- Names ------------------------------------------------------------------

std::string nameOf(const fs::path& p) { return utf8FromPath(p.filename()); }

fs::path folderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

fs::path journalOf(const fs::path& firstTarget) {
    return folderOf(firstTarget) / pathFromUtf8(nameOf(firstTarget) + ".journal");
}

std::unexpected<Error> writeError(const fs::path& target, SysCode code) {
    ErrorWhere where;
    where.file = utf8FromPath(target);
    return fail(ErrorKind::Io, formatText(messages::kUnableToWrite, {where.file, systemReason(code)}), where);
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A write takes moments: a temporary or journal older than this belongs to no
// running write, even when its process id has gone to another process since
// (after a restart, say).
constexpr auto kLongestWrite = std::chrono::minutes(10);

bool writerAtWork(long pid, const fs::path& file) {
    if (pid != currentProcessId() && !processAlive(pid)) return false;
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    return ec || fs::file_time_type::clock::now() - written < kLongestWrite;
}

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

// Writes "<target>.tmp<pid>-<n>", flushed, and returns its path.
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

void removeAll(std::span<const fs::path> files) {
    for (const fs::path& f : files) removeFile(f);
}

// ---- The journal of a set ------------------------------------------------------
//
// While the temporaries of a set are renamed, a journal "<first target>.journal"
// beside them says how to finish: one line per target, "<fresh>\t<undo>\t<target>",
// all plain names in the set's folder. fresh holds the new bytes; undo holds
// the earlier bytes, or is "-" for a target that did not exist (undo removes
// it), or is empty for the last target (once it is renamed the set is whole,
// so it is never undone). The journal is itself replaced atomically, so it is
// always whole; its mode says which way it goes:
//
// - redo: rename every fresh temporary that is still there over its target.
//   A rename that fails turns the journal into undo.
// - undo: for every target whose fresh temporary is gone (it was renamed),
//   rename its undo temporary over it; remove the fresh temporaries left.
//
// Carrying out a journal again after a kill gives the same end: the complete
// new set or the complete earlier one.

constexpr std::string_view kJournalHead = "kelvaro-journal 1\n";
constexpr std::string_view kJournalEnd = "end\n";
constexpr std::string_view kRemoveTarget = "-";

struct JournalEntry {
    std::string fresh;
    std::string undo;
    std::string target;
};

struct Journal {
    long pid = 0;
    bool undo = false;
    std::vector<JournalEntry> entries;
};

std::string journalText(const Journal& journal) {
    std::string text(kJournalHead);
    text += "pid " + std::to_string(journal.pid) + "\n";
    text += journal.undo ? "undo\n" : "redo\n";
    for (const JournalEntry& e : journal.entries) text += e.fresh + "\t" + e.undo + "\t" + e.target + "\n";
    return text + std::string(kJournalEnd);
}

// A name the journal may use: a plain name inside the folder.
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:\t\n") == std::string_view::npos;
}

bool isTemporaryOf(std::string_view temp, std::string_view target) {
    return plainName(temp) && temp.starts_with(target) && temp.substr(target.size()).starts_with(".tmp");
}

// One line of the journal; none when it names anything but the set's own
// temporaries (a journal may come with a project folder from anywhere).
std::optional<JournalEntry> parseEntry(std::string_view line) {
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return std::nullopt;
    JournalEntry e{std::string(line.substr(0, tab1)), std::string(line.substr(tab1 + 1, tab2 - tab1 - 1)),
                   std::string(line.substr(tab2 + 1))};
    const bool undoOk = e.undo.empty() || e.undo == kRemoveTarget || isTemporaryOf(e.undo, e.target);
    if (!plainName(e.target) || !isTemporaryOf(e.fresh, e.target) || !undoOk) return std::nullopt;
    return e;
}

std::optional<Journal> parseJournal(std::string_view text) {
    if (!text.starts_with(kJournalHead) || !text.ends_with(kJournalEnd)) return std::nullopt;
    text = text.substr(kJournalHead.size(), text.size() - kJournalHead.size() - kJournalEnd.size());
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 2 || !lines[0].starts_with("pid ") || (lines[1] != "redo" && lines[1] != "undo"))
        return std::nullopt;
    Journal journal;
    std::from_chars(lines[0].data() + 4, lines[0].data() + lines[0].size(), journal.pid);
    journal.undo = lines[1] == "undo";
    for (std::size_t i = 2; i < lines.size(); ++i) {
        auto entry = parseEntry(lines[i]);
        if (!entry) return std::nullopt;
        journal.entries.push_back(std::move(*entry));
    }
    return journal;
}

// Replaces the journal atomically.
Result<void> writeJournal(const fs::path& path, const Journal& journal) {
    auto temp = writeTemporary(path, journalText(journal));
    if (!temp) return std::unexpected(temp.error());
    if (const SysCode code = replaceFile(*temp, path); code != 0) {
        removeFile(*temp);
        return writeError(path, code);
    }
    flushFolder(folderOf(path));
    step("journal written");
    return {};
}

struct RenameFailure {
    std::size_t index;
    SysCode code;
};

// Renames the fresh temporaries over their targets, in order. When
// recovering, a temporary that is gone was renamed before the kill.
std::optional<RenameFailure> rollForward(const fs::path& folder, const Journal& journal, bool recovering) {
    for (std::size_t i = 0; i < journal.entries.size(); ++i) {
        const JournalEntry& e = journal.entries[i];
        const SysCode code = replaceFile(folder / pathFromUtf8(e.fresh), folder / pathFromUtf8(e.target));
        if (code != 0 && !(recovering && isMissing(code))) return RenameFailure{i, code};
        step("renamed");
    }
    flushFolder(folder);
    return std::nullopt;
}

void removeJournalAndUndo(const fs::path& folder, const fs::path& path, const Journal& journal) {
    for (const JournalEntry& e : journal.entries)
        if (!e.undo.empty() && e.undo != kRemoveTarget) removeFile(folder / pathFromUtf8(e.undo));
    removeFile(path);
    flushFolder(folder);
    step("journal removed");
}

// Turns the journal into undo and carries it out: every target that was
// renamed gets its earlier bytes back. Should the journal not be written
// (a full disk), the redo journal leads a later recovery to the same undo.
// When a target cannot be put back, the journal (now undo) and the earlier
// bytes stay, so that a later recovery can try again; false then.
bool rollBack(const fs::path& folder, const fs::path& path, Journal journal) {
    journal.undo = true;
    (void)writeJournal(path, journal);
    bool whole = true;
    for (const JournalEntry& e : journal.entries) {
        // A fresh temporary still there was not renamed: its target holds
        // its earlier bytes.
        if (removeFile(folder / pathFromUtf8(e.fresh)) == 0 || e.undo.empty()) continue;
        const fs::path target = folder / pathFromUtf8(e.target);
        // Gone already: put back (or removed) before a kill.
        const SysCode code = e.undo == kRemoveTarget ? removeFile(target)
                                                     : replaceFile(folder / pathFromUtf8(e.undo), target);
        if (code != 0 && !isMissing(code)) whole = false;
        step("put back");
    }
    flushFolder(folder);
    if (whole) removeJournalAndUndo(folder, path, journal);
    return whole;
}

// For every target but the last: a temporary with its earlier bytes, or
// kRemoveTarget when it does not exist. The entries get their undo.
Result<void> writeUndo(std::span<const FileContent> files, std::vector<JournalEntry>& entries) {
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        std::string earlier;
        const SysCode code = readWholeFile(files[i].target, earlier);
        if (code != 0 && !isMissing(code)) return writeError(files[i].target, code);
        if (code != 0) {
            entries[i].undo = kRemoveTarget;
            continue;
        }
        auto undo = writeTemporary(files[i].target, earlier);
        if (!undo) return std::unexpected(undo.error());
        entries[i].undo = nameOf(*undo);
    }
    return {};
}

void removeTemporaries(const fs::path& folder, const std::vector<JournalEntry>& entries) {
    for (const JournalEntry& e : entries) {
        if (!e.fresh.empty()) removeFile(folder / pathFromUtf8(e.fresh));
        if (!e.undo.empty() && e.undo != kRemoveTarget) removeFile(folder / pathFromUtf8(e.undo));
    }
}

// Renames the flushed fresh temporaries of the set over their targets under
// a journal; on a failed rename the set is put back as it was.
Result<void> renameSet(std::span<const FileContent> files, std::span<const fs::path> fresh) {
    const fs::path folder = folderOf(files.front().target);
    const fs::path path = journalOf(files.front().target);
    Journal journal;
    journal.pid = currentProcessId();
    for (std::size_t i = 0; i < files.size(); ++i)
        journal.entries.push_back({nameOf(fresh[i]), std::string(), nameOf(files[i].target)});
    auto ready = writeUndo(files, journal.entries);
    if (ready) ready = writeJournal(path, journal);
    if (!ready) {
        removeTemporaries(folder, journal.entries);
        return ready;
    }
    if (const auto failure = rollForward(folder, journal, false)) {
        rollBack(folder, path, journal);
        return writeError(files[failure->index].target, failure->code);
    }
    removeJournalAndUndo(folder, path, journal);
    return {};
}

Result<void> prepareFolder(std::span<const FileContent> files) {
    const fs::path folder = folderOf(files.front().target);
    for (const FileContent& f : files)
        if (folderOf(f.target) != folder)
            return fail(ErrorKind::Refused, formatText(messages::kSetInOneFolder, {utf8FromPath(f.target)}));
    auto found = finishInterruptedWrite(files.front().target);
    if (!found) return std::unexpected(found.error());
    if (*found == InterruptedWrite::Unfinished) return {};
    std::vector<std::string> names;
    for (const FileContent& f : files) names.push_back(nameOf(f.target));
    removeStaleTemporaries(folder, names);
    return {};
}

}  // namespace

Result<InterruptedWrite> finishInterruptedWrite(const fs::path& firstTarget) {
    const fs::path folder = folderOf(firstTarget);
    const fs::path path = journalOf(firstTarget);
    InterruptedWrite found = InterruptedWrite::None;
    std::string text;
    if (const SysCode code = readWholeFile(path, text); code != 0) {
        if (!isMissing(code)) return writeError(path, code);
    } else if (auto journal = parseJournal(text)) {
        if (journal->pid != currentProcessId() && writerAtWork(journal->pid, path)) return InterruptedWrite::Running;
        if (journal->undo || rollForward(folder, *journal, true))
            found = rollBack(folder, path, *journal) ? InterruptedWrite::Undone : InterruptedWrite::Unfinished;
        else
            removeJournalAndUndo(folder, path, *journal);
        if (found == InterruptedWrite::None) found = InterruptedWrite::Completed;
        std::error_code ec;
        if (fs::exists(path, ec) || ec) found = InterruptedWrite::Unfinished;
    } else {
        // Damaged, or not one of ours: it says nothing that can be carried out.
        found = removeFile(path) == 0 ? InterruptedWrite::Discarded : InterruptedWrite::Unfinished;
    }
    // The temporaries of a journal that stays hold what it still needs.
    if (found != InterruptedWrite::Unfinished) removeStaleTemporaries(folder, {nameOf(firstTarget), nameOf(path)});
    return found;
}

Result<void> writeFilesAtomic(std::span<const FileContent> files) {
    if (files.empty()) return {};
    if (auto ok = prepareFolder(files); !ok) return ok;
    std::vector<fs::path> fresh;
    for (const FileContent& f : files) {
        auto temp = writeTemporary(f.target, f.bytes);
        if (!temp) {
            removeAll(fresh);
            return std::unexpected(temp.error());
        }
        fresh.push_back(*temp);
    }
    if (files.size() > 1) return renameSet(files, fresh);
    if (const SysCode code = replaceFile(fresh.front(), files.front().target); code != 0) {
        removeFile(fresh.front());
        return writeError(files.front().target, code);
    }
    step("renamed");
    flushFolder(folderOf(files.front().target));
    return {};
}

Result<void> writeFileAtomic(const fs::path& target, std::string_view bytes) {
    const FileContent file{target, bytes};
    return writeFilesAtomic(std::span<const FileContent>(&file, 1));
}

Result<std::string> readFile(const fs::path& source) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return fail(ErrorKind::Io, formatText(messages::kUnableToRead, {utf8FromPath(source)}));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return fail(ErrorKind::Io, formatText(messages::kUnableToRead, {utf8FromPath(source)}));
    return buffer.str();
}

void setWriteStepHook(WriteStepHook hook) { stepHook.store(hook); }

}  // namespace kelvaro::core::util
