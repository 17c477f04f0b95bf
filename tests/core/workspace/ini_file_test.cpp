#include "core/workspace/ini_file.h"

#include <gtest/gtest.h>

#include "core/util/atomic_file.h"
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
    // last line; the file keeps its CR LF line breaks.
    EXPECT_EQ(contentOf(ini.path()),
              "\xEF\xBB\xBF; kept\r\n"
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

// A file in the ANSI code page (the earlier program's, or an old editor's):
// values read as Windows-1252, and the file stays ANSI while what is
// written fits; a text that does not fit turns the whole file into UTF-8.
TEST(IniFile, AnsiFileReadsAsWindows1252AndStaysAnsi) {
    TempFolder dir;
    IniFile ini(dir.path() / "a.ini");
    ASSERT_TRUE(util::writeFileAtomic(ini.path(), "[lastproj]\r\nprojectname=\\Z\xFCrich\r\n[Settings]\r\nx=\x80\r\n"));
    EXPECT_EQ(ini.readString("lastproj", "projectname"), "\\Zürich");
    EXPECT_EQ(ini.readString("Settings", "x"), "€");

    ASSERT_TRUE(ini.writeString("Settings", "IP_ADDRESS", "Köln"));
    EXPECT_EQ(contentOf(ini.path()),
              "[lastproj]\r\nprojectname=\\Z\xFCrich\r\n[Settings]\r\nx=\x80\r\nIP_ADDRESS=K\xF6ln\r\n");
    EXPECT_EQ(ini.readString("Settings", "IP_ADDRESS"), "Köln");

    ASSERT_TRUE(ini.writeString("lastproj", "projectname", "\\Łódź"));
    EXPECT_EQ(contentOf(ini.path()), "[lastproj]\r\nprojectname=\\Łódź\r\n[Settings]\r\nx=€\r\nIP_ADDRESS=Köln\r\n");
    EXPECT_EQ(ini.readString("Settings", "x"), "€");
    EXPECT_EQ(ini.readString("lastproj", "projectname"), "\\Łódź");
}

}  // namespace
}  // namespace kelvaro::core::workspace
