#include "core/mbus/csv_text.h"

#include "core/mbus/messages.h"
#include "core/util/codepage.h"

namespace kelvaro::core::mbus {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else if (c >= 0x80)
            return false;
        if (i + extra >= text.size() && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// The delimiter is the one of comma and semicolon that the first line holds
// more often outside quotes; a tie means comma.
char findDelimiter(std::string_view text) {
    std::size_t commas = 0, semicolons = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n') break;
        commas += c == ',';
        semicolons += c == ';';
    }
    return semicolons > commas ? ';' : ',';
}

bool blankRow(const std::vector<std::string>& row) { return row.size() == 1 && row[0].empty(); }

}  // namespace

CsvTable parseCsv(std::string_view bytes) {
    CsvTable table;
    std::string text;
    if (bytes.starts_with(kBom)) {
        text = std::string(bytes.substr(kBom.size()));
    } else if (validUtf8(bytes)) {
        text = std::string(bytes);
    } else {
        table.windows1252 = true;
        text = util::cp1252ToUtf8(bytes);
    }
    table.delimiter = findDelimiter(text);

    std::vector<std::string> row(1);
    std::size_t line = 1, rowLine = 1;
    bool quoted = false, afterQuote = false, broken = false;
    const auto endRow = [&] {
        if (broken)
            table.problems.push_back({rowLine, std::string(messages::kCsvTextAfterQuote)});
        else if (!blankRow(row)) {
            table.rows.push_back(std::move(row));
            table.lines.push_back(rowLine);
        }
        row.assign(1, {});
        broken = afterQuote = false;
        rowLine = line;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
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
            if (afterQuote) broken = true;
            row.back() += c;
        }
    }
    if (quoted)
        table.problems.push_back({rowLine, std::string(messages::kCsvQuoteNotClosed)});
    else
        endRow();
    return table;
}

namespace {

bool needsQuotes(const std::string& field, char delimiter) {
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
