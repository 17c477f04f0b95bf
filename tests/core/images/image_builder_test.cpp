/*
 * Checks, byte by byte, how the texts of pargen.xml and M_Bus.xml become a network image (bank)
 * and a parameter image (bank1K), and how a build with bad input fails. Most cases pass small XML
 * strings through build or buildError, then read the returned bytes at offsets worked out by
 * layoutOf, so the expected positions do not come from the code under test. The parameter image
 * tests also serialize a hand-filled ParameterBlock and compare it with one built from XML. The
 * last test goes through a real folder: build, write to bin, read back. Multi-byte offsets and
 * counts are little-endian.
 */
#include "core/images/image_builder.h"

#include <fstream>

#include <gtest/gtest.h>

#include "core/images/image_layout.h"
#include "image_test_support.h"

using namespace kelvaro::core::images;
using namespace kelvaro::test;
namespace fs = std::filesystem;

namespace {

// Returns the images of a build that must succeed. The string views point into the caller's
// strings, which outlive the call. The check is EXPECT rather than ASSERT because googletest's
// ASSERT macros need a function returning void, so a failed build is reported here and the test
// goes on with default-constructed images.
DeviceImages build(const std::optional<std::string>& pargen, const std::optional<std::string>& mbus) {
    auto r = buildImagesFromText(pargen ? std::optional<std::string_view>(*pargen) : std::nullopt,
                                 mbus ? std::optional<std::string_view>(*mbus) : std::nullopt);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
    return r.value_or(DeviceImages{});
}

// Counterpart of build for input that must be refused. If the build succeeds after all, the
// failure is recorded and an empty string comes back, so a comparison with the expected message
// fails as well instead of reading an error that does not exist.
std::string buildError(const std::optional<std::string>& pargen, const std::optional<std::string>& mbus) {
    auto r = buildImagesFromText(pargen ? std::optional<std::string_view>(*pargen) : std::nullopt,
                                 mbus ? std::optional<std::string_view>(*mbus) : std::nullopt);
    EXPECT_FALSE(r.has_value());
    return r ? std::string() : r.error().message;
}

// Smallest useful network: one group, one node at primary address 5, one enabled variable. Its
// title makes a title block of 7 bytes (length byte, five letters, semicolon), a number that
// MissingFilesGiveDefaults relies on.
const std::string kOneMeter = network("Plant", group(R"(Baudrate="3" Parity="1")",
                                                     node(R"(ID="5" Descrizione="Boiler")", variable())));

// Offsets of the records of a network image of G groups, N nodes, V variables.
struct Layout {
    // Start of the first node record, of the first variable record and of the text area. The three
    // regions follow each other without padding.
    std::size_t node0, var0, text0;
};
// The header takes 12 bytes and a group record 8. Node and variable records are each one byte
// longer on the small device. For one group, one node and three variables on the large device this
// gives node0 = 12 + 8 = 20, var0 = 20 + 18 = 38 and text0 = 38 + 3 * 19 = 95. The counts must
// include only what reaches the image, so disabled variables and nodes or groups left without any
// do not count.
Layout layoutOf(std::size_t g, std::size_t n, std::size_t v, bool small) {
    const std::size_t node0 = 12 + 8 * g;
    const std::size_t var0 = node0 + (small ? 19 : 18) * n;
    return {node0, var0, var0 + (small ? 20 : 19) * v};
}

}  // namespace

// A whole large-device image, byte for byte.
TEST(NetworkImage, LargeDeviceImageByteForByte) {
    // The node carries both a primary ID and a secondary address, with Type_ID 1, so the primary
    // one must win. The second variable has a distinct value in each field, so two swapped fields
    // would show up in the comparison.
    const std::string mbus = network(
        "Plant", group(R"(Baudrate="3" Parity="1")",
                       node(R"(ID="5" Secondary_address="777" Type_ID="1" Descrizione="Boiler")",
                            variable() + variable(R"(Type="21" Fun_Field="0" Dim="7" Unit="10" StoNumber="4294967295" )"
                                                  R"(Tariff="7" VIFE="3" VIF_ASCII="kWh" Length="10" Position="9")"))));
    const DeviceImages img = build(pargenXml({"Ser_Modem=2", "MBUS_Opzione=3", "ED_Hour=12", "ED_Min=30", "En_Log=1",
                                              "Identify=300"}),
                                   mbus);
    // The three header words lead to the group table, the settings block and the title. Here: 12 +
    // 8 + 18 + 2 * 19 = 76 for the node text, 76 + 14 = 90 for the VIF text, 90 + 3 = 93 (5D) for
    // the settings and 93 + 13 = 106 (6A) for the title. The title's length byte counts its
    // closing semicolon, hence 06 for five letters.
    const std::string expected = hexBytes(
        "0C000000 5D000000 6A000000"
        "03 01 0100 14000000"                                  // group: 2400 baud, EVEN, 1 node at 20
        "00000005 0200 26000000 00 00 0E 4C000000 00"          // node: primary 5, 2 variables at 38, text 14 at 76
        "00 00 04 00 00000000 00000000 00 00 00 5A000000"      // 32-bit, no VIF text
        "15 00 0D 0A FFFFFFFF 07000000 03 0A 03 5A000000"      // VIF in ASCII, variable length 10
        "426F696C65723B3B3B3B353B323B"                        // Boiler;;;;5;2;
        "68576B"                                              // hWk
        "02 03 0C 1E 00 00 00 01 01 01 2C01 00"               // settings block
        "06 506C616E743B");                                   // Plant;
    EXPECT_EQ(img.bank, expected);
    EXPECT_EQ(img.deviceSize, 0);
    EXPECT_TRUE(img.bank1K.empty());
}

TEST(NetworkImage, HeaderOffsetsFollowTheRecordCountsForBothSizes) {
    // Two groups with two and one nodes, holding two, one and one variables. The uneven counts
    // make an offset wrong if it is computed from the wrong group or node.
    const std::string mbus = network(
        "T", group(R"(Baudrate="0" Parity="0")",
                   node(R"(ID="1" Descrizione="a")", variable() + variable()) +
                       node(R"(ID="2" Type_ID="2" Secondary_address="12345678" Descrizione="bb")", variable())) +
                 group(R"(Baudrate="5" Parity="2")",
                       node(R"(ID="3" Descrizione="")", variable(R"(Type="21" Fun_Field="0" Dim="0" VIF_ASCII="m3")"))));
    // The same network is built for both sizes; the texts are identical, so the offsets differ
    // only through the longer node and variable records.
    for (int size : {0, 1}) {
        SCOPED_TRACE(size);
        const DeviceImages img = build(pargenXml({size == 1 ? "Select_Device=1" : "Select_Device=0"}), mbus);
        const bool small = size == 1;
        // Node texts: "a;;;;1;2;" 9, "bb;;;;12345678;1;" 17, ";;;;3;1;" 8; VIF text 2.
        const std::size_t texts = 9 + 17 + 8 + 2;
        // Two groups, three nodes and four variables: 12 + 16 + 54 + 76 + 36 = 194 on the large
        // device, 12 + 16 + 57 + 80 + 36 = 201 on the small one. The settings block then adds 13
        // bytes and the title block 3: length byte, T and semicolon.
        const std::size_t settings = 12 + 8 * 2 + (small ? 19 : 18) * 3 + (small ? 20 : 19) * 4 + texts;
        EXPECT_EQ(u32At(img.bank, 0), 12u);
        EXPECT_EQ(u32At(img.bank, 4), settings);
        EXPECT_EQ(u32At(img.bank, 8), settings + 13);
        EXPECT_EQ(img.bank.size(), settings + 13 + 3);
        EXPECT_EQ(img.bank1K.size(), small ? 2048u : 0u);
        // The second group's nodes follow the first group's two.
        const Layout l = layoutOf(2, 3, 4, small);
        EXPECT_EQ(u32At(img.bank, 12 + 4), l.node0);
        // Node records lie in one table shared by the groups, so the second group's offset skips
        // the two nodes of the first: 28 + 2 * 18 = 64 on the large device.
        EXPECT_EQ(u32At(img.bank, 20 + 4), l.node0 + (small ? 19 : 18) * 2);
        EXPECT_EQ(u8At(img.bank, 21), small ? 1u : 2u);  // ODD is 1 on the small device
    }
}

TEST(NetworkImage, AddressesAndNodeTexts) {
    // Each case yields the four address bytes of the node record, the node text and the address
    // kind, which is 0 for a primary address and 1 for a secondary one.
    struct Case {
        std::string attrs;
        std::string addressBytes;
        std::string text;
        unsigned kind = 1;  // the record's address kind byte
    };
    // A secondary address is packed two decimal digits to a byte, so 1234 becomes 00 00 12 34,
    // while a primary address is a plain number in the last byte, so 250 becomes FA. The text ends
    // with the address and the variable count; a secondary address is padded there to at least
    // eight digits, a primary one is not. Without Type_ID the primary address is used even if a
    // secondary one is given. The value 99999999999 cut to 32 bits is 1215752191, whose packed
    // form loses the leading 12.
    const Case cases[] = {
        {R"(ID="5" Secondary_address="1234" Descrizione="Boiler")", "00000005", "Boiler;;;;5;3;", 0},
        {R"(ID="5" Type_ID="2" Secondary_address="1234" Descrizione="Boiler")", "00001234", "Boiler;;;;00001234;3;"},
        {R"(ID="5" Type_ID="2" Secondary_address="1234" Desc_or_Field="1" Descrizione="Boiler" F1_User="Rossi" )"
         R"(F2_Scale="A" F3_Floor="2" F4_Flat="15")",
         "00001234", "Rossi;A;2;15;00001234;3;"},
        {R"(ID="5" Type_ID="2" Secondary_address="12345678" Descrizione="")", "12345678", ";;;;12345678;3;"},
        // Digits above the eighth are lost in the packed form, not in the text.
        {R"(ID="5" Type_ID="2" Secondary_address="4294967295" Descrizione="")", "94967295", ";;;;4294967295;3;"},
        // Read as a 64-bit number and cut to its low 32 bits: 2^32 + 5 gives 5.
        {R"(ID="5" Type_ID="2" Secondary_address="4294967301" Descrizione="")", "00000005", ";;;;00000005;3;"},
        {R"(ID="5" Type_ID="2" Secondary_address="99999999999" Descrizione="")", "15752191", ";;;;1215752191;3;"},
        // Label mode with missing fields counts them as empty.
        {R"(ID="250" Desc_or_Field="1" Descrizione="x")", "000000FA", ";;;;250;3;", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        const DeviceImages img =
            build(std::nullopt, network("", group(R"(Baudrate="0" Parity="0")",
                                                  node(c.attrs, variable() + variable() + variable()))));
        // The node text comes first in the text area because this is the only node, so its stored
        // offset must equal text0. The three variables are there to give the text its final count
        // of 3.
        const Layout l = layoutOf(1, 1, 3, false);
        EXPECT_EQ(img.bank.substr(l.node0, 4), hexBytes(c.addressBytes));
        EXPECT_EQ(u8At(img.bank, l.node0 + 12), c.text.size());
        EXPECT_EQ(u32At(img.bank, l.node0 + 13), l.text0);
        EXPECT_EQ(img.bank.substr(l.text0, c.text.size()), c.text);
        EXPECT_EQ(u8At(img.bank, l.node0 + 17), c.kind);
    }
}

TEST(NetworkImage, DimMapsToTheDataFieldCodeAndLengthOnlyForVariableLength) {
    struct Case {
        const char* dim;
        unsigned code;
        unsigned length;
    };
    // The codes do not follow the order of Dim, so each value is listed. Values outside 0 to 7,
    // here 8 and -1, get the same code as Dim 1 instead of failing the build. Each case sets
    // Length to 10, yet it is kept for Dim 7 alone and stored as 0 otherwise.
    const Case cases[] = {{"0", 1, 0}, {"1", 2, 0}, {"2", 4, 0}, {"3", 7, 0}, {"4", 3, 0},
                          {"5", 6, 0}, {"6", 5, 0}, {"7", 13, 10}, {"8", 2, 0}, {"-1", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dim);
        const DeviceImages img = build(
            std::nullopt,
            network("", group(R"(Baudrate="0" Parity="0")",
                              node(R"(ID="1" Descrizione="")",
                                   variable(std::string(R"(Type="0" Fun_Field="0" Length="10" Dim=")") + c.dim + "\"")))));
        const std::size_t var0 = layoutOf(1, 1, 1, false).var0;
        EXPECT_EQ(u8At(img.bank, var0 + 2), c.code);
        EXPECT_EQ(u8At(img.bank, var0 + 13), c.length);
    }
}

TEST(NetworkImage, StorageNumberAndTariffKeepTheLow32BitsOfA64BitNumber) {
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    // Unlike required attributes, these two never fail the build here: text that is not wholly a
    // number, such as "7 " or a lone minus sign, gives 0. Negative numbers wrap in two's
    // complement, so -4294967295 keeps 1 in its low 32 bits. The last accepted value is
    // 9223372036854775807, the largest signed 64-bit number; one more gives 0.
    const Case cases[] = {{"4294967295", 0xFFFFFFFFu},        {"4294967296", 0},           {"4294967298", 2},
                          {"-1", 0xFFFFFFFFu},                {"-4294967295", 1},          {"9223372036854775807", 0xFFFFFFFFu},
                          {"-9223372036854775808", 0},        {"9223372036854775808", 0},  {"+7", 7},
                          {"7 ", 0},                          {"", 0},                     {"-", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both attributes get the same text, so one table checks two fields, at bytes 4 and 8 of
        // the variable record.
        const std::string attrs = std::string(R"(Type="0" Fun_Field="0" Dim="2" StoNumber=")") + c.text +
                                  R"(" Tariff=")" + c.text + "\"";
        const DeviceImages img = build(
            std::nullopt, network("", group(R"(Baudrate="0" Parity="0")", node(R"(ID="1" Descrizione="")", variable(attrs)))));
        const std::size_t var0 = layoutOf(1, 1, 1, false).var0;
        EXPECT_EQ(u32At(img.bank, var0 + 4), c.value);
        EXPECT_EQ(u32At(img.bank, var0 + 8), c.value);
    }
}

TEST(NetworkImage, VifTextIsStoredReversedOnlyForVifInAscii) {
    // Variables with Type 21 have their VIF text stored. The middle one has the attribute but Type
    // 0, so it must add no bytes between the other two texts.
    const DeviceImages img = build(
        std::nullopt,
        network("", group(R"(Baudrate="0" Parity="0")",
                          node(R"(ID="1" Descrizione="")",
                               variable(R"(Type="21" Fun_Field="0" Dim="2" VIF_ASCII="m3h")") +
                                   variable(R"(Type="0" Fun_Field="0" Dim="2" VIF_ASCII="m3h")") +
                                   variable(R"(Type="21" Fun_Field="0" Dim="2" VIF_ASCII="kWh")")))));
    const Layout l = layoutOf(1, 1, 3, false);
    // VIF texts start after the node texts. The single node text takes 8 bytes, so the first VIF
    // text begins at 95 + 8 = 103.
    const std::size_t vif0 = l.text0 + std::string(";;;;1;3;").size();
    EXPECT_EQ(u8At(img.bank, l.var0 + 14), 3u);
    EXPECT_EQ(u32At(img.bank, l.var0 + 15), vif0);
    // A variable without VIF text has length 0 but still holds a valid offset, namely where the
    // next text will start. That is why the second and third variables share the same offset.
    EXPECT_EQ(u8At(img.bank, l.var0 + 19 + 14), 0u);
    EXPECT_EQ(u32At(img.bank, l.var0 + 19 + 15), vif0 + 3);  // the offset of the next text
    EXPECT_EQ(u32At(img.bank, l.var0 + 38 + 15), vif0 + 3);
    EXPECT_EQ(img.bank.substr(vif0, 6), "h3mhWk");
    // The settings offset marks the end of the texts, so it also proves that nothing else was
    // added after the two VIF texts.
    EXPECT_EQ(u32At(img.bank, 4), vif0 + 6);
}

TEST(NetworkImage, OnlyEnabledVariablesAndTheirNodesAndGroupsArePresent) {
    // Three ways of not being enabled: Enable set to 0, set to the word true, and left out. The
    // last one also has an unusable Type and lacks Fun_Field and Dim, which must not matter
    // because a disabled variable's attributes are not read.
    const std::string disabled = R"(<Variabile Enable="0" Desc="" Type="0" Fun_Field="0" Dim="2"/>)"
                                 R"(<Variabile Enable="true" Desc="" Type="0" Fun_Field="0" Dim="2"/>)"
                                 R"(<Variabile Desc="" Type="x"/>)";
    const std::string pargen = pargenXml();
    const DeviceImages none = build(pargen, std::nullopt);
    // The title block is 7 bytes for Plant and 2 for an empty title, so cutting these tails leaves
    // the header and settings block to compare. This also shows that a group with no enabled
    // variable is left out of the group count in the settings.
    const DeviceImages allOff =
        build(pargen, network("Plant", group(R"(Baudrate="0" Parity="0")", node(R"(ID="1" Descrizione="")", disabled))));
    // Same as no network at all, except for the title.
    EXPECT_EQ(allOff.bank.substr(0, allOff.bank.size() - 7), none.bank.substr(0, none.bank.size() - 2));
    EXPECT_EQ(u32At(allOff.bank, 4), 12u);
    EXPECT_EQ(none.bank.substr(none.bank.size() - 2), "\x01;");
    EXPECT_EQ(allOff.bank.substr(allOff.bank.size() - 7), "\x06Plant;");

    // Only the second node of the group has an enabled variable.
    const DeviceImages second = build(
        std::nullopt, network("", group(R"(Baudrate="0" Parity="0")",
                                        node(R"(ID="1" Descrizione="")", disabled) +
                                            node(R"(ID="2" Descrizione="")", disabled + variable())) +
                                  group(R"(Baudrate="1" Parity="0")", node(R"(ID="3" Descrizione="")", disabled))));
    // Bytes 14 and 15 hold the node count of the first group and bytes 16 to 19 its node offset.
    // An offset of 20 means that the second group got no record, since with two records it would
    // be 28.
    EXPECT_EQ(u16At(second.bank, 14), 1u);
    EXPECT_EQ(u32At(second.bank, 16), 20u);  // one group record
    EXPECT_EQ(u8At(second.bank, 23), 2u);    // the second node's address
}

TEST(NetworkImage, SmallDeviceLayout) {
    // Three groups that differ in parity, to see the small device's own parity numbering. The
    // first node has two variables, one with a usable Position and one without.
    const std::string mbus = network(
        "", group(R"(Baudrate="7" Parity="1")", node(R"(ID="1" Descrizione="" Var_List_Type="1")",
                                                     variable(R"(Type="0" Fun_Field="0" Dim="2" Position="42")") +
                                                         variable(R"(Type="0" Fun_Field="0" Dim="2" Position="x")"))) +
                group(R"(Baudrate="7" Parity="2")", node(R"(ID="1" Descrizione="")", variable())) +
                group(R"(Baudrate="7" Parity="0")", node(R"(ID="1" Descrizione="")", variable())));
    const DeviceImages img = build(pargenXml({"Select_Device=1"}), mbus);
    EXPECT_EQ(img.deviceSize, 1);
    const Layout l = layoutOf(3, 3, 4, true);
    EXPECT_EQ(u8At(img.bank, 13), 2u);  // EVEN
    EXPECT_EQ(u8At(img.bank, 21), 1u);  // ODD
    EXPECT_EQ(u8At(img.bank, 29), 0u);  // NONE
    // Byte 18 of the node record and byte 19 of the variable record exist on the small device
    // alone: Var_List_Type and Position.
    EXPECT_EQ(u8At(img.bank, l.node0 + 18), 1u);
    EXPECT_EQ(u8At(img.bank, l.var0 + 19), 42u);
    EXPECT_EQ(u8At(img.bank, l.var0 + 20 + 19), 1u);  // position defaults to 1
    // With no VIF text the offset points just past the three node texts. The first node's text
    // actually ends in 2 because it has two variables, but it has the same 8 bytes as the string
    // measured here.
    EXPECT_EQ(u32At(img.bank, l.var0 + 20 + 15), l.text0 + 3 * std::string(";;;;1;1;").size());

    // Any size other than 1 builds the large layout and no parameter image.
    const DeviceImages other = build(pargenXml({"Select_Device=2"}), mbus);
    EXPECT_EQ(other.deviceSize, 2);
    // The same Parity value 1 that the small device stores as 2 is stored as 1 here, which shows
    // that the large layout is in use.
    EXPECT_EQ(u8At(other.bank, 13), 1u);
    EXPECT_TRUE(other.bank1K.empty());
    // A device size that is not a number, or is absent, counts as 0 and does not fail the build.
    EXPECT_EQ(build(pargenXml({"Select_Device=x"}), mbus).deviceSize, 0);
    EXPECT_EQ(build(pargenXml({"Select_Device"}), mbus).deviceSize, 0);
}

TEST(NetworkImage, SettingsBlockAndRequestTime) {
    struct Case {
        std::vector<std::string_view> pargen;
        std::string block;  // the whole settings block, for no groups
    };
    // Each element has its own value, so a byte taken from the wrong period is visible in the
    // result.
    const std::vector<std::string_view> times = {"ED_Hour=1",  "ED_Min=2",  "EW_Hour=3", "EW_Min=4",
                                                 "EW_Day=6",   "EM_Hour=5", "EM_Min=6",  "EM_Day=7",
                                                 "EY_Hour=8",  "EY_Min=9",  "EY_Day=10", "EY_Month=11"};
    auto with = [&](std::string_view opzione) {
        std::vector<std::string_view> v = times;
        v.push_back(opzione);
        return v;
    };
    // The block holds Ser_Modem, MBUS_Opzione, five request time bytes, the group count, En_Log,
    // Log_End_Month, Identify in two bytes, and EOF. The time bytes are hour, minute, day of
    // month, weekday and month, with 0 where the period has none. EY_Month=11 is stored as 0C, one
    // higher than given. With MBUS_Opzione=7 the five bytes are dropped, so the block shrinks from
    // 13 to 8 bytes. Numbers too large for their field keep the low part: Ser_Modem=257 gives 01,
    // and Identify=-1 gives FFFF.
    const Case cases[] = {
        {with("MBUS_Opzione=0"), "00 00 0000000000 00 00 01 0000 00"},
        {with("MBUS_Opzione=2"), "00 02 0000000000 00 00 01 0000 00"},
        {with("MBUS_Opzione=3"), "00 03 0102000000 00 00 01 0000 00"},
        {with("MBUS_Opzione=4"), "00 04 0304000600 00 00 01 0000 00"},
        {with("MBUS_Opzione=5"), "00 05 0506070000 00 00 01 0000 00"},
        {with("MBUS_Opzione=6"), "00 06 08090A000C 00 00 01 0000 00"},
        {with("MBUS_Opzione=7"), "00 07 00 00 01 0000 00"},  // no request time bytes
        {{"Ser_Modem=3", "En_Log=1", "Log_End_Month=0", "Identify=9999", "EOF=0"}, "03 00 0000000000 00 01 00 0F27 00"},
        // Without the optional elements: 0, 1, 0 0, 1 (EOF too defaults to 1 here).
        {{"En_Log", "Log_End_Month", "Identify", "EOF"}, "00 00 0000000000 00 00 01 0000 01"},
        {{"En_Log=x", "Log_End_Month=", "Identify=1e3", "EOF=yes"}, "00 00 0000000000 00 00 01 0000 01"},
        {{"Identify=-1", "Ser_Modem=257"}, "01 00 0000000000 00 00 01 FFFF 00"},
    };
    for (const Case& c : cases) {
        const std::string xml = pargenXml(c.pargen);
        SCOPED_TRACE(xml);
        const DeviceImages img = build(xml, std::nullopt);
        const std::string block = hexBytes(c.block);
        EXPECT_EQ(u32At(img.bank, 4), 12u);
        // The title offset is checked against the length of the expected block, so the shorter
        // block must also move the title up.
        EXPECT_EQ(u32At(img.bank, 8), 12u + block.size());
        EXPECT_EQ(img.bank.substr(12, block.size()), block);
    }
}

TEST(NetworkImage, MissingFilesGiveDefaults) {
    const DeviceImages nothing = build(std::nullopt, std::nullopt);
    // With no groups, texts or settings the three offsets all point to byte 12, where the empty
    // title follows: length 1 and a semicolon.
    EXPECT_EQ(nothing.bank, hexBytes("0C000000 0C000000 0C000000 01 3B"));
    EXPECT_EQ(nothing.deviceSize, 0);
    EXPECT_TRUE(nothing.bank1K.empty());

    // Without pargen.xml: large device, no settings block.
    const DeviceImages noSettings = build(std::nullopt, kOneMeter);
    EXPECT_EQ(noSettings.deviceSize, 0);
    // Equal settings and title offsets are how the image shows that it has no settings block.
    EXPECT_EQ(u32At(noSettings.bank, 4), u32At(noSettings.bank, 8));
    EXPECT_EQ(noSettings.bank.size(), u32At(noSettings.bank, 8) + 7u);
    EXPECT_TRUE(noSettings.bank1K.empty());
}

TEST(NetworkImage, TextsAreWindows1252WithQuestionMarks) {
    const DeviceImages img = build(
        std::nullopt, network("Caff\xC3\xA8 \xE2\x82\xAC \xE4\xB8\xAD",
                              group(R"(Baudrate="0" Parity="0")",
                                    node("ID=\"1\" Descrizione=\"\xC3\x9C\"",
                                         variable("Type=\"21\" Fun_Field=\"0\" Dim=\"2\" VIF_ASCII=\"m\xC2\xB3\"")))));
    // The euro sign becomes byte 80 and the Chinese character, which has no Windows-1252 code, a
    // question mark. The length 0A counts converted bytes, nine characters plus the semicolon, not
    // the longer UTF-8 input. The literal is split because C, a and f are hex digits and would
    // otherwise be read as part of the escape.
    const std::string tail = "\x0A" "Caff\xE8 \x80 ?;";
    EXPECT_EQ(img.bank.substr(img.bank.size() - tail.size()), tail);
    const Layout l = layoutOf(1, 1, 1, false);
    // The VIF text is reversed after conversion, so the superscript three is one byte, B3, in
    // front of the m. Reversing the UTF-8 bytes first would tear the character apart.
    EXPECT_EQ(img.bank.substr(l.text0, 11), "\xDC;;;;1;1;\xB3m");
}

TEST(NetworkImage, TitleLengths) {
    // The length byte includes the semicolon, so 254 letters give 255, the largest value a byte
    // can hold.
    for (std::size_t n : {0u, 232u, 254u}) {
        const DeviceImages img = build(std::nullopt, network(std::string(n, 'T'), ""));
        EXPECT_EQ(u8At(img.bank, 12), n + 1);
        EXPECT_EQ(img.bank.size(), 12 + 1 + n + 1);
    }
}

// Builds that fail: the message names the file, the place and the value.
TEST(NetworkImage, RequiredValuesMissingOrNotNumbers) {
    const std::string okVar = variable();
    struct Case {
        std::string pargen;
        std::string mbus;
        std::string message;
    };
    const std::string p = pargenXml();
    // Positions in messages count from 1. A group's or node's attributes are checked even if it is
    // empty and would not reach the image. An entry without an equals sign takes the element out
    // of the pargen text. The XML cases show where the column points: in the first one, 21
    // characters and the two of the closing tag's start come before the mismatched name at column
    // 24. A repeated element is accepted, whereas a repeated attribute is refused.
    const Case cases[] = {
        {p, network("", group(R"(Parity="0")", "")), "M_Bus.xml: group 1: attribute Baudrate is missing"},
        {p, network("", group(R"(Baudrate="0" Parity="")", "")),
         "M_Bus.xml: group 1: attribute Parity is not a decimal integer: \"\""},
        {p, network("", group(R"(Baudrate="0" Parity="0")", "") + group(R"(Baudrate="0" Parity="0")",
                                                                    node(R"(Descrizione="")", ""))),
         "M_Bus.xml: group 2, node 1: attribute ID is missing"},
        {p, network("", group(R"(Baudrate="0" Parity="0")", node(R"(ID="0x10")", ""))),
         "M_Bus.xml: group 1, node 1: attribute ID is not a decimal integer: \"0x10\""},
        {p, network("", group(R"(Baudrate="0" Parity="0")", node(R"(ID="1")", okVar + variable(R"(Fun_Field="0" Dim="2")")))),
         "M_Bus.xml: group 1, node 1, variable 2: attribute Type is missing"},
        {p, network("", group(R"(Baudrate="0" Parity="0")", node(R"(ID="1")", variable(R"(Type="0" Dim="2")")))),
         "M_Bus.xml: group 1, node 1, variable 1: attribute Fun_Field is missing"},
        {p, network("", group(R"(Baudrate="0" Parity="0")", node(R"(ID="1")", variable(R"(Type="0" Fun_Field="0" Dim=" 2")")))),
         "M_Bus.xml: group 1, node 1, variable 1: attribute Dim is not a decimal integer: \" 2\""},
        {pargenXml({"Ser_Modem"}), "", "pargen.xml: element Ser_Modem is missing"},
        {pargenXml({"MBUS_Opzione=every"}), "", "pargen.xml: element MBUS_Opzione is not a decimal integer: \"every\""},
        {pargenXml({"MBUS_Opzione=3", "ED_Min"}), "", "pargen.xml: element ED_Min is missing"},
        {pargenXml({"MBUS_Opzione=4", "EW_Day=Monday"}), "",
         "pargen.xml: element EW_Day is not a decimal integer: \"Monday\""},
        {pargenXml({"MBUS_Opzione=6", "EY_Month"}), "", "pargen.xml: element EY_Month is missing"},
        {pargenXml({"Select_Device=1", "IP_3"}), "", "pargen.xml: element IP_3 is missing"},
        {pargenXml({"Select_Device=1", "SM_4=255.0"}), "", "pargen.xml: element SM_4 is not a decimal integer: \"255.0\""},
        {pargenXml({"Select_Device=1", "EN_GAT"}), "", "pargen.xml: element EN_GAT is missing"},
        {pargenXml({"Select_Device=1", "EN_GAT=1", "GAT_2"}), "", "pargen.xml: element GAT_2 is missing"},
        {"<Par_Gen><Ser_Modem>0</Par_Gen>", "",
         "pargen.xml: not well-formed XML: Start-end tags mismatch at line 1, column 24"},
        {p, "<M-Bus_Network Title=\"a\">", "M_Bus.xml: not well-formed XML: Start-end tags mismatch at line 1, column 25"},
        {"", "", "pargen.xml: not well-formed XML: No document element found at line 1, column 1"},
        {p, "<M-Bus_Network Title=\"a\"/><M-Bus_Network Title=\"b\"/>",
         "M_Bus.xml: not well-formed XML: a second root element at line 1, column 27"},
        {"<Par_Gen><Ser_Modem>0</Ser_Modem><Ser_Modem>1</Ser_Modem><En_Log En_Log=\"1\" En_Log=\"0\"/></Par_Gen>", "",
         "pargen.xml: not well-formed XML: the attribute \"En_Log\" is given twice in one element at line 1, column 58"},
        {"<?xml version=\"1.0\"?>" + p, "", "pargen.xml: the file must begin with its root element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pargen + " | " + c.mbus);
        // An empty mbus string in the table stands for no M_Bus.xml at all, whereas an empty
        // pargen string is passed on as an empty file. Only the start of the message is compared,
        // so further text may follow.
        const std::string error = buildError(c.pargen, c.mbus.empty() ? std::nullopt : std::optional(c.mbus));
        EXPECT_EQ(error.substr(0, c.message.size()), c.message);
    }
    // The gateway octets are not needed while EN_GAT is off, nor the request
    // time elements of other periods; disabled variables are not read at all.
    build(pargenXml({"Select_Device=1", "GAT_1", "GAT_2", "ED_Hour", "EW_Day=x"}),
          network("", group(R"(Baudrate="0" Parity="0")", node(R"(ID="1")", R"(<Variabile Enable="0"/>)"))));
    // M_Bus.xml may begin with a declaration, as its editor reads it.
    build(std::nullopt, "<?xml version=\"1.0\"?><!-- x -->" + kOneMeter);
}

TEST(NetworkImage, SizeLimitsRefuseTheBuild) {
    auto manyVariables = [](std::size_t count) {
        std::string vars;
        for (std::size_t i = 0; i < count; ++i) vars += variable();
        return network("", group(R"(Baudrate="0" Parity="0")", node(R"(ID="1" Descrizione="")", vars)));
    };
    // 12 + 8 + 18 + 19 V + ";;;;1;859;" + 13 + 2: 859 variables fill the large device's 16384 bytes.
    EXPECT_EQ(build(pargenXml(), manyVariables(859)).bank.size(), 16384u);
    // One variable more adds 19 bytes to the full image, and the text stays equally long because
    // 860 also has three digits: 16384 + 19 = 16403.
    const std::size_t over = 860;
    EXPECT_EQ(buildError(pargenXml(), manyVariables(over)),
              "The network image (bank.bin) would be 16403 bytes; the large device holds at most 16384 bytes of "
              "network image");
    // The small device and device size 2 may go beyond, up to 100000 bytes.
    EXPECT_GT(build(pargenXml({"Select_Device=1"}), manyVariables(over)).bank.size(), 16384u);
    EXPECT_GT(build(pargenXml({"Select_Device=2"}), manyVariables(over)).bank.size(), 16384u);
    // The variable records alone take 5300 * 20 = 106000 bytes here, beyond the higher limit.
    EXPECT_NE(buildError(pargenXml({"Select_Device=1"}), manyVariables(5300)).find("100000"), std::string::npos);

    // The limit applies to the whole node text, with its separators, address and variable count,
    // not to the description alone. One more letter, as in the next check, makes 256.
    const std::string longDesc(247, 'd');  // 247 + ";;;;1;1;" = 255
    build(std::nullopt, network("", group(R"(Baudrate="0" Parity="0")",
                                          node("ID=\"1\" Descrizione=\"" + longDesc + "\"", variable()))));
    EXPECT_EQ(buildError(std::nullopt,
                         network("", group(R"(Baudrate="0" Parity="0")",
                                           node(R"(ID="3" Descrizione="x")", variable()) +
                                               node("ID=\"1\" Descrizione=\"" + longDesc + "d\"", variable())))),
              "M_Bus.xml: group 1, node 2 (primary address 1): the node text has 256 characters; the device image "
              "holds at most 255");
    // The message says variable 2 although it is the first one enabled: positions count disabled
    // variables too, so they match what the user sees in the XML.
    EXPECT_EQ(buildError(std::nullopt,
                         network("", group(R"(Baudrate="0" Parity="0")",
                                           node(R"(ID="1" Descrizione="")",
                                                R"(<Variabile Enable="0" Desc="v" Type="0" Fun_Field="0" Dim="2"/>)" +
                                                    variable("Type=\"21\" Fun_Field=\"0\" Dim=\"2\" VIF_ASCII=\"" +
                                                             std::string(256, 'v') + "\""))))),
              "M_Bus.xml: group 1, node 1, variable 2: VIF_ASCII has 256 characters; the device image holds at most "
              "255");
    // With the semicolon this title would need a length of 256, which does not fit its byte.
    EXPECT_EQ(buildError(std::nullopt, network(std::string(255, 'T'), "")),
              "M_Bus.xml: the title has 255 characters; the device image holds at most 254");
}

TEST(ParameterImage, ChecksumExamples) {
    const std::string defaults = serializeParameterBlock(ParameterBlock{});
    ASSERT_EQ(defaults.size(), 2048u);
    // The last four bytes hold the sum of the 2044 bytes before them, in little-endian order:
    // 0x106D = 4205 for the default block.
    EXPECT_EQ(defaults.substr(2044), hexBytes("6D100000"));

    ParameterBlock p;
    p.groupTableOffset = 12;
    p.titleOffset = 100;
    p.titleLength = 6;
    p.mbusOpzione = 3;
    p.requestTime = {12, 30, 0, 0, 0};
    p.groupCount = 1;
    p.enLog = 1;
    p.logEndMonth = 1;
    const std::string example = serializeParameterBlock(p);
    // The fields set above add 12 + 100 + 6 + 3 + 12 + 30 + 1 + 1 + 1 = 166 to the default sum,
    // and 4205 + 166 = 4371 = 0x1113.
    EXPECT_EQ(example.substr(2044), hexBytes("13110000"));
    EXPECT_EQ(u32At(example, 2044), byteSum(std::string_view(example).substr(0, 2044)));

    // The same example from project files: a small-device network whose title
    // block lands at 12 + 8 + 19 + 20 + 28 (node text) + 13 = 100.
    const DeviceImages built =
        build(pargenXml({"Select_Device=1", "MBUS_Opzione=3", "ED_Hour=12", "ED_Min=30", "En_Log=1"}),
              network("Plant", group(R"(Baudrate="3" Parity="0")",
                                     node("ID=\"5\" Descrizione=\"" + std::string(20, 'd') + "\"", variable()))));
    EXPECT_EQ(u32At(built.bank, 8), 100u);
    // The 18 bytes from 540 hold the fields set by hand above. Comparing them before the whole
    // image makes a mismatch there easy to read among 2048 bytes.
    EXPECT_EQ(built.bank1K.substr(540, 18), example.substr(540, 18));
    EXPECT_EQ(built.bank1K, example);
}

TEST(ParameterImage, BuiltFromPargenAndTheNetworkImage) {
    const DeviceImages img = build(pargenXml({"Select_Device=1", "MBUS_Opzione=4", "EW_Day=6", "EW_Hour=7",
                                              "EW_Min=45", "IP_1=10", "IP_4=300", "SM_4=128", "EN_GAT=0", "GAT_1=10",
                                              "En_Log=1", "Log_End_Month=0", "Identify=77"}),
                                   kOneMeter);
    const std::string& k = img.bank1K;
    ASSERT_EQ(k.size(), 2048u);
    // Bytes 40 to 51 are address, subnet mask and gateway, four bytes each. While EN_GAT is 0 the
    // gateway stays FFFFFFFF, although GAT_1 is given.
    EXPECT_EQ(k.substr(40, 12), hexBytes("0AA8002C FFFFFF80 FFFFFFFF"));  // 300 keeps its low byte
    // MBUS_Opzione, then hour 7, minute 45 (2D), no day of month, weekday 6, no month, followed by
    // the group count, En_Log and Log_End_Month.
    EXPECT_EQ(k.substr(549, 9), hexBytes("04 07 2D 00 06 00 01 01 00"));
    EXPECT_EQ(u32At(k, 540), 12u);
    // The parameter image repeats the title's position in the network image, so the two images
    // belong together and must come from the same build.
    EXPECT_EQ(u32At(k, 544), u32At(img.bank, 8));
    EXPECT_EQ(u8At(k, 548), 6u);
    EXPECT_EQ(u32At(k, 2044), byteSum(std::string_view(k).substr(0, 2044)));
    // Everything else is the default image.
    std::string rest = k, defaults = serializeParameterBlock(ParameterBlock{});
    // Blanks in both images the two ranges that depend on the project and cuts off the checksum,
    // which differs as soon as those ranges do. What remains must match exactly.
    for (std::string* s : {&rest, &defaults}) s->replace(540, 18, 18, '\0'), s->replace(40, 12, 12, '\0'), s->resize(2044);
    EXPECT_EQ(rest, defaults);

    const DeviceImages gateway =
        build(pargenXml({"Select_Device=1", "EN_GAT=1", "GAT_1=10", "GAT_2=0", "GAT_3=0", "GAT_4=254",
                         "MBUS_Opzione=9"}),
              std::nullopt);
    EXPECT_EQ(gateway.bank1K.substr(48, 4), hexBytes("0A0000FE"));
    // An MBUS_Opzione without a request time still takes its five bytes here, as zeros, because
    // the fields have fixed places. The settings block of the network image drops them instead.
    EXPECT_EQ(gateway.bank1K.substr(549, 6), hexBytes("09 0000000000"));
    EXPECT_EQ(u8At(gateway.bank1K, 555), 0u);
    EXPECT_EQ(u8At(gateway.bank1K, 548), 1u);
}

TEST(ImageFiles, BuildAndWriteAProjectFolder) {
    TempFolder dir;
    const fs::path bin = dir.path() / "bin";
    // Binary mode keeps newline translation out of the bytes on platforms that do it. The stream
    // is a temporary, so the file is flushed and closed at the end of the statement, before the
    // next build reads it.
    auto writeText = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    auto readText = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // No bin folder: an error, nothing written.
    auto built = buildImages(dir.path());
    ASSERT_TRUE(built.has_value());
    auto written = writeImages(dir.path(), *built);
    ASSERT_FALSE(written.has_value());
    EXPECT_NE(written.error().message.find("bin"), std::string::npos);
    EXPECT_FALSE(fs::exists(bin));

    fs::create_directory(bin);
    writeText(dir.path() / "pargen.xml", pargenXml({"Select_Device=1"}));
    writeText(dir.path() / "M_Bus.xml", kOneMeter);
    built = buildImages(dir.path());
    ASSERT_TRUE(built.has_value());
    ASSERT_TRUE(writeImages(dir.path(), *built).has_value());
    EXPECT_EQ(readText(bin / "bank.bin"), built->bank);
    EXPECT_EQ(fs::file_size(bin / "bank1_K.bin"), 2048u);

    // A large-device build empties the parameter image of the earlier build.
    writeText(dir.path() / "pargen.xml", pargenXml());
    built = buildImages(dir.path());
    ASSERT_TRUE(built.has_value());
    ASSERT_TRUE(writeImages(dir.path(), *built).has_value());
    // The file stays but is cut to nothing, so the old 2048 bytes cannot be mistaken for part of
    // the new build.
    EXPECT_EQ(fs::file_size(bin / "bank1_K.bin"), 0u);
    EXPECT_EQ(readText(bin / "bank.bin"), built->bank);
    // Exactly the two image files are left in bin after two writes, with no temporary or backup
    // file beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(bin), fs::directory_iterator()), 2);
}
