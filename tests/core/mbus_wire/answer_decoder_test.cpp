// The decoder against real meters' answers: every record of every frame is
// compared with the normalised decode the frame collection carries beside it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/mbus_wire/answer.h"
#include "core/mbus_wire/frame_bytes.h"

namespace fs = std::filesystem;
using namespace kelvaro::core::mbus_wire;

namespace {

const fs::path kFrames = fs::path(KELVARO_TEST_DATA_DIR) / "mbus_frames";

Bytes readHexFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    auto bytes = parseHexText(text.str());
    EXPECT_TRUE(bytes.has_value()) << path;
    return bytes ? *bytes : Bytes{};
}

std::string functionOf(const std::string& normFunction) {
    if (normFunction == "Maximum value") return "maximum";
    if (normFunction == "Minimum value") return "minimum";
    if (normFunction == "Value during error state") return "error";
    return "instantaneous";  // "Instantaneous value", and "Actual value" of the fixed structure
}

std::string withoutZone(std::string text) {
    if (!text.empty() && text.back() == 'Z') text.pop_back();
    return text;
}

// Records where the collection's decode and EN 13757-3 part: file, record
// index in our decode, and why our value is the standard's.
const std::map<std::pair<std::string, std::size_t>, std::string> kStandardWins = {
    // Type F 0xA1 0x15 0xE9 0x17: minute 33, hour 21, day 9, month 7, year
    // bits 0b0001111 = 15. The collection reads 1900-01-00.
    {{"REL-Relay-Padpuls2", 1}, "2015-07-09T21:33:00"},
    // BCD with the digits B, D and E: EN 13757-3 gives hex digits in BCD no
    // value (they flag errors); the collection reads them as decimals.
    {{"abb_f95", 2}, "DD B4 EB DD"},
    {{"abb_f95", 3}, "DD B4 EB"},
    // A plain-text value of ten blanks is ten blanks; the collection trims it.
    {{"itron_cyble_m-bus_v1.4_gas", 1}, "          "},
    // VIF 0x7B without an extension byte names no quantity: we keep the raw
    // value 302; the collection leaves the record empty.
    {{"sen_pollutherm", 2}, "302"},
};

struct Comparison {
    std::vector<std::string> mismatches;
    void expect(bool ok, const std::string& file, std::size_t index, const std::string& what) {
        if (!ok && !kStandardWins.contains({file, index}))
            mismatches.push_back(file + " record " + std::to_string(index) + ": " + what);
    }
};

std::string recordText(const Record& r) {
    std::ostringstream s;
    s << "[" << functionName(r.function) << " s" << r.storage << " t" << r.tariff << " u" << r.subunit << " "
      << r.meaning.quantity << " " << r.unit << " = ";
    if (r.value) s << *r.value;
    if (r.text) s << '"' << *r.text << '"';
    s << "]";
    return s.str();
}

void compareRecord(Comparison& c, const std::string& file, std::size_t i, const Record& r, pugi::xml_node n) {
    const std::string where = recordText(r);
    c.expect(functionName(r.function) == functionOf(n.child_value("Function")), file, i,
             std::string("function ") + n.child_value("Function") + " " + where);
    c.expect(std::to_string(r.storage) == std::string(n.child("StorageNumber") ? n.child_value("StorageNumber") : "0"),
             file, i, std::string("storage ") + n.child_value("StorageNumber") + " " + where);
    if (n.child("Tariff"))
        c.expect(std::to_string(r.tariff) == n.child_value("Tariff"), file, i,
                 std::string("tariff ") + n.child_value("Tariff") + " " + where);
    if (n.child("Device"))
        c.expect(std::to_string(r.subunit) == n.child_value("Device"), file, i,
                 std::string("subunit ") + n.child_value("Device") + " " + where);
    const std::string expected = n.child_value("Value");
    char* end = nullptr;
    const double number = std::strtod(expected.c_str(), &end);
    const bool isNumber = !expected.empty() && end && *end == '\0';
    if (isNumber && r.value) {
        // The collection prints six decimals.
        const double tolerance = std::max(1e-9 * std::fabs(number), 5e-7);
        c.expect(std::fabs(*r.value - number) <= tolerance, file, i, "value " + expected + " " + where);
    } else {
        c.expect(r.text && withoutZone(*r.text) == withoutZone(expected), file, i, "value " + expected + " " + where);
    }
}

}  // namespace

TEST(AnswerDecoder, EveryMeterMatchesTheNormalisedDecode) {
    Comparison c;
    int frames = 0;
    for (const auto& entry : fs::directory_iterator(kFrames / "meters")) {
        if (entry.path().extension() != ".hex") continue;
        ++frames;
        const std::string file = entry.path().stem().string();
        const Answer a = decodeAnswer(readHexFile(entry.path()));
        c.expect(a.complete(), file, 0, "error " + (a.error ? a.error->message : std::string()));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((kFrames / "meters" / (file + ".norm.xml")).c_str())) << file;
        const auto root = doc.child("MBusData");
        const auto info = root.child("SlaveInformation");
        // Eight identification digits; the collection drops leading zeros.
        std::string id = a.header.id.substr(std::min(a.header.id.find_first_not_of('0'), a.header.id.size()));
        if (id.empty()) id = "0";
        c.expect(id == info.child_value("Id"), file, 0, "id " + a.header.id);
        if (info.child("Manufacturer"))
            c.expect(a.header.manufacturer == info.child_value("Manufacturer"), file, 0, "manufacturer");
        c.expect(std::to_string(a.header.accessNumber) == info.child_value("AccessNumber"), file, 0, "access number");
        std::size_t i = 0;
        std::string manufacturerData;
        for (auto n : root.children("DataRecord")) {
            const std::string function = n.child_value("Function");
            if (function == "Manufacturer specific" || function == "More records follow") {
                manufacturerData = n.child_value("Value");
                continue;
            }
            if (i >= a.records.size()) {
                c.expect(false, file, i, "record missing");
                break;
            }
            compareRecord(c, file, i, a.records[i], n);
            ++i;
        }
        c.expect(i == a.records.size(), file, i, "extra records: " + std::to_string(a.records.size()));
        c.expect(toHex(a.manufacturerData) == manufacturerData, file, i,
                 "manufacturer data " + toHex(a.manufacturerData) + " vs " + manufacturerData);
    }
    EXPECT_EQ(frames, 51);
    for (const auto& m : c.mismatches) ADD_FAILURE() << m;
}

// Damaged and unusual frames: what decoded before the damage is kept and
// the error names the offset of the missing or offending byte.
TEST(AnswerDecoder, DamagedFramesKeepTheRecordsBeforeTheDamage) {
    struct Case {
        const char* file;
        std::size_t records;
        std::size_t errorOffset;  // 0: no error
        const char* message;
    };
    const Case cases[] = {
        {"premature_end_of_data1", 2, 32, "needs 3 data bytes, 0 present"},
        {"premature_end_of_data2", 2, 32, "needs 3 data bytes, 2 present"},
        {"premature_end_of_dif2", 2, 31, "header is cut short"},
        {"premature_end_of_vif1", 2, 31, "header is cut short"},
        {"too_many_vife", 2, 42, "more than 10 VIFE"},
        {"too_long_var_vif", 3, 44, "needs 243 characters, 6 present"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Answer a = decodeAnswer(readHexFile(kFrames / "errors" / (std::string(c.file) + ".hex")));
        EXPECT_EQ(a.records.size(), c.records);
        ASSERT_TRUE(a.error.has_value());
        EXPECT_EQ(a.errorOffset, c.errorOffset);
        EXPECT_THAT(a.error->message, testing::StartsWith("offset " + std::to_string(c.errorOffset) + ": "));
        EXPECT_THAT(a.error->message, testing::HasSubstr(c.message));
    }
}

// CI 0x70: the meter's own report of an application error, no records.
TEST(AnswerDecoder, ApplicationErrorsAreReportedWithTheirCode) {
    const std::pair<const char*, int> cases[] = {
        {"unspecified_error", 0}, {"unimplemented_ci", 1}, {"buffer_too_long", 2}, {"premature_end_of_record", 4},
        {"too_many_difes", 5},    {"too_many_vifes", 6},   {"application_busy", 8}, {"too_many_readouts", 9}};
    for (const auto& [file, code] : cases) {
        SCOPED_TRACE(file);
        const Answer a = decodeAnswer(readHexFile(kFrames / "errors" / (std::string(file) + ".hex")));
        EXPECT_TRUE(a.complete());
        ASSERT_TRUE(a.applicationError.has_value());
        EXPECT_EQ(*a.applicationError, code);
        EXPECT_TRUE(a.records.empty());
    }
    EXPECT_EQ(applicationErrorText(8), "application busy");
}

TEST(AnswerDecoder, LinkDamageIsReportedAndTheDataStillRead) {
    const Bytes good = readHexFile(kFrames / "meters" / "kamstrup_multical_601.hex");
    const std::size_t all = decodeAnswer(good).records.size();
    ASSERT_GT(all, 5u);

    Bytes badSum = good;
    badSum[badSum.size() - 2] ^= 0xFF;
    Answer a = decodeAnswer(badSum);
    EXPECT_EQ(a.records.size(), all);
    EXPECT_EQ(a.errorOffset, good.size() - 2);
    EXPECT_THAT(a.error->message, testing::HasSubstr("bad checksum"));

    const Bytes cut(good.begin(), good.begin() + 40);
    a = decodeAnswer(cut);
    EXPECT_FALSE(a.complete());
    EXPECT_GT(a.records.size(), 0u);
    EXPECT_LT(a.records.size(), all);
    EXPECT_EQ(a.header.id, "06855817");

    Bytes unknownCi = good;
    unknownCi[6] = 0x55;
    unknownCi[unknownCi.size() - 2] = checksum(unknownCi.data() + 4, unknownCi[1]);
    a = decodeAnswer(unknownCi);
    EXPECT_EQ(a.errorOffset, 6u);
    EXPECT_THAT(a.error->message, testing::HasSubstr("unknown CI field 0x55"));

    for (const Bytes& junk : {Bytes{}, Bytes{0x68}, Bytes{0x68, 0x03, 0x04, 0x68}, Bytes{0x42, 0x00}}) {
        a = decodeAnswer(junk);
        EXPECT_FALSE(a.complete());
        EXPECT_TRUE(a.records.empty());
    }
}

// One record of each data coding the frames above do not all cover.
TEST(AnswerDecoder, DataCodingsAndScaling) {
    struct Case {
        Bytes record;
        std::optional<double> value;
        std::optional<std::string> text;
        std::string unit;
    };
    const Case cases[] = {
        {{0x04, 0x06, 0xE8, 0x03, 0x00, 0x00}, 1000000.0, {}, "Wh"},       // 1000 kWh
        {{0x02, 0x5A, 0xFF, 0xFF}, -0.1, {}, "°C"},                          // signed 16-bit, 0.1 °C
        {{0x0C, 0x13, 0x21, 0x43, 0x65, 0xF7}, -7654.321, {}, "m^3"},        // BCD, negative
        {{0x05, 0x2B, 0x00, 0x00, 0x80, 0x3F}, 1.0, {}, "W"},              // real
        {{0x02, 0x6C, 0x1F, 0x31}, {}, "2024-01-31", ""},                   // type G
        {{0x06, 0x6D, 0x05, 0x04, 0x03, 0x42, 0x3C, 0x00}, {}, "2026-12-02T03:04:05", ""},  // type I
        {{0x0D, 0xFD, 0x11, 0x03, 0x43, 0x42, 0x41}, {}, "ABC", ""},        // customer, text
        {{0x03, 0xFD, 0x46, 0x10, 0x27, 0x00}, 10.0, {}, "V"},               // 10000 mV
        {{0x04, 0x22, 0x02, 0x00, 0x00, 0x00}, 7200.0, {}, "s"},            // on time 2 h
        {{0x02, 0x2B, 0x02, 0x00}, 2.0, {}, "W"},                            // plain value
        {{0x0E, 0xFB, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, 1e16, {}, "Wh"},  // 12 BCD digits of 10 MWh
    };
    for (const Case& c : cases) {
        const Bytes data = withHeader(c.record);
        const Answer a = decodeUserData(0x72, data, 7);
        SCOPED_TRACE(toHex(c.record));
        ASSERT_TRUE(a.complete()) << a.error->message;
        ASSERT_EQ(a.records.size(), 1u);
        const Record& r = a.records[0];
        if (c.value) {
            ASSERT_TRUE(r.value.has_value());
            EXPECT_NEAR(*r.value, *c.value, 1e-9 * std::max(1.0, std::fabs(*c.value)));
            EXPECT_EQ(r.unit, c.unit);
        }
        if (c.text) {
            EXPECT_EQ(r.text.value_or("-"), *c.text);
        }
    }
}
