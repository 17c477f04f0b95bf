/*
 * Turns the result of a network verify into one HTML page. commissioningReportHtml adds the parts
 * in page order: heading and facts, summary, a table per group with a meterRow for each of its
 * nodes, unexpected meters, problems. Plain text passes through html() where it enters the markup;
 * the helpers for cells, rows and tables return finished markup that must not be escaped again.
 * The last update comes in through ReportHeading; lastUpdateIn finds its report and
 * parseUpdateReport reads it.
 */
#include "core/mbus_wire/commissioning_report.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <system_error>

#include "core/mbus/value_tables.h"
#include "core/util/file_read.h"
#include "core/util/path_text.h"

namespace kelvaro::core::mbus_wire {

namespace {

// One UTF-8 sequence at `i`: its length, 0 when the bytes are not one.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xC3 means 2, 0xE2 means 3. A stray continuation byte or a
    // sequence that runs past the end gives 0, which html() takes as a Latin-1 byte.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

std::string html(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t n = utf8Length(text, i);
        if (n == 0) {  // a Latin-1 byte
            const auto b = static_cast<unsigned char>(c);
            // Latin-1 codes equal the first 256 Unicode code points, so a byte from 0x80 up
            // becomes two UTF-8 bytes: 0xE9 turns into 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
            ++i;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            // Control characters, line breaks among them, become spaces; tabs stay. The cast
            // matters where char is signed: the lead byte of a longer sequence would be negative
            // there and be replaced as well.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') out += ' ';
            else out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

// The class names must match those in the markup below. The table-header-group rule repeats the
// column heads on each printed page, and the tr rule asks the printer not to split a meter's row
// between pages.
constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 10pt; color: #000; margin: 0; }
h1 { font-size: 16pt; margin: 0 0 4pt 0; }
h2 { font-size: 12pt; margin: 14pt 0 4pt 0; }
table.facts td { padding: 1pt 12pt 1pt 0; }
table.meters { border-collapse: collapse; width: 100%; }
table.meters th, table.meters td { border: 1px solid #777; padding: 3pt 4pt; text-align: left; vertical-align: top;
  font-size: 9pt; }
table.meters th { background: #e4e4e4; }
td.ok { color: #0a6b0a; font-weight: bold; }
td.bad { color: #b00000; font-weight: bold; }
p.summary { font-weight: bold; margin: 8pt 0; }
td.values { font-size: 8pt; }
tr { page-break-inside: avoid; }
thead { display: table-header-group; }
@page { size: A4; margin: 15mm; }
@media screen { body { margin: 16px; } }
@media print { body { font-size: 9pt; } }
)";

std::string outcomeText(const NodeCheck& c) {
    if (c.status != NodeStatus::Ok) return std::string(statusText(c.status));
    const auto missing = std::count_if(c.variables.begin(), c.variables.end(), [](const VariableCheck& v) { return !v.found; });
    if (missing == 0) return "ok";
    return std::to_string(missing) + (missing == 1 ? " variable not found" : " variables not found");
}

std::string valuesCell(const NodeCheck& c) {
    std::string cell;
    for (const VariableCheck& v : c.variables) {
        if (!cell.empty()) cell += "<br>";
        cell += html(v.description.empty() ? "variable " + std::to_string(v.variable + 1) : v.description) + ": " +
                html(variableValueText(v));
    }
    return cell.empty() ? "&nbsp;" : cell;
}

std::string meterRow(const NodeCheck& c) {
    const AnswerHeader& h = c.header;
    // The identification the meter sent is preferred; without a header the one in the check is
    // used, and an empty one shows as a dash.
    const std::string id = h.present ? h.id : c.identification;
    std::string row = "<tr><td>" + html(nodeAddressText(c)) + "</td><td>" + html(c.description) + "</td><td>" +
                      html(id.empty() ? "-" : id) + "</td><td>" + html(h.present ? h.manufacturer : "-") + "</td><td>" +
                      html(h.present ? mediumText(h.medium) : "-") + "</td><td class=\"values\">" + valuesCell(c) + "</td>";
    const std::string outcome = outcomeText(c);
    row += std::string("<td class=\"") + (c.ok() ? "ok" : "bad") + "\">" + html(outcome);
    if (!c.detail.empty()) row += "<br><small>" + html(c.detail) + "</small>";
    return row + "</td></tr>\n";
}

// The seven columns must stay in the order of the cells in meterRow. Their widths add up to 100
// percent.
constexpr const char* kTableHead =
    "<table class=\"meters\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n<thead><tr>"
    "<th width=\"7%\">Address</th><th width=\"14%\">Description</th><th width=\"11%\">Identification</th>"
    "<th width=\"10%\">Manufacturer</th><th width=\"9%\">Medium</th><th width=\"39%\">Values read</th>"
    "<th width=\"10%\">Outcome</th></tr></thead>\n";

std::string groupTitle(std::size_t g, const mbus::TBaud& group) {
    // The enum values index the text tables. One outside a table shows "?", and so does a negative
    // one, which the cast makes huge.
    const auto rate = static_cast<std::size_t>(group.Baudrate);
    const auto parity = static_cast<std::size_t>(group.Parity);
    const std::string baud = rate < mbus::kBaudRateTexts.size() ? std::string(mbus::kBaudRateTexts[rate]) : "?";
    const std::string par = parity < mbus::kParityTexts.size() ? std::string(mbus::kParityTexts[parity]) : "?";
    return "Group " + std::to_string(g + 1) + ": " + baud + " baud, parity " + par;
}

std::string unexpectedTable(const VerifyResult& r) {
    if (r.unexpected.empty()) return {};
    std::string out = "<h2>Meters on the line not in the project</h2>\n"
                      "<table class=\"meters\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n"
                      "<thead><tr><th>Line</th><th>Identification</th><th>Manufacturer</th><th>Version</th>"
                      "<th>Medium</th></tr></thead>\n";
    for (const UnexpectedMeter& u : r.unexpected) {
        const AnswerHeader& h = u.meter.header;
        out += "<tr><td>" + std::to_string(u.baud) + " baud</td><td>" + html(h.id) + "</td><td>" + html(h.manufacturer) +
               "</td><td>" + std::to_string(h.version) + "</td><td>" + html(mediumText(h.medium)) + "</td></tr>\n";
    }
    return out + "</table>\n";
}

std::string factsTable(const ReportHeading& h) {
    std::string out = "<table class=\"facts\">\n";
    auto fact = [&](std::string_view name, const std::string& value) {
        out += "<tr><td>" + std::string(name) + "</td><td>" + html(value) + "</td></tr>\n";
    };
    fact("Date and time", h.when);
    fact("Port", h.port);
    if (h.update) {
        fact("Last update", h.update->date + " (" + h.update->file + ")");
        fact("Firmware SHA-256", h.update->firmwareSha256.empty() ? "-" : h.update->firmwareSha256);
        fact("Project SHA-256", h.update->projectSha256.empty() ? "-" : h.update->projectSha256);
    }
    return out + "</table>\n";
}

}  // namespace

std::string nodeAddressText(const NodeCheck& c) {
    if (c.byPrimary) return "ID " + std::to_string(c.primaryAddress);
    return "secondary " + c.identification;
}

std::string variableValueText(const VariableCheck& v) {
    if (!v.found) return "not found";
    // A number goes before a text. Ten significant digits hide binary rounding, so 0.1 + 0.2
    // prints as 0.3, and the longest such number fits well within 40 characters.
    if (v.value) {
        char number[40];
        std::snprintf(number, sizeof number, "%.10g", *v.value);
        return v.unit.empty() ? std::string(number) : std::string(number) + " " + v.unit;
    }
    return v.text.value_or("-");
}

std::optional<LastUpdate> parseUpdateReport(std::string_view text) {
    LastUpdate u;
    // Points at the hash of the section being read. A section heading sets it and indented lines
    // keep it. Other lines at the left margin, empty ones too, clear it, except the date line, so
    // an image line outside both sections is ignored.
    std::string* stage = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // With the carriage return left on, the hash would be 65 characters long and be refused.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("date: ")) u.date = line.substr(6);
        else if (line.starts_with("FIRMWARE:")) stage = &u.firmwareSha256;
        else if (line.starts_with("PROJECT:")) stage = &u.projectSha256;
        else if (!line.starts_with(" ")) stage = nullptr;
        else if (stage && line.starts_with("  image: ")) {
            // The last match is taken, so the same words earlier in the line do not matter. The
            // hash must fill the rest of the line with exactly 64 hex digits, or the line is
            // ignored.
            const std::size_t at = line.rfind("SHA-256 ");
            const std::string_view hash = at == std::string_view::npos ? std::string_view() : line.substr(at + 8);
            if (hash.size() == 64 && hash.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos)
                *stage = std::string(hash);
        }
    }
    if (u.firmwareSha256.empty() && u.projectSha256.empty()) return std::nullopt;
    return u;
}

std::optional<LastUpdate> lastUpdateIn(const std::filesystem::path& binFolder) {
    // update-YYYYMMDD-HHMMSS.log, a second one in the same second -2.log:
    // the newest is the greatest time, then the greatest number.
    std::optional<std::pair<std::pair<std::string, int>, std::filesystem::path>> newest;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(binFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = util::utf8FromPath(it->path().filename());
        // 26 is the length of "update-", the 15-character time and ".log". With a shorter name the
        // subtraction for the suffix below would wrap.
        if (!name.starts_with("update-") || !name.ends_with(".log") || name.size() < 26) continue;
        const std::string stamp = name.substr(7, 15);
        const std::string rest = name.substr(22, name.size() - 26);
        // A suffix "-2" gives 2 and no suffix counts as 1. Compared as numbers, 10 ranks above 2,
        // which text would reverse; the time has a fixed width and can be compared as text.
        const int n = rest.empty() ? 1 : std::atoi(rest.c_str() + 1);
        auto key = std::make_pair(stamp, n);
        if (!newest || key > newest->first) newest.emplace(key, it->path());
    }
    if (!newest) return std::nullopt;
    auto bytes = util::readFile(newest->second);
    if (!bytes) return std::nullopt;
    std::string_view text(*bytes);
    // A byte order mark would hide the first line's keyword from the starts_with checks.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Just the newest report is read: when it names no image the result is empty, and older ones
    // are not tried.
    auto u = parseUpdateReport(text);
    if (u) u->file = util::utf8FromPath(newest->second.filename());
    return u;
}

std::string commissioningReportHtml(const mbus::TMBusNetwork& network, const VerifyResult& result,
                                    const ReportHeading& heading) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Commissioning report - " +
                      html(heading.title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    out += "<h1>Commissioning report: " + html(heading.title) + "</h1>\n" + factsTable(heading);
    out += "<p class=\"summary\">" + html(verifySummary(result)) + "</p>\n";
    // c.group is an index into network.groups, so the result must come from a verify of this same
    // network. Rows keep the order of result.nodes, and a group without nodes still gets its
    // heading.
    for (std::size_t g = 0; g < network.groups.size(); ++g) {
        out += "<h2>" + html(groupTitle(g, *network.groups[g])) + "</h2>\n" + kTableHead;
        for (const NodeCheck& c : result.nodes)
            if (c.group == g) out += meterRow(c);
        out += "</table>\n";
    }
    out += unexpectedTable(result);
    for (const std::string& p : result.problems) out += "<p>" + html(p) + "</p>\n";
    return out + "</body>\n</html>\n";
}

}  // namespace kelvaro::core::mbus_wire
