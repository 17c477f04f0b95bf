/*
 * Holds the texts of the communication settings dialog as inline constants. The order of the
 * arrays matters as much as their wording, because TFpargen saves the position of the chosen entry
 * and not its text.
 */
#pragma once

namespace kelvaro::configurator::settings_dialog::messages {

inline constexpr const char* kCaption = "SET COMMUNICATION";

inline constexpr const char* kSelectDeviceGroup = " Select Device ";
inline constexpr const char* kLargeDevice = "Large Device (6 DIN Modules)";
inline constexpr const char* kSmallDevice = "Small Device (4 DIN Modules)";

inline constexpr const char* kSerialGroup = " Serial ";
inline constexpr const char* kModemGroup = " Modem ";
inline constexpr const char* kModemNotUsed = "Not Used";
// Dial-Up and ISDN are offered for the large device only; TFpargen hides both for the small one.
inline constexpr const char* kModemDialUp = "Modem Dial-Up";
inline constexpr const char* kModemGsm = "Modem GSM";
inline constexpr const char* kModemIsdn = "Modem ISDN";

inline constexpr const char* kDataLoggerGroup = " Data Logger ";
inline constexpr const char* kEnableLog = "Enable Log";
// Labels a box that is kept ticked and disabled, so the user cannot turn this off.
inline constexpr const char* kLogEndMonth = "Save Log at first day of the month";

inline constexpr const char* kIdentifyGroup = " Identify ";
inline constexpr const char* kIdentifyLabel = "Identify (0..9999)";

inline constexpr const char* kTerminationGroup = " Termination Char ";
inline constexpr const char* kEofEndChar = "EOF end char";

inline constexpr const char* kMBusGroup = " M-Bus ";
inline constexpr const char* kCyclicRequestGroup = " Cyclic Request ";
// The index is the saved option number: "Every Week" is stored as 4. TFpargen makes exactly seven
// buttons from this list.
inline constexpr const char* kPeriods[] = {"Every 1/4 Hour", "Every 1/2 Hour", "Every Hour", "Every Day",
                                           "Every Week",     "Every Month",    "Every Year"};
inline constexpr const char* kHour = "Hour";
inline constexpr const char* kMin = "Min";
inline constexpr const char* kDay = "Day";
inline constexpr const char* kDayOfWeek = "Day of Week";
inline constexpr const char* kMonth = "Month";
// Counted from Monday as 0, so Sunday is stored as 6.
inline constexpr const char* kWeekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
// Counted from 0 as well: March is stored as 2, not 3.
inline constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};

inline constexpr const char* kEthernetGroup = " Ethernet ";
inline constexpr const char* kIpAddress = "IP Address";
inline constexpr const char* kSubnetMask = "SubNet Mask";
inline constexpr const char* kGateway = "Gateway";

inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";

}  // namespace kelvaro::configurator::settings_dialog::messages
