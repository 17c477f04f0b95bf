#pragma once

// The cached results of the formula cells of an .xls sheet. FreeXL reports
// formula cells as empty; a spreadsheet shows, and a database driver reads,
// the value the formula had when the workbook was last saved, which the file
// keeps beside the formula. This reads those values from the workbook's
// compound file directly.

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace kelvaro::core::gateway {

// (row, column) from 0, as FreeXL counts them.
using CellPosition = std::pair<unsigned int, unsigned int>;

// The cached results of the formula cells of the sheet named `sheetName`
// (exactly as the workbook spells it) in the bytes of a BIFF8 workbook, as
// the text a user sees: numbers as in a general-format cell, texts as they
// are, TRUE or FALSE; error results and empty results are left out. Nothing
// for a workbook that cannot be read this way; reading stops quietly at the
// first damaged structure.
std::map<CellPosition, std::string> formulaResults(std::string_view workbook, std::string_view sheetName);

// A number as a general-format cell shows it: integers without a fraction
// ("1", not "1.0"), others with up to 15 significant digits.
std::string generalNumberText(double value);

}  // namespace kelvaro::core::gateway
