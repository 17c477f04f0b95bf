#include "core/mbus/editor_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <stdlib.h>

#include "core/util/atomic_file.h"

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
    std::string pattern = (fs::temp_directory_path() / "kelvaro_rules_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir(pattern);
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
