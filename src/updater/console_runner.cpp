/*
 * Runs one update sequence to its end on a local event loop and turns its events into printed
 * text. The sequence reports through callbacks that hold references to the printer and the loop,
 * both of which live on this function's stack. Its finished event stops the loop, and the code
 * given there becomes the return value.
 */
#include "updater/console_runner.h"

#include <QEventLoop>
#include <memory>

#include "link/update/messages.h"
#include "link/update/qt_sequence_clock.h"
#include "link/update/sequence.h"
#include "updater/status_printer.h"

namespace kelvaro::updater {

int runWithoutWindow(const link::UpdaterCommandLine& line, std::uint32_t expectedProtection,
                     const link::UpdateLinkFactory& linkFactory, std::ostream& out, bool terminal) {
    StatusPrinter printer(out, terminal, true);
    // Declared before the sequence, so it is destroyed after it: the sequence only holds a plain
    // pointer to the link.
    std::unique_ptr<link::UpdateLink> updateLink;
    QEventLoop loop;
    std::unique_ptr<link::SequenceClock> clock = link::makeQtSequenceClock();
    link::SequenceEvents events;
    events.show = [&printer](const link::StatusCodes& codes) { printer.show(codes); };
    events.progress = [&printer](int percent) { printer.progress(percent); };
    events.finished = [&loop](int code) { loop.exit(code); };
    events.overall = [&printer](const link::OverallProgress& overall) { printer.overall(overall); };
    events.notice = [&printer](const std::string& text) { printer.note(text); };
    // An empty path means there is no report file to name, so the warning is printed instead.
    events.reported = [&printer](const link::ReportOutcome& report) {
        printer.note(report.path.empty() ? link::messages::kReportWarning + report.warning
                                         : link::messages::kReportWritten + report.path);
    };
    link::UpdateSequence sequence(
        link::sequenceRequest(line, expectedProtection), *clock,
        [&](const std::string& port) {
            // Opening another port replaces the link and destroys the earlier one, so a pointer
            // handed out before is no longer valid.
            updateLink = linkFactory(port);
            return updateLink.get();
        },
        std::move(events));
    sequence.start();
    const int code = loop.exec();
    out.flush();
    return code;
}

}  // namespace kelvaro::updater
