#pragma once

// Texts the automatic update shows: status lines, their captions and the
// usage error. Window, console and tests use these constants.
namespace kelvaro::link::messages {

inline constexpr const char* kInitCaption = "INIT :";
inline constexpr const char* kFirmwareCaption = "FIRMWARE :";
inline constexpr const char* kProjectCaption = "PROJECT :";

inline constexpr const char* kWaiting = "Waiting...";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kDeviceNotFound = "Device Not Found";
inline constexpr const char* kProtection = "PROTECTION";
inline constexpr const char* kError = "Error";
inline constexpr const char* kNotUsed = "Not Used";
inline constexpr const char* kWriteInProgress = "Write in Progress...";
inline constexpr const char* kReadInProgress = "Read in Progress...";
inline constexpr const char* kErrorAfterRead = "Error After Read";
inline constexpr const char* kFirmwareNotFound = "File Firmware not found";
inline constexpr const char* kProjectNotFound = "File Project not found";
inline constexpr const char* kEraseMemory = "Erase Memory";
inline constexpr const char* kStopped = "Stopped";

// What the device holds when the update stops now: asked before a stop in
// the window, said after every stop.
inline constexpr const char* kHoldsIncompleteFirmware =
    "The device will hold incomplete firmware: it keeps its boot loader, so run the update again "
    "before removing the boot jumper.";
inline constexpr const char* kHoldsIncompleteProject =
    "The device will hold an incomplete project: its firmware stays as it is, so run the update again "
    "(the project alone is enough) before removing the boot jumper.";
inline constexpr const char* kHoldsEarlierProject =
    "The device will hold the new firmware with its earlier project: run the update again "
    "(the project alone is enough) before removing the boot jumper.";
inline constexpr const char* kHoldsAsBefore =
    "Nothing has been written to the device yet: it keeps the firmware and the project it holds.";
inline constexpr const char* kHoldsAtEnd =
    "Every stage has ended: stopping now only leaves out the device's reset.";
// Where a stop came: "FIRMWARE write, after 37 of 79 blocks".
inline constexpr const char* kStopInInit = "INIT, before the device was accepted";
inline constexpr const char* kStopBeforeWrite = ", before its write";
inline constexpr const char* kStopAfterWrite = ", after its write";
inline constexpr const char* kStopInWrite = " write, after ";
inline constexpr const char* kStopInReadBack = " read-back, after ";
inline constexpr const char* kStopBlocks = " blocks";
inline constexpr const char* kStopAtEnd = "the end of the run, before the reset request";
// "Stopped in FIRMWARE write, after 37 of 79 blocks. The device will hold ..."
inline constexpr const char* kStoppedIn = "Stopped in ";

// The update report.
inline constexpr const char* kReportTitle = "Ser_48213_Update report";
inline constexpr const char* kReportUnreadable = "(file could not be read)";
// The report's last line after a stop.
inline constexpr const char* kReportStoppedIn = "stopped in: ";
inline constexpr const char* kReportNoFolder = "Update report not written: no such folder: ";
inline constexpr const char* kReportNoName = "Update report not written: no free report name in ";
inline constexpr const char* kReportWritten = "Report: ";
inline constexpr const char* kReportWarning = "Warning: ";
inline constexpr const char* kProtectionNoAnswer = "none (the device did not answer)";
inline constexpr const char* kProtectionBadAnswer = "none (no answer with a valid checksum)";
inline constexpr const char* kProtectionPortFailed = "none (the port is not open)";
inline constexpr const char* kProtectionNotDecided = "none (stopped before the device answered)";
inline constexpr const char* kProtectionAccepted = " (accepted)";
inline constexpr const char* kProtectionRefused = " (refused)";
// "acknowledgement timing: 10 ms quiet period from block 37 of the FIRMWARE
// write (the end of a reply came late)", or ends at "O.K." throughout.
inline constexpr const char* kReportAckTiming = "acknowledgement timing: ";
inline constexpr const char* kAckAtOk = "ends at \"O.K.\"";
inline constexpr const char* kAckQuietFrom = "10 ms quiet period from block ";
inline constexpr const char* kAckFaultNoOk = "a reply without \"O.K.\"";
inline constexpr const char* kAckFaultNoReply = "no reply";
inline constexpr const char* kAckFaultPaused = "a reply paused inside";
inline constexpr const char* kAckFaultLateTail = "the end of a reply came late";

// Overall progress of the whole update, e.g. "Overall: 43%, 1 min 05 s left".
inline constexpr const char* kOverall = "Overall: ";
inline constexpr const char* kTimeLeft = " left";

// The transfer on a progress line: "FIRMWARE write: 100%".
inline constexpr const char* kWrite = "write";
inline constexpr const char* kRead = "read";

inline constexpr const char* kNoUpdate = "Error!!! No update must do into device.";

// Settings file beside the program and its one setting.
inline constexpr const char* kSettingsFileName = "Ser_48213_Update.ini";
inline constexpr const char* kSettingsSection = "Device";
inline constexpr const char* kProtectionWordKey = "ProtectionWord";
inline constexpr const char* kBadProtectionSetting =
    "Ser_48213_Update.ini: [Device] ProtectionWord must be a 32-bit number "
    "(decimal or 0x-hexadecimal) other than 0xFFFFFFFF, found: ";

}  // namespace kelvaro::link::messages
