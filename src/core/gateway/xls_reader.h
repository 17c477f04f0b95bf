#pragma once

// The BIFF records of an .xls workbook stream (BIFF8, and BIFF5/7 of older
// spreadsheet programs): the workbook's sheet list and shared texts, and the
// cells of one sheet as the text a user sees. Every record is checked
// against the stream; the work is bounded by the records present, never by
// the sizes the workbook claims.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/error.h"

namespace kelvaro::core::gateway {

struct SheetEntry {
    std::string name;            // UTF-8, as the workbook spells it
    std::uint32_t offset = 0;    // where its records begin in the stream
    bool worksheet = false;      // not a chart, macro or module sheet
};

// The texts that cells share (BIFF8), kept in one buffer.
struct SharedTexts {
    std::string pool;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // offset, length in `pool`
};

struct BiffWorkbook {
    bool biff8 = true;
    std::uint16_t codepage = 1252;  // of the 8-bit texts of BIFF5/7
    std::vector<SheetEntry> sheets;
    SharedTexts shared;
};

// The workbook globals: from the first record to their end record.
Result<BiffWorkbook> readWorkbookGlobals(std::string_view stream);

struct SheetCell {
    std::uint16_t row = 0;
    std::uint16_t column = 0;
    std::string text;
};

// What bounds one sheet's reading.
struct SheetLimits {
    std::size_t cells = 0;      // rows × columns of the sheet's extent
    std::size_t textBytes = 0;  // all cell texts together
};

struct SheetCells {
    std::vector<SheetCell> cells;  // the cells holding a text, in file order
    // The extent: one past the last row and column holding any cell, an
    // empty but present cell (formatting only, an empty formula result)
    // included.
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
};

// The cells of the sheet whose records begin at `offset`. Numbers read as
// a general-format cell shows them, booleans as "1" and "0", formula cells
// as the value they were saved with (a boolean result as "TRUE" or
// "FALSE"), error values as empty. A column beyond BIFF8's 256, a record
// cut short, a missing end record, or a sheet beyond `limits` stops the
// reading with the cells read before.
Partial<SheetCells> readSheetCells(std::string_view stream, const BiffWorkbook& book, std::uint32_t offset,
                                   const SheetLimits& limits);

// A number as a general-format cell shows it: integers without a fraction
// ("1", not "1.0"), others with up to 15 significant digits.
std::string generalNumberText(double value);

}  // namespace kelvaro::core::gateway
