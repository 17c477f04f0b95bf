#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/util/atomic_file.h"
#include "core/workspace/temp_folder.h"
#include "link/update/messages.h"
#include "link/update/sequence.h"
#include "link/update/settings.h"
#include "link/update/status.h"
#include "updater/fake_update_link.h"

namespace kelvaro::link {
namespace {

constexpr StatusColour kBlack{0, 0, 0}, kLime{0, 255, 0}, kRed{255, 0, 0}, kGrey{128, 128, 128},
    kGreen{0, 128, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

namespace fs = std::filesystem;

// The status lines one automatic update shows, as the console prints them:
// a line each time one of the three changes, with the colour of each look.
class StatusLinesTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder.path() / "bin");
        firmware = folder.path() / "fw.sim";
        ASSERT_TRUE(core::util::writeFileAtomic(firmware, std::string(300, '\x33')));
        ASSERT_TRUE(core::util::writeFileAtomic(folder.path() / "bin" / "bank.bin", std::string(200, '\x44')));
    }

    std::vector<std::string> run(bool fw, bool fr, bool pw, bool pr) {
        SequenceRequest r;
        r.port = "/dev/fake";
        r.writeFirmware = fw;
        r.readFirmware = fr;
        r.writeProject = pw;
        r.readProject = pr;
        r.firmwareFile = firmware.string();
        r.binFolder = (folder.path() / "bin" / "").string();
        r.expectedProtection = 0x00048213;
        std::vector<std::string> lines;
        const char* shown[3] = {nullptr, nullptr, nullptr};
        auto show = [&](const StatusCodes& codes) {
            const StatusLook looks[3] = {initStatus(codes.init), firmwareStatus(codes.firmware),
                                         projectStatus(codes.project)};
            const char* captions[3] = {messages::kInitCaption, messages::kFirmwareCaption, messages::kProjectCaption};
            for (int i = 0; i < 3; ++i) {
                const StatusColour& c = looks[i].colour;
                colours[looks[i].text].insert(std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue);
                if (shown[i] && std::string(shown[i]) == looks[i].text) continue;
                shown[i] = looks[i].text;
                lines.push_back(statusLine(captions[i], looks[i]));
            }
        };
        SequenceEvents events;
        events.show = show;
        UpdateSequence sequence(r, clock, [this](const std::string&) { return link.get(); }, events);
        sequence.start();
        clock.runAll();
        EXPECT_TRUE(sequence.isFinished());
        return lines;
    }

    TempFolder folder;
    fs::path firmware;
    test::FakeSequenceClock clock;
    std::unique_ptr<test::FakeUpdateLink> link = std::make_unique<test::FakeUpdateLink>(clock);
    // The colours each text was shown in, as 0xRRGGBB.
    std::map<std::string, std::set<std::uint32_t>> colours;
};

using Lines = std::vector<std::string>;

TEST_F(StatusLinesTest, AFullUpdateWaitsWritesReadsBackAndEndsOk) {
    EXPECT_EQ(run(true, true, true, true),
              (Lines{"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Waiting...", "INIT : OK",
                     "FIRMWARE : Write in Progress...", "FIRMWARE : Read in Progress...", "FIRMWARE : OK",
                     "PROJECT : Write in Progress...", "PROJECT : Read in Progress...", "PROJECT : OK"}));
}

TEST_F(StatusLinesTest, EachWayAnUpdateEndsHasItsText) {
    const struct {
        const char* name;
        std::function<void(test::FakeUpdateLink&, const fs::path& folder)> script;
        bool fw, fr, pw, pr;
        Lines lines;
    } cases[] = {
        {"firmware only", nullptr, true, false, false, false,
         {"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Not Used", "INIT : OK",
          "FIRMWARE : Write in Progress...", "FIRMWARE : OK"}},
        {"no firmware file", [](auto&, const fs::path& f) { fs::remove(f / "fw.sim"); }, true, true, true, true,
         {"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Waiting...", "INIT : OK",
          "FIRMWARE : File Firmware not found"}},
        {"no project image", [](auto&, const fs::path& f) { fs::remove(f / "bin" / "bank.bin"); }, false, false,
         true, true,
         {"INIT : Waiting...", "FIRMWARE : Not Used", "PROJECT : Waiting...", "INIT : OK",
          "PROJECT : File Project not found"}},
        {"port does not open", [](auto& l, const fs::path&) { l.open = false; }, true, true, true, true,
         {"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Waiting...", "INIT : Device Not Found",
          "FIRMWARE : Device Not Found", "PROJECT : Device Not Found"}},
        {"refused protection word", [](auto& l, const fs::path&) { l.word = 0x12345678; }, true, false, true, false,
         {"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Waiting...", "INIT : PROTECTION",
          "FIRMWARE : PROTECTION", "PROJECT : PROTECTION"}},
        {"write fails", [](auto& l, const fs::path&) { l.failWrites = true; }, true, true, false, false,
         {"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Not Used", "INIT : OK",
          "FIRMWARE : Write in Progress...", "FIRMWARE : Error"}},
        {"read-back differs", [](auto& l, const fs::path&) { l.corruptReads = true; }, false, false, true, true,
         {"INIT : Waiting...", "FIRMWARE : Not Used", "PROJECT : Waiting...", "INIT : OK",
          "PROJECT : Write in Progress...", "PROJECT : Read in Progress...", "PROJECT : Error After Read"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        link = std::make_unique<test::FakeUpdateLink>(clock);
        if (c.script) c.script(*link, folder.path());
        EXPECT_EQ(run(c.fw, c.fr, c.pw, c.pr), c.lines);
    }
}

// Each text keeps one colour wherever it shows: success lime, work under way
// green and blue, waiting black, a stage left out grey, every failure red.
TEST_F(StatusLinesTest, EachTextKeepsItsColour) {
    for (auto script : std::initializer_list<void (*)(test::FakeUpdateLink&)>{
             [](test::FakeUpdateLink&) {}, [](test::FakeUpdateLink& l) { l.failWrites = true; },
             [](test::FakeUpdateLink& l) { l.corruptReads = true; }, [](test::FakeUpdateLink& l) { l.open = false; }}) {
        link = std::make_unique<test::FakeUpdateLink>(clock);
        script(*link);
        run(true, true, false, true);
    }
    const std::map<std::string, std::uint32_t> expected = {
        {"Waiting...", 0x000000},     {"OK", 0x00FF00},   {"Not Used", 0x808080}, {"Write in Progress...", 0x008000},
        {"Read in Progress...", 0x0000FF}, {"Error", 0xFF0000}, {"Error After Read", 0xFF0000},
        {"Device Not Found", 0xFF0000},
    };
    for (const auto& [text, colour] : expected) EXPECT_EQ(colours[text], std::set<std::uint32_t>{colour}) << text;
}

// Codes no run of the sequence produces still read as text.
TEST(StatusTables, CodesNoRunProducesStillReadAsText) {
    EXPECT_STREQ(projectStatus(stage_code::kProjectEraseMemory).text, "Erase Memory");
    EXPECT_EQ(projectStatus(stage_code::kProjectEraseMemory).colour, (StatusColour{255, 255, 0}));
    for (const StatusLook& look : {initStatus(-1), initStatus(4), firmwareStatus(10), projectStatus(12)}) {
        EXPECT_STREQ(look.text, "Error");
        EXPECT_EQ(look.colour, (StatusColour{128, 128, 128}));
    }
}

TEST(StatusTables, EveryColourGetsABadgeTextOfAtLeastFourAndAHalfToOne) {
    const StatusColour white{255, 255, 255};
    EXPECT_NEAR(contrastRatio(kBlack, white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(kLime, StatusColour{240, 240, 240}), 1.2, 0.05);  // lime on the light panel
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
    for (const auto& c : cases) {
        EXPECT_EQ(parseProtectionWord(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ProtectionSetting, FindsTheKeyInItsSectionOrFallsBackToTheDefault) {
    EXPECT_EQ(protectionSettingFromText("").value(), kDefaultProtectionWord);
    EXPECT_EQ(protectionSettingFromText("[Other]\nProtectionWord=5\n").value(), kDefaultProtectionWord);
    EXPECT_EQ(protectionSettingFromText("; comment\r\n[Device]\r\nOther=1\r\nProtectionWord = 0x1234\r\n").value(),
              0x1234u);
    EXPECT_EQ(protectionSettingFromText("[device]\nprotectionword=7").value(), 7u);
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
