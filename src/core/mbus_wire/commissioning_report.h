#pragma once

// The commissioning report: what a verify of the network found, as one
// self-contained HTML page for the customer (print-ready, one table per
// group), with the last update of the device when the project's image
// folder holds its report.

#include <filesystem>
#include <optional>
#include <string>

#include "core/mbus/model.h"
#include "core/mbus_wire/network_verify.h"

namespace kelvaro::core::mbus_wire {

// The firmware and project images the last update sent, from its report.
struct LastUpdate {
    std::string file;  // the report's file name
    std::string date;  // as the report gives it
    std::string firmwareSha256;  // empty when that stage sent no image
    std::string projectSha256;
};

// The newest update report (update-*.log) in `binFolder`; nothing when
// there is none or it names no image.
std::optional<LastUpdate> lastUpdateIn(const std::filesystem::path& binFolder);
// The same from a report's text.
std::optional<LastUpdate> parseUpdateReport(std::string_view text);

struct ReportHeading {
    std::string title;  // the plant: the network's title
    std::string when;   // date and time of the verify
    std::string port;
    std::optional<LastUpdate> update;
};

// The report as an HTML document. Every text from the project or from the
// line is escaped; bytes that are not UTF-8 (a meter's Latin-1 text) are
// taken as Latin-1.
std::string commissioningReportHtml(const mbus::TMBusNetwork& network, const VerifyResult& result,
                                    const ReportHeading& heading);

// "ID 5" or "secondary 06855817": how the device addresses a node.
std::string nodeAddressText(const NodeCheck& check);
// "1234.5 Wh", a text or date as read, or "not found".
std::string variableValueText(const VariableCheck& check);

}  // namespace kelvaro::core::mbus_wire
