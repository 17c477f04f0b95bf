/*
 * Translates PDO rows between texts and two editor grids, one per direction. The third field of a
 * row codes two facts, enabled in bit 0 and direction in bit 1; place splits them into a "0" or
 * "1" cell and the choice of grid. The direction bit has opposite meanings in the two formats: set
 * means grid A in the XML file but grid B in the export and import.
 */
#include "core/gateway/rpdodef.h"

namespace kelvaro::core::gateway {

namespace fs = std::filesystem;

const std::vector<std::string_view>& rpdoAttributes() {
    static const std::vector<std::string_view> names{"cobid", "id_dev_orig", "en_bypass", "posind", "n_tpdo"};
    return names;
}

// The count in filled covers rows placed here, not rows with content. The first ten land in the
// blank rows of a new grid; the eleventh finds filled at 10 and adds a row.
void PdoGrid::append(PdoCells cells) {
    if (filled >= rows.size()) rows.resize(filled + 1);
    rows[filled++] = std::move(cells);
}

namespace {

constexpr std::size_t kEnBypass = 2;

// Puts a row into grid A or B by bit 1 of the direction value; the cell
// shows bit 0. aWhenBitSet tells which way the bit points.
bool place(RpdoTables& tables, const Row& values, bool aWhenBitSet) {
    if (values.size() < 5) return false;
    const auto coded = parseKey(values[kEnBypass]);
    if (!coded) return false;
    // Only the two low bits matter: 6 is binary 110, so the cell gets "0" and the direction bit
    // counts as set.
    PdoCells cells{values[0], values[1], (*coded & 1) ? "1" : "0", values[3], values[4]};
    const bool bitSet = (*coded & 2) != 0;
    (bitSet == aWhenBitSet ? tables.a : tables.b).append(std::move(cells));
    return true;
}

}  // namespace

RpdoRead readRpdo(const fs::path& projectDir) {
    RpdoRead result;
    result.status = readTableRows(tableFile(projectDir, kRpdoTable), rpdoAttributes(),
                                  [&](const Row& row) { return place(result.tables, row, true); });
    return result;
}

std::vector<PdoCells> gridRows(const PdoGrid& grid) {
    std::vector<PdoCells> rows;
    for (const PdoCells& cells : grid.rows) {
        // A grid starts with ten blank rows; stopping here keeps the unused ones out of the file.
        if (cells[0].empty()) break;
        rows.push_back(cells);
    }
    return rows;
}

Result<std::vector<Row>> rpdoXmlRows(const RpdoTables& tables) {
    std::vector<Row> out;
    for (const bool isA : {true, false}) {
        const std::vector<PdoCells> rows = gridRows(isA ? tables.a : tables.b);
        std::vector<std::vector<std::string>> keys;
        for (const PdoCells& cells : rows) keys.push_back({cells[0]});
        auto order = sortedOrder(keys, Ties::LastFirst);
        if (!order) return std::unexpected(order.error());
        for (std::size_t i : *order) {
            const PdoCells& cells = rows[i];
            const bool enabled = cells[kEnBypass] == "1";
            const char* coded = isA ? (enabled ? "3" : "2") : (enabled ? "1" : "0");
            out.push_back({cells[0], cells[1], coded, cells[3], cells[4]});
        }
    }
    return out;
}

Result<void> writeRpdo(const fs::path& projectDir, const RpdoTables& tables) {
    return writeTableRows(projectDir, kRpdoTable, rpdoAttributes(), rpdoXmlRows(tables));
}

std::vector<Row> rpdoCsvLines(const RpdoTables& tables) {
    std::vector<Row> lines;
    for (const bool isA : {true, false}) {
        const PdoGrid& grid = isA ? tables.a : tables.b;
        auto line = [&](const PdoCells& cells) {
            const bool enabled = cells[kEnBypass] == "1";
            // Read back as decimal numbers, "11" is binary 1011 and "10" is 1010, so both have bit
            // 1 set, while "01" and "00" have it clear; importRpdo finds the grid by this.
            const char* coded = isA ? (enabled ? "01" : "00") : (enabled ? "11" : "10");
            lines.push_back({cells[0], cells[1], coded, cells[3], cells[4]});
        };
        line(PdoCells{"cobid", "id_dev_orig", "en_bypass", "posind", "n_tpdo"});
        // Goes over grid.rows rather than gridRows, so blank rows are exported as well.
        for (const PdoCells& cells : grid.rows) line(cells);
    }
    return lines;
}

RpdoTables importRpdo(const std::vector<Row>& records) {
    RpdoTables tables;
    for (const Row& record : records) {
        if (!place(tables, record, false)) break;
    }
    return tables;
}

}  // namespace kelvaro::core::gateway
