#pragma once

namespace kelvaro::configurator::update::messages {

// Serial front-end.
inline constexpr const char* kSerCaption = "Update Firmware from Serial (RS232)";
inline constexpr const char* kSerStep0 = "Follow these steps to update the RA48213 from RS232:";
inline constexpr const char* kSerStep1 = "1 - Turn OFF the Device";
inline constexpr const char* kSerStep2 = "2 - Insert the Boot Jumper (see the manual)";
inline constexpr const char* kSerStep3 = "3 - Select the  COM port and press the connect button";
inline constexpr const char* kSerStep4 = "4 - Turn ON the Device";
inline constexpr const char* kSerStep5 = "5 - Check the BOOT led. It must blink quickly";
inline constexpr const char* kRefreshHint = "Update COM Port List";
inline constexpr const char* kConnect = "Connect";
inline constexpr const char* kPortCannotOpen = "Error!! Com Port cannot be open.";
inline constexpr const char* kSelectPort = "Select one port.";
inline constexpr const char* kNoPortGiven = "No port selected";
inline constexpr const char* kPortFieldName = "COM port";
// A listed port with what the system says it is: "ttyUSB0 (FT232R USB UART)".
inline constexpr const char* kPortWithDescription = "%1 (%2)";
// What the options page says will be used.
inline constexpr const char* kSummaryPort = "Port: %1";
inline constexpr const char* kSummaryFirmware = "Firmware file: %1";
inline constexpr const char* kSummaryProject = "Project image: %1";
inline constexpr const char* kFileWithSize = "%1 (%2 bytes)";
inline constexpr const char* kFileMissing = "%1 (not found)";
// The updater's end, from its exit code.
inline constexpr const char* kUpdateCompleted = "Update completed";
// A run that did not end "OK" names the report it left (the newest
// update-*.log in the project's bin folder) and what to do next.
inline constexpr const char* kUpdateFailed =
    "Update failed — see the report %1. Leave the boot jumper in, put right what the report names "
    "(port, cable, power, files) and run the update again.";
inline constexpr const char* kUpdateStopped =
    "Update stopped — see the report %1. Leave the boot jumper in and run the update again before "
    "using the device.";
inline constexpr const char* kUpdateFailedNoReport =
    "Update failed and left no report in %1. Leave the boot jumper in and run the update again.";

// Ethernet front-end.
inline constexpr const char* kTcpCaption = "Update Firmware from Etherner (UDP)";
inline constexpr const char* kTcpInsertAddress = "Insert the IP Address of DU48291-R2";
inline constexpr const char* kTcpCheckConnection = "Check the Connection the device";
inline constexpr const char* kPing = "Ping";
inline constexpr const char* kDeviceFound = "Device Found!";
inline constexpr const char* kDeviceNotFound = "Device Not Found!";
inline constexpr const char* kCheckAddress = "Error!!! Check the Ip Address";
inline constexpr const char* kDeviceNotInNetwork = "Device not found in network";
// The Ethernet updater is not ours and its exit codes mean nothing we know,
// so its end is reported as it is; while it runs it can be stopped.
inline constexpr const char* kUpdaterEnded = "The updater ended (exit code %1)";
inline constexpr const char* kStop = "Stop";
inline constexpr const char* kStopQuestion =
    "Stop TCP_48213_Update now? The device may be left with a half-written update.";
inline constexpr const char* kStopping = "Stopping the updater...";
inline constexpr const char* kUpdaterStopped = "The updater was stopped";

// Both.
inline constexpr const char* kNext = "Next";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kOptionsTitle = "Update Device Options";
inline constexpr const char* kFirmware = "Firmware";
inline constexpr const char* kReadFirmware = "Read Firmware when finish";
inline constexpr const char* kProject = "Project";
inline constexpr const char* kReadProject = "Read Project when finish";
inline constexpr const char* kExecute = "Execute update firmware";
inline constexpr const char* kBack = "Back";

}  // namespace kelvaro::configurator::update::messages
