/*
 * Turns one worksheet of an .xls workbook into rows of texts. readSheet loads the file, hands the
 * bytes to readSheetBytes and adds the file's path to an error that comes back. readSheetBytes
 * takes the workbook stream out of the compound file, reads the globals for the sheet list, picks
 * the sheet by name and arranges its cells as lines. An error travels in the Partial beside the
 * lines already read, so a caller has to look at both.
 */
#include "core/gateway/xls_sheet.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/gateway/compound_file.h"
#include "core/gateway/messages.h"
#include "core/gateway/xls_reader.h"
#include "core/util/path_text.h"
#include "core/util/text_format.h"

namespace kelvaro::core::gateway {

namespace fs = std::filesystem;

namespace {

bool sameLowerCase(std::string_view a, std::string_view b) {
    // Folds A to Z only; other letters, such as an umlaut, must match byte for byte.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The workbook's bytes: a regular file of at most kMaxWorkbookBytes, opened
// by its path as the system spells it (wide on Windows).
Result<std::string> readWorkbookFile(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // A status that cannot be read counts as not existing too, so it also gives NotFound.
    if (!fs::exists(status)) return fail(ErrorKind::NotFound, msg::kWorkbookUnreadable);
    if (!fs::is_regular_file(status)) return fail(ErrorKind::Refused, msg::kWorkbookNotAFile);
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return fail(ErrorKind::Io, msg::kWorkbookUnreadable);
    if (size > kMaxWorkbookBytes) return fail(ErrorKind::Refused, msg::kWorkbookTooLarge);
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(ErrorKind::Io, msg::kWorkbookUnreadable);
    // Read in pieces: the file may have grown since its size was taken.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char piece[65536];
    // The last read comes up short and fails, yet gcount still tells what it got: 100000 bytes
    // arrive as 65536, then 34464, then 0, which ends the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        bytes.append(piece, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxWorkbookBytes) return fail(ErrorKind::Refused, msg::kWorkbookTooLarge);
    }
    if (in.bad()) return fail(ErrorKind::Io, msg::kWorkbookUnreadable);
    return bytes;
}

SheetLimits limitsFor(std::size_t streamBytes) {
    SheetLimits limits;
    // 1000 bytes give 16000, raised to 65536; 10000 bytes give 160000; from 65536 bytes on the cap
    // of 2^20 holds.
    limits.cells = std::clamp(streamBytes * 16, kMinSheetCells, kMaxSheetCells);
    limits.textBytes = (std::size_t{1} << 20) + 4 * streamBytes;
    return limits;
}

// The lines after the title line, each as wide as the sheet.
std::vector<Row> linesOf(SheetCells& sheet) {
    std::vector<Row> records;
    if (sheet.rows < 2) return records;
    records.assign(sheet.rows - 1, Row(sheet.columns));
    for (SheetCell& cell : sheet.cells) {
        // Row 0 is the title line and is dropped, so row 1 lands in records[0]. The indexes rely
        // on the extent covering each cell; of two cells at one place the later wins.
        if (cell.row > 0) records[cell.row - 1u][cell.column] = std::move(cell.text);
    }
    return records;
}

}  // namespace

Partial<Sheet> readSheetBytes(std::string_view workbook, std::string_view table) {
    Partial<Sheet> result;
    if (workbook.size() > kMaxWorkbookBytes) {
        result.error = Error{msg::kWorkbookTooLarge, ErrorKind::Refused};
        return result;
    }
    const auto stream = compoundStream(workbook, {u"Workbook", u"Book"});
    if (!stream) {
        result.error = stream.error();
        return result;
    }
    const auto book = readWorkbookGlobals(*stream);
    if (!book) {
        result.error = book.error();
        return result;
    }
    const auto sheet = std::find_if(book->sheets.begin(), book->sheets.end(), [&](const SheetEntry& entry) {
        return entry.worksheet && sameLowerCase(entry.name, table);
    });
    // No error is set here: found = false alone tells the caller that the sheet is missing.
    if (sheet == book->sheets.end()) return result;
    result.value.found = true;
    Partial<SheetCells> cells = readSheetCells(*stream, *book, sheet->offset, limitsFor(stream->size()));
    result.value.records = linesOf(cells.value);
    result.error = std::move(cells.error);
    return result;
}

Partial<Sheet> readSheet(const fs::path& workbook, std::string_view table) {
    Partial<Sheet> result;
    if (auto bytes = readWorkbookFile(workbook)) {
        result = readSheetBytes(*bytes, table);
    } else {
        result.error = std::move(bytes.error());
    }
    if (result.error) {
        const std::string file = util::utf8FromPath(workbook);
        result.error->message = util::formatText(msg::kWorkbookInFile, {file, result.error->message});
        result.error->where.file = file;
    }
    return result;
}

}  // namespace kelvaro::core::gateway
