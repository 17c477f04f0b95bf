/*
 * Tests the range checks on CommunicationSettings, which number their rows from 1 to 23 and stop
 * at the first failure or collect all of them. Each test starts from settings that pass and spoils
 * chosen fields through pointers to members, then compares row, element, control or message. The
 * device size and the gateway switch decide which rows count: rows 12 to 23 apply only to a small
 * device, and the last four of them only with the gateway on.
 */
#include "core/settings/settings_check.h"

#include <gtest/gtest.h>

#include "core/settings/communication_settings.h"
#include "core/settings/messages.h"

namespace kelvaro::core::settings {
namespace {

using CS = CommunicationSettings;

// Everything else keeps its default, which passes the checks, so a failure found later comes from
// the field a test has changed. Device "1" is the small one.
CommunicationSettings smallDevice(bool gateway) {
    CommunicationSettings s;
    s.Select_Device = "1";
    s.EN_GAT = gateway ? "1" : "0";
    return s;
}

TEST(SettingsCheck, DefaultsPass) {
    EXPECT_EQ(firstSettingsFailure(CommunicationSettings{}), std::nullopt);
    // The small device with its gateway on has every row checked, so this covers the defaults of
    // the Ethernet fields as well.
    EXPECT_EQ(firstSettingsFailure(smallDevice(true)), std::nullopt);
    EXPECT_TRUE(allSettingsFailures(smallDevice(true)).empty());
}

// One wrong text at a time: the row that fails and its message (trailing
// blank included), or none for a text that passes.
TEST(SettingsCheck, RangesAndMessages) {
    struct Case {
        // A pointer to a member lets one loop put the text into whichever field the case names.
        std::string CS::*field;
        std::string text;
        int row;  // 0: passes
        std::string message;
    };
    // Limits are tried on both sides, as with hour 23 and 24 or day 31 and 32. A leading zero or
    // plus sign is accepted, a leading blank is not, and an empty text fails. 99999999999 does not
    // fit in 32 bits and must fail as out of range, not wrap round to a number that passes.
    const std::vector<Case> cases = {
        {&CS::ED_Hour, "", 1, "Error Every Day!! Hour must be between 0 and 23. "},
        {&CS::ED_Hour, "23", 0, ""},
        {&CS::ED_Hour, "24", 1, "Error Every Day!! Hour must be between 0 and 23. "},
        {&CS::ED_Min, "60", 2, "Error Every Day!! Minute must be between 0 and 59. "},
        {&CS::ED_Min, "07", 0, ""},
        {&CS::ED_Min, "+5", 0, ""},
        {&CS::ED_Min, " 5", 2, "Error Every Day!! Minute must be between 0 and 59. "},
        {&CS::ED_Min, "-1", 2, "Error Every Day!! Minute must be between 0 and 59. "},
        {&CS::EW_Hour, "x", 3, "Error Every Week!! Hour must be between 0 and 23. "},
        {&CS::EW_Min, "99999999999", 4, "Error Every Week!! Minute must be between 0 and 59. "},
        {&CS::EM_Day, "0", 5, messages::kEveryMonthDay},
        {&CS::EM_Day, "32", 5, messages::kEveryMonthDay},
        {&CS::EM_Day, "31", 0, ""},
        {&CS::EM_Hour, "24", 6, "Error Every Month!! Hour must be between 0 and 23. "},
        {&CS::EM_Min, "60", 7, "Error Every Month!! Minute must be between 0 and 59. "},
        {&CS::EY_Day, "0", 8, messages::kEveryYearDay},
        {&CS::EY_Day, "1", 0, ""},
        {&CS::EY_Hour, "24", 9, "Error Every Year!! Hour must be between 0 and 23. "},
        {&CS::EY_Min, "60", 10, "Error Every Year!! Minute must be between 0 and 59. "},
        {&CS::Identify, "9999", 0, ""},
        {&CS::Identify, "10000", 11, "Error Identify!! Identify must be between 0 and 9999. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + "|" + c.text);
        // New defaults for each case, so that only one field is wrong and the first failure must
        // be its row.
        CommunicationSettings s;
        s.*c.field = c.text;
        const auto f = firstSettingsFailure(s);
        if (c.row == 0) {
            EXPECT_EQ(f, std::nullopt);
            continue;
        }
        ASSERT_TRUE(f);
        EXPECT_EQ(f->row, c.row);
        EXPECT_EQ(f->message, c.message);
        EXPECT_EQ(f->message.back(), ' ');
    }
    // The cases above compare with these constants themselves and would not notice a change in
    // their wording, so the texts are spelled out here.
    EXPECT_EQ(std::string(messages::kEveryMonthDay), "Error Every Month!! Day must be between 1 and 31. ");
    EXPECT_EQ(std::string(messages::kEveryYearDay), "Error Every Year!! Day must be between 1 and 31. ");
}

TEST(SettingsCheck, EthernetRowsDependOnDeviceSizeAndGateway) {
    struct Case {
        std::string CS::*field;
        std::string element;
        std::string control;
        int row;
        std::string message;
    };
    // The rows follow the order of the octets: address 12 to 15, subnet mask 16 to 19, gateway 20
    // to 23.
    const std::vector<Case> cases = {
        {&CS::IP_1, "IP_1", "E_IP_1", 12, "Error Ethernet!! IP 1 must be between 0 and 255. "},
        {&CS::IP_2, "IP_2", "E_IP_2", 13, "Error Ethernet!! IP 2 must be between 0 and 255. "},
        {&CS::IP_3, "IP_3", "E_IP_3", 14, "Error Ethernet!! IP 3 must be between 0 and 255. "},
        {&CS::IP_4, "IP_4", "E_IP_4", 15, "Error Ethernet!! IP 4 must be between 0 and 255. "},
        {&CS::SM_1, "SM_1", "E_SM_1", 16, "Error Ethernet!! SubNet Mask 1 must be between 0 and 255. "},
        {&CS::SM_2, "SM_2", "E_SM_2", 17, "Error Ethernet!! SubNet Mask 2 must be between 0 and 255. "},
        {&CS::SM_3, "SM_3", "E_SM_3", 18, "Error Ethernet!! SubNet Mask 3 must be between 0 and 255. "},
        {&CS::SM_4, "SM_4", "E_SM_4", 19, "Error Ethernet!! SubNet Mask 4 must be between 0 and 255. "},
        {&CS::GAT_1, "GAT_1", "E_GAT_1", 20, "Error Ethernet!! Gateway 1 must be between 0 and 255. "},
        {&CS::GAT_2, "GAT_2", "E_GAT_2", 21, "Error Ethernet!! Gateway 2 must be between 0 and 255. "},
        {&CS::GAT_3, "GAT_3", "E_GAT_3", 22, "Error Ethernet!! Gateway 3 must be between 0 and 255. "},
        {&CS::GAT_4, "GAT_4", "E_GAT_4", 23, "Error Ethernet!! Gateway 4 must be between 0 and 255. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const bool gatewayRow = c.row >= 20;
        // One number above the range, one below it and one text that is no number; each must fail
        // with the same message.
        for (const std::string bad : {"256", "-1", "abc"}) {
            // Large device: the Ethernet texts are not checked at all.
            CommunicationSettings large;
            // The gateway is switched on here too, so that the device size alone is what keeps its
            // octets from being checked.
            large.EN_GAT = "1";
            large.*c.field = bad;
            EXPECT_EQ(firstSettingsFailure(large), std::nullopt);

            // Small device without gateway: only the gateway octets are skipped.
            auto noGateway = smallDevice(false);
            noGateway.*c.field = bad;
            // With "256", IP_1 in row 12 must fail while GAT_1 in row 20 must pass, hence the
            // negation.
            EXPECT_EQ(firstSettingsFailure(noGateway).has_value(), !gatewayRow);

            // Now all twelve rows are active, and the failure has to name the very field that was
            // spoiled.
            auto withGateway = smallDevice(true);
            withGateway.*c.field = bad;
            const auto f = firstSettingsFailure(withGateway);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->row, c.row);
            EXPECT_EQ(f->element, c.element);
            EXPECT_EQ(f->control, c.control);
            EXPECT_EQ(f->message, c.message);
        }
        // Both ends of the range belong to it: 255 and 0 pass where 256 and -1 failed.
        auto edge = smallDevice(true);
        edge.*c.field = "255";
        EXPECT_EQ(firstSettingsFailure(edge), std::nullopt);
        edge.*c.field = "0";
        EXPECT_EQ(firstSettingsFailure(edge), std::nullopt);
    }
}

TEST(SettingsCheck, FirstFailureOnlyVersusEveryFailure) {
    // The four mistakes belong to rows 21, 5, 2 and 12, set out of order on purpose, so that
    // neither function can simply follow the order of assignment.
    auto s = smallDevice(true);
    s.GAT_2 = "300";
    s.EM_Day = "0";
    s.ED_Min = "";
    s.IP_1 = "256";
    const auto first = firstSettingsFailure(s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->row, 2);  // the earliest row, whatever the order of the mistakes

    const auto all = allSettingsFailures(s);
    std::vector<std::string_view> elements;
    for (const auto& f : all) elements.push_back(f.element);
    // The full list comes in row order, 2, 5, 12 and 21, and its first entry is the one
    // firstSettingsFailure reported.
    EXPECT_EQ(elements, (std::vector<std::string_view>{"ED_Min", "EM_Day", "IP_1", "GAT_2"}));

    s.Select_Device = "0";  // large device: Ethernet no longer checked
    // IP_1 and GAT_2 still hold their wrong texts but drop out, which leaves ED_Min and EM_Day.
    EXPECT_EQ(allSettingsFailures(s).size(), 2u);
}

}  // namespace
}  // namespace kelvaro::core::settings
