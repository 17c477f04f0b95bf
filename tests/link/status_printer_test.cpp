/*
 * Plays one scripted firmware update into a StatusPrinter that writes to a string stream, and
 * checks the text for three settings of its two flags: plain output, terminal redraw, and no
 * progress lines.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "link/update/status_printer.h"

namespace kelvaro::link {
namespace {


// A firmware write with read-back, as the sequence reports it: the bar goes
// back to 0 before the read's status line shows.
void feed(StatusPrinter& printer) {
    // The fields are the INIT, FIRMWARE and PROJECT codes. The first call prints all three lines;
    // {1, 1, 0} then adds only "INIT : OK".
    printer.show({0, 1, 0});
    printer.show({1, 1, 0});
    printer.show({1, 3, 0});
    printer.progress(40);
    printer.progress(100);
    // The finished write line must still say 100%, not this 0.
    printer.progress(0);
    printer.show({1, 4, 0});
    printer.progress(50);
    printer.show({1, 6, 0});
}

TEST(StatusPrinter, PrintsChangedLinesAndOneProgressLinePerTransferOffATerminal) {
    std::ostringstream out;
    StatusPrinter printer(out, false, true);
    feed(printer);
    EXPECT_EQ(out.str(),
              "INIT : Waiting...\n"
              "FIRMWARE : Waiting...\n"
              "PROJECT : Not Used\n"
              "INIT : OK\n"
              "FIRMWARE : Write in Progress...\n"
              "FIRMWARE write: 100%\n"
              "FIRMWARE : Read in Progress...\n"
              "FIRMWARE read: 50%\n"
              "FIRMWARE : Error After Read\n");
}

TEST(StatusPrinter, RedrawsTheProgressLineInPlaceOnATerminal) {
    std::ostringstream out;
    StatusPrinter printer(out, true, true);
    feed(printer);
    const std::string text = out.str();
    // The second 100% is the closing redraw, whose newline keeps the next status line off the
    // progress row.
    EXPECT_NE(text.find("\rFIRMWARE write: 40%\rFIRMWARE write: 100%\rFIRMWARE write: 100%\n"
                        "FIRMWARE : Read in Progress...\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\rFIRMWARE read: 50%\n"), std::string::npos) << text;
}

TEST(StatusPrinter, WindowModePrintsStatusLinesOnly) {
    std::ostringstream out;
    StatusPrinter printer(out, false, false);
    feed(printer);
    // None of the status texts fed here contains a percent sign, so one could only come from
    // progress.
    EXPECT_EQ(out.str().find('%'), std::string::npos);
    EXPECT_NE(out.str().find("FIRMWARE : Error After Read\n"), std::string::npos);
}

}  // namespace
}  // namespace kelvaro::link
