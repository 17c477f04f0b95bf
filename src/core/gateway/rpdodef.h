#pragma once

// The PDO translation table rpdodef: which PDOs pass from one CAN bus to the
// other. In the editor each direction is a grid of ten data rows.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/gateway/gateway_table.h"

namespace kelvaro::core::gateway {

inline constexpr std::string_view kRpdoTable = "rpdodef";
const std::vector<std::string_view>& rpdoAttributes();  // cobid, id_dev_orig, en_bypass, posind, n_tpdo

// A grid shows ten data rows; it grows when a file or sheet holds more rows
// of one direction, so that none of them is lost on the next OK.
inline constexpr std::size_t kPdoGridRows = 10;

// The five cells of a data row in attribute order. The en_bypass cell holds
// "1" (enabled) or "0"; the grid holding the row gives the direction.
using PdoCells = std::array<std::string, 5>;

struct PdoGrid {
    std::vector<PdoCells> rows = std::vector<PdoCells>(kPdoGridRows);
    // Puts the cells into the first row not filled yet, adding a row when
    // all are taken.
    void append(PdoCells cells);
    std::size_t filled = 0;
};

struct RpdoTables {
    PdoGrid a;  // from CAN A to CAN B
    PdoGrid b;  // from CAN B to CAN A
};

struct RpdoRead {
    ReadStatus status = ReadStatus::Ok;
    RpdoTables tables;  // the rows read before any fault
};

// Reads rpdodef.xml: a row whose en_bypass has bit 1 set goes to grid A,
// the others to grid B; the cell shows bit 0. An en_bypass that is not an
// integer is a reading fault.
RpdoRead readRpdo(const std::filesystem::path& projectDir);

// The rows of a grid: its data rows down to the first empty cobid.
std::vector<PdoCells> gridRows(const PdoGrid& grid);

// The rows of the file: grid A then grid B, each by cobid with equal
// cobids last-first; en_bypass "3"/"2" for A, "1"/"0" for B. Fails with the
// conversion error of a cobid that is not an integer.
Result<std::vector<Row>> rpdoXmlRows(const RpdoTables& tables);
Result<void> writeRpdo(const std::filesystem::path& projectDir, const RpdoTables& tables);

// The export: for grid A then grid B, the header line and the ten data
// rows, en_bypass coded "01"/"00" for A and "11"/"10" for B.
std::vector<Row> rpdoCsvLines(const RpdoTables& tables);

// Places imported records into empty grids: a third field with bit 1 clear
// goes to grid A, set to grid B. A record that does not place (too few
// fields, a third field that is not an integer) ends the import; the rows
// placed before stay.
RpdoTables importRpdo(const std::vector<Row>& records);

}  // namespace kelvaro::core::gateway
