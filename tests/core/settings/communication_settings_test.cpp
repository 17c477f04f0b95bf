/*
 * Tests how pargen.xml is read into CommunicationSettings and written back. Most tests parse a
 * short text or load a file and compare the whole struct or one member; kSettingsFields pairs each
 * element name with its member, so loops over it follow the table when a field is added. Reading
 * replaces unusable values of coded fields but keeps free texts as they are, even out of range.
 * The last test compares three separate readers of the device size, which disagree on unusual
 * texts.
 */
#include "core/settings/communication_settings.h"

#include <gtest/gtest.h>

#include "core/workspace/temp_folder.h"
#include "core/util/atomic_file.h"
#include "core/util/file_read.h"

namespace kelvaro::core::settings {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(KELVARO_TEST_DATA_DIR) / "settings";


// EXPECT is used because ASSERT cannot stand in a function that returns a value. After a failed
// parse the caller gets the defaults and goes on, with the failure already recorded.
CommunicationSettings parse(const std::string& xml) {
    auto r = parseCommunicationSettings(xml, "pargen.xml");
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r.value_or(CommunicationSettings{});
}

// A file holding every element with a value unlike its default.
std::string fullFile(std::string_view skip = {}) {
    std::string xml = "<Par_Gen>";
    for (const auto& f : kSettingsFields) {
        if (f.element == skip) continue;
        std::string value = "x";
        // Coded fields need a value their reader accepts, or it would be replaced on reading: a
        // Ser_Modem of "4" comes back as "0". Free texts get their own name, such as "tED_Hour",
        // so no two of them are alike.
        if (f.element == "Select_Device") value = "1";
        else if (f.element == "Ser_Modem") value = "2";
        else if (f.element == "MBUS_Opzione") value = "5";
        else if (f.element == "EW_Day" || f.element == "EY_Month") value = "3";
        else if (f.element == "En_Log" || f.element == "EOF" || f.element == "EN_GAT") value = "1";
        else if (f.element == "Log_End_Month") value = "1";
        else value = "t" + std::string(f.element);
        xml += "<" + std::string(f.element) + ">" + value + "</" + std::string(f.element) + ">";
    }
    return xml + "</Par_Gen>";
}

TEST(CommunicationSettings, DefaultsWriteTheDefaultFileByteForByte) {
    TempFolder dir;
    const auto path = dir.path() / "pargen.xml";
    // A project without pargen.xml loads the defaults.
    auto loaded = loadCommunicationSettings(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, defaultCommunicationSettings());

    ASSERT_TRUE(saveCommunicationSettings(*loaded, path));
    // Comparing bytes fixes the element order, the spacing and the line ends of the written file,
    // not just its values.
    EXPECT_EQ(util::readFile(path).value(), util::readFile(kData / "pargen_default.xml").value());
}

TEST(CommunicationSettings, TextsRoundTripUnchanged) {
    TempFolder dir;
    const auto path = dir.path() / "pargen.xml";
    // Each text tries a different risk: a leading zero that a number would lose, characters XML
    // must escape, an empty text and a letter outside ASCII.
    CommunicationSettings s;
    s.ED_Hour = "07";
    s.Identify = "<&> \"1\"";
    s.IP_1 = "";
    s.EY_Day = "Déc";
    s.Log_End_Month = "0";  // always written as on
    ASSERT_TRUE(saveCommunicationSettings(s, path));
    const auto bytes = util::readFile(path).value();
    EXPECT_NE(bytes.find("<ED_Hour>07</ED_Hour>"), std::string::npos);
    // An empty text is written as a start and an end tag, not in the short self-closing form.
    EXPECT_NE(bytes.find("<IP_1></IP_1>"), std::string::npos);
    EXPECT_NE(bytes.find("<Log_End_Month>1</Log_End_Month>"), std::string::npos);
    auto back = loadCommunicationSettings(path);
    ASSERT_TRUE(back);
    // The file holds 1 although 0 was saved, so the expected struct must change in this one field
    // before the comparison.
    s.Log_End_Month = "1";
    EXPECT_EQ(*back, s);
}

TEST(CommunicationSettings, EachFieldIsReadByItsOwnRule) {
    struct Case {
        std::string element;
        std::string text;
        std::string expected;
    };
    // Select_Device becomes "1" for everything but "0". Ser_Modem and MBUS_Opzione accept only the
    // exact text of a list entry, so "01" falls back to "0". EW_Day and EY_Month are read as
    // integers without a range check: "+11" becomes "11", "9" stays and "abc" gives "0". Switches
    // are on only for "1", Log_End_Month reads as "1" even from "0", and the rest keep their text,
    // blanks included.
    const std::vector<Case> cases = {
        {"Select_Device", "0", "0"},   {"Select_Device", "1", "1"},   {"Select_Device", "2", "1"},
        {"Select_Device", "", "1"},    {"Select_Device", "00", "1"},  {"Ser_Modem", "3", "3"},
        {"Ser_Modem", "4", "0"},       {"Ser_Modem", " 1", "0"},      {"Ser_Modem", "01", "0"},
        {"MBUS_Opzione", "6", "6"},    {"MBUS_Opzione", "7", "0"},    {"MBUS_Opzione", "abc", "0"},
        {"EW_Day", "6", "6"},          {"EW_Day", "abc", "0"},        {"EW_Day", "9", "9"},
        {"EY_Month", "+11", "11"},     {"EY_Month", "-1", "-1"},      {"EY_Month", "", "0"},
        {"En_Log", "1", "1"},          {"En_Log", "yes", "0"},        {"EOF", "true", "0"},
        {"EN_GAT", "1", "1"},          {"Log_End_Month", "0", "1"},   {"ED_Hour", "07", "07"},
        {"Identify", " 12 ", " 12 "},  {"IP_1", "300", "300"},        {"GAT_4", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element + "=" + c.text);
        const auto s = parse("<Par_Gen><" + c.element + ">" + c.text + "</" + c.element + "></Par_Gen>");
        // The comparison runs only for the table entry of that name, so a case must spell its
        // element as the table does.
        for (const auto& f : kSettingsFields)
            if (f.element == c.element) {
                EXPECT_EQ(s.*f.member, c.expected);
            }
    }
}

TEST(CommunicationSettings, ListPositionSelectsNoEntryOutsideTheList) {
    // The second argument is the number of entries and positions start at 0, so a list of 7 ends
    // at "6". Reading lets values such as "9" through, which makes this the place where they are
    // stopped.
    EXPECT_EQ(listPosition("6", 7), 6);
    EXPECT_EQ(listPosition("7", 7), std::nullopt);
    EXPECT_EQ(listPosition("-1", 12), std::nullopt);
    EXPECT_EQ(listPosition("x", 12), std::nullopt);
}

TEST(CommunicationSettings, MissingElementTakesItsDefaultOnly) {
    const auto full = parse(fullFile());
    const CommunicationSettings defaults;
    // Leaves out one element at a time and looks at every member, so that a gap neither shifts nor
    // resets its neighbours.
    for (const auto& f : kSettingsFields) {
        SCOPED_TRACE(f.element);
        const auto s = parse(fullFile(f.element));
        for (const auto& g : kSettingsFields) {
            if (g.element == f.element) {
                EXPECT_EQ(s.*g.member, defaults.*g.member);
            } else {
                // Compared with the parsed full file and not with the written texts, because
                // reading may change a value.
                EXPECT_EQ(s.*g.member, full.*g.member) << g.element;
            }
        }
    }
}

TEST(CommunicationSettings, FirstNodeIsTheRoot) {
    // Something in front of the root: no element is found, all defaults.
    auto declared = loadCommunicationSettings(kData / "pargen_declaration.xml");
    ASSERT_TRUE(declared);
    EXPECT_EQ(*declared, defaultCommunicationSettings());
    // The comment takes the place of the root, so the hour 5 in the element after it is not found.
    EXPECT_EQ(parse("<!-- c --><Par_Gen><ED_Hour>5</ED_Hour></Par_Gen>"), defaultCommunicationSettings());

    // The root's name is not checked; the first child of a name counts.
    auto other = loadCommunicationSettings(kData / "pargen_other_root.xml");
    ASSERT_TRUE(other);
    // Starts from the defaults and sets the four values the file is expected to give. The 300 for
    // IP_1 stays, as reading does not check ranges.
    CommunicationSettings expected;
    expected.Select_Device = "1";
    expected.Ser_Modem = "2";
    expected.ED_Hour = "07";
    expected.IP_1 = "300";
    EXPECT_EQ(*other, expected);
    EXPECT_EQ(parse("<P><ED_Min>1</ED_Min><ED_Min>2</ED_Min></P>").ED_Min, "1");
}

TEST(CommunicationSettings, NotWellFormedIsAnErrorNamingTheFile) {
    const auto path = kData / "pargen_broken.xml";
    // The same kind of error is expected from a file, from a text and from an empty text, each
    // with the path in front and a position behind.
    for (const auto& r : {loadCommunicationSettings(path),
                          parseCommunicationSettings("<Par_Gen><ED_Hour>1</Par_Gen>", path.string()),
                          parseCommunicationSettings("", path.string())}) {
        ASSERT_FALSE(r);
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the path.
        EXPECT_EQ(r.error().message.rfind(path.string() + ": not well-formed XML: ", 0), 0u) << r.error().message;
        EXPECT_NE(r.error().message.find(" at line 1, column "), std::string::npos);
        EXPECT_EQ(r.error().kind, ErrorKind::NotWellFormed);
    }
    // A "%" in the path is text like any other.
    TempFolder dir;
    // The folder name would garble the message if the path were ever used as a printf format.
    const auto odd = dir.path() / "p%d %s" / "pargen.xml";
    fs::create_directories(odd.parent_path());
    ASSERT_TRUE(util::writeFileAtomic(odd, "<Par_Gen><ED_Hour>1</Par_Gen>"));
    // The two start tags take 9 characters each and the "1" is the 19th, so the name in the
    // closing tag begins at column 22.
    EXPECT_EQ(loadCommunicationSettings(odd).error().message,
              odd.string() + ": not well-formed XML: Start-end tags mismatch at line 1, column 22");
}

TEST(CommunicationSettings, SaveFailureIsReported) {
    TempFolder dir;
    // The parent folder is missing: saving must report that and not create the folder.
    EXPECT_FALSE(saveCommunicationSettings({}, dir.path() / "missing" / "pargen.xml"));
}

// The three readers of the device size differ on unusual texts.
TEST(CommunicationSettings, DeviceSizeReaders) {
    TempFolder dir;
    const auto path = dir.path() / "pargen.xml";
    struct Case {
        std::optional<std::string> content;  // nothing: no file
        bool dialogSmall;
        bool editorSmall;
        int imageSize;
    };
    // With "2" the dialog says small, as it is not "0"; the editor says large, as it is not "1";
    // and the image size is 2. An XML declaration in front hides the element from all three, which
    // then act as if it were absent.
    const std::vector<Case> cases = {
        {std::nullopt, false, false, 0},
        {"<Par_Gen/>", false, false, 0},
        {"<Par_Gen><Select_Device>0</Select_Device></Par_Gen>", false, false, 0},
        {"<Par_Gen><Select_Device>1</Select_Device></Par_Gen>", true, true, 1},
        {"<Par_Gen><Select_Device>2</Select_Device></Par_Gen>", true, false, 2},
        {"<Par_Gen><Select_Device>abc</Select_Device></Par_Gen>", true, false, 0},
        {"<Par_Gen><Select_Device></Select_Device></Par_Gen>", true, false, 0},
        {"<?xml version=\"1.0\"?><Par_Gen><Select_Device>1</Select_Device></Par_Gen>", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.value_or("<no file>"));
        std::error_code ec;
        // Clears the previous case's file, which matters for a case that wants none. The form with
        // an error code does not throw.
        fs::remove(path, ec);
        if (c.content) {
            ASSERT_TRUE(util::writeFileAtomic(path, *c.content));
        }
        EXPECT_EQ(dialogDeviceIsSmall(path).value(), c.dialogSmall);
        EXPECT_EQ(mbusEditorDeviceIsSmall(path), c.editorSmall);
        EXPECT_EQ(imageDeviceSize(path).value(), c.imageSize);
    }
    // A broken file: the dialog and the build fail, the editor assumes large.
    ASSERT_TRUE(util::writeFileAtomic(path, "<Par_Gen><Select_Device>1</Par_Gen>"));
    // For the dialog and the image size, false here means that there is no result at all; for the
    // editor it is the answer "large".
    EXPECT_FALSE(dialogDeviceIsSmall(path));
    EXPECT_FALSE(mbusEditorDeviceIsSmall(path));
    EXPECT_FALSE(imageDeviceSize(path));
}

}  // namespace
}  // namespace kelvaro::core::settings
