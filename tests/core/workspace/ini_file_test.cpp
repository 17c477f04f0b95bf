#include "core/workspace/ini_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "core/util/atomic_file.h"
#include "core/util/file_read.h"
#include "new_file_lines.h"
#include "temp_folder.h"

namespace kelvaro::core::workspace {
namespace {

std::string contentOf(const std::filesystem::path& p) { return util::readFile(p).value_or("<missing>"); }

TEST(IniFile, MissingFileSectionOrKeyReadsEmpty) {
    TempFolder dir;
    IniFile ini(dir.path() / "a.ini");
    EXPECT_EQ(ini.readString("lastproj", "projectname"), "");
    ASSERT_TRUE(util::writeFileAtomic(ini.path(), "[other]\nprojectname=x\n[lastproj]\nfoo=1\n"));
    EXPECT_EQ(ini.readString("lastproj", "projectname"), "");  // key only in another section
    EXPECT_EQ(ini.readString("nosuch", "foo"), "");
}

TEST(IniFile, ReadsLikeTheProfileFunctions) {
    TempFolder dir;
    IniFile ini(dir.path() / "a.ini");
    ASSERT_TRUE(util::writeFileAtomic(ini.path(),
                                      "\xEF\xBB\xBF[ LastProj ]\r\n"
                                      "  ProjectName =  \\Site\\Plant1  \r\n"
                                      "[Settings]\r\n"
                                      "IP_ADDRESS=\"192.168.0.7\"\r\n"
                                      "ip_address=second\r\n"));
    EXPECT_EQ(ini.readString("lastproj", "projectname"), "\\Site\\Plant1");
    EXPECT_EQ(ini.readString("SETTINGS", "Ip_Address"), "192.168.0.7");  // first match, quotes dropped
}

TEST(IniFile, WriteCreatesFileAndSections) {
    TempFolder dir;
    IniFile ini(dir.path() / "a.ini");
    ASSERT_TRUE(ini.writeString("lastproj", "projectname", "\\Plant1"));
    ASSERT_TRUE(ini.writeString("Settings", "IP_ADDRESS", ""));
    EXPECT_EQ(contentOf(ini.path()), newFileLines({"[lastproj]", "projectname=\\Plant1", "[Settings]", "IP_ADDRESS="}));
    EXPECT_EQ(ini.readString("lastproj", "projectname"), "\\Plant1");
}

TEST(IniFile, WriteKeepsEveryOtherLine) {
    TempFolder dir;
    IniFile ini(dir.path() / "a.ini");
    ASSERT_TRUE(util::writeFileAtomic(ini.path(),
                                      "\xEF\xBB\xBF; kept\r\n"
                                      "[LASTPROJ]\r\n"
                                      "other=1\r\n"
                                      "PROJECTNAME=old\r\n"
                                      "\r\n"
                                      "[Settings]\r\n"
                                      "Colour=blue\r\n"
                                      "\r\n"
                                      "[Tail]\r\n"
                                      "x=y\r\n"));
    ASSERT_TRUE(ini.writeString("lastproj", "projectname", "Plant2"));
    ASSERT_TRUE(ini.writeString("Settings", "IP_ADDRESS", "10.0.0.1"));
    // The key line is replaced in place; a new key goes after the section's
    // last line; the file keeps its CR LF line breaks (and, all of it
    // fitting Windows-1252, is written without the UTF-8 mark).
    EXPECT_EQ(contentOf(ini.path()),
              "; kept\r\n"
              "[LASTPROJ]\r\n"
              "other=1\r\n"
              "projectname=Plant2\r\n"
              "\r\n"
              "[Settings]\r\n"
              "Colour=blue\r\n"
              "IP_ADDRESS=10.0.0.1\r\n"
              "\r\n"
              "[Tail]\r\n"
              "x=y\r\n");
}

TEST(IniFile, UnwritableFileNamesThePath) {
    TempFolder dir;
    const auto target = dir.path() / "no-such-folder" / "a.ini";
    IniFile ini(target);
    auto r = ini.writeString("lastproj", "projectname", "x");
    ASSERT_FALSE(r);
#ifdef _WIN32
    EXPECT_TRUE(r.error().message.starts_with("Unable to write to " + target.string() + ": ")) << r.error().message;
#else
    EXPECT_EQ(r.error().message, "Unable to write to " + target.string() + ": No such file or directory");
#endif
}

// A value with a line break would add lines of its own to the file.
TEST(IniFile, LineBreakInAValueIsRefused) {
    TempFolder dir;
    IniFile ini(dir.path() / "a.ini");
    ASSERT_TRUE(ini.writeString("lastproj", "projectname", "Plant1"));
    auto r = ini.writeString("lastproj", "projectname", "x\n[Settings]\nIP_ADDRESS=6.6.6.6");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Unable to write to " + ini.path().string());
    EXPECT_EQ(contentOf(ini.path()), newFileLines({"[lastproj]", "projectname=Plant1"}));
}

// The file stays readable by the older Windows programs, which read the
// ANSI code page: a text that fits Windows-1252 is written in it, also into
// a new file, and keeps an ANSI file ANSI; a text that does not fit makes the
// whole file UTF-8 with a byte order mark, the other lines keeping their
// meaning. Either is read back as written.
TEST(IniFile, WritesWindows1252WhileEverythingFitsElseUtf8WithBom) {
    struct Case {
        const char* what;
        std::optional<std::string> before;  // nothing: no file yet
        std::string value;                  // written as [Settings] IP_ADDRESS
        std::string after;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<Case> cases = {
        {"new file, ASCII", std::nullopt, "192.168.0.7", newFileLines({"[Settings]", "IP_ADDRESS=192.168.0.7"})},
        {"new file, fits", std::nullopt, "Zürich €", newFileLines({"[Settings]", "IP_ADDRESS=Z\xFCrich \x80"})},
        {"new file, does not fit", std::nullopt, "Łódź", bom + newFileLines({"[Settings]", "IP_ADDRESS=Łódź"})},
        {"ANSI file stays ANSI, its bytes kept (0x81 too)", "[lastproj]\r\nprojectname=\\Z\xFCrich\x81\r\n",
         "Köln", "[lastproj]\r\nprojectname=\\Z\xFCrich\x81\r\n[Settings]\r\nIP_ADDRESS=K\xF6ln\r\n"},
        {"ANSI file turns UTF-8", "[lastproj]\r\nprojectname=\\Z\xFCrich\r\nx=\x80\r\n", "Łódź",
         bom + "[lastproj]\r\nprojectname=\\Zürich\r\nx=€\r\n[Settings]\r\nIP_ADDRESS=Łódź\r\n"},
        {"UTF-8 file stays UTF-8 while a text needs it", bom + "[lastproj]\nprojectname=\\Łódź\n", "Köln",
         bom + "[lastproj]\nprojectname=\\Łódź\n[Settings]\nIP_ADDRESS=Köln\n"},
        {"UTF-8 file turns ANSI once everything fits", bom + "[Settings]\nIP_ADDRESS=Łódź\nx=ü\n", "Köln",
         "[Settings]\nIP_ADDRESS=K\xF6ln\nx=\xFC\n"},
        {"unmarked UTF-8 of an earlier version turns ANSI", "[lastproj]\nprojectname=\\Zürich\n", "1.2.3.4",
         "[lastproj]\nprojectname=\\Z\xFCrich\n[Settings]\nIP_ADDRESS=1.2.3.4\n"},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        IniFile ini(dir.path() / "a.ini");
        if (c.before) {
            ASSERT_TRUE(util::writeFileAtomic(ini.path(), *c.before));
        }
        const std::string projectBefore = ini.readString("lastproj", "projectname");
        ASSERT_TRUE(ini.writeString("Settings", "IP_ADDRESS", c.value)) << c.what;
        EXPECT_EQ(contentOf(ini.path()), c.after) << c.what;
        EXPECT_EQ(ini.readString("Settings", "IP_ADDRESS"), c.value) << c.what;
        EXPECT_EQ(ini.readString("lastproj", "projectname"), projectBefore) << c.what;
    }
}

TEST(IniFile, ReadsAnsiAndUtf8Files) {
    TempFolder dir;
    IniFile ini(dir.path() / "a.ini");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[lastproj]\r\nprojectname=\\Z\xFCrich \x80\r\n", "\\Zürich €"},       // ANSI
        {"\xEF\xBB\xBF[lastproj]\nprojectname=\\Łódź\n", "\\Łódź"},            // UTF-8 with its mark
        {"[lastproj]\nprojectname=\\Łódź\n", "\\Łódź"},                         // UTF-8 without it
        {"[lastproj]\nprojectname=\\Łódź\nother=K\xF6ln\n", "\\Łódź"},         // mixed, line by line
    };
    for (const auto& [content, expected] : cases) {
        ASSERT_TRUE(util::writeFileAtomic(ini.path(), content));
        EXPECT_EQ(ini.readString("lastproj", "projectname"), expected) << content;
    }
    EXPECT_EQ(ini.readString("lastproj", "other"), "Köln");
}

}  // namespace
}  // namespace kelvaro::core::workspace
