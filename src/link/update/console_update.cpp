#include "link/update/console_update.h"

#include <iostream>
#include <memory>
#include <optional>

#include "core/workspace/data_folder.h"
#include "link/update/messages.h"
#include "link/update/console_clock.h"
#include "link/update/sequence.h"
#include "link/update/settings.h"
#include "link/update/status_printer.h"
#include "link/update/stop_signals.h"
#include "link/update/tarm_update_link.h"

namespace kelvaro::link {

namespace {

// How often the run looks for a stop request.
constexpr std::chrono::milliseconds kStopWatch{50};

}  // namespace

int runWithoutWindow(const UpdaterCommandLine& line, std::uint32_t expectedProtection,
                     const UpdateLinkFactory& linkFactory, std::ostream& out, bool terminal) {
    StatusPrinter printer(out, terminal, true);
    std::unique_ptr<UpdateLink> updateLink;
    ConsoleClock clock;
    std::optional<int> exitCode;
    SequenceEvents events;
    events.show = [&printer](const StatusCodes& codes) { printer.show(codes); };
    events.progress = [&printer](int percent) { printer.progress(percent); };
    events.finished = [&exitCode](int code) { exitCode = code; };
    events.overall = [&printer](const OverallProgress& overall) { printer.overall(overall); };
    events.notice = [&printer](const std::string& text) { printer.note(text); };
    events.reported = [&printer](const ReportOutcome& report) {
        printer.note(report.path.empty() ? messages::kReportWarning + report.warning
                                         : messages::kReportWritten + report.path);
    };
    UpdateSequence sequence(
        sequenceRequest(line, expectedProtection), clock,
        [&](const std::string& port) {
            updateLink = linkFactory(port);
            return updateLink.get();
        },
        std::move(events));
    // Ctrl+C and the like stop the run where it is, so that it still ends
    // with its report; the clock looks for them while it waits.
    StopSignals stopSignals;
    sequence.start();
    clock.run([&exitCode] { return exitCode.has_value(); },
              [&stopSignals, &sequence] {
                  if (stopSignals.requested()) sequence.stop();
              },
              kStopWatch);
    out.flush();
    stopSignals.runEnded();
    return *exitCode;
}

core::Result<std::uint32_t> updaterProtectionSetting(const std::filesystem::path& programFolder) {
    // The settings file lies in the data folder the configurator uses (beside
    // the program, or the user's own folder when the program's is read-only);
    // without one there, the file beside the program counts.
    namespace ws = core::workspace;
    return readProtectionSetting(ws::findSettingsFile(ws::chooseDataFolder(programFolder, ws::dataFolderEnvironment()),
                                                      programFolder, messages::kSettingsFileName));
}

int runConsoleUpdate(const UpdaterCommandLine& line, std::optional<std::uint32_t> protection,
                     const std::filesystem::path& programFolder, std::ostream& out, std::ostream& err) {
    if (updaterMode(line) != UpdaterMode::Automatic) {
        err << messages::kNoUpdate << std::endl;
        return kExitNoUpdate;
    }
    if (!protection) {
        const auto setting = updaterProtectionSetting(programFolder);
        if (!setting) {
            err << setting.error().message << std::endl;
            return 1;
        }
        protection = *setting;
    }
    return runWithoutWindow(line, *protection, openTarmUpdateLink, out, &out == &std::cout && stdoutIsTerminal());
}

}  // namespace kelvaro::link
