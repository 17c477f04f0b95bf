/*
 * Checks the tables that turn status codes into text and colour, the badge text colour chosen for
 * contrast, and the reading of the protection word from settings text or an ini file. The tests
 * pass literal inputs to free functions and share only the colour constants. The settings tests
 * build up from one word, to a whole text, to a file on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/util/atomic_file.h"
#include "core/workspace/temp_folder.h"
#include "link/update/settings.h"
#include "link/update/status.h"

namespace kelvaro::link {
namespace {

constexpr StatusColour kBlack{0, 0, 0}, kLime{0, 255, 0}, kRed{255, 0, 0}, kGrey{128, 128, 128},
    kGreen{0, 128, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// Codes no run of the sequence produces still read as text.
TEST(StatusTables, CodesNoRunProducesStillReadAsText) {
    EXPECT_STREQ(projectStatus(stage_code::kProjectEraseMemory).text, "Erase Memory");
    EXPECT_EQ(projectStatus(stage_code::kProjectEraseMemory).colour, kYellow);
    // One code below the range and one just past each table's end must give the grey fallback
    // look, not an out-of-bounds read.
    for (const StatusLook& look : {initStatus(-1), initStatus(4), firmwareStatus(10), projectStatus(12)}) {
        EXPECT_STREQ(look.text, "Error");
        EXPECT_EQ(look.colour, kGrey);
    }
}

TEST(StatusTables, EveryColourGetsABadgeTextOfAtLeastFourAndAHalfToOne) {
    const StatusColour white{255, 255, 255};
    EXPECT_NEAR(contrastRatio(kBlack, white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(kLime, StatusColour{240, 240, 240}), 1.2, 0.05);  // lime on the light panel
    // Grey 118 is the tight case: black gives about 4.6 to 1 and white about 4.5, so neither
    // choice has room to spare.
    for (const StatusColour& c : {kBlack, kLime, kRed, kGrey, kGreen, kBlue, kYellow, StatusColour{118, 118, 118}}) {
        const StatusColour text = badgeTextColour(c);
        EXPECT_TRUE(text == kBlack || text == white);
        EXPECT_GE(contrastRatio(c, text), 4.5) << int(c.red) << "," << int(c.green) << "," << int(c.blue);
    }
    EXPECT_EQ(badgeTextColour(kLime), kBlack);
    EXPECT_EQ(badgeTextColour(kBlue), white);
}

TEST(StatusTables, PrintedLineIsCaptionBlankText) {
    EXPECT_EQ(statusLine("INIT :", initStatus(1)), "INIT : OK");
    EXPECT_EQ(statusLine("FIRMWARE :", firmwareStatus(3)), "FIRMWARE : Write in Progress...");
}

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
    // An empty optional means refused. 0xFFFFFFFE is the largest word accepted; nine hex digits
    // overflow 32 bits. Outer blanks are trimmed, while an inner blank refuses the text.
    for (const auto& c : cases) {
        EXPECT_EQ(parseProtectionWord(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ProtectionSetting, FindsTheKeyInItsSectionOrFallsBackToTheDefault) {
    EXPECT_EQ(protectionSettingFromText("").value(), kDefaultProtectionWord);
    EXPECT_EQ(protectionSettingFromText("[Other]\nProtectionWord=5\n").value(), kDefaultProtectionWord);
    EXPECT_EQ(protectionSettingFromText("; comment\r\n[Device]\r\nOther=1\r\nProtectionWord = 0x1234\r\n").value(),
              0x1234u);
    // Section and key match in any case, and the last line needs no line end.
    EXPECT_EQ(protectionSettingFromText("[device]\nprotectionword=7").value(), 7u);
    EXPECT_EQ(protectionSettingFromText("\xEF\xBB\xBF[Device]\r\nProtectionWord=0x12345678\r\n").value(), 0x12345678u);
    // A key that is present but unusable is an error, not a reason to take the default, and the
    // message must name both value and file.
    auto bad = protectionSettingFromText("[Device]\nProtectionWord=0xFFFFFFFF\n");
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().message.find("0xFFFFFFFF"), std::string::npos);
    EXPECT_NE(bad.error().message.find("Ser_48213_Update.ini"), std::string::npos);
}

TEST(ProtectionSetting, MissingFileGivesTheDefault) {
    TempFolder folder;
    const auto ini = folder.path() / "Ser_48213_Update.ini";
    // Removing a path that does not exist is no error, so this holds whether or not the folder
    // starts empty.
    std::filesystem::remove(ini);
    EXPECT_EQ(readProtectionSetting(ini).value(), kDefaultProtectionWord);
    ASSERT_TRUE(core::util::writeFileAtomic(ini, "[Device]\nProtectionWord=0x00ABCDEF\n"));
    EXPECT_EQ(readProtectionSetting(ini).value(), 0x00ABCDEFu);
}

}  // namespace
}  // namespace kelvaro::link
