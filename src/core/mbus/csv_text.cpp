/*
 * Turns raw bytes into rows of UTF-8 fields, and rows back into text. parseCsv first refuses bytes
 * that do not look like text, then decodes the rest, picks the delimiter and walks the text once,
 * with a few flags holding the quoting state. A row that breaks the quoting rules becomes a
 * problem and the walk goes on; a refusal ends the work before any decoding. formatCsv follows the
 * same quoting rules when it writes.
 */
#include "core/mbus/csv_text.h"

#include <algorithm>

#include "core/mbus/messages.h"
#include "core/util/codepage.h"

namespace kelvaro::core::mbus {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Why bytes are not read as text, or nothing when they are: what a
// spreadsheet program saves in other formats is named, so the user knows
// which format to choose instead.
std::string_view unreadable(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (bytes.starts_with("PK\x03\x04"sv)) return messages::kCsvZipWorkbook;
    if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return messages::kCsvXlsWorkbook;
    const std::string_view head = bytes.substr(0, 4096);
    // Zero bytes are counted by even and odd offset because UTF-16 puts them on one side. "ab" in
    // little-endian order is 61 00 62 00, so oddNuls is 2, and 2 * 4 >= 4 names it UTF-16.
    std::size_t evenNuls = 0, oddNuls = 0;
    for (std::size_t i = 0; i < head.size(); ++i) (i % 2 == 0 ? evenNuls : oddNuls) += head[i] == '\0';
    // Text in UTF-16 has a zero byte beside nearly every Latin character.
    if (head.size() >= 4 && std::max(evenNuls, oddNuls) * 4 >= head.size()) return messages::kCsvUtf16WithoutBom;
    if (evenNuls + oddNuls > 0) return messages::kCsvBinary;
    return {};
}

// The text as UTF-8, from the byte order mark, else UTF-8 as it is, else
// Windows-1252.
std::string decoded(std::string_view bytes, bool& windows1252) {
    using namespace std::string_view_literals;
    if (bytes.starts_with(kBom)) return std::string(bytes.substr(kBom.size()));
    // The four-byte marks are tested before the two-byte ones: FF FE 00 00 also begins with FF FE
    // and would otherwise be decoded as UTF-16.
    if (bytes.starts_with("\xFF\xFE\x00\x00"sv)) return util::utf8FromWide(bytes.substr(4), 4, false);
    if (bytes.starts_with("\x00\x00\xFE\xFF"sv)) return util::utf8FromWide(bytes.substr(4), 4, true);
    if (bytes.starts_with("\xFF\xFE"sv)) return util::utf8FromWide(bytes.substr(2), 2, false);
    if (bytes.starts_with("\xFE\xFF"sv)) return util::utf8FromWide(bytes.substr(2), 2, true);
    windows1252 = !util::isValidUtf8(bytes);
    return util::utf8FromUtf8OrCp1252(bytes);
}

// A mark lets parseCsv skip unreadable(), whose count of zero bytes would refuse correctly marked
// UTF-16. The little-endian UTF-32 mark needs no test of its own, since it begins with FF FE.
bool hasByteOrderMark(std::string_view bytes) {
    using namespace std::string_view_literals;
    return bytes.starts_with(kBom) || bytes.starts_with("\xFF\xFE"sv) || bytes.starts_with("\xFE\xFF"sv) ||
           bytes.starts_with("\x00\x00\xFE\xFF"sv);
}

// The delimiter is the one of tab, semicolon and comma that the first line
// holds most often outside quotes; a tie goes to the later of them, a line
// without any means comma.
char findDelimiter(std::string_view text) {
    std::size_t tabs = 0, commas = 0, semicolons = 0;
    bool quoted = false;
    for (char c : text) {
        // A doubled quote flips the state twice and so leaves it unchanged.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n') break;
        tabs += c == '\t';
        commas += c == ',';
        semicolons += c == ';';
    }
    if (tabs > commas && tabs > semicolons) return '\t';
    return semicolons > commas ? ';' : ',';
}

// An empty line parses to one empty field. A line of delimiters alone gives several empty fields
// and is not blank.
bool blankRow(const std::vector<std::string>& row) { return row.size() == 1 && row[0].empty(); }

}  // namespace

CsvTable parseCsv(std::string_view bytes) {
    CsvTable table;
    if (!hasByteOrderMark(bytes)) {
        table.refused = unreadable(bytes);
        if (!table.refused.empty()) return table;
    }
    const std::string text = decoded(bytes, table.windows1252);
    table.delimiter = findDelimiter(text);

    std::vector<std::string> row(1);
    std::size_t line = 1, rowLine = 1;
    bool quoted = false, afterQuote = false, broken = false;
    // Files the row, reports it or drops it when blank, then resets the state. At a line break the
    // caller advances line first, so rowLine becomes the line where the next row starts, even
    // after a quoted field that spans several lines.
    const auto endRow = [&] {
        if (broken)
            table.problems.push_back({rowLine, std::string(messages::kCsvTextAfterQuote)});
        else if (!blankRow(row)) {
            table.rows.push_back(std::move(row));
            table.lines.push_back(rowLine);
        }
        // The row may have been moved from, so it is rebuilt with one empty field; row.back()
        // relies on there being one.
        row.assign(1, {});
        broken = afterQuote = false;
        rowLine = line;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The first quote of a pair adds one quote and skips the second, so "a""b" yields a"b.
            // A quote at the very end of the text has no partner and closes the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                row.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
                afterQuote = true;
            } else {
                if (c == '\n') ++line;
                row.back() += c;
            }
        } else if (c == table.delimiter) {
            row.emplace_back();
            afterQuote = false;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++line;
            endRow();
        } else if (c == '"' && row.back().empty() && !afterQuote) {
            quoted = true;
        } else {
            // A quote inside an unquoted field lands here too and is kept as text, as in 5" pipe.
            // A broken row is still walked to its end, so the next one is read in step.
            if (afterQuote) broken = true;
            row.back() += c;
        }
    }
    // An open quote has taken in the rest of the text, so that row is reported and not filed.
    // Otherwise endRow files a last row that has no line break; after a final line break it finds
    // a blank row and drops it.
    if (quoted)
        table.problems.push_back({rowLine, std::string(messages::kCsvQuoteNotClosed)});
    else
        endRow();
    return table;
}

namespace {

bool needsQuotes(const std::string& field, char delimiter) {
    // Must come first: front() and back() are undefined on an empty string.
    if (field.empty()) return false;
    if (field.front() == ' ' || field.back() == ' ') return true;
    return field.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string::npos;
}

}  // namespace

std::string formatCsv(const std::vector<std::vector<std::string>>& rows, char delimiter) {
    std::string out(kBom);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) out += delimiter;
            if (!needsQuotes(row[i], delimiter)) {
                out += row[i];
                continue;
            }
            out += '"';
            for (char c : row[i]) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace kelvaro::core::mbus
