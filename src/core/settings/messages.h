/*
 * Holds the fixed texts that report a settings field outside its range, one constant per checked
 * field. The table in settings_check.cpp joins each text to its element and its numeric limits.
 * The limits therefore exist twice, as numbers there and as words here, and must be changed
 * together.
 */
#pragma once

namespace kelvaro::core::settings::messages {

// The checks of the communication settings; each ends with a blank.
inline constexpr const char* kEveryDayHour = "Error Every Day!! Hour must be between 0 and 23. ";
inline constexpr const char* kEveryDayMinute = "Error Every Day!! Minute must be between 0 and 59. ";
inline constexpr const char* kEveryWeekHour = "Error Every Week!! Hour must be between 0 and 23. ";
inline constexpr const char* kEveryWeekMinute = "Error Every Week!! Minute must be between 0 and 59. ";
// Days start at 1, so "0" is refused here although it is accepted for hours and minutes.
inline constexpr const char* kEveryMonthDay = "Error Every Month!! Day must be between 1 and 31. ";
inline constexpr const char* kEveryMonthHour = "Error Every Month!! Hour must be between 0 and 23. ";
inline constexpr const char* kEveryMonthMinute = "Error Every Month!! Minute must be between 0 and 59. ";
inline constexpr const char* kEveryYearDay = "Error Every Year!! Day must be between 1 and 31. ";
inline constexpr const char* kEveryYearHour = "Error Every Year!! Hour must be between 0 and 23. ";
inline constexpr const char* kEveryYearMinute = "Error Every Year!! Minute must be between 0 and 59. ";
// Text that isn't an integer is reported with this same message, since the check turns it into -1.
inline constexpr const char* kIdentify = "Error Identify!! Identify must be between 0 and 9999. ";
// The IP and subnet mask texts are reported only when Select_Device is "1".
inline constexpr const char* kIp1 = "Error Ethernet!! IP 1 must be between 0 and 255. ";
inline constexpr const char* kIp2 = "Error Ethernet!! IP 2 must be between 0 and 255. ";
inline constexpr const char* kIp3 = "Error Ethernet!! IP 3 must be between 0 and 255. ";
inline constexpr const char* kIp4 = "Error Ethernet!! IP 4 must be between 0 and 255. ";
inline constexpr const char* kSubnet1 = "Error Ethernet!! SubNet Mask 1 must be between 0 and 255. ";
inline constexpr const char* kSubnet2 = "Error Ethernet!! SubNet Mask 2 must be between 0 and 255. ";
inline constexpr const char* kSubnet3 = "Error Ethernet!! SubNet Mask 3 must be between 0 and 255. ";
inline constexpr const char* kSubnet4 = "Error Ethernet!! SubNet Mask 4 must be between 0 and 255. ";
// The gateway texts additionally need EN_GAT to be "1".
inline constexpr const char* kGateway1 = "Error Ethernet!! Gateway 1 must be between 0 and 255. ";
inline constexpr const char* kGateway2 = "Error Ethernet!! Gateway 2 must be between 0 and 255. ";
inline constexpr const char* kGateway3 = "Error Ethernet!! Gateway 3 must be between 0 and 255. ";
inline constexpr const char* kGateway4 = "Error Ethernet!! Gateway 4 must be between 0 and 255. ";

}  // namespace kelvaro::core::settings::messages
