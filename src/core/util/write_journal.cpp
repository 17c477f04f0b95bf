#include "core/util/write_journal.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/util/file_calls.h"
#include "core/util/path_text.h"
#include "core/util/process_id.h"
#include "core/util/write_steps.h"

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

namespace kelvaro::core::util {

namespace fs = std::filesystem;
using namespace file_calls;
using namespace write_steps;

namespace {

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

fs::path journalOf(const fs::path& firstTarget) {
    return folderOf(firstTarget) / pathFromUtf8(nameOf(firstTarget) + ".journal");
}

// ---- The journal's text -------------------------------------------------------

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

// ---- Carrying it out ------------------------------------------------------------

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

// Carries out a journal read from its file, to the new set or back.
InterruptedWrite carryOut(const fs::path& folder, const fs::path& path, const Journal& journal) {
    InterruptedWrite found = InterruptedWrite::Completed;
    if (journal.undo || rollForward(folder, journal, true))
        found = rollBack(folder, path, journal) ? InterruptedWrite::Undone : InterruptedWrite::Unfinished;
    else
        removeJournalAndUndo(folder, path, journal);
    std::error_code ec;
    if (fs::exists(path, ec) || ec) found = InterruptedWrite::Unfinished;
    return found;
}

// ---- A set's write --------------------------------------------------------------

// For every target but the last: a temporary with its earlier bytes, or
// kRemoveTarget when it does not exist. The entries get their undo.
Result<void> writeUndo(std::span<const fs::path> targets, std::vector<JournalEntry>& entries) {
    for (std::size_t i = 0; i + 1 < targets.size(); ++i) {
        std::string earlier;
        const SysCode code = readWholeFile(targets[i], earlier);
        if (code != 0 && !isMissing(code)) return writeError(targets[i], code);
        if (code != 0) {
            entries[i].undo = kRemoveTarget;
            continue;
        }
        auto undo = writeTemporary(targets[i], earlier);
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
        found = carryOut(folder, path, *journal);
    } else {
        // Damaged, or not one of ours: it says nothing that can be carried out.
        found = removeFile(path) == 0 ? InterruptedWrite::Discarded : InterruptedWrite::Unfinished;
    }
    // The temporaries of a journal that stays hold what it still needs.
    if (found != InterruptedWrite::Unfinished) removeStaleTemporaries(folder, {nameOf(firstTarget), nameOf(path)});
    return found;
}

Result<void> write_journal::renameSet(std::span<const fs::path> targets, std::span<const fs::path> fresh) {
    const fs::path folder = folderOf(targets.front());
    const fs::path path = journalOf(targets.front());
    Journal journal;
    journal.pid = currentProcessId();
    for (std::size_t i = 0; i < targets.size(); ++i)
        journal.entries.push_back({nameOf(fresh[i]), std::string(), nameOf(targets[i])});
    auto ready = writeUndo(targets, journal.entries);
    if (ready) ready = writeJournal(path, journal);
    if (!ready) {
        removeTemporaries(folder, journal.entries);
        return ready;
    }
    if (const auto failure = rollForward(folder, journal, false)) {
        rollBack(folder, path, journal);
        return writeError(targets[failure->index], failure->code);
    }
    removeJournalAndUndo(folder, path, journal);
    return {};
}

}  // namespace kelvaro::core::util
