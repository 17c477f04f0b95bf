/*
 * Pins down the warnings of the project check word for word, and compares them with the image
 * built from the same project. The helpers nest, var() in node() in group() in network(), and each
 * starts from values that raise no warning, so a case differs from a clean project only in the
 * changes it lists. Project writes the resulting texts to a temporary folder, which checkProject
 * then reads. One test compares the complete list of messages, one decodes the image to see that
 * the stored values are those the messages name, and one follows a problem back to its line and
 * its indices.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/images/image_decoder.h"
#include "core/project/project_check.h"
#include "image_test_support.h"

namespace kelvaro::core::project {
namespace {

namespace fs = std::filesystem;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Attributes as the editor writes them, with changes: "Name=value" sets one
// (added when absent), "Name" alone drops it.
std::string attributes(Attributes attrs, const std::vector<std::string>& changes) {
    // Changes apply in order to the function's own copy of the list, so the defaults of the
    // callers stay as they are and a later change to the same name wins.
    for (const std::string& c : changes) {
        const auto eq = c.find('=');
        // Without "=" the position is npos and substr takes the whole text as the name. Only the
        // first "=" splits, so a value may contain more of them.
        const std::string name = c.substr(0, eq);
        // The old entry goes in both cases: for a drop that is all there is to do, and for a new
        // value it avoids writing the attribute twice, which XML does not allow.
        std::erase_if(attrs, [&](const auto& a) { return a.first == name; });
        // A changed attribute moves to the end of the tag, which is harmless because attribute
        // order has no meaning in XML. "Descrizione=" stores an empty value, unlike "Descrizione",
        // which leaves the attribute out; the cases expect different warnings for the two.
        if (eq != std::string::npos) attrs.emplace_back(name, c.substr(eq + 1));
    }
    std::string text;
    // Nothing is escaped here, so a change must not bring in quotes, "<" or a bare ampersand.
    for (const auto& [name, value] : attrs) text += " " + name + "=\"" + value + "\"";
    return text;
}

// The default variable is enabled, and its Type and Dim are valid. With Dim 2 its Length is not
// used, so a case about Length has to set Dim=7 as well.
std::string var(const std::vector<std::string>& changes = {}) {
    return "<Variabile" +
           attributes({{"Enable", "1"}, {"Desc", "Heat"}, {"Type", "0"}, {"Fun_Field", "0"}, {"Dim", "2"},
                       {"Unit", "0"}, {"StoNumber", "0"}, {"Tariff", "0"}, {"VIFE", "0"}, {"VIF_ASCII", ""},
                       {"Length", "0"}, {"Position", "1"}},
                      changes) +
           "/>";
}

// The default node is reached by its primary address 5 and labelled by its Descrizione. The vars
// text replaces the default variable instead of adding to it, so a case that wants a second
// variable passes var() + var(...).
std::string node(const std::vector<std::string>& changes = {}, const std::string& vars = var()) {
    return "<Nodo" +
           attributes({{"ID", "5"}, {"Secondary_address", "12345678"}, {"Type_ID", "1"}, {"Descrizione", "Boiler"},
                       {"Send_SND_NKE", "0"}, {"Reset_App", "0"}, {"Desc_or_Field", "0"}, {"F1_User", ""},
                       {"F2_Scale", ""}, {"F3_Floor", ""}, {"F4_Flat", ""}, {"Var_List_Type", "0"}},
                      changes) +
           ">" + vars + "</Nodo>";
}

// Both settings are indices into the editor's lists, not rates: "3" and "1" show up in the
// messages as 2400 baud and EVEN, "5" and "0" as 9600 baud and NONE. An empty nodes text gives a
// group without nodes.
std::string group(const std::string& nodes = node(), const char* baud = "3", const char* parity = "1") {
    return std::string("<Group Baudrate=\"") + baud + "\" Parity=\"" + parity + "\">" + nodes + "</Group>";
}

// No helper adds a line break, so the whole network is on one line unless a test puts breaks in
// itself.
std::string network(const std::string& groups = group(), const std::string& title = "Plant") {
    return "<M-Bus_Network Title=\"" + title + "\">" + groups + "</M-Bus_Network>";
}

// The folder is a member, so it lives as long as the Project; a test must keep the object while it
// checks the path.
struct Project {
    TempFolder dir;
    Project(const std::string& pargen, const std::string& mbus) {
        fs::create_directory(dir.path() / "bin");
        test::writeScratchFile(dir.path() / "pargen.xml", pargen);
        test::writeScratchFile(dir.path() / "M_Bus.xml", mbus);
    }
};

// This prefix fits only a node whose group, ID and description are the defaults and which is
// addressed by its primary address. Cases that change one of these spell out the whole message.
const std::string kNode = "M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (ID 5 - Boiler): ";
// Dropping the last two characters removes the ": " after the node, so the variable can follow:
// "(ID 5 - Boiler)" becomes "(ID 5 - Boiler), variable 1 (Heat): ". It is built from kNode and so
// has to be defined after it.
const std::string kVar = kNode.substr(0, kNode.size() - 2) + ", variable 1 (Heat): ";

// Every warning as the user reads it, for projects that build: the project
// has no error and exactly these warnings.
TEST(DeviceWarnings, SayWhatTheDeviceGets) {
    struct Case {
        const char* what;
        // Changes to the default settings. These are views, so the text behind each must outlive
        // the table: a literal does, a temporary string would not.
        std::vector<std::string_view> pargen;
        std::string mbus;
        // Complete and in the order of the check's own list, so an extra warning or a swapped pair
        // fails the case too.
        std::vector<std::string> warnings;
    };
    // A named string that stays alive until the loop is done, since the cases hold views of it.
    const std::string small = "Select_Device=1";
    // The stored numbers follow from the field sizes. One byte keeps the value modulo 256, so 300
    // becomes 44, 261 becomes 5 and 256 becomes 0. A 32-bit field turns 4294967296 into 0 and -1
    // into 4294967295. This is also why ID 261 clashes with ID 5. Cases with an empty list cover
    // the clean project and odd values that the device does not use with the chosen settings.
    const std::vector<Case> cases = {
        {"as the editor writes it", {}, network(), {}},
        {"primary address beyond a byte", {}, network(group(node({"ID=300"}))),
         {"M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (ID 300 - Boiler): ID 300 is outside 1..250; it is stored "
          "as 44"}},
        {"primary address 0", {}, network(group(node({"ID=0"}))),
         {"M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (ID 0 - Boiler): ID 0 is outside 1..250; it is stored as 0"}},
        {"address kind 3", {}, network(group(node({"Type_ID=3"}))),
         {"M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (Secondary ID 12345678 - Boiler): Type_ID 3 is neither 1 "
          "(primary address) nor 2 (secondary address); the device addresses the meter by its secondary address and "
          "stores address kind 2"}},
        {"address kind missing", {}, network(group(node({"Type_ID"}))),
         {kNode + "Type_ID is missing; it is taken as 1 (primary address)"}},
        {"several values missing", {},
         network(group(node({"Type_ID", "Send_SND_NKE", "Desc_or_Field"}, var({"Unit", "StoNumber", "VIFE"})))),
         {kNode + "missing values are taken as their defaults: Type_ID 1 (primary address), Send_SND_NKE 0, "
                  "Desc_or_Field 0 (labelled by Descrizione)",
          kVar + "missing values are taken as their defaults: Unit 0, StoNumber 0, VIFE 0"}},
        {"secondary address of 9 digits", {}, network(group(node({"Type_ID=2", "Secondary_address=123456789"}))),
         {"M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (Secondary ID 123456789 - Boiler): Secondary_address "
          "123456789 is outside 0..99999999; the device gets its last 8 digits, 23456789"}},
        {"secondary address twice in a group", {},
         network(group(node({"Type_ID=2"}) + node({"Type_ID=2", "Descrizione=Twin"}))),
         {"M_Bus.xml: group 1 (2400 baud, EVEN), node 2 (Secondary ID 12345678 - Twin): secondary address 12345678 "
          "is also the address of group 1 (2400 baud, EVEN), node 1 (Secondary ID 12345678 - Boiler); the device "
          "polls both nodes at it"}},
        {"two IDs with one low byte", {}, network(group(node() + node({"ID=261", "Descrizione=Twin"}))),
         {"M_Bus.xml: group 1 (2400 baud, EVEN), node 2 (ID 261 - Twin): ID 261 is outside 1..250; it is stored as 5",
          "M_Bus.xml: group 1 (2400 baud, EVEN), node 2 (ID 261 - Twin): ID 5 is also the address of group 1 (2400 "
          "baud, EVEN), node 1 (ID 5 - Boiler); the device polls both nodes at it"}},
        {"two groups with one line setting", {}, network(group() + group(node({"ID=6"}))),
         {"M_Bus.xml: group 2 (2400 baud, EVEN): the line setting is that of group 1 (2400 baud, EVEN) too; the "
          "device polls the meters of both groups with it"}},
        {"one primary address on two line settings", {}, network(group() + group(node(), "5", "0")),
         {"M_Bus.xml: group 2 (9600 baud, NONE), node 1 (ID 5 - Boiler): ID Node M-Bus 5 is used in group 1 (2400 "
          "baud, EVEN) too: the groups share one M-Bus line, so both meters would answer"}},
        {"baud rate outside its list", {}, network(group(node(), "9")),
         {"M_Bus.xml: group 1 (Baudrate 9, EVEN): Baudrate 9 is outside 0..7; it is stored as 9"}},
        {"flags other than 0 or 1", {}, network(group(node({"Send_SND_NKE=2", "Reset_App=256"}))),
         {kNode + "Send_SND_NKE 2 is outside 0..1; it is stored as 2",
          kNode + "Reset_App 256 is outside 0..1; it is stored as 0"}},
        {"label kind 2", {}, network(group(node({"Desc_or_Field=2", "F1_User=Rossi"}))),
         {kNode + "Desc_or_Field 2 is neither 0 nor 1; the node is labelled by its data fields (F1_User to F4_Flat)"}},
        {"data field without attribute", {}, network(group(node({"Desc_or_Field=1", "F4_Flat"}))),
         {kNode + "F4_Flat is missing; it is taken as empty"}},
        {"node without Descrizione", {}, network(group(node({"Descrizione"}))),
         {"M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (ID 5): Descrizione is missing; the device gets an empty "
          "description, but the M-Bus editor stops reading the network here"}},
        {"empty description", {}, network(group(node({"Descrizione="}))),
         {"M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (ID 5): the node has no description"}},
        {"description longer than the editor takes", {}, network(group(node({"Descrizione=" + std::string(60, 'd')}))),
         {"M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (ID 5 - " + std::string(60, 'd') +
          "): Descrizione has 60 characters; the M-Bus editor takes at most 50, the device gets them all"}},
        {"title outside the code page", {}, network(group(), "Ω plant"),
         {"M_Bus.xml: title: Title holds characters outside Windows-1252; the device gets \"?\" for each"}},
        {"node without enabled variable", {}, network(group(node({}, var({"Enable=0"})) + node({"ID=6"}))),
         {"M_Bus.xml: group 1 (2400 baud, EVEN), node 1 (ID 5 - Boiler): the node has no enabled variable; the device "
          "does not poll it"}},
        {"group without nodes", {}, network(group() + group("", "5", "0")),
         {"M_Bus.xml: group 2 (9600 baud, NONE): the group has no nodes; it is left out of the image"}},
        {"disabled variable without Type and Dim", {},
         network(group(node({}, var() + var({"Enable=0", "Desc=Spare", "Type", "Dim=x"})))),
         {kNode.substr(0, kNode.size() - 2) + ", variable 2 (Spare): Type is missing; the variable is not enabled, so "
                                              "the device does not need it, but the M-Bus editor stops reading the "
                                              "network here",
          kNode.substr(0, kNode.size() - 2) + ", variable 2 (Spare): Dim \"x\" is not a number; the variable is not "
                                              "enabled, so the device does not need it, but the M-Bus editor stops "
                                              "reading the network here"}},
        {"Enable other than 0 or 1", {}, network(group(node({}, var() + var({"Enable=true", "Desc=Spare"})))),
         {kNode.substr(0, kNode.size() - 2) +
          ", variable 2 (Spare): Enable \"true\" is not 1; the variable is left out of the image"}},
        {"variable values beyond their fields", {},
         network(group(node({}, var({"Type=300", "Fun_Field=4", "Dim=9", "Unit=11", "Tariff=-1",
                                     "StoNumber=4294967296", "VIFE=x"})))),
         {kVar + "Type 300 is outside 0..25; it is stored as 44", kVar + "Fun_Field 4 is outside 0..3; it is stored as 4",
          kVar + "Dim 9 is outside 0..7; the device gets data field code 2",
          kVar + "Unit 11 is outside 0..10; it is stored as 11",
          kVar + "StoNumber 4294967296 is outside 0..4294967295; it is stored as 0",
          kVar + "Tariff -1 is outside 0..1048575; it is stored as 4294967295",
          kVar + "VIFE \"x\" is not a number; it is stored as 0"}},
        {"variable length beyond a byte", {}, network(group(node({}, var({"Dim=7", "Length=300"})))),
         {kVar + "Length 300 is outside 0..191; it is stored as 44"}},
        {"length of a fixed size is not used", {}, network(group(node({}, var({"Length=300"})))), {}},
        {"optional values missing", {}, network(group(node({}, var({"Unit", "VIF_ASCII", "Type=21"})))),
         {kVar + "missing values are taken as their defaults: Unit 0, VIF_ASCII empty"}},
        {"small device: position missing or outside", {small},
         network(group(node({"Var_List_Type=1"}, var({"Position"}) + var({"Position=0", "Desc=Flow"})))),
         {kVar + "Position is missing; it is taken as 1",
          kNode.substr(0, kNode.size() - 2) + ", variable 2 (Flow): Position 0 is outside 1..100; it is stored as 0"}},
        {"position of a by-type list not used", {small}, network(group(node({}, var({"Position=0"})))), {}},
        {"large device: list type not used", {}, network(group(node({"Var_List_Type=1"}, var({"Position=0"})))), {}},
        {"settings: a time of the period in use", {"MBUS_Opzione=3", "ED_Hour=25"}, network(),
         {"pargen.xml: ED_Hour (E_ED_HH): Error Every Day!! Hour must be between 0 and 23. The device gets 25."}},
        {"settings: a time of another period", {"MBUS_Opzione=3", "EW_Min=60"}, network(),
         {"pargen.xml: EW_Min (E_EW_MM): Error Every Week!! Minute must be between 0 and 59. The device does not use "
          "it with these settings."}},
        {"settings: Identify not a number", {"Identify=abc"}, network(),
         {"pargen.xml: Identify (E_Identify): Error Identify!! Identify must be between 0 and 9999. The device gets "
          "0."}},
        {"settings: IP of the small device", {small, "IP_4=300"}, network(),
         {"pargen.xml: IP_4 (E_IP_4): Error Ethernet!! IP 4 must be between 0 and 255. The device gets 44."}},
        {"settings: period beyond the list", {"MBUS_Opzione=7"}, network(),
         {"pargen.xml: MBUS_Opzione 7 is outside 0..6; the device gets no request time (the settings block is 8 "
          "bytes)"}},
        {"settings: optional elements missing", {"En_Log", "EOF=x"}, network(),
         {"pargen.xml: En_Log is missing; it is taken as 0", "pargen.xml: EOF \"x\" is not a number; it is stored as 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written anew for each case, so nothing carries over from the one before.
        Project p(test::pargenXml(c.pargen), c.mbus);
        const ProjectCheck check = checkProject(p.dir.path());
        std::vector<std::string> warnings;
        for (const Problem& problem : check.problems) {
            // The message is printed on failure because an error here means that the case's
            // project would not build at all.
            EXPECT_EQ(problem.severity, Severity::Warning) << problem.message;
            warnings.push_back(problem.message);
        }
        // Compared after the loop as whole lists, so a failure shows all the messages of the case
        // side by side with the expected ones.
        EXPECT_EQ(warnings, c.warnings);
        // Warnings must not stop the build, so the images have to be there even for the oddest
        // case.
        EXPECT_TRUE(check.images);
    }
}

// What a warning says is stored is what the image holds.
TEST(DeviceWarnings, TheImageHoldsWhatTheyName) {
    // One group with two nodes covers four stored values at once: a primary address, a tariff and
    // a size code in the first node, and a secondary address in the second.
    Project p(test::pargenXml(),
              network(group(node({"ID=300"}, var({"Tariff=-1", "Dim=9"})) +
                            node({"Type_ID=2", "Secondary_address=123456789"}))));
    const ProjectCheck check = checkProject(p.dir.path());
    // The images are optional and are dereferenced next, so the test has to stop here if the build
    // failed.
    ASSERT_TRUE(check.images);
    const auto image = images::decodeNetworkImage(check.images->bank, false);
    ASSERT_TRUE(image);
    // A reference into the decoded image, which must stay alive for the checks below. at() throws
    // when an entry is absent, so a short image fails the test instead of reading past the end.
    const auto& nodes = image->groups.at(0).nodes;
    // 300 is 256 + 44, and 44 is what one byte keeps.
    EXPECT_EQ(nodes.at(0).address[3], 44);
    // -1 wraps around to the highest unsigned 32-bit number.
    EXPECT_EQ(nodes.at(0).variables.at(0).tariff, 4294967295u);
    // Dim 9 is not cut down to a byte like the other values; it falls back to a code that exists.
    EXPECT_EQ(nodes.at(0).variables.at(0).dataFieldCode, 2);
    // The last 8 digits are the remainder after dividing by 100000000: 123456789 leaves 23456789.
    EXPECT_EQ(nodes.at(1).secondaryAddress, 23456789u);
}

// A warning names its element's line and its place in the tree, so that
// the configurator can open the editor there.
TEST(DeviceWarnings, CarryLineAndPlace) {
    Project p(test::pargenXml(), "<M-Bus_Network Title=\"T\">\n" + group(node() + "\n" + node({"ID=300"}, var() + "\n" + var({"Unit=11"}))) +
                                     "</M-Bus_Network>");
    const ProjectCheck check = checkProject(p.dir.path());
    // The entries are read by index below, so a wrong count has to end the test first.
    ASSERT_EQ(check.problems.size(), 2u);
    EXPECT_EQ(check.problems[0].where.line, 3);
    // The place is given without the file name that opens the message text.
    EXPECT_EQ(check.problems[0].where.item, "group 1 (2400 baud, EVEN), node 2 (ID 300 - Boiler)");
    // The indices count from 0 while the text counts from 1: group 0 is "group 1", and node 1
    // below is "node 2".
    EXPECT_EQ(check.problems[0].group, 0u);
    EXPECT_EQ(check.problems[0].node, 1u);
    // The ID belongs to the node itself, so there is no variable to point at; an index of 0 would
    // mean the first variable.
    EXPECT_EQ(check.problems[0].variable, std::nullopt);
    EXPECT_EQ(check.problems[1].where.line, 4);
    EXPECT_EQ(check.problems[1].variable, 1u);
}

}  // namespace
}  // namespace kelvaro::core::project
