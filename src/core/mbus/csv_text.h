#pragma once

// Comma-separated text as spreadsheet programs write it: the delimiter is a
// comma, a semicolon or a tab (found from the first line), fields may be
// quoted with '"' (a doubled quote inside stands for one and a quoted field
// may hold the delimiter and line breaks), lines end in CR LF or LF. The
// bytes are UTF-8 with or without a byte order mark, UTF-16 or UTF-32 with
// one (Excel's "Unicode Text" is UTF-16 with tabs), or else Windows-1252.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::core::mbus {

struct CsvProblem {
    std::size_t line = 0;  // 1-based line where the row starts
    std::string message;
};

struct CsvTable {
    // Why the bytes were not read as text (UTF-16 without a byte order
    // mark, a workbook, binary data); the table is then empty.
    std::string_view refused;
    char delimiter = ',';
    bool windows1252 = false;  // the bytes were not UTF-8
    // Each non-empty row with its fields, as UTF-8, and the line it starts on.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> lines;
    // A row that breaks the quoting rules is reported here and left out.
    std::vector<CsvProblem> problems;
};

CsvTable parseCsv(std::string_view bytes);

// The rows as UTF-8 text with a byte order mark (so spreadsheet programs
// read the characters right), CR LF after each row; a field is quoted when
// it holds the delimiter, a quote, a line break or a blank at either end.
std::string formatCsv(const std::vector<std::vector<std::string>>& rows, char delimiter = ',');

}  // namespace kelvaro::core::mbus
