#pragma once

// Meter lists: the network as a table with one row per variable, for
// entering many meters at once in a spreadsheet and for taking them out.
// A row without variable values stands for a node without variables, a row
// without node values for a group without nodes; consecutive rows with the
// same group and node address belong to one node. The title of the network
// stands in the first row that has one.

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
// Baudrate and Parity.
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

// A list as read: its header, its rows and the line of each row.
struct MeterListTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> lines;
    std::vector<std::pair<std::size_t, std::string>> readProblems;  // line, message
};

// Reads a .csv file (see csv_text.h) or the sheet "meters" of an .xls
// workbook, chosen by the file's extension. In a workbook the first row is
// passed over as a title; the next is the header when it names columns,
// otherwise the rows are taken in the column order above.
Result<MeterListTable> readMeterList(const std::filesystem::path& file);
MeterListTable meterListFromCsv(std::string_view bytes);

// One problem of a list: the line, the column ("" for the whole row) and the
// editor's own message where it has one.
struct MeterListProblem {
    std::size_t line = 0;
    std::string column;
    std::string message;
};

// What one row brings, for a preview.
struct MeterListRow {
    std::size_t line = 0;
    std::string group;     // "2400 EVEN"
    std::string node;      // "ID 5 - Boiler"
    std::string variable;  // "Heat"
};

// What importing a list into a network would do. Nothing is added when
// `problems` is not empty.
struct MeterListPlan {
    TMBusNetwork additions;  // groups by line setting, each with its new nodes
    std::optional<std::string> title;
    std::vector<MeterListRow> rows;
    std::vector<MeterListProblem> problems;
    std::size_t nodes = 0;
    std::size_t variables = 0;
};

// Checks every row with the editor's rules against `network` (a node
// address must be free in its group, there and in the list) and builds what
// the rows add.
MeterListPlan planMeterImport(const TMBusNetwork& network, const MeterListTable& table, bool smallDevice);

// Adds the plan's groups, nodes and variables: nodes go to the group with
// their line setting, a group the network lacks is appended. The title is
// taken when the network has none.
void mergeInto(TMBusNetwork& network, MeterListPlan plan);

// The whole network as a list, header first.
std::vector<std::vector<std::string>> meterListRows(const TMBusNetwork& network);
std::string meterListCsv(const TMBusNetwork& network);

}  // namespace kelvaro::core::mbus
