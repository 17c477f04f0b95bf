/*
 * Turns the record of one update run into text, stores it under a time-stamped name nobody has
 * used yet, and finds such reports again. writeReport() builds the text and tries names in order
 * until one is free. A caller that wants the report of a particular run takes reportsIn() before
 * it and hands that list to newReport() afterwards, which picks the newest file not in the list.
 */
#include "link/update/report.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "core/util/atomic_file.h"
#include "core/util/path_text.h"
#include "link/update/messages.h"
#include "link/update/status.h"

namespace kelvaro::link {

namespace {

// Names tried before giving up: more runs than this within one second
// cannot happen.
constexpr int kMaxSameSecondReports = 1000;

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// An empty hash is the sign that the file could not be read; the line then still gives its path
// and the recorded size.
std::string fileLine(const char* what, const ReportFile& file) {
    std::string line = std::string("  ") + what + ": " + file.path + ", " + std::to_string(file.bytes) +
                       " bytes, SHA-256 ";
    line += file.sha256.empty() ? std::string(messages::kReportUnreadable) : file.sha256;
    return line + "\n";
}

// The lines grow with how far the stage came: the status alone when no write was asked, then the
// note on the images, then the image sent, then the read-back. Each early return relies on the
// later fields being unset.
std::string stageText(const ReportStage& stage, const StatusLook& look) {
    std::string text = std::string(stage.name) + ": " + look.text + "\n";
    if (!stage.writeAsked) return text;
    if (!stage.imageNote.empty()) text += "  images: " + stage.imageNote + "\n";
    if (!stage.written) return text;  // the file was missing
    text += fileLine("image", *stage.written);
    text += "  write retries: " + std::to_string(stage.writeRetries) + "\n";
    if (stage.readBack) {
        text += fileLine("read back", *stage.readBack);
        text += "  read retries: " + std::to_string(stage.readRetries) + "\n";
    }
    return text;
}

const char* ackFaultText(AckTimingFault fault) {
    switch (fault) {
    case AckTimingFault::NoOk: return messages::kAckFaultNoOk;
    case AckTimingFault::NoReply: return messages::kAckFaultNoReply;
    case AckTimingFault::Paused: return messages::kAckFaultPaused;
    case AckTimingFault::LateTail: return messages::kAckFaultLateTail;
    case AckTimingFault::None: break;
    }
    // Reached for None, and the switch has no default label, so a compiler can warn when a new
    // fault is added without a text.
    return "";
}

// How acknowledgements ended, once anything was written.
std::string ackTimingText(const UpdateReport& r) {
    // An empty result leaves the line out of the report altogether, for example when the device
    // was not found and no image was recorded.
    if (!r.firmware.written && !r.project.written) return {};
    std::string text = messages::kReportAckTiming;
    if (r.ackTiming.fault == AckTimingFault::None) return text + messages::kAckAtOk + "\n";
    return text + messages::kAckQuietFrom + std::to_string(r.ackTiming.block) + " of the " + r.ackTimingStage +
           " write (" + ackFaultText(r.ackTiming.fault) + ")\n";
}

// The file's bytes: on Windows with CR LF line ends and a UTF-8 byte order
// mark, so that older Notepad shows the lines and "Wärme Süd" as written.
std::string reportFileBytes(const std::string& text) {
#ifdef _WIN32
    std::string bytes = "\xEF\xBB\xBF";
    for (const char c : text) {
        // Each line feed gains a carriage return, so the text passed in must hold bare line feeds;
        // a CR LF already in it would become CR CR LF.
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
#else
    return text;
#endif
}

}  // namespace

std::string reportText(const UpdateReport& r) {
    const LocalTime& t = r.started;
    std::string text = std::string(messages::kReportTitle) + "\n";
    text += "date: " + std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + " " +
            twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second) + "\n";
    text += "port: " + r.port + "\n";
    if (!r.portError.empty()) text += "port error: " + r.portError + "\n";
    text += "protection word: " + r.protection + "\n";
    text += "protection retries: " + std::to_string(r.protectionRetries) + "\n";
    text += std::string("INIT: ") + initStatus(r.initCode).text + "\n";
    text += stageText(r.firmware, firmwareStatus(r.firmware.code));
    text += stageText(r.project, projectStatus(r.project.code));
    text += ackTimingText(r);
    char elapsed[32];
    // One decimal is enough here: 12345 ms reads "12.3 s".
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", static_cast<double>(r.elapsedMs) / 1000.0);
    text += std::string("elapsed: ") + elapsed + "\n";
    text += "exit code: " + std::to_string(r.exitCode) + "\n";
    if (!r.stoppedIn.empty()) text += messages::kReportStoppedIn + r.stoppedIn + "\n";
    return text;
}

std::string reportFileName(const LocalTime& t, int n) {
    std::string name = "update-" + std::to_string(t.year) + twoDigits(t.month) + twoDigits(t.day) + "-" +
                       twoDigits(t.hour) + twoDigits(t.minute) + twoDigits(t.second);
    if (n > 1) name += "-" + std::to_string(n);
    return name + ".log";
}

core::Result<std::filesystem::path> writeReport(const UpdateReport& report, const std::filesystem::path& folder) {
    std::error_code ec;
    // With the error code given, a folder that cannot be examined also yields false and is
    // reported as missing instead of throwing.
    if (!std::filesystem::is_directory(folder, ec)) {
        return core::fail(core::ErrorKind::NotFound, std::string(messages::kReportNoFolder) + core::util::utf8FromPath(folder));
    }
    for (int n = 1; n <= kMaxSameSecondReports; ++n) {
        const std::filesystem::path target = folder / core::util::pathFromUtf8(reportFileName(report.started, n));
        // A name that cannot be checked is passed over like a taken one. If the check fails for
        // every name, the loop runs out and the caller gets the "no free report name" error.
        if (std::filesystem::exists(target, ec) || ec) continue;
        auto written = core::util::writeFileAtomic(target, reportFileBytes(reportText(report)));
        // A failed write ends the search at once: another name in the same folder is not tried,
        // and the writer's own error goes to the caller.
        if (!written) return std::unexpected(written.error());
        return target;
    }
    return core::fail(core::ErrorKind::Refused, std::string(messages::kReportNoName) + core::util::utf8FromPath(folder));
}

std::vector<std::filesystem::path> reportsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> reports;
    std::error_code ec;
    // A folder that cannot be opened gives the end iterator and so an empty list; an error while
    // advancing ends the loop with the reports found so far. An error from is_regular_file() costs
    // only that entry, because increment() sets `ec` anew before the loop tests it.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = core::util::utf8FromPath(it->path().filename());
        if (name.starts_with("update-") && name.ends_with(".log") && it->is_regular_file(ec)) {
            reports.push_back(it->path());
        }
    }
    return reports;
}

std::optional<std::filesystem::path> newReport(const std::filesystem::path& folder,
                                               const std::vector<std::filesystem::path>& before) {
    std::optional<std::filesystem::path> newest;
    std::filesystem::file_time_type newestTime{};
    for (const auto& report : reportsIn(folder)) {
        // Paths are compared as written, so `before` must come from the same spelling of the
        // folder; "a/x.log" and "./a/x.log" would count as different reports.
        if (std::find(before.begin(), before.end(), report) != before.end()) continue;
        std::error_code ec;
        // On failure this gives the earliest possible time, so such a report loses to those with a
        // readable time but is still returned when it is the only new one.
        const auto time = std::filesystem::last_write_time(report, ec);
        // Later, or as late with the later name ("-2" after the first of a second).
        if (!newest || time > newestTime || (time == newestTime && report > *newest)) {
            newest = report;
            newestTime = time;
        }
    }
    return newest;
}

}  // namespace kelvaro::link
