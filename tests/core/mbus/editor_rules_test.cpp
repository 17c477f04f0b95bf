#include "core/mbus/editor_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "core/util/atomic_file.h"
#include "core/util/file_read.h"

namespace kelvaro::core::mbus {
namespace {

namespace fs = std::filesystem;

// The address values a node takes, for the chosen kind and the other one.
TEST(EditorRules, NodeAddressesFromTheFields) {
    TNodo old;
    old.ID = 42;
    old.Secondary_address = 4242;
    struct Case {
        bool primary;
        const char* primaryText;
        const char* secondaryText;
        const TNodo* previous;
        std::int32_t id;
        std::uint32_t secondary;
    };
    const Case cases[] = {
        {true, "07", "44", nullptr, 7, 44},
        {false, "", "-0", nullptr, 0, 0},               // "-0" passes the check as 0 and is stored as 0
        {false, "x", "99999999", &old, 42, 99999999},   // the primary address not chosen: kept when not a number
        {true, "5", "", &old, 5, 4242},                 // an empty secondary field keeps the node's
        {true, "5", "-7", nullptr, 5, 0},               // a negative text never wraps
        {true, "5", "4294967295", nullptr, 5, 4294967295u},  // beyond the signed range, still 32 bits
    };
    for (const auto& c : cases) {
        const auto got = nodeAddressesOf({c.primary, c.primaryText, c.secondaryText}, c.previous);
        SCOPED_TRACE(std::string(c.primaryText) + " / " + c.secondaryText);
        EXPECT_EQ(got.typeId, c.primary ? kAddressPrimary : kAddressSecondary);
        EXPECT_EQ(got.id, c.id);
        EXPECT_EQ(got.secondary, c.secondary);
    }
}

// A backup is needed only after a partial read of a file that is still
// there; it keeps the original bytes and replaces an older backup.
TEST(EditorRules, BackupAfterAPartialRead) {
    const fs::path dir = fs::temp_directory_path() / ("kelvaro_rules_" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(fs::create_directory(dir));
    const fs::path file = dir / "M_Bus.xml";
    EXPECT_FALSE(mustBackUpBeforeWriting(true, file));  // nothing to lose
    ASSERT_TRUE(util::writeFileAtomic(file, "<M-Bus_Network Title=\"x\"><Group/>").has_value());
    EXPECT_FALSE(mustBackUpBeforeWriting(false, file));
    EXPECT_TRUE(mustBackUpBeforeWriting(true, file));

    EXPECT_EQ(backupFileOf(file), dir / "M_Bus.xml.bak");
    ASSERT_TRUE(util::writeFileAtomic(backupFileOf(file), "older").has_value());
    ASSERT_TRUE(backUpFile(file).has_value());
    EXPECT_EQ(util::readFile(backupFileOf(file)).value(), "<M-Bus_Network Title=\"x\"><Group/>");
    EXPECT_FALSE(backUpFile(dir / "missing.xml").has_value());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kelvaro::core::mbus

namespace kelvaro::core::mbus {
namespace {

TBaud groupWith(std::initializer_list<std::int32_t> ids) {
    TBaud g;
    for (auto id : ids) {
        TNodo n;
        n.ID = id;
        g.addNode(std::move(n));
    }
    TNodo secondary;  // a node of kind 2 never blocks a primary address
    secondary.Type_ID = kAddressSecondary;
    secondary.ID = 8;
    g.addNode(std::move(secondary));
    return g;
}

TEST(EditorRules, FreePrimaryAddressesForPasteAndDuplicate) {
    const TBaud g = groupWith({5, 6, 250});
    EXPECT_EQ(nextFreePrimaryAddress(g, 5), 7);
    EXPECT_EQ(nextFreePrimaryAddress(g, 7), 8);
    EXPECT_EQ(nextFreePrimaryAddress(g, 249), 1);  // past the end: from the start
    TBaud full;
    for (std::int32_t id = 1; id <= 250; ++id) {
        TNodo n;
        n.ID = id;
        full.addNode(std::move(n));
    }
    EXPECT_EQ(nextFreePrimaryAddress(full, 3), std::nullopt);

    const auto fine = consecutiveAddresses(g, 6, 3);
    EXPECT_EQ(fine.first, 7);
    EXPECT_EQ(fine.last, 9);
    EXPECT_EQ(fine.blocked, std::nullopt);
    EXPECT_EQ(consecutiveAddresses(g, 2, 5).blocked, 5);
    EXPECT_EQ(consecutiveAddresses(g, 248, 2).blocked, 250);
    EXPECT_EQ(consecutiveAddresses(groupWith({}), 248, 3).blocked, 251);
}

}  // namespace
}  // namespace kelvaro::core::mbus
