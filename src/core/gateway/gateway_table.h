#pragma once

// What every gateway translation table shares: the XML table file (one
// element named after the table holding one "row" element per table row,
// every value an attribute), the key order of the written rows, the
// comma-separated export; the spreadsheet import is in xls_sheet.h.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/error.h"

namespace kelvaro::core::gateway {

// The values of one table row, in the table's attribute order.
using Row = std::vector<std::string>;

// The table file's path in the project folder: table name + ".xml".
std::filesystem::path tableFile(const std::filesystem::path& projectDir, std::string_view table);
// The export's path in the project folder: table name + ".csv".
std::filesystem::path exportFile(const std::filesystem::path& projectDir, std::string_view table);

enum class ReadStatus {
    Ok,
    Missing,  // the file does not exist
    Failed,   // the file could not be read or parsed, or a row lacks an attribute
};

// How a read ended: Ok without an error, Missing for an error of kind
// NotFound, Failed for any other.
ReadStatus readStatus(const std::optional<Error>& error);

// Reads the element children of the document element by position, taking
// the named attributes of each in the given order. Element names are not
// examined. An attribute present with an empty value reads as "". A row
// lacking an attribute is a fault, unless the attribute is one of
// `mayBeMissing`, which then reads as "". The rows are those read, in file
// order; on a fault, the rows before it. A missing file is an error of kind
// NotFound.
Partial<std::vector<Row>> readTableFile(const std::filesystem::path& file,
                                        const std::vector<std::string_view>& attributes,
                                        const std::vector<std::string_view>& mayBeMissing = {});

// Reads a table file and hands each row to `place`, which returns false for
// a row it cannot take: the reading stops there as failed, keeping the rows
// placed before.
template <typename Place>
ReadStatus readTableRows(const std::filesystem::path& file, const std::vector<std::string_view>& attributes,
                         Place place, const std::vector<std::string_view>& mayBeMissing = {}) {
    const Partial<std::vector<Row>> read = readTableFile(file, attributes, mayBeMissing);
    for (const Row& row : read.value) {
        if (!place(row)) return ReadStatus::Failed;
    }
    return readStatus(read.error);
}

// The table document: root element `table`, one "row" per row with every
// attribute in order; no XML declaration, no indentation.
std::string tableXml(std::string_view table, const std::vector<std::string_view>& attributes,
                     const std::vector<Row>& rows);

Result<void> writeTableFile(const std::filesystem::path& file, std::string_view table,
                            const std::vector<std::string_view>& attributes, const std::vector<Row>& rows);

// Writes the rows made for the file, or hands on their conversion error.
Result<void> writeTableRows(const std::filesystem::path& projectDir, std::string_view table,
                            const std::vector<std::string_view>& attributes, const Result<std::vector<Row>>& rows);

// A key text as an integer: decimal with an optional sign, or hexadecimal
// after a leading "0x". The error is the conversion error the user sees.
Result<std::int64_t> parseKey(std::string_view text);

// The conversion error for a text that is not an integer.
std::string notAnInteger(std::string_view text);

// How rows with equal keys are ordered among themselves.
enum class Ties {
    LastFirst,  // the later row of the list is written first
    Stable,     // list order is kept
};

// The order in which rows are written: ascending by their key texts (each
// row gives one or more texts, compared as integers, first text first).
// Fails with the conversion error of the first key that is not an integer.
Result<std::vector<std::size_t>> sortedOrder(const std::vector<std::vector<std::string>>& keys, Ties ties);

// One export line: every value followed by ",", no quoting.
std::string csvLine(const Row& values);

// Replaces the export file with the given lines (CR LF after each line,
// texts in the Windows code page).
Result<void> writeCsv(const std::filesystem::path& file, const std::vector<Row>& lines);

// The field of a record at a position, or nullptr when the record is
// shorter; placing a record that lacks a field is a fault of the import.
const std::string* field(const Row& record, std::size_t position);

}  // namespace kelvaro::core::gateway
