/*
 * Turns status codes and percentages into lines of text, printing a status line only when its code
 * differs from the one last shown. show() works out which transfer runs and keeps its name; until
 * then progress() drops its figures. The show() that sees a transfer end or change also prints its
 * closing line. On a terminal the progress line is drawn over itself, so drawnLength_ has to match
 * what stands there, and whatever ends that line sets it to 0.
 */
#include "link/update/status_printer.h"

#include <algorithm>

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

#include "link/update/messages.h"
#include "link/update/status.h"

namespace kelvaro::link {

namespace {

// "FIRMWARE write" for a line whose code says a transfer runs.
std::string transferName(const char* caption, int code) {
    std::string name(caption);
    // The caption must have at least two characters: the size is unsigned and would wrap below
    // that.
    name.resize(name.size() - 2);  // drop " :"
    if (code == stage_code::kWriteInProgress) {
        return name + " " + messages::kWrite;
    }
    if (code == stage_code::kReadInProgress) {
        return name + " " + messages::kRead;
    }
    return {};
}

}  // namespace

StatusPrinter::StatusPrinter(std::ostream& out, bool terminal, bool showProgress)
    : out_(out), terminal_(terminal), showProgress_(showProgress) {}

void StatusPrinter::show(const StatusCodes& codes) {
    std::string transfer = transferName(messages::kFirmwareCaption, codes.firmware);
    if (transfer.empty()) {
        transfer = transferName(messages::kProjectCaption, codes.project);
    }
    // The closing line has to come before the status lines that tell of the change, while
    // transfer_ and percent_ still describe the old transfer.
    if (transfer != transfer_) {
        endTransfer();
    }
    if (!last_ || last_->init != codes.init) {
        out_ << statusLine(messages::kInitCaption, initStatus(codes.init)) << '\n';
    }
    if (!last_ || last_->firmware != codes.firmware) {
        out_ << statusLine(messages::kFirmwareCaption, firmwareStatus(codes.firmware))
             << '\n';
    }
    if (!last_ || last_->project != codes.project) {
        out_ << statusLine(messages::kProjectCaption, projectStatus(codes.project))
             << '\n';
    }
    last_ = codes;
    if (transfer != transfer_) {
        transfer_ = transfer;
        percent_ = 0;
    }
    out_.flush();
}

void StatusPrinter::progress(int percent) {
    if (transfer_.empty() || !showProgress_) {
        return;
    }
    // The bar goes back to 0 between a write and its read-back, before the
    // status line tells of the read: keep the write's last figure.
    if (percent <= percent_) {
        return;
    }
    percent_ = percent;
    if (terminal_) {
        redraw();
    }
}

void StatusPrinter::overall(const OverallProgress& overall) {
    overall_ = overall;
    if (!showProgress_) {
        return;
    }
    if (terminal_) {
        if (!transfer_.empty()) redraw();
        return;
    }
    const int tenth = overall.percent / 10;
    // overallTenth_ starts at -1, so 4% prints (tenth 0), 9% does not and 12% does (tenth 1); 0%
    // or a figure that falls back prints nothing.
    if (tenth > overallTenth_ && overall.percent > 0) {
        overallTenth_ = tenth;
        out_ << overallText(overall) << '\n' << std::flush;
    }
}

void StatusPrinter::note(const std::string& text) {
    if (terminal_ && drawnLength_ > 0) {
        out_ << '\n';
        drawnLength_ = 0;
    }
    out_ << text << '\n' << std::flush;
}

void StatusPrinter::redraw() {
    std::string line = transfer_ + ": " + std::to_string(percent_) + "%";
    if (overall_) line += " | " + overallText(*overall_);
    // Blanks over what a longer line left behind.
    const std::size_t drawn = line.size();
    // After 40 characters a line of 30 gets 10 blanks, and 30 is remembered, since the blanks have
    // wiped the rest.
    if (drawn < drawnLength_) line.append(drawnLength_ - drawn, ' ');
    drawnLength_ = drawn;
    out_ << '\r' << line << std::flush;
}

void StatusPrinter::endTransfer() {
    if (transfer_.empty() || !showProgress_) {
        return;
    }
    if (terminal_) {
        out_ << '\r';
    }
    std::string line = transfer_ + ": " + std::to_string(percent_) + "%";
    // The closing line leaves out the overall figure, so it can be shorter than the drawn one.
    if (terminal_ && line.size() < drawnLength_) line.append(drawnLength_ - line.size(), ' ');
    drawnLength_ = 0;
    out_ << line << "\n";
}

bool stdoutIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

}  // namespace kelvaro::link
