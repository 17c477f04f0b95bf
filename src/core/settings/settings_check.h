#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::core::settings {

struct CommunicationSettings;

// One failed check of the communication settings.
struct SettingsCheckFailure {
    int row;                   // 1 to 23, the order of the checks
    std::string_view element;  // the pargen.xml element / record field, e.g. "EM_Day"
    std::string_view control;  // the dialog's text field, e.g. "E_EM_DD"
    std::string message;       // the text the dialog shows
};

// The checks the settings dialog makes on OK, in their fixed order. Each
// value is its text converted to an integer; a text that is not an integer
// counts as -1. Rows 1 to 11 (times, days, Identify) are always checked;
// rows 12 to 19 (IP address and subnet mask) only for the small device
// (Select_Device "1"); rows 20 to 23 (gateway) only when EN_GAT is "1" as
// well.

// The first failing check, as the dialog shows it; nothing when all pass.
std::optional<SettingsCheckFailure> firstSettingsFailure(const CommunicationSettings& settings);

// Every failing check in order, for reports that show all problems at once.
std::vector<SettingsCheckFailure> allSettingsFailures(const CommunicationSettings& settings);

}  // namespace kelvaro::core::settings
