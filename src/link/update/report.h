#pragma once

// The update report: what one run of the automatic update did, written as a
// text file into the project's image folder after every run (on Windows
// with CR LF line ends and a UTF-8 byte order mark).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/util/error.h"
#include "link/ack_timing.h"
#include "link/update/sequence_clock.h"

namespace kelvaro::link {

// One image as the report names it: its file, size and SHA-256.
struct ReportFile {
    std::string path;
    std::uint64_t bytes = 0;
    std::string sha256;  // empty when the file could not be read
};

struct ReportStage {
    const char* name = "";       // "FIRMWARE", "PROJECT"
    bool writeAsked = false;
    bool readAsked = false;
    int code = 0;                // the status line's code
    std::optional<ReportFile> written;  // the image the stage sends
    // The read-back's first `written.bytes` bytes: the part compared.
    std::optional<ReportFile> readBack;
    int writeRetries = 0;
    int readRetries = 0;
    // What was found beside the image before it was sent (a build that had
    // been cut off), or why it was not sent.
    std::string imageNote;
};

struct UpdateReport {
    LocalTime started;
    std::string port;
    std::string portError;          // why the port did not open, if it did not
    std::string protection;         // the word read, or why there is none
    int initCode = 0;
    int protectionRetries = 0;
    ReportStage firmware;
    ReportStage project;
    std::int64_t elapsedMs = 0;
    int exitCode = 1;
    // Where the run was stopped ("FIRMWARE write, after 37 of 79 blocks");
    // empty when it ran to its end. The report's last line.
    std::string stoppedIn;
    // Where acknowledgements went back to the quiet period, and in which
    // stage's write ("FIRMWARE", "PROJECT"); fault None when they did not.
    AckTimingFallback ackTiming;
    const char* ackTimingStage = "";
};

// The report as text, one "key: value" line per item.
std::string reportText(const UpdateReport& report);

// "update-20261218-010203.log"; with n > 1, "update-20261218-010203-n.log".
std::string reportFileName(const LocalTime& started, int n = 1);

// Writes the report into `folder` under the first of its names that no file
// has yet, so no report is ever overwritten. Returns the path written.
core::Result<std::filesystem::path> writeReport(const UpdateReport& report,
                                                const std::filesystem::path& folder);

// The update reports in `folder` (update-*.log files); none when it cannot
// be read.
std::vector<std::filesystem::path> reportsIn(const std::filesystem::path& folder);

// The report a run left in `folder`: the newest of those not among
// `before` (the folder's reports from before the run), or nothing when the
// run wrote none.
std::optional<std::filesystem::path> newReport(const std::filesystem::path& folder,
                                               const std::vector<std::filesystem::path>& before);

}  // namespace kelvaro::link
