/*
 * Holds the updater's fixed texts as compile-time constants, grouped by the window or console
 * output they serve. They are narrow strings, which the windows convert with qText() where they
 * show them. Being inline, each constant is a single object shared by the source files that
 * include it.
 */
#pragma once

// Texts of the updater's windows.
namespace kelvaro::updater::messages {

// Also the caption of the message boxes. During the automatic update the window title is this text
// followed by " - " and the overall figure.
inline constexpr const char* kTitle = "RU48276 Serial Update";
inline constexpr const char* kVersion = "Ver. 1.100";
// Serves twice in the progress window, as its title and as the accessible name of the bar.
inline constexpr const char* kProgressTitle = "Progress";
inline constexpr const char* kCancel = "Cancel";
// Stopping the automatic update; what the device then holds follows the
// question on a paragraph of its own.
inline constexpr const char* kStop = "Stop";
inline constexpr const char* kStopQuestion = "Stop the update?";

// Maintenance panel.
inline constexpr const char* kComPort = "Com Port:";
inline constexpr const char* kInit = "Init";
// Placeholder in Label1 until an Init result is known, and in Label3 until the diagnostic timer
// finds a link.
inline constexpr const char* kNoResult = "----";
inline constexpr const char* kInitialized = "Initialized";
inline constexpr const char* kInitFailed = "Error in init";
inline constexpr const char* kReadProtection = "Read Protection";
inline constexpr const char* kProtectionOk = "OK";
inline constexpr const char* kProtectionNo = "NO";
// The whole text of the warning box when a guarded command is refused; kProtectionNo appears in
// Label9 at the same time.
inline constexpr const char* kProtectionRefused = "Protection";
inline constexpr const char* kReset = "Reset";
inline constexpr const char* kReadProgram = "Read program memory";
inline constexpr const char* kWriteProgram = "Write program memory";
inline constexpr const char* kEraseExternal = "Del ext memory";
// In the panel's transfers PG, Var and Page stand for the external regions 0, 1 and 2.
inline constexpr const char* kReadPg = "Read ext mem PG";
inline constexpr const char* kWritePg = "Write ext mem PG";
inline constexpr const char* kReadVar = "Read ext mem Var";
inline constexpr const char* kWriteVar = "Write ext mem Var";
inline constexpr const char* kReadPage = "Read ext mem Page";
inline constexpr const char* kWritePage = "Write ext mem Page";

// Console.
inline constexpr const char* kUsage =
    "Usage: Ser_48213_Update PORT FW|NO FR|NO PW|NO PR|NO FIRMWARE_FILE BIN_FOLDER [--no-window]\n"
    "\n"
    "Writes the firmware file into the device's program memory (FW) and reads it\n"
    "back to compare (FR), then writes BIN_FOLDER/bank.bin (PW) and reads it back\n"
    "(PR), through the device's boot loader on the serial port PORT\n"
    "(/dev/ttyUSB0, COM3). Each run leaves a report update-DATE-TIME.log in\n"
    "BIN_FOLDER.\n"
    "\n"
    "  --no-window  run without a window and print the progress (for scripts)\n"
    "  --help       show this text\n"
    "\n"
    "Without arguments the maintenance panel opens. Stop in the window, closing it\n"
    "while the update runs, or Ctrl+C (SIGINT, SIGTERM) with --no-window stops the\n"
    "update where it is; the report then ends with the stage it stopped in.\n"
    "Exit codes: 0 every requested stage ended OK, 1 anything else, 2 nothing to do\n"
    "or a wrong argument, 130 the update was stopped.\n";
// Ends in a space so that the option can be appended directly.
inline constexpr const char* kUnknownOption = "Ser_48213_Update: unknown option ";
inline constexpr const char* kNoDisplay =
    "Ser_48213_Update: no display for the window; run it with --no-window";

}  // namespace kelvaro::updater::messages
