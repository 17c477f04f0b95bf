// kelvaro mbus verify: the project's M-Bus network against the line, with
// the commissioning report.

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/mbus_report.h"
#include "cli/messages.h"
#include "core/mbus/value_tables.h"
#include "core/mbus_wire/commissioning_report.h"
#include "core/mbus_wire/line_allowance.h"
#include "core/mbus_wire/network_verify.h"
#include "core/util/atomic_file.h"
#include "core/util/int_parse.h"
#include "core/util/path_text.h"
#include "core/util/text_format.h"
#include "serial_line/open_line.h"

namespace kelvaro::cli {

namespace msg = messages;
namespace wire = core::mbus_wire;

namespace {

constexpr const char* kName = "kelvaro mbus verify: ";

// What one command line asks for. The options keep their own defaults wherever no argument changes
// them.
struct VerifyArgs {
    std::string port;
    std::string project;
    bool json = false;
    std::optional<std::string> report;
    std::optional<std::chrono::milliseconds> latency;  // else the allowance of the port's kind
    wire::MasterOptions options;
};

// The one place the command opens its port: a serial port or tcp://HOST:PORT.
core::Result<std::unique_ptr<wire::BytePort>> openPort(const std::string& name) {
    return serial_line::openLine(name);
}

// Options and the two positional arguments may come in any order. On a mistake the reason or the
// usage is written to err and nullopt is returned, which the caller turns into the usage exit
// code.
std::optional<VerifyArgs> parseVerifyArgs(const std::vector<std::string>& args, std::ostream& err) {
    VerifyArgs a;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Stays bound to the option's name while ++i moves on to its value. "--retries 25" fails
        // the range test, falls through to the last branch and is reported as "--retries", not as
        // "25".
        const std::string& s = args[i];
        // An option that needs a value but stands last matches no branch above the final one and
        // is reported as unexpected.
        const bool hasValue = i + 1 < args.size();
        std::optional<int> n;
        // The order of the chain matters: the positional test comes after the known options.
        // Whatever follows --report is taken as its file name, even when it starts with two
        // dashes.
        if (s == "--json") a.json = true;
        else if (s == "--quick") a.options.quick = true;
        else if (s == "--report" && hasValue) a.report = args[++i];
        else if (s == "--retries" && hasValue && (n = core::util::parseInt(args[++i])) && *n >= 0 && *n <= 20)
            a.options.retries = a.options.scanRetries = *n;
        else if (s == "--latency" && hasValue && (n = core::util::parseInt(args[++i])) && *n >= 0 && *n <= 10000)
            a.latency = std::chrono::milliseconds(*n);
        else if (!s.starts_with("--")) positional.push_back(s);
        else {
            err << kName << msg::kUnexpectedArgument << s << '\n' << msg::kMbusVerifyUsage;
            return std::nullopt;
        }
    }
    if (positional.size() != 2) {
        err << msg::kMbusVerifyUsage;
        return std::nullopt;
    }
    a.port = positional[0];
    a.project = positional[1];
    // Has to wait until the loop is over: the allowance depends on the port, which may come after
    // --latency.
    a.options.latency = wire::lineAllowance(a.port, a.latency);
    return a;
}

std::string localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The Windows function takes its arguments in the reverse order of localtime_r. Both fill the
    // caller's struct rather than a shared one.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Gives the medium as text, where printAnswerJson gives its number and text separately.
std::string headerJson(const wire::AnswerHeader& h) {
    if (!h.present) return "null";
    return "{\"id\": " + jsonText(h.id) + ", \"manufacturer\": " + jsonText(h.manufacturer) +
           ", \"version\": " + std::to_string(h.version) + ", \"medium\": " + jsonText(wire::mediumText(h.medium)) + "}";
}

// The index counts from 0 and is shown from 1. "value" and "unit" are left out when the variable
// was not found; a found one without number or text has the value null.
std::string variableJson(const wire::VariableCheck& v) {
    std::string out = "{\"variable\": " + std::to_string(v.variable + 1) + ", \"description\": " + jsonText(v.description) +
                      ", \"found\": " + (v.found ? "true" : "false");
    if (v.found) {
        out += ", \"value\": " + (v.value ? jsonNumber(*v.value) : v.text ? jsonText(*v.text) : std::string("null"));
        out += ", \"unit\": " + jsonText(v.unit);
    }
    return out + "}";
}

// "address" is a number for a primary address and a string for a secondary one, so a reader must
// look at "addressing" first. The parity is clamped before the table lookup, as at() throws on a
// bad index: -1 is shown as 0 and 7 as 2.
std::string nodeJson(const wire::NodeCheck& c) {
    std::string out = "    {\"group\": " + std::to_string(c.group + 1) + ", \"baud\": " + std::to_string(c.baud) +
                      ", \"parity\": " + jsonText(std::string(core::mbus::kParityTexts.at(static_cast<std::size_t>(
                                             std::clamp(c.parity, 0, 2))))) +
                      ", \"addressing\": " + (c.byPrimary ? "\"primary\"" : "\"secondary\"") +
                      ", \"address\": " + (c.byPrimary ? std::to_string(c.primaryAddress) : jsonText(c.identification)) +
                      ", \"description\": " + jsonText(c.description) + ", \"status\": " +
                      jsonText(std::string(wire::statusText(c.status))) +
                      ", \"detail\": " + (c.detail.empty() ? std::string("null") : jsonText(c.detail)) +
                      ", \"identification\": " + headerJson(c.header) + ", \"variables\": [";
    for (std::size_t i = 0; i < c.variables.size(); ++i) out += (i ? ", " : "") + variableJson(c.variables[i]);
    return out + "]}";
}

// Covers nodes, unexpected meters and the verdict only. The problems and the error of the result
// go to err in runMbusVerify, which keeps the JSON on out parseable.
void printVerifyJson(std::ostream& out, const wire::VerifyResult& r) {
    out << "{\n  \"nodes\": [\n";
    for (std::size_t i = 0; i < r.nodes.size(); ++i) out << (i ? ",\n" : "") << nodeJson(r.nodes[i]);
    out << "\n  ],\n  \"unexpected\": [\n";
    for (std::size_t i = 0; i < r.unexpected.size(); ++i) {
        const wire::UnexpectedMeter& u = r.unexpected[i];
        out << (i ? ",\n" : "") << "    {\"group\": " << u.group + 1 << ", \"baud\": " << u.baud
            << ", \"identification\": " << headerJson(u.meter.header) << "}";
    }
    out << "\n  ],\n  \"ok\": " << (r.ok() ? "true" : "false") << ",\n  \"summary\": " << jsonText(wire::verifySummary(r))
        << "\n}\n";
}

// Unexpected meters get the same line that meterLine makes for a found meter.
void printVerifyText(std::ostream& out, const wire::VerifyResult& r) {
    for (const wire::NodeCheck& c : r.nodes) {
        out << "group " << c.group + 1 << " (" << c.baud << " baud)  " << wire::nodeAddressText(c) << "  "
            << c.description << ": " << wire::statusText(c.status);
        if (c.header.present) out << " (" << c.header.manufacturer << ' ' << c.header.id << ')';
        if (!c.detail.empty()) out << " - " << c.detail;
        out << '\n';
        for (const wire::VariableCheck& v : c.variables)
            out << "    " << (v.found ? "found      " : "NOT FOUND  ") << v.description << ": "
                << wire::variableValueText(v) << '\n';
    }
    for (const wire::UnexpectedMeter& u : r.unexpected)
        out << "not in the project (" << u.baud << " baud): " << meterLine(u.meter) << '\n';
    out << wire::verifySummary(r) << '\n';
}

// Call only when a.report is set, since it is dereferenced unchecked. Returns false when the page
// could not be written, and that alone fails the command.
bool writeReport(const VerifyArgs& a, const core::mbus::TMBusNetwork& network, const wire::VerifyResult& r,
                 std::ostream& err) {
    wire::ReportHeading heading;
    heading.title = network.Title;
    heading.when = localTimeNow();
    heading.port = a.port;
    heading.update = wire::lastUpdateIn(core::util::pathFromUtf8(a.project) / "bin");
    const std::string page = wire::commissioningReportHtml(network, r, heading);
    auto written = core::util::writeFileAtomic(core::util::pathFromUtf8(*a.report), page);
    if (!written) err << kName << written.error().message << '\n';
    return written.has_value();
}

}  // namespace

int runMbusVerify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (wantsHelp(args)) {
        out << msg::kMbusVerifyUsage;
        return kExitOk;
    }
    // Arguments, project folder and network are checked in this order before the port is opened,
    // so a mistake in them leaves the line untouched.
    auto a = parseVerifyArgs(args, err);
    if (!a) return kExitUsage;
    std::error_code ec;
    // The overload with ec does not throw; a path that cannot be examined is treated like one that
    // is no folder.
    if (!std::filesystem::is_directory(core::util::pathFromUtf8(a->project), ec)) {
        err << kName << a->project << msg::kMbusVerifyNoProject << '\n';
        return kExitFailure;
    }
    // No message is added here on failure, as err is handed over with the command's name.
    auto network = wholeNetwork("mbus verify", core::util::pathFromUtf8(a->project), err);
    if (!network) return kExitFailure;
    auto port = openPort(a->port);
    if (!port) {
        err << kName << port.error().message << '\n';
        return kExitFailure;
    }
    wire::VerifyObserver observer;
    // The first * reaches the unique_ptr in the Result, the second the port itself. The port stays
    // open until this function returns.
    const wire::VerifyResult r = wire::verifyNetwork(**port, *network, a->options, observer);
    if (a->json) printVerifyJson(out, r);
    else printVerifyText(out, r);
    for (const std::string& p : r.problems) err << kName << p << '\n';
    if (r.error) err << kName << r.error->message << '\n';
    // The report is written for a failed verification too, since only the option decides. Without
    // --report this counts as done.
    const bool reported = !a->report || writeReport(*a, *network, r, err);
    // && binds tighter than ?:, so success needs both a clean verdict and a written report.
    return r.ok() && reported ? kExitOk : kExitFailure;
}

}  // namespace kelvaro::cli
