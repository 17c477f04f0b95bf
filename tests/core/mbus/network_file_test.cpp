/*
 * Checks how a network becomes the XML text of M_Bus.xml and comes back. The serialize and parse
 * calls work on text alone, while the write and read calls take a project folder and add the file
 * name themselves. A read returns a network and an optional error together, so a failure can still
 * carry the part read before it. Tests therefore check complete() first, then the value, and often
 * serialize again to compare bytes. Tests that touch the disk work in a temporary folder of their
 * own.
 */
#include "core/mbus/network_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/util/atomic_file.h"
#include "core/util/file_read.h"
#include "core/workspace/temp_folder.h"

namespace kelvaro::core::mbus {
namespace {

namespace fs = std::filesystem;

// An unreadable fixture is recorded as a failure but returns an empty text, so the calling test
// runs on and may report further failures that stem from the same cause.
std::string fixture(const char* name) {
    auto bytes = util::readFile(fs::path(KELVARO_TEST_DATA_DIR) / "mbus" / name);
    EXPECT_TRUE(bytes.has_value()) << name;
    return bytes.value_or("");
}

// Plant, 2400 baud EVEN, meter 5 "Boiler" with the enabled variable "Heat":
// Energy (Wh), instantaneous, 32-bit.
TMBusNetwork plantExample() {
    TMBusNetwork net;
    net.Title = "Plant";
    // Both arguments are table indices, not values: 3 selects 2400 among the baud rates and 1
    // selects EVEN among the parities.
    TBaud& group = net.addGroup(3, 1);
    TNodo node;
    node.ID = 5;
    node.Descrizione = "Boiler";
    // The local node is moved from here, so the variable has to be added through the returned
    // reference to reach the stored meter.
    TNodo& meter = group.addNode(std::move(node));
    // Fields not set below keep the defaults of TVariabile, and the comparisons with the fixture
    // depend on them.
    TVariabile heat;
    heat.Enable = true;
    heat.Desc = "Heat";
    heat.Dim = 2;
    meter.addVariable(heat);
    return net;
}

TEST(NetworkFile, ExampleIsWrittenByteForByte) {
    EXPECT_EQ(serializeNetwork(plantExample()), fixture("example.xml"));

    TempFolder dir;
    ASSERT_TRUE(writeNetwork(plantExample(), dir.path()).has_value());
    EXPECT_EQ(util::readFile(dir.path() / "M_Bus.xml").value_or(""), fixture("example.xml"));
}

TEST(NetworkFile, ExampleReadsBackAndRoundTripsExactly) {
    TempFolder dir;
    ASSERT_TRUE(util::writeFileAtomic(dir.path() / "M_Bus.xml", fixture("example.xml")).has_value());
    NetworkRead read = readNetwork(dir.path());
    // The streamed message is evaluated only when the assertion fails, so error is dereferenced
    // only for an incomplete read.
    ASSERT_TRUE(read.complete()) << read.error->message;
    EXPECT_TRUE(read.value.sameAs(plantExample()));
    EXPECT_EQ(serializeNetwork(read.value), fixture("example.xml"));
}

TEST(NetworkFile, ElementNamesWhitespaceAndDeclarationDoNotMatter) {
    NetworkRead read = parseNetwork(fixture("example_indented.xml"));
    ASSERT_TRUE(read.complete()) << read.error->message;
    EXPECT_TRUE(read.value.sameAs(plantExample()));
    // The layout of the source is not remembered: the indented input comes out as the same bytes
    // as the compact example.
    EXPECT_EQ(serializeNetwork(read.value), fixture("example.xml"));
}

TEST(NetworkFile, MissingFileIsAnEmptyNetworkWithoutError) {
    TempFolder dir;
    NetworkRead read = readNetwork(dir.path());
    // Absence counts as a complete read. A path that exists but cannot be read gives an error
    // instead, as FileErrorsNameTheFile shows with a folder of that name.
    EXPECT_TRUE(read.complete());
    EXPECT_EQ(read.value.Title, "");
    EXPECT_TRUE(read.value.groups.empty());
}

TEST(NetworkFile, NetworkWithoutGroupsIsTheRootWithItsTitle) {
    TMBusNetwork net;
    net.Title = "Empty";
    EXPECT_EQ(serializeNetwork(net), R"(<M-Bus_Network Title="Empty"/>)");
    NetworkRead read = parseNetwork(serializeNetwork(net));
    ASSERT_TRUE(read.complete());
    EXPECT_TRUE(read.value.sameAs(net));
    // An empty title is still written as an attribute, not left out.
    EXPECT_EQ(serializeNetwork(TMBusNetwork{}), R"(<M-Bus_Network Title=""/>)");
}

TEST(NetworkFile, OptionalAttributesMissingOrNotNumbersTakeTheirDefaults) {
    NetworkRead read = parseNetwork(fixture("defaults_only.xml"));
    ASSERT_TRUE(read.complete()) << read.error->message;
    EXPECT_EQ(read.value.Title, "");
    ASSERT_EQ(read.value.groups.size(), 1u);
    const TBaud& g = *read.value.groups[0];
    ASSERT_EQ(g.nodes.size(), 2u);
    // Both nodes must end with the same defaults, and the trace names the node by its description
    // when one of them differs.
    for (const auto& n : g.nodes) {
        SCOPED_TRACE(n->Descrizione);
        EXPECT_EQ(n->Secondary_address, 0u);
        // The default kind is 1, not 0, so a node without a usable Type_ID takes part in the
        // primary address check by its ID.
        EXPECT_EQ(n->Type_ID, 1);
        EXPECT_EQ(n->Send_SND_NKE, 0);
        EXPECT_EQ(n->Reset_App, 0);
        EXPECT_EQ(n->Desc_or_Field, 0);
        EXPECT_EQ(n->F1_User, "");
        EXPECT_EQ(n->F4_Flat, "");
        EXPECT_EQ(n->Var_List_Type, 0);
        ASSERT_EQ(n->variables.size(), 1u);
        const TVariabile& v = *n->variables[0];
        EXPECT_FALSE(v.Enable);
        EXPECT_EQ(v.Unit, 0);
        EXPECT_EQ(v.StoNumber, 0u);
        EXPECT_EQ(v.Tariff, 0);
        EXPECT_EQ(v.VIFE, 0);
        EXPECT_EQ(v.VIF_ASCII, "");
        EXPECT_EQ(v.Length, 0);
        EXPECT_EQ(v.Position, 0);
    }
    // The required values must still arrive as read; this separates a node filled with defaults in
    // places from one that was never read.
    EXPECT_EQ(g.nodes[0]->ID, 7);
    EXPECT_EQ(g.nodes[0]->variables[0]->Type, 21);
    EXPECT_EQ(g.nodes[0]->variables[0]->Dim, 7);
    EXPECT_EQ(g.nodes[1]->variables[0]->Fun_Field, 2);
}

TEST(NetworkFile, OnlyTheTextOneEnablesAVariable) {
    struct Case {
        const char* attribute;
        bool enabled;
    };
    // The text itself is compared, not its numeric value: "01" and " 1" could both be read as the
    // number 1, yet they leave the variable disabled. A missing or odd value does not stop the
    // read either.
    for (const Case& c : {Case{R"(Enable="1")", true}, Case{R"(Enable="0")", false}, Case{R"(Enable="01")", false},
                          Case{R"(Enable="true")", false}, Case{R"(Enable="")", false}, Case{"", false},
                          Case{R"(Enable=" 1")", false}}) {
        // The short element names work because depth decides what an element is: root, group,
        // node, variable. The required attributes are all present, so Enable is the only thing
        // that varies.
        std::string xml = std::string(R"(<N><G Baudrate="0" Parity="0"><Nd Descrizione="" ID="1"><V )") +
                          c.attribute + R"( Desc="" Type="0" Fun_Field="0" Dim="0"/></Nd></G></N>)";
        NetworkRead read = parseNetwork(xml);
        ASSERT_TRUE(read.complete()) << xml;
        EXPECT_EQ(read.value.groups[0]->nodes[0]->variables[0]->Enable, c.enabled) << c.attribute;
    }
}

// Values outside the editor's ranges, both addresses of a node, the extremes
// of the unsigned fields and texts that need escaping all survive a write
// and a read unchanged.
TEST(NetworkFile, ValuesAreHeldAsTheyStandAcrossARoundTrip) {
    TMBusNetwork net;
    net.Title = "Tést & <Plant> \"A\" 'B' m³ °C €";
    // Indices 9 and 5 lie beyond the eight baud rates and three parities, and must be neither
    // clamped nor rejected. The group added last uses 7 and 2, the final valid index of each
    // table.
    TBaud& odd = net.addGroup(9, 5);
    TNodo primary;
    primary.ID = -7;
    primary.Type_ID = 1;
    primary.Secondary_address = 99999999;  // kept although kind 1
    primary.Descrizione = "";
    primary.Send_SND_NKE = 1;
    primary.Reset_App = 1;
    primary.Desc_or_Field = 1;
    primary.F1_User = "Rossi";
    primary.F2_Scale = "B";
    primary.F3_Floor = "3";
    primary.F4_Flat = "12a";
    primary.Var_List_Type = 1;
    TNodo& p = odd.addNode(std::move(primary));
    TVariabile v;
    // This is 2^32 - 1, the largest 32-bit unsigned value; a path through a signed 32-bit number
    // could not hold it.
    v.StoNumber = 4294967295u;
    v.Tariff = 1048575;
    v.VIFE = 125;
    v.Type = 21;
    v.VIF_ASCII = "kWh>";
    v.Dim = 7;
    v.Length = 191;
    v.Position = 100;
    v.Unit = 10;
    p.addVariable(v);
    TNodo secondary;
    secondary.ID = 250;  // kept although kind 2
    secondary.Type_ID = 2;
    secondary.Secondary_address = 4294967295u;
    odd.addNode(std::move(secondary));
    net.addGroup(7, 2);

    // The raw text is searched as well, because an error made alike in writing and reading would
    // cancel out in the round trip.
    const std::string xml = serializeNetwork(net);
    EXPECT_NE(xml.find(R"(StoNumber="4294967295")"), std::string::npos);
    EXPECT_NE(xml.find(R"(Secondary_address="99999999")"), std::string::npos);
    EXPECT_NE(xml.find(R"(ID="-7")"), std::string::npos);
    EXPECT_NE(xml.find("m³"), std::string::npos) << "texts are written as UTF-8";
    EXPECT_EQ(xml.find('\n'), std::string::npos);
    NetworkRead read = parseNetwork(xml);
    ASSERT_TRUE(read.complete()) << read.error->message;
    EXPECT_TRUE(read.value.sameAs(net));
    EXPECT_EQ(serializeNetwork(read.value), xml);
}

// A two-group file: the second group's third element fails in each case.
std::string networkWithFailure(const std::string& failingGroup, const std::string& failingNode,
                               const std::string& failingVariable) {
    // Each argument is the complete attribute list of its tag, so a case drops an attribute by
    // leaving it out of the string. Elements described as "after" follow the failing place, and a
    // further group closes the file; reading on past the failure would raise the counts that the
    // test compares.
    return std::string(R"(<M-Bus_Network Title="T">)") +
           R"(<Group Baudrate="0" Parity="0"><Nodo Descrizione="a" ID="1"/><Nodo Descrizione="b" ID="2"/></Group>)" +
           "<Group " + failingGroup + ">" +
           R"(<Nodo Descrizione="c" ID="3"><Variabile Desc="x" Type="0" Fun_Field="0" Dim="0"/>)" +
           R"(<Variabile Desc="y" Type="0" Fun_Field="0" Dim="0"/></Nodo>)" + "<Nodo " + failingNode + ">" +
           R"(<Variabile Desc="z" Type="0" Fun_Field="0" Dim="0"/>)" + "<Variabile " + failingVariable + "/>" +
           R"(<Variabile Desc="after" Type="0" Fun_Field="0" Dim="0"/></Nodo>)" +
           R"(<Nodo Descrizione="after" ID="9"/></Group>)" +
           R"(<Group Baudrate="5" Parity="2"><Nodo Descrizione="after" ID="10"/></Group></M-Bus_Network>)";
}

// Required attributes are strict where optional ones fall back to a default. An element is kept
// only if its own required attributes pass, but its parents and the siblings before it stay in the
// result.
TEST(NetworkFile, ARequiredValueThatFailsStopsTheReadingAtItsElement) {
    const std::string goodGroup = R"(Baudrate="1" Parity="1")";
    const std::string goodNode = R"(Descrizione="d" ID="4")";
    const std::string goodVar = R"(Desc="w" Type="1" Fun_Field="2" Dim="3")";
    struct Case {
        std::string group, node, variable;
        std::string expectedError;
        // What is left of the second group: -1 absent, else its node count;
        // and of its second node: -1 absent, else its variable count.
        int secondGroupNodes;
        int failingNodeVariables;
    };
    // With the ID "4x", the second group keeps only its first node, giving 1 and -1. With a
    // failing variable, the second node stays and holds just its first variable, giving 2 and 1.
    // The ID 2147483648 is one above the largest signed 32-bit value and is reported as not a
    // number instead of being wrapped or clamped.
    const Case cases[] = {
        {R"(Parity="1")", goodNode, goodVar, R"(group 2: the required attribute "Baudrate" is missing)", -1, -1},
        {R"(Baudrate="1")", goodNode, goodVar, R"(group 2: the required attribute "Parity" is missing)", -1, -1},
        {R"(Baudrate="fast" Parity="1")", goodNode, goodVar,
         R"(group 2: the attribute "Baudrate" is not a number: "fast")", -1, -1},
        {R"(Baudrate="1" Parity="")", goodNode, goodVar, R"(group 2: the attribute "Parity" is not a number: "")", -1,
         -1},
        {goodGroup, R"(ID="4")", goodVar, R"(group 2, node 2: the required attribute "Descrizione" is missing)", 1, -1},
        {goodGroup, R"(Descrizione="d")", goodVar, R"(group 2, node 2: the required attribute "ID" is missing)", 1,
         -1},
        {goodGroup, R"(Descrizione="d" ID="4x")", goodVar, R"(group 2, node 2: the attribute "ID" is not a number: "4x")",
         1, -1},
        {goodGroup, R"(Descrizione="d" ID="2147483648")", goodVar,
         R"(group 2, node 2: the attribute "ID" is not a number: "2147483648")", 1, -1},
        {goodGroup, goodNode, R"(Type="1" Fun_Field="2" Dim="3")",
         R"(group 2, node 2, variable 2: the required attribute "Desc" is missing)", 2, 1},
        {goodGroup, goodNode, R"(Desc="w" Fun_Field="2" Dim="3")",
         R"(group 2, node 2, variable 2: the required attribute "Type" is missing)", 2, 1},
        {goodGroup, goodNode, R"(Desc="w" Type="1" Dim="3")",
         R"(group 2, node 2, variable 2: the required attribute "Fun_Field" is missing)", 2, 1},
        {goodGroup, goodNode, R"(Desc="w" Type="1" Fun_Field="2")",
         R"(group 2, node 2, variable 2: the required attribute "Dim" is missing)", 2, 1},
        {goodGroup, goodNode, R"(Desc="w" Type="1" Fun_Field="2" Dim="0x3")",
         R"(group 2, node 2, variable 2: the attribute "Dim" is not a number: "0x3")", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedError);
        NetworkRead read = parseNetwork(networkWithFailure(c.group, c.node, c.variable));
        ASSERT_FALSE(read.complete());
        // parseNetwork knows no folder, so its message starts with the bare file name. The
        // positions in the message count from 1, unlike the vector indices below.
        EXPECT_EQ(read.error->message, "M_Bus.xml: " + c.expectedError);

        const TMBusNetwork& net = read.value;
        EXPECT_EQ(net.Title, "T");
        // The first group was read whole; nothing after the failure is there.
        ASSERT_EQ(net.groups.size(), c.secondGroupNodes < 0 ? 1u : 2u);
        EXPECT_EQ(net.groups[0]->nodes.size(), 2u);
        // Without a second group, groups[1] below would be out of range; the later continue guards
        // nodes[1] in the same way.
        if (c.secondGroupNodes < 0) continue;
        const TBaud& second = *net.groups[1];
        // The first group has 0 here, so a 1 proves that this is the failing group and that its
        // own attributes were taken before its children were read.
        EXPECT_EQ(second.Baudrate, 1);
        ASSERT_EQ(second.nodes.size(), static_cast<std::size_t>(c.secondGroupNodes));
        EXPECT_EQ(second.nodes[0]->variables.size(), 2u);
        if (c.failingNodeVariables < 0) continue;
        ASSERT_EQ(second.nodes[1]->variables.size(), static_cast<std::size_t>(c.failingNodeVariables));
        EXPECT_EQ(second.nodes[1]->variables[0]->Desc, "z");
    }
}

TEST(NetworkFile, NotWellFormedFileGivesTheParserErrorAndAnEmptyNetwork) {
    // In contrast to a failed required value, nothing is kept here: even a title that stands
    // before the bad place is dropped. Empty and blank texts count as malformed too, although a
    // missing file does not.
    for (const char* xml : {"<M-Bus_Network Title=\"T\">\n<Group Baudrate=\"1\" Parity=\"1\">\n</M-Bus_Network>",
                            "", "   \n", "<M-Bus_Network Title=\"T\"><Group Baudrate=1 Parity=\"1\"/></M-Bus_Network>",
                            "not xml at all"}) {
        SCOPED_TRACE(xml);
        NetworkRead read = parseNetwork(xml);
        ASSERT_FALSE(read.complete());
        // rfind with start position 0 can match only at the very beginning, which makes this a
        // prefix check; the parser's own reason after it may differ for each input.
        EXPECT_EQ(read.error->message.rfind("M_Bus.xml: not well-formed XML: ", 0), 0u) << read.error->message;
        EXPECT_EQ(read.value.Title, "");
        EXPECT_TRUE(read.value.groups.empty());
    }
    // The full parser text is compared only here. The closing A on the third line arrives while B
    // is still open, and column 3 is the letter A after the two opening characters, with lines and
    // columns counted from 1.
    NetworkRead mismatch = parseNetwork("<A Title=\"T\">\n<B Baudrate=\"1\" Parity=\"1\">\n</A>");
    EXPECT_EQ(mismatch.error->message, "M_Bus.xml: not well-formed XML: Start-end tags mismatch at line 3, column 3");
}

TEST(NetworkFile, FileErrorsNameTheFile) {
    TempFolder dir;
    // M_Bus.xml exists but is a folder: it cannot be read.
    fs::create_directory(dir.path() / "M_Bus.xml");
    NetworkRead read = readNetwork(dir.path());
    ASSERT_FALSE(read.complete());
    EXPECT_NE(read.error->message.find((dir.path() / "M_Bus.xml").string()), std::string::npos);

    // writeNetwork does not create the project folder; the caller must have it in place or gets an
    // error.
    const fs::path missingFolder = dir.path() / "no such project";
    auto written = writeNetwork(plantExample(), missingFolder);
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().message.find((missingFolder / "M_Bus.xml").string()), std::string::npos);

    fs::create_directory(dir.path() / "p");
    util::writeFileAtomic(dir.path() / "p" / "M_Bus.xml", "<A>").value();
    // Read through a folder, the same kind of parse error starts with the full path instead of the
    // bare file name.
    read = readNetwork(dir.path() / "p");
    ASSERT_FALSE(read.complete());
    EXPECT_EQ(read.error->message.rfind((dir.path() / "p" / "M_Bus.xml").string() + ": not well-formed XML", 0), 0u);
}

TEST(NetworkFile, WritingReplacesTheWholeFile) {
    TempFolder dir;
    // The old content is longer than the new and ends in a comment, so leftovers from overwriting
    // in place or appending would show in the comparison.
    ASSERT_TRUE(util::writeFileAtomic(dir.path() / "M_Bus.xml", fixture("example_indented.xml") + "<!-- tail -->")
                    .has_value());
    TMBusNetwork net;
    net.Title = "New";
    ASSERT_TRUE(writeNetwork(net, dir.path()).has_value());
    EXPECT_EQ(util::readFile(dir.path() / "M_Bus.xml").value_or(""), R"(<M-Bus_Network Title="New"/>)");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kelvaro::core::mbus
