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

// The update report.
inline constexpr const char* kReportTitle = "Ser_48213_Update report";
inline constexpr const char* kReportUnreadable = "(file could not be read)";
inline constexpr const char* kReportStopped = "the update was stopped before its end";
inline constexpr const char* kReportNoFolder = "Update report not written: no such folder: ";
inline constexpr const char* kReportNoName = "Update report not written: no free report name in ";
inline constexpr const char* kReportWritten = "Report: ";
inline constexpr const char* kReportWarning = "Warning: ";
inline constexpr const char* kProtectionNoAnswer = "none (the device did not answer)";
inline constexpr const char* kProtectionBadAnswer = "none (no answer with a valid checksum)";
inline constexpr const char* kProtectionPortFailed = "none (the port is not open)";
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
