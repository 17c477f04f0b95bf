/*
 * Builds device images from XML text with buildImagesFromText, decodes them again and compares the
 * fields, so builder and decoder are checked against one fixture. The same network goes through
 * both layouts, large and small, because some values exist or differ in only one of them. Later
 * tests damage a good image, by cutting it or patching single bytes, and expect a message that
 * begins with the offset of the trouble. The patch offsets are worked out by hand from the
 * fixture, so a change to kNetwork moves them.
 */
#include "core/images/image_decoder.h"

#include <gtest/gtest.h>

#include "core/images/image_builder.h"
#include "image_test_support.h"

using namespace kelvaro::core::images;
using namespace kelvaro::test;

namespace {

// Two groups, a primary and a secondary meter, a disabled variable, a VIF
// text and a variable-length value.
const std::string kNetwork = network(
    "Plant", group(R"(Baudrate="3" Parity="1")",
                   node(R"(ID="5" Descrizione="Boiler" Send_SND_NKE="1")",
                        variable() + variable(R"(Type="21" Fun_Field="2" Dim="7" Length="12" VIF_ASCII="kWh" )"
                                              R"(Unit="3" StoNumber="9" Tariff="2" VIFE="70" Position="4")")) +
                       node(R"(ID="6" Type_ID="2" Secondary_address="12345678" Desc_or_Field="1" F1_User="Rossi" )"
                            R"(Var_List_Type="1" Reset_App="1")",
                            R"(<Variabile Enable="0"/>)" + variable())) +
                 group(R"(Baudrate="5" Parity="2")", node(R"(ID="7" Descrizione="")", variable())));

DeviceImages buildBoth(bool small) {
    // Each entry replaces one default element of pargenXml; Select_Device=1 selects the small
    // layout.
    const std::string pargen = pargenXml({small ? "Select_Device=1" : "Select_Device=0", "MBUS_Opzione=4",
                                          "EW_Day=2", "EW_Hour=6", "Identify=42"});
    auto r = buildImagesFromText(pargen, kNetwork);
    // gtest's ASSERT macros need a void function, so a failed build is recorded here and the
    // caller continues with empty images.
    EXPECT_TRUE(r.has_value());
    return r.value_or(DeviceImages{});
}

}  // namespace

TEST(ImageDecoder, ReadsBackWhatTheBuilderWrote) {
    for (bool small : {false, true}) {
        SCOPED_TRACE(small);
        const DeviceImages built = buildBoth(small);
        auto d = decodeNetworkImage(built.bank, small);
        ASSERT_TRUE(d.has_value()) << d.error().message;
        ASSERT_EQ(d->groups.size(), 2u);
        EXPECT_EQ(d->groups[0].baudCode, 3);
        // The XML has Parity 1 for this group; the small layout stores it as 2, the large one as
        // 1.
        EXPECT_EQ(d->groups[0].parityCode, small ? 2 : 1);
        ASSERT_EQ(d->groups[0].nodes.size(), 2u);
        const DecodedNode& primary = d->groups[0].nodes[0];
        EXPECT_EQ(primary.addressKind, 0);
        EXPECT_EQ(primary.address[3], 5);
        EXPECT_EQ(primary.sendSndNke, 1);
        // The last field matches the number of enabled variables: 2 here, and 1 for the secondary
        // node, whose disabled variable is left out.
        EXPECT_EQ(primary.text, "Boiler;;;;5;2;");
        ASSERT_EQ(primary.variables.size(), 2u);
        const DecodedVariable& v = primary.variables[1];
        EXPECT_EQ(v.type, 21);
        EXPECT_EQ(v.funField, 2);
        // Dim 7 is not stored as it stands: it becomes 13, the M-Bus data field code for variable
        // length.
        EXPECT_EQ(v.dataFieldCode, 13);
        EXPECT_EQ(v.length, 12);
        EXPECT_EQ(v.unit, 3);
        EXPECT_EQ(v.stoNumber, 9u);
        EXPECT_EQ(v.tariff, 2u);
        EXPECT_EQ(v.vife, 70);
        EXPECT_EQ(v.vifText, "kWh");
        // The position, like the list type of the secondary node below, is stored in the small
        // layout only; in the large one the decoder must return no value rather than 0.
        EXPECT_EQ(v.position, small ? std::optional<std::uint8_t>(4) : std::nullopt);
        const DecodedNode& secondary = d->groups[0].nodes[1];
        EXPECT_EQ(secondary.addressKind, 1);
        EXPECT_EQ(secondary.secondaryAddress, 12345678u);
        // Desc_or_Field is 1 for this node, so its text starts with F1_User instead of a
        // description.
        EXPECT_EQ(secondary.text, "Rossi;;;;12345678;1;");
        EXPECT_EQ(secondary.varListType, small ? std::optional<std::uint8_t>(1) : std::nullopt);
        ASSERT_TRUE(d->settings.has_value());
        EXPECT_EQ(d->settings->mbusOpzione, 4);
        // With option 4 the time comes from the EW_ elements: EW_Hour 6 lands in the first place
        // and EW_Day 2 in the fourth.
        EXPECT_EQ(d->settings->requestTime, (RequestTime{6, 0, 0, 2, 0}));
        EXPECT_EQ(d->settings->groupCount, 2);
        EXPECT_EQ(d->settings->identify, 42);
        EXPECT_EQ(d->title, "Plant;");

        auto p = decodeParameterImage(built.bank1K);
        // For the large device bank1K must not decode as a parameter image.
        EXPECT_EQ(p.has_value(), small);
        if (small) {
            EXPECT_TRUE(p->checksumHolds());
            for (const DecodedParameterField& f : p->fields) EXPECT_TRUE(f.holdsFixedValue) << f.field.offset;
        }
    }
}

TEST(ImageDecoder, ImagesWithoutGroupsOrSettings) {
    // Only the first pair spells out its type; the compiler deduces the list's element type from
    // it and converts the other two.
    for (const auto& [pargen, mbus] : {std::pair<std::optional<std::string>, std::optional<std::string>>{
                                           std::nullopt, std::nullopt},
                                       {pargenXml({"MBUS_Opzione=9"}), network("", "")},
                                       {pargenXml(), std::nullopt}}) {
        auto built = buildImagesFromText(pargen ? std::optional<std::string_view>(*pargen) : std::nullopt,
                                         mbus ? std::optional<std::string_view>(*mbus) : std::nullopt);
        ASSERT_TRUE(built.has_value());
        auto d = decodeNetworkImage(built->bank, false);
        ASSERT_TRUE(d.has_value()) << d.error().message;
        EXPECT_TRUE(d->groups.empty());
        EXPECT_EQ(d->settings.has_value(), pargen.has_value());
        if (d->settings) {
            // Option 9 must give no request time, while the default option 0 must give one.
            EXPECT_EQ(d->settings->requestTime.has_value(), d->settings->mbusOpzione <= 6);
        }
        // A missing network and one with an empty title both leave just the closing semicolon.
        EXPECT_EQ(d->title, ";");
    }
}

// Every shorter copy of a good image fails with an offset, and so does a
// wrong layout; nothing reads past the end (the sanitizer build checks it).
TEST(ImageDecoder, TruncatedImagesFailWithAnOffset) {
    for (bool small : {false, true}) {
        const std::string bank = buildBoth(small).bank;
        // The loop stops one byte short of the full size, since the whole image does decode.
        for (std::size_t n = 0; n < bank.size(); ++n) {
            auto d = decodeNetworkImage(std::string_view(bank).substr(0, n), small);
            ASSERT_FALSE(d.has_value()) << n;
            // rfind with start position 0 can match only at the beginning, so this tests the
            // prefix.
            EXPECT_EQ(d.error().message.rfind("offset ", 0), 0u) << d.error().message;
        }
        EXPECT_FALSE(decodeNetworkImage(bank, !small).has_value());
    }
    const std::string param = buildBoth(true).bank1K;
    // The offset is where the size goes wrong: the end of the data when it is short, 2048 when
    // there is too much.
    EXPECT_EQ(decodeParameterImage(std::string_view(param).substr(0, 2000)).error().message,
              "offset 2000: a parameter image has 2048 bytes; this one has 2000");
    EXPECT_EQ(decodeParameterImage(param + "x").error().message,
              "offset 2048: a parameter image has 2048 bytes; this one has 2049");
}

TEST(ImageDecoder, InconsistentFieldsAreNamedByTheirOffset) {
    const std::string bank = buildBoth(false).bank;
    // Overwrites bytes in a fresh copy without changing its length, so all other offsets stay
    // valid and each case has a single fault.
    auto patched = [&](std::size_t at, std::string_view bytes) {
        std::string b = bank;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Success becomes the text "decoded", so a patch that goes unnoticed shows up as a readable
    // mismatch.
    auto error = [](const std::string& b) {
        auto d = decodeNetworkImage(b, false);
        return d ? std::string("decoded") : d.error().message;
    };
    // Layout of the fixture: groups at 12, nodes at 28 (3 x 18), variables at
    // 82 (4 x 19), node texts at 158.
    EXPECT_EQ(error(patched(0, hexBytes("0D000000"))), "offset 0: the group table offset is 13; expected 12");
    EXPECT_EQ(error(patched(4, hexBytes("FFFF0000"))),
              "offset 4: the settings block offset lies outside the image: 65535");
    // The first node offset also tells how many 8-byte group records there are: (28 - 12) / 8 = 2,
    // whereas 29 - 12 = 17 is no multiple of 8.
    EXPECT_EQ(error(patched(16, hexBytes("1D000000"))),
              "offset 16: the first group's node offset does not end a whole group table: 29");
    // The first group has two nodes, so the second group's nodes must start at 28 + 2 x 18 = 64.
    EXPECT_EQ(error(patched(24, hexBytes("2B000000"))), "offset 24: the group's node offset is 43; expected 64");
    // Ten nodes of 18 bytes need 180, and the limit is the settings block at 203, not the end of
    // the image: 203 - 28 = 175.
    EXPECT_EQ(error(patched(14, hexBytes("0A00"))),
              "offset 28: the group's node records needs 180 bytes, but only 175 remain");
    EXPECT_EQ(error(patched(28 + 6, hexBytes("53000000"))),
              "offset 34: the node's variable offset is 83; expected 82");
    EXPECT_EQ(error(patched(28 + 13, hexBytes("9F000000"))), "offset 41: the node's text offset is 159; expected 158");
    // The first text is 14 bytes long. Stored as 13 it still reads, and the fault appears at the
    // next node, whose text should then start at 158 + 13 = 171.
    EXPECT_EQ(error(patched(28 + 12, hexBytes("0D"))),
              "offset 59: the node's text offset is 172; expected 171");
    // Settings block at 203, title block at 216.
    EXPECT_EQ(error(bank + "x"), "offset 223: bytes follow the end of the title block");
    EXPECT_EQ(error(patched(210, hexBytes("03"))), "offset 210: the settings block counts 3 groups; the group table 2");
    // 0xD4 is 212, inside the settings block; the title read from there ends at 214, before the
    // image does at 223.
    EXPECT_EQ(error(patched(8, hexBytes("D4000000"))), "offset 214: bytes follow the end of the title block");
}

TEST(ImageDecoder, DetectsTheKindAndReportsParameterFields) {
    EXPECT_EQ(detectImageKind(buildBoth(true).bank), ImageKind::Network);
    EXPECT_EQ(detectImageKind(buildBoth(true).bank1K), ImageKind::Parameter);
    EXPECT_EQ(detectImageKind("").error().message.rfind("offset 0: the file is empty", 0), 0u);
    // The literal ends at its zero byte, so a single byte arrives, too few for the four-byte first
    // word.
    EXPECT_EQ(detectImageKind("\x0C\x00").error().message, "offset 0: the file is too short to be a device image");
    EXPECT_EQ(detectImageKind(hexBytes("01020304")).error().message,
              "offset 0: the first word is 67305985; a network image (bank.bin) begins with 12, a parameter image "
              "(bank1_K.bin) with 125000");

    std::string param = buildBoth(true).bank1K;
    // One byte going from 0 to 1 raises the computed sum by exactly 1. The image still decodes:
    // the wrong checksum and the field at 564, which covers byte 600, are reported as results, not
    // as errors.
    param[600] = 1;  // a fixed zero
    auto p = decodeParameterImage(param);
    ASSERT_TRUE(p.has_value());
    EXPECT_FALSE(p->checksumHolds());
    EXPECT_EQ(p->computedChecksum, p->storedChecksum + 1);
    for (const DecodedParameterField& f : p->fields)
        EXPECT_EQ(f.holdsFixedValue, f.field.offset != 564) << f.field.offset;
}
