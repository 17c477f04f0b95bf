// The record → network variable fields mapping.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/mbus/model.h"
#include "core/mbus/value_tables.h"
#include "core/mbus_wire/network_additions.h"
#include "core/mbus_wire/variable_proposal.h"
#include "core/mbus_wire/frame_bytes.h"

using namespace kelvaro::core::mbus_wire;

namespace {

// Decodes a single record behind the fixed header. The 7 is where user data begins in a long
// frame, after four bytes of start and length and then control, address and CI. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value; an empty Record is
// returned when nothing was decoded, so the caller goes on without reading past the end.
Record recordOf(const Bytes& bytes) {
    const Bytes data = withHeader(bytes);
    const Answer a = decodeUserData(0x72, data, 7);
    EXPECT_TRUE(a.complete()) << a.error->message;
    EXPECT_EQ(a.records.size(), 1u);
    return a.records.empty() ? Record{} : a.records[0];
}

}  // namespace

// Follows the bits of the record header into the numbers the editor stores, which are often not
// the numbers on the wire.
TEST(VariableProposal, RecordHeadersBecomeTheEditorsFields) {
    struct Case {
        Bytes record;
        int type, funField, dim, unit;
        std::uint32_t storage;
        int tariff, vife;
        const char* vifAscii;
        int length;
    };
    // The function code is one to watch: bits 4 and 5 of the DIF give 1 for maximum and 2 for
    // minimum, while funField has 2 for maximum and 1 for minimum. DIF 0x54 thus yields 2 and 0x22
    // yields 1; the error state is 3 in both. The plain-text unit travels last character first, so
    // 48 52 25 becomes "%RH". The length is filled only for the record of variable length.
    const Case cases[] = {
        {{0x04, 0x06, 1, 0, 0, 0}, 0, 0, 2, 0, 0, 0, 0, "", 0},                      // energy kWh, 32-bit
        {{0x54, 0x2B, 1, 0, 0, 0}, 6, 2, 2, 0, 1, 0, 0, "", 0},                      // maximum power, storage 1
        {{0x22, 0x5A, 1, 0}, 12, 1, 1, 0, 0, 0, 0, "", 0},                           // minimum flow temperature
        {{0x84, 0x10, 0x06, 1, 0, 0, 0}, 0, 0, 2, 0, 0, 1, 0, "", 0},                // tariff 1
        {{0x84, 0x40, 0x06, 1, 0, 0, 0}, 0, 0, 2, 1, 0, 0, 0, "", 0},                // subunit 1
        {{0xC4, 0x8F, 0x01, 0x06, 1, 0, 0, 0}, 0, 0, 2, 0, 63, 0, 0, "", 0},  // storage 1 + (0xF << 1) + (1 << 5)
        {{0x0C, 0x13, 0x21, 0x43, 0x65, 0x07}, 2, 0, 2, 0, 0, 0, 0, "", 0},          // BCD volume: the 32-bit size
        {{0x3B, 0x3B, 0x01, 0, 0}, 8, 3, 4, 0, 0, 0, 0, "", 0},                      // error state flow, 24-bit
        {{0x05, 0x2E, 0, 0, 0x80, 0x3F}, 6, 0, 6, 0, 0, 0, 0, "", 0},                // real
        {{0x0D, 0xFD, 0x11, 0x03, 0x43, 0x42, 0x41}, 19, 0, 7, 0, 0, 0, 12, "", 3},  // customer, 3 characters
        {{0x01, 0xFD, 0x1B, 0x00}, 19, 0, 0, 0, 0, 0, 21, "", 0},                    // digital input
        {{0x04, 0xFB, 0x01, 1, 0, 0, 0}, 19, 0, 2, 0, 0, 0, 51, "", 0},              // energy MWh
        {{0x02, 0xFC, 0x03, 0x48, 0x52, 0x25, 0x74, 0xD4, 0x11}, 21, 0, 1, 0, 0, 0, 103, "%RH", 0},
        {{0x04, 0x93, 0x3A, 1, 0, 0, 0}, 2, 0, 2, 0, 0, 0, 94, "", 0},               // uncorrected volume
        {{0x02, 0x6C, 0x1F, 0x31}, 20, 0, 1, 0, 0, 0, 0, "", 0},                     // date
        {{0x0C, 0x78, 0x78, 0x56, 0x34, 0x12}, 23, 0, 2, 0, 0, 0, 0, "", 0},         // fabrication number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toHex(c.record));
        const VariableProposal p = proposeVariable(recordOf(c.record));
        ASSERT_TRUE(p.fields.has_value()) << p.reason;
        const VariableFields& f = *p.fields;
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.funField, c.funField);
        EXPECT_EQ(f.dim, c.dim);
        EXPECT_EQ(f.unit, c.unit);
        EXPECT_EQ(f.stoNumber, c.storage);
        EXPECT_EQ(f.tariff, c.tariff);
        EXPECT_EQ(f.vife, c.vife);
        EXPECT_EQ(f.vifAscii, c.vifAscii);
        EXPECT_EQ(f.length, c.length);
        // Only the presence of a description is required; its wording is left open.
        EXPECT_FALSE(f.description.empty());
    }
}

// The proposal as the editor shows it: each field's entry in its list.
TEST(VariableProposal, ReadsInTheEditorsListsAsTheMeterMeansIt) {
    namespace m = kelvaro::core::mbus;
    // The same mapping seen through the editor's tables. It catches a code that is consistent with
    // itself but points at the wrong list entry, such as minimum and maximum exchanged.
    struct Case {
        Bytes record;
        const char* type;
        const char* function;
        const char* size;
        const char* vife;
    };
    // The texts are compared with the table entries character by character, spacing and spelling
    // included. The degree sign's literal is split before the C because C is a hexadecimal digit
    // and would otherwise be drawn into the escape.
    const Case cases[] = {
        {{0x04, 0x06, 1, 0, 0, 0}, "Energy (Wh)", "Instantaneous Value", "32", "Not Selected"},
        {{0x22, 0x5A, 1, 0}, "Flow Temperature (\xC2\xB0" "C)", "Minimun Value", "16", "Not Selected"},
        {{0x54, 0x2B, 1, 0, 0, 0}, "Power (W)", "Maximum Value", "32", "Not Selected"},
        {{0x3B, 0x3B, 0x01, 0, 0}, "Volume Flow (m\xC2\xB3/h)", "During Error State Value", "24", "Not Selected"},
        {{0x05, 0x2E, 0, 0, 0x80, 0x3F}, "Power (W)", "Instantaneous Value", "32 Real", "Not Selected"},
        {{0x0D, 0xFD, 0x11, 0x03, 0x43, 0x42, 0x41}, "Type of  Data in VIFE", "Instantaneous Value", "Varaible Length",
         "Customer"},
        {{0x04, 0x93, 0x3A, 1, 0, 0, 0}, "Volume (m\xC2\xB3)", "Instantaneous Value", "32",
         "VIF contains uncorrected unit instead of corrected unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toHex(c.record));
        const VariableProposal p = proposeVariable(recordOf(c.record));
        ASSERT_TRUE(p.fields.has_value()) << p.reason;
        EXPECT_EQ(m::tableText(m::kTypeOfDataTexts, p.fields->type), c.type);
        EXPECT_EQ(m::tableText(m::kFunctionFieldTexts, p.fields->funField), c.function);
        EXPECT_EQ(m::tableText(m::kDataSizeTexts, p.fields->dim), c.size);
        EXPECT_EQ(m::tableText(m::kVifeTexts, p.fields->vife), c.vife);
    }
}

TEST(VariableProposal, RecordsTheDeviceCannotPollSayWhy) {
    // These records all decode without error, which recordOf checks, so the refusal comes from the
    // proposal and not from the decoder. In the last one each of the four DIFEs sets bit 6, the
    // subunit bit, with the weights 1, 2, 4 and 8: subunit 15.
    const std::pair<Bytes, const char*> cases[] = {
        {{0x04, 0xFF, 0x01, 1, 0, 0, 0}, "manufacturer-specific VIF"},
        {{0x04, 0x86, 0x7F, 1, 0, 0, 0}, "manufacturer-specific VIF"},
        {{0x04, 0x6F, 1, 0, 0, 0}, "reserved"},
        {{0x00, 0x06}, "carries no value"},
        {{0x04, 0x93, 0xBA, 0x3B, 1, 0, 0, 0}, "more VIF extensions"},
        {{0x04, 0x86, 0x3D, 1, 0, 0, 0}, "0x3D has no entry"},
        {{0x84, 0xC0, 0xC0, 0xC0, 0x40, 0x06, 1, 0, 0, 0}, "subunit 15"},
    };
    for (const auto& [record, why] : cases) {
        SCOPED_TRACE(toHex(record));
        const VariableProposal p = proposeVariable(recordOf(record));
        // A refusal leaves fields empty and puts the cause in reason, so callers must test fields
        // before they dereference it.
        EXPECT_FALSE(p.fields.has_value());
        EXPECT_THAT(p.reason, testing::HasSubstr(why));
    }
}

TEST(NetworkAdditions, AMeterBecomesANodeInTheGroupOfItsLineSetting) {
    kelvaro::core::mbus::TMBusNetwork network;
    MeterSelection meter;
    meter.primaryAddress = 5;
    meter.identification = "06855817";
    meter.description = "KAM 06855817";
    meter.variables.push_back(*proposeVariable(recordOf({0x04, 0x06, 1, 0, 0, 0})).fields);
    auto node = nodeForMeter(meter);
    ASSERT_TRUE(node.has_value());
    // The identification is stored as a decimal number, so the leading zero of 06855817 is lost.
    EXPECT_EQ(node->Secondary_address, 6855817u);
    EXPECT_EQ(node->Send_SND_NKE, 1);
    // The returned optional holds a refusal, so an empty one means success. A clone is handed over
    // because the same node is needed again below for the duplicate.
    ASSERT_FALSE(addMeterToNetwork(network, 3, 1, node->clone()).has_value());
    ASSERT_EQ(network.groups.size(), 1u);
    EXPECT_EQ(network.groups[0]->Baudrate, 3);
    EXPECT_EQ(network.groups[0]->Parity, 1);
    ASSERT_EQ(network.groups[0]->nodes.size(), 1u);
    const auto& v = *network.groups[0]->nodes[0]->variables[0];
    EXPECT_TRUE(v.Enable);
    EXPECT_EQ(v.Dim, 2);

    // The same address again is refused by the editor's check; a new group is not left behind.
    EXPECT_TRUE(addMeterToNetwork(network, 3, 1, node->clone()).has_value());
    // Code 5 matches no existing group, so accepting this node would need a new one. The node with
    // ID 0 is refused, and the count of groups must stay at 1.
    EXPECT_TRUE(addMeterToNetwork(network, 5, 1, [] {
                    kelvaro::core::mbus::TNodo n;
                    n.ID = 0;
                    return n;
                }()).has_value());
    EXPECT_EQ(network.groups.size(), 1u);

    // By secondary address the identification is what selects the meter, and the E in it has no
    // place in a decimal number, so no node is made.
    meter.byPrimary = false;
    meter.identification = "050002E5";
    EXPECT_FALSE(nodeForMeter(meter).has_value());
}
