// The rules of a network verify without a line: what status a read-out
// gives a node, which record gives a variable, the summary, the update
// report and the commissioning report's escaping.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/mbus/value_tables.h"
#include "core/mbus_wire/commissioning_report.h"
#include "core/mbus_wire/network_additions.h"
#include "core/mbus_wire/network_verify.h"
#include "frame_bytes.h"

using namespace kelvaro::core;
using namespace kelvaro::core::mbus_wire;
using testing::HasSubstr;
using testing::Not;

namespace {

// Identification 12345678: energy 1 kWh now, volume 0.002 m³ now, energy
// 3 kWh at storage 1.
const Bytes kRecords{0x04, 0x06, 0x01, 0, 0, 0, 0x04, 0x13, 0x02, 0, 0, 0, 0x44, 0x06, 0x03, 0, 0, 0};

// Takes the records through a whole long frame and the real decoder, so the checks below see what
// a line would deliver. One frame makes the read-out, hence the combined answer is simply that
// frame.
ReadResult readOf(const Bytes& records) {
    ReadResult r;
    r.frames.push_back(decodeAnswer(buildLongFrame(kRspUd, 1, 0x72, withHeader(records))));
    r.combined = r.frames.front();
    return r;
}

// A node with a variable for each record of kRecords, as "Add to network" makes it.
mbus::TNodo nodeOf(bool byPrimary, const std::string& identification) {
    // The optionals are dereferenced unchecked: kRecords must hold only records that
    // proposeVariable accepts, and the identification must be one that nodeForMeter takes. The
    // variables keep the order of kRecords, and the tests below index them by it: 0 is energy, 1
    // volume, 2 energy at storage 1.
    MeterSelection meter;
    meter.byPrimary = byPrimary;
    meter.primaryAddress = 5;
    meter.identification = identification;
    for (const Record& record : readOf(kRecords).combined.records) meter.variables.push_back(*proposeVariable(record).fields);
    return *nodeForMeter(meter);
}

}  // namespace

// Status and ok() are separate verdicts. A meter that answers without one of the expected records
// has status Ok and still fails ok(), as the last case shows.
TEST(NetworkVerify, StatusOfANodeFromItsReadOut) {
    ReadResult silent;
    // A silent meter is a read-out with an error and no frames.
    silent.error = Error{};
    silent.error->message = "no answer from the meter";
    struct Case {
        const char* what;
        bool byPrimary;
        std::string known;  // the identification the project holds
        ReadResult read;
        NodeStatus status;
        bool ok;
    } cases[] = {
        {"primary, same meter", true, "12345678", readOf(kRecords), NodeStatus::Ok, true},
        {"primary, identification unknown", true, "", readOf(kRecords), NodeStatus::Ok, true},
        {"primary, another meter", true, "87654321", readOf(kRecords), NodeStatus::OtherMeter, false},
        {"secondary, same meter", false, "12345678", readOf(kRecords), NodeStatus::Ok, true},
        {"primary, silent", true, "12345678", silent, NodeStatus::NoAnswer, false},
        {"answer lacks a record", true, "12345678", readOf({0x04, 0x06, 0x01, 0, 0, 0}), NodeStatus::Ok, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mbus::TNodo node = nodeOf(c.byPrimary, c.known.empty() ? "12345678" : c.known);
        // The node is first made with a usable identification and then loses it: a
        // Secondary_address of 0 stands for a meter whose identification the project does not
        // hold, and whichever meter answers is then accepted.
        if (c.known.empty()) node.Secondary_address = 0;
        NodeCheck check;
        judgeAnswer(node, c.read, check);
        EXPECT_EQ(check.status, c.status);
        EXPECT_EQ(check.ok(), c.ok);
        // The list has an entry for each of the three variables even when nothing answered, so a
        // caller can show them as not found.
        ASSERT_EQ(check.variables.size(), 3u);
        // The records of another meter would fit the variables by type, as they are the same
        // kRecords. They must not count as found, since the values belong to a different meter.
        if (c.status != NodeStatus::Ok) {
            for (const VariableCheck& v : check.variables) EXPECT_FALSE(v.found);
        }
    }
    // On a mismatch the header of the answering meter is still handed on, so that a user can see
    // which one is at the address.
    NodeCheck other;
    judgeAnswer(nodeOf(true, "87654321"), readOf(kRecords), other);
    EXPECT_EQ(other.detail, "meter 12345678 answered, the project knows 87654321");
    EXPECT_EQ(other.header.id, "12345678");
}

// By type a variable is the record of the same quantity, storage and
// tariff wherever it stands; by position the record at that place.
TEST(NetworkVerify, VariablesByTypeAndByPosition) {
    mbus::TNodo node = nodeOf(true, "12345678");
    node.variables[1]->Enable = false;              // not looked for
    node.variables[2]->StoNumber = 2;               // no record at storage 2
    // The records in another order: by type still finds them.
    const Bytes reordered{0x44, 0x06, 0x03, 0, 0, 0, 0x04, 0x06, 0x01, 0, 0, 0};
    // The disabled variable gives no entry at all. The result is therefore shorter than the node's
    // list, and the field variable holds the index in that list: 0 and 2 here, not 0 and 1.
    auto checks = matchVariables(node, readOf(reordered).combined);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].variable, 0u);
    EXPECT_TRUE(checks[0].found);
    // The record carries 1 kWh and the decoder scales to the base unit, hence 1000 Wh.
    EXPECT_EQ(checks[0].value, 1000.0);
    EXPECT_EQ(checks[0].unit, "Wh");
    EXPECT_EQ(variableValueText(checks[0]), "1000 Wh");
    EXPECT_EQ(checks[1].variable, 2u);
    EXPECT_FALSE(checks[1].found);
    EXPECT_EQ(variableValueText(checks[1]), "not found");

    // By position the quantity and storage play no part. Variable 0 asks for energy at storage 0,
    // yet it receives the first of the reordered records, the 3 kWh at storage 1, which reads as
    // 3000 Wh.
    node.Var_List_Type = mbus::kVarListByPosition;
    node.variables[0]->Position = 0;  // unset: the first
    node.variables[2]->Position = 3;  // beyond the two records
    checks = matchVariables(node, readOf(reordered).combined);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_TRUE(checks[0].found);
    EXPECT_EQ(checks[0].value, 3000.0);
    EXPECT_FALSE(checks[1].found);
}

TEST(NetworkVerify, SummaryCountsAnsweringMetersMissingVariablesAndStrangers) {
    // Makes a result with the answering nodes first. The missing variables all go to node 0, which
    // therefore must be an answering one in cases that have some; a default VariableCheck counts
    // as not found.
    auto result = [](int ok, int silent, int missing, int strangers) {
        VerifyResult r;
        for (int i = 0; i < ok + silent; ++i) {
            NodeCheck c;
            c.status = i < ok ? NodeStatus::Ok : NodeStatus::NoAnswer;
            c.variables.resize(i == 0 ? static_cast<std::size_t>(missing) : 0);
            r.nodes.push_back(c);
        }
        r.unexpected.resize(static_cast<std::size_t>(strangers));
        return r;
    };
    // A node with missing variables still counts as answering: in the first case node 0 lacks two
    // and is among the 38. The nouns for variables and strangers follow their number, while "1 of
    // 1 meters" keeps its plural.
    struct Case {
        VerifyResult r;
        const char* text;
        bool ok;
    } cases[] = {
        {result(38, 2, 2, 3), "38 of 40 meters answer, 2 variables not found, 3 meters on the line not in the project",
         false},
        {result(1, 0, 1, 1), "1 of 1 meters answer, 1 variable not found, 1 meter on the line not in the project", false},
        {result(3, 0, 0, 0), "3 of 3 meters answer, 0 variables not found, 0 meters on the line not in the project", true},
        // Meters on the line the project lacks do not fail the network.
        {result(3, 0, 0, 2), "3 of 3 meters answer, 0 variables not found, 2 meters on the line not in the project", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verifySummary(c.r), c.text);
        EXPECT_EQ(c.r.ok(), c.ok) << c.text;
    }
    // A cancelled run fails even though each node it holds is fine, because it may not have
    // reached the whole network.
    VerifyResult stopped = result(3, 0, 0, 0);
    stopped.cancelled = true;
    EXPECT_FALSE(stopped.ok());
    EXPECT_THAT(verifySummary(stopped), HasSubstr("(stopped: cancelled)"));
}

TEST(NetworkVerify, LastUpdateFromTheUpdateReport) {
    const std::string fw(64, 'a');
    const std::string pr(64, 'b');
    // The firmware section names two sums. The one wanted is that of the image line; the read-back
    // line carries a run of c, so taking the wrong line would show. The lines end in CR LF, and
    // the CR must not become part of the date or of a sum.
    const std::string text = "Ser_48213_Update report\r\ndate: 2026-12-18 09:10:11\r\nport: /dev/ttyUSB0\r\n"
                             "FIRMWARE: written and verified\r\n  image: bin/fw.bin, 100 bytes, SHA-256 " + fw +
                             "\r\n  write retries: 0\r\n  read back: x, 100 bytes, SHA-256 " + std::string(64, 'c') +
                             "\r\nPROJECT: written\r\n  image: bin/bank.bin, 7 bytes, SHA-256 " + pr +
                             "\r\nelapsed: 1.0 s\r\n";
    const auto u = parseUpdateReport(text);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->date, "2026-12-18 09:10:11");
    EXPECT_EQ(u->firmwareSha256, fw);
    EXPECT_EQ(u->projectSha256, pr);
    // A run that sent no image names none.
    EXPECT_FALSE(parseUpdateReport("Ser_48213_Update report\ndate: x\nFIRMWARE: not asked\nPROJECT: not asked\n"));
}

// The newest report by the time in its name, then by its number within
// that second; a byte order mark is no part of the first line.
TEST(NetworkVerify, TheNewestUpdateReportOfTheImageFolder) {
    // The random part keeps two test runs on one machine out of each other's folder.
    const auto bin = std::filesystem::temp_directory_path() / ("kelvaro-bin-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(bin);
    // The date line repeats the file name and the sum repeats one digit, so the result shows which
    // file's content was read, not only which name was chosen. The stream is a temporary and
    // closes at the end of the statement, before the folder is searched.
    auto write = [&](const char* name, char digit) {
        std::ofstream(bin / name, std::ios::binary)
            << "\xEF\xBB\xBF" << "Ser_48213_Update report\r\ndate: " << name << "\r\nFIRMWARE: done\r\n"
            << "  image: bin/fw.bin, 1 bytes, SHA-256 " << std::string(64, digit) << "\r\n";
    };
    EXPECT_FALSE(lastUpdateIn(bin));
    // Sorting the plain names would go wrong here: "-" comes before "." in ASCII, which puts the
    // -2 file ahead of the unnumbered one of the same second. The -9 file has the highest number
    // but an earlier time, so it must lose.
    write("update-20261218-091240.log", '1');
    write("update-20261218-091240-2.log", '2');
    write("update-20261217-235959-9.log", '3');
    write("update-20261218-091239.log", '4');
    const auto u = lastUpdateIn(bin);
    // Removed before the assertion, which leaves the test on failure and would leave the folder
    // behind.
    std::filesystem::remove_all(bin);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->file, "update-20261218-091240-2.log");
    EXPECT_EQ(u->firmwareSha256, std::string(64, '2'));
    EXPECT_EQ(u->date, "update-20261218-091240-2.log");
}

TEST(NetworkVerify, TheReportEscapesEveryTextOfTheProjectAndTheLine) {
    mbus::TMBusNetwork network;
    network.Title = "Plant <b>&\"Co\"</b>";
    // The arguments are the editor's list codes, not rates: 3 and 1 must read as 2400 baud, EVEN,
    // and 5 and 2 as 9600 baud, ODD.
    network.addGroup(3, 1).addNode(nodeOf(true, "12345678"));
    network.addGroup(5, 2);
    VerifyResult r;
    NodeCheck c;
    // Hostile text is placed in the title, a node's description, a variable's description and a
    // value read from the meter, since these reach the page by different ways.
    c.description = "<script>alert(1)</script>";
    c.status = NodeStatus::Ok;
    c.header.present = true;
    c.header.id = "12345678";
    // The byte 0xE4 alone is not valid UTF-8. The page must carry it as the two bytes C3 A4.
    c.header.manufacturer = "K\xE4M";  // a meter's Latin-1 byte
    VariableCheck v;
    v.description = "Heat & cold";
    v.found = true;
    v.text = "<i>";
    c.variables.push_back(v);
    r.nodes.push_back(c);
    ReportHeading heading{network.Title, "2026-12-18 10:00:00", "/dev/ttyUSB0", LastUpdate{"update-x.log", "d", "f", "p"}};
    const std::string page = commissioningReportHtml(network, r, heading);
    EXPECT_THAT(page, HasSubstr("Plant &lt;b&gt;&amp;&quot;Co&quot;&lt;/b&gt;"));
    EXPECT_THAT(page, HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_THAT(page, HasSubstr("Heat &amp; cold: &lt;i&gt;"));
    EXPECT_THAT(page, HasSubstr("K\xC3\xA4M"));
    // Finding the escaped form proves only one place; these two checks rule out a second,
    // unescaped copy elsewhere on the page.
    EXPECT_THAT(page, Not(HasSubstr("<script>")));
    EXPECT_THAT(page, Not(HasSubstr("<i>")));
    EXPECT_THAT(page, HasSubstr("Group 1: 2400 baud, parity EVEN"));
    EXPECT_THAT(page, HasSubstr("Group 2: 9600 baud, parity ODD"));
    EXPECT_THAT(page, HasSubstr("Firmware SHA-256"));
}
