#pragma once

// Meter lists: the network as a table with one row per variable, for
// entering many meters at once in a spreadsheet and for taking them out.
// A row without variable values stands for a node without variables, a row
// without node values for a group without nodes. A row continues the node of
// the row above when it is in the same group and every node value it gives
// agrees with that node (a row with no node values continues it too); the
// same address with another value is a second meter there, and an error.
// Empty group cells take the group of the row above. The title of the
// network stands in the first row that has one.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mbus/model.h"
#include "core/util/error.h"

namespace kelvaro::core::mbus {

// The columns, named as the editor names the fields, in the order export
// writes them. A list may hold them in any order and leave any out but
// Baudrate and Parity. Headers are matched without regard to case, blanks
// and punctuation, and common other names (English and German) are
// understood: see meterListColumnOf.
inline constexpr std::array<std::string_view, 27> kMeterListColumns = {
    "Title",           "Baudrate",      "Parity",          "Address Kind",        "ID Node MBus",
    "Secondary Address", "Node Description", "Label",       "User",                "Scale",
    "Floor",           "Flat",          "Send SND_NKE",    "Send Reset App.",     "Variable List",
    "Enable Variable", "Variable Description", "Type of Data", "VIF ASCII str",   "Function Field",
    "Dim (bit)",       "Length",        "Unit",            "Storage Num",         "Tariff",
    "VIFE",            "Position"};

// Values of the columns that are not numbers or table texts.
inline constexpr std::string_view kListPrimary = "ID";
inline constexpr std::string_view kListSecondary = "Secondary";
inline constexpr std::string_view kListByDescription = "Description";
inline constexpr std::string_view kListByData = "Data";

// A header or a list text as compared: letters and digits only, in lower
// case, with the German umlauts and ß spelt out ("Primär-Adresse" →
// "primaeradresse").
std::string meterListKey(std::string_view text);

// The column a header names, if any: "Adresse", "primary address" and
// "ID-Node M-Bus" all name "ID Node MBus".
std::optional<std::size_t> meterListColumnOf(std::string_view header);

// A list as read: its header, its rows and the line of each row.
struct MeterListTable {
    std::vector<std::string> header;
    std::size_t headerLine = 1;  // 0: the list has no header row
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> lines;
    std::vector<std::pair<std::size_t, std::string>> readProblems;  // line, message
};

// Reads a .csv or tab-separated text file (see csv_text.h) or the sheet
// "meters" of an .xls workbook, chosen by the file's first bytes. In a
// workbook the first row is passed over as a title; the next is the header
// when it names columns, otherwise the rows are taken in the column order
// above. Text in an encoding that is not read is refused with its name.
Result<MeterListTable> readMeterList(const std::filesystem::path& file);
Result<MeterListTable> meterListFromCsv(std::string_view bytes);

// One problem of a list: the line (0 for the list as a whole), the column
// ("" for the whole row) and the editor's own message where it has one. A
// warning does not stop the import.
struct MeterListProblem {
    std::size_t line = 0;
    std::string column;
    std::string message;
    bool warning = false;
};

// What one row brings, for a preview.
struct MeterListRow {
    std::size_t line = 0;
    std::string group;     // "2400 EVEN"
    std::string node;      // "ID 5 - Boiler"
    std::string variable;  // "Heat"
    std::string type;      // "Energy (Wh)"
};

// The bytes the network image would take after the import, and the most the
// device holds.
struct ImageSpace {
    std::size_t needed = 0;
    std::size_t limit = 0;
    bool largeDevice = true;
};

// What importing a list into a network would do. Nothing is added when
// `problems` holds an error.
struct MeterListPlan {
    TMBusNetwork additions;  // groups by line setting, each with its new nodes
    std::optional<std::string> title;
    std::vector<MeterListRow> rows;
    std::vector<MeterListProblem> problems;
    std::size_t nodes = 0;
    std::size_t variables = 0;
    std::optional<ImageSpace> space;  // once checkImageSpace has run

    std::size_t errorCount() const;
    bool blocked() const { return errorCount() > 0; }
};

// Checks every row with the editor's rules against `network` (a node
// address must be free in the group of the same baud rate and parity, there
// and in the list) and builds what the rows add.
MeterListPlan planMeterImport(const TMBusNetwork& network, const MeterListTable& table, bool smallDevice);

// Builds the project's images (its pargen.xml, the network with the plan
// merged) the way the build does and records what the network image needs.
// An image over the device's limit, or one the build would refuse when the
// network without the list builds, is an error of the plan.
void checkImageSpace(MeterListPlan& plan, const TMBusNetwork& network, const std::filesystem::path& projectDir);

// Adds the plan's groups, nodes and variables: nodes go to the group with
// their line setting, a group the network lacks is appended. The title is
// taken when the network has none.
void mergeInto(TMBusNetwork& network, MeterListPlan plan);

// The whole network as a list, header first.
std::vector<std::vector<std::string>> meterListRows(const TMBusNetwork& network);
std::string meterListCsv(const TMBusNetwork& network);

}  // namespace kelvaro::core::mbus
