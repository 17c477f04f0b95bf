/*
 * Carries rows of plain texts between the XML table file and the comma-separated export, without
 * knowing what a table's columns mean. The caller's attribute list fixes both the position of each
 * text in a row and the attribute order in the file, so reading and writing must use the same
 * list. For writing, a table module orders its rows through sortedOrder and passes the result to
 * writeTableRows, which stops at a conversion error before the file is touched.
 */
#include "core/gateway/gateway_table.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>
#include <sstream>
#include <system_error>

#include "core/gateway/messages.h"
#include "core/util/atomic_file.h"
#include "core/util/codepage.h"
#include "core/util/int_parse.h"
#include "core/util/path_text.h"
#include "core/util/text_format.h"
#include "core/util/xml_loader.h"

namespace kelvaro::core::gateway {

namespace fs = std::filesystem;

fs::path tableFile(const fs::path& projectDir, std::string_view table) {
    return projectDir / fs::path(std::string(table) + ".xml");
}

fs::path exportFile(const fs::path& projectDir, std::string_view table) {
    return projectDir / fs::path(std::string(table) + ".csv");
}

ReadStatus readStatus(const std::optional<Error>& error) {
    if (!error) return ReadStatus::Ok;
    return error->kind == ErrorKind::NotFound ? ReadStatus::Missing : ReadStatus::Failed;
}

Partial<std::vector<Row>> readTableFile(const fs::path& file, const std::vector<std::string_view>& attributes,
                                        const std::vector<std::string_view>& mayBeMissing) {
    Partial<std::vector<Row>> result;
    auto doc = util::loadXml(file, util::utf8FromPath(file));
    if (!doc) {
        result.error = std::move(doc.error());
        return result;
    }
    std::size_t rowNo = 0;
    for (pugi::xml_node node = doc->root().first_child(); node; node = node.next_sibling()) {
        // Comments and text between the rows are skipped without being counted, so the row number
        // in the error counts elements only.
        if (node.type() != pugi::node_element) continue;
        ++rowNo;
        Row row;
        row.reserve(attributes.size());
        for (std::string_view name : attributes) {
            const pugi::xml_attribute attr = node.attribute(std::string(name).c_str());
            // An absent attribute is an empty handle whose value() is "", which is how a name in
            // mayBeMissing ends up as an empty text.
            if (!attr && std::find(mayBeMissing.begin(), mayBeMissing.end(), name) == mayBeMissing.end()) {
                const std::string item = "row " + std::to_string(rowNo);
                result.error = Error{util::formatText(msg::kAttributeMissing, {doc->name(), item, name}),
                                     ErrorKind::InvalidValue, doc->whereOf(node, item)};
                return result;
            }
            row.emplace_back(attr.value());
        }
        result.value.push_back(std::move(row));
    }
    return result;
}

std::string tableXml(std::string_view table, const std::vector<std::string_view>& attributes,
                     const std::vector<Row>& rows) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(std::string(table).c_str());
    for (const Row& row : rows) {
        pugi::xml_node node = root.append_child("row");
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            // A row shorter than the attribute list still gets every attribute, the rest empty,
            // because readTableFile takes an absent one as a fault.
            node.append_attribute(std::string(attributes[i]).c_str())
                .set_value(i < row.size() ? row[i].c_str() : "");
        }
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

Result<void> writeTableFile(const fs::path& file, std::string_view table,
                            const std::vector<std::string_view>& attributes, const std::vector<Row>& rows) {
    return util::writeFileAtomic(file, tableXml(table, attributes, rows));
}

Result<void> writeTableRows(const fs::path& projectDir, std::string_view table,
                            const std::vector<std::string_view>& attributes, const Result<std::vector<Row>>& rows) {
    if (!rows) return std::unexpected(rows.error());
    return writeTableFile(tableFile(projectDir, table), table, attributes, *rows);
}

std::string notAnInteger(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

// The sign is cut off only to find the 0x prefix; a decimal text goes to parseInt whole, sign
// included. For "-0x1F" the digits give 1, then 1 * 16 + 15 = 31, and the result is -31.
Result<std::int64_t> parseKey(std::string_view text) {
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        rest.remove_prefix(2);
        // Eight digits reach at most 4294967295, so neither the 64-bit value nor its negation can
        // overflow.
        if (rest.size() > 8) return fail(ErrorKind::InvalidValue, notAnInteger(text));
        std::int64_t value = 0;
        for (char c : rest) {
            // The cast matters where char is signed: a byte above 127 would be negative, and
            // isxdigit is undefined for negative values other than EOF.
            if (!std::isxdigit(static_cast<unsigned char>(c))) return fail(ErrorKind::InvalidValue, notAnInteger(text));
            const int digit = std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            value = value * 16 + digit;
        }
        return negative ? -value : value;
    }
    const auto value = util::parseInt(text);
    if (!value) return fail(ErrorKind::InvalidValue, notAnInteger(text));
    return *value;
}

// Every key is converted before the sort starts, so the comparison itself cannot fail. The result
// holds positions in the caller's list, not the rows.
Result<std::vector<std::size_t>> sortedOrder(const std::vector<std::vector<std::string>>& keys, Ties ties) {
    std::vector<std::vector<std::int64_t>> values;
    values.reserve(keys.size());
    for (const auto& rowKeys : keys) {
        std::vector<std::int64_t> converted;
        for (const std::string& text : rowKeys) {
            auto value = parseKey(text);
            if (!value) return std::unexpected(value.error());
            converted.push_back(*value);
        }
        values.push_back(std::move(converted));
    }
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // Vectors compare element by element, so {5, 2} comes before {5, 10}.
        if (values[a] != values[b]) return values[a] < values[b];
        // For the keys 7, 3, 7 LastFirst gives the order 1, 2, 0. Stable gives 1, 0, 2, since
        // stable_sort leaves equal rows in list order.
        return ties == Ties::LastFirst && a > b;
    });
    return order;
}

std::string csvLine(const Row& values) {
    std::string line;
    for (const std::string& value : values) {
        line += value;
        line += ',';
    }
    return line;
}

Result<void> writeCsv(const fs::path& file, const std::vector<Row>& lines) {
    std::string text;
    for (const Row& line : lines) {
        text += util::utf8ToCp1252(csvLine(line));
        text += "\r\n";
    }
    return util::writeFileAtomic(file, text);
}

// The pointer leads into the record and is valid only while that record lives unchanged. An empty
// field gives a pointer to an empty text, not nullptr.
const std::string* field(const Row& record, std::size_t position) {
    return position < record.size() ? &record[position] : nullptr;
}

}  // namespace kelvaro::core::gateway
