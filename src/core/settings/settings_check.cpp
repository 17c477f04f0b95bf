/*
 * Checks the text fields of a settings record against integer ranges and reports failures in a
 * fixed order. One table holds the field, limits and message of each check; a single loop serves
 * both public functions, which differ only in whether it stops at the first failure. The device
 * choice and the gateway flag decide how far down the table the loop goes, so the order of the
 * rows is part of the logic.
 */
#include "core/settings/settings_check.h"

#include <array>

#include "core/settings/communication_settings.h"
#include "core/settings/messages.h"
#include "core/settings/pargen_elements.h"
#include "core/util/int_parse.h"

namespace kelvaro::core::settings {

namespace {

// One row of the table; min and max are both inclusive.
struct Check {
    std::string_view element;
    std::string_view control;
    std::string CommunicationSettings::*member;
    int min;
    int max;
    const char* message;
};

using CS = CommunicationSettings;
namespace m = messages;
namespace e = pargen;

// The checks in the order the dialog makes them (row = index + 1).
constexpr std::array<Check, 23> kChecks = {{
    {e::kEdHour.name, "E_ED_HH", &CS::ED_Hour, 0, 23, m::kEveryDayHour},
    {e::kEdMin.name, "E_ED_MM", &CS::ED_Min, 0, 59, m::kEveryDayMinute},
    {e::kEwHour.name, "E_EW_HH", &CS::EW_Hour, 0, 23, m::kEveryWeekHour},
    {e::kEwMin.name, "E_EW_MM", &CS::EW_Min, 0, 59, m::kEveryWeekMinute},
    {e::kEmDay.name, "E_EM_DD", &CS::EM_Day, 1, 31, m::kEveryMonthDay},
    {e::kEmHour.name, "E_EM_HH", &CS::EM_Hour, 0, 23, m::kEveryMonthHour},
    {e::kEmMin.name, "E_EM_MM", &CS::EM_Min, 0, 59, m::kEveryMonthMinute},
    {e::kEyDay.name, "E_EY_DD", &CS::EY_Day, 1, 31, m::kEveryYearDay},
    {e::kEyHour.name, "E_EY_HH", &CS::EY_Hour, 0, 23, m::kEveryYearHour},
    {e::kEyMin.name, "E_EY_MM", &CS::EY_Min, 0, 59, m::kEveryYearMinute},
    {e::kIdentify.name, "E_Identify", &CS::Identify, 0, 9999, m::kIdentify},
    {e::kIp1.name, "E_IP_1", &CS::IP_1, 0, 255, m::kIp1},
    {e::kIp2.name, "E_IP_2", &CS::IP_2, 0, 255, m::kIp2},
    {e::kIp3.name, "E_IP_3", &CS::IP_3, 0, 255, m::kIp3},
    {e::kIp4.name, "E_IP_4", &CS::IP_4, 0, 255, m::kIp4},
    {e::kSm1.name, "E_SM_1", &CS::SM_1, 0, 255, m::kSubnet1},
    {e::kSm2.name, "E_SM_2", &CS::SM_2, 0, 255, m::kSubnet2},
    {e::kSm3.name, "E_SM_3", &CS::SM_3, 0, 255, m::kSubnet3},
    {e::kSm4.name, "E_SM_4", &CS::SM_4, 0, 255, m::kSubnet4},
    {e::kGat1.name, "E_GAT_1", &CS::GAT_1, 0, 255, m::kGateway1},
    {e::kGat2.name, "E_GAT_2", &CS::GAT_2, 0, 255, m::kGateway2},
    {e::kGat3.name, "E_GAT_3", &CS::GAT_3, 0, 255, m::kGateway3},
    {e::kGat4.name, "E_GAT_4", &CS::GAT_4, 0, 255, m::kGateway4},
}};

// Both counts are positions in kChecks: row 11 is Identify and row 19 is SM_4. Adding, removing or
// moving a row before these points means adjusting them.
constexpr std::size_t kAlwaysChecked = 11;   // rows 1 to 11
constexpr std::size_t kWithoutGateway = 19;  // rows 1 to 19 for the small device

// Runs the checks in order; stops after the first failure when firstOnly.
std::vector<SettingsCheckFailure> run(const CommunicationSettings& s, bool firstOnly) {
    std::size_t rows = kAlwaysChecked;
    // Only exactly "1" counts for either flag. A small device with the gateway on runs all 23
    // rows, with it off 19; any other Select_Device stays at 11, even if EN_GAT is "1".
    if (s.Select_Device == "1") rows = s.EN_GAT == "1" ? kChecks.size() : kWithoutGateway;
    std::vector<SettingsCheckFailure> failures;
    for (std::size_t i = 0; i < rows; ++i) {
        const auto& c = kChecks[i];
        // The fallback -1 lies below every min in the table, so unreadable text always fails. A
        // row with a negative min would break that.
        const int value = util::parseIntOr(s.*c.member, -1);  // not an integer counts as -1
        if (value >= c.min && value <= c.max) continue;
        // The row number counts from 1: ED_Hour reports 1 and IP_1 reports 12.
        failures.push_back({static_cast<int>(i + 1), c.element, c.control, c.message});
        if (firstOnly) break;
    }
    return failures;
}

}  // namespace

std::optional<SettingsCheckFailure> firstSettingsFailure(const CommunicationSettings& settings) {
    auto failures = run(settings, true);
    if (failures.empty()) return std::nullopt;
    // The vector is local and known to be non-empty here, so its first entry can be moved out.
    return std::move(failures.front());
}

std::vector<SettingsCheckFailure> allSettingsFailures(const CommunicationSettings& settings) {
    return run(settings, false);
}

}  // namespace kelvaro::core::settings
