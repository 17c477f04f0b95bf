#pragma once

// The spreadsheet import: one sheet of an .xls workbook (Excel 97-2003,
// and the BIFF5/7 of older programs) as lines of texts. The workbook is
// read by the project's own reader; whatever the file holds, the reading
// ends with the lines read and, if it stopped early, why.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/gateway/gateway_table.h"
#include "core/util/error.h"

namespace kelvaro::core::gateway {

// Larger workbooks are refused before anything is read.
inline constexpr std::uintmax_t kMaxWorkbookBytes = 16 * 1024 * 1024;

// A sheet's extent (rows × columns up to its last present cell) is taken up
// to 16 cells for each byte of the workbook stream, at least 65536 and at
// most 2^20 (e.g. 4096 full rows of 256 columns); its texts together up to
// 1 MB plus 4 bytes for each byte of the stream. So the memory a reading
// takes grows with the file, whatever sizes the workbook claims.
inline constexpr std::size_t kMinSheetCells = 65536;
inline constexpr std::size_t kMaxSheetCells = std::size_t{1} << 20;

struct Sheet {
    bool found = false;  // the workbook holds the table's sheet
    // The sheet's lines after the title line, each with its cells in
    // column order up to the sheet's last column; an empty cell is "".
    std::vector<Row> records;
};

// Reads the worksheet of an .xls workbook whose name, in lower case, is
// the table name. Numbers read as the text a user sees ("1", not "1.0"); a
// formula cell reads as the value it was saved with. A workbook without
// the sheet is found = false without an error. A file that is missing, not
// a regular file, over kMaxWorkbookBytes or damaged gives an error whose
// message begins with the file's path; the records read before a damaged
// part stay.
Partial<Sheet> readSheet(const std::filesystem::path& workbook, std::string_view table);

// The same for the workbook's bytes; the error names no file.
Partial<Sheet> readSheetBytes(std::string_view workbook, std::string_view table);

}  // namespace kelvaro::core::gateway
