/*
 * Pins down how the protection word is obtained, from the inside out: the text of one value, then
 * a whole settings text, then the file on disk. A setting that is not there gives
 * kDefaultProtectionWord at the two outer levels. One that holds the erased word comes back as an
 * error instead, so it cannot pass for the default.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/util/atomic_file.h"
#include "core/workspace/temp_folder.h"
#include "link/update/settings.h"

namespace kelvaro::link {
namespace {

// 4294967294 is 0xFFFFFFFE, the largest word accepted; one more is the erased word, refused in
// either notation. Nine hex digits no longer fit 32 bits. Blanks may stand around a number but not
// inside it.
TEST(ProtectionSetting, ReadsDecimalAndHexAndRefusesTheErasedWord) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"0x48213", 0x48213u},    {"0XdeadBEEF", 0xDEADBEEFu}, {" 297491 ", 297491u},
        {"0", 0u},                {"0x0", 0u},                 {"4294967294", 0xFFFFFFFEu},
        {"0xFFFFFFFF", {}},       {"4294967295", {}},          {"0x", {}},
        {"0x123456789", {}},      {"-1", {}},                  {"12ab", {}},
        {"", {}},                 {"0x12 34", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseProtectionWord(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ProtectionSetting, FindsTheKeyInItsSectionOrFallsBackToTheDefault) {
    EXPECT_EQ(protectionSettingFromText("").value(), kDefaultProtectionWord);
    EXPECT_EQ(protectionSettingFromText("[Other]\nProtectionWord=5\n").value(), kDefaultProtectionWord);
    EXPECT_EQ(protectionSettingFromText("; comment\r\n[Device]\r\nOther=1\r\nProtectionWord = 0x1234\r\n").value(),
              0x1234u);
    // Section and key match in lower case too, and the last line needs no line end.
    EXPECT_EQ(protectionSettingFromText("[device]\nprotectionword=7").value(), 7u);
    // A UTF-8 byte order mark must not hide the section header behind it, or the default would
    // come back unnoticed.
    EXPECT_EQ(protectionSettingFromText("\xEF\xBB\xBF[Device]\r\nProtectionWord=0x12345678\r\n").value(), 0x12345678u);
    auto bad = protectionSettingFromText("[Device]\nProtectionWord=0xFFFFFFFF\n");
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().message.find("0xFFFFFFFF"), std::string::npos);
    EXPECT_NE(bad.error().message.find("Ser_48213_Update.ini"), std::string::npos);
}

TEST(ProtectionSetting, MissingFileGivesTheDefault) {
    TempFolder folder;
    const auto ini = folder.path() / "Ser_48213_Update.ini";
    std::filesystem::remove(ini);
    EXPECT_EQ(readProtectionSetting(ini).value(), kDefaultProtectionWord);
    ASSERT_TRUE(core::util::writeFileAtomic(ini, "[Device]\nProtectionWord=0x00ABCDEF\n"));
    EXPECT_EQ(readProtectionSetting(ini).value(), 0x00ABCDEFu);
}

}  // namespace
}  // namespace kelvaro::link
