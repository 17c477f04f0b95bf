// kelvaro mbus: decode a meter's answer, scan an M-Bus, read one meter.

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "cli/commands.h"
#include "cli/mbus_report.h"
#include "cli/messages.h"
#include "core/mbus_wire/master.h"
#include "core/util/int_parse.h"
#include "core/util/text_format.h"
#include "core/util/path_text.h"
#include "serial_line/serial_line.h"

namespace kelvaro::cli {

namespace msg = messages;
namespace wire = core::mbus_wire;

namespace {

struct MbusArgs {
    std::vector<std::string> positional;
    bool json = false;
    bool secondary = false;
    bool quick = false;
    std::uint32_t baud = 2400;
    int first = 0;
    int last = wire::kMaxPrimaryAddress;
    std::optional<int> retries;
};

std::optional<MbusArgs> parseArgs(const std::vector<std::string>& args, std::ostream& err) {
    MbusArgs a;
    auto number = [&](std::size_t& i, int low, int high) -> std::optional<int> {
        if (i + 1 >= args.size()) return std::nullopt;
        auto n = core::util::parseInt(args[++i]);
        if (!n || *n < low || *n > high) return std::nullopt;
        return *n;
    };
    const std::string name = "kelvaro mbus " + (args.empty() ? std::string() : args[0]) + ": ";
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& s = args[i];
        std::optional<int> n;
        if (s == "--json") a.json = true;
        else if (s == "--secondary") a.secondary = true;
        else if (s == "--quick") a.quick = true;
        else if (s == "--baud" && i + 1 < args.size()) {
            const auto rate = core::util::parseInt(args[++i]);
            if (!rate || !wire::isMbusBaudRate(*rate)) {
                err << name << core::util::formatText(msg::kMbusBadBaud, {args[i], wire::mbusBaudRatesText()}) << '\n';
                return std::nullopt;
            }
            a.baud = static_cast<std::uint32_t>(*rate);
        } else if (s == "--first" && (n = number(i, 0, 250))) a.first = *n;
        else if (s == "--last" && (n = number(i, 0, 250))) a.last = *n;
        else if (s == "--retries" && (n = number(i, 0, 20))) a.retries = *n;
        else if (!s.starts_with("--")) a.positional.push_back(s);
        else {
            err << "kelvaro mbus" << msg::kUnexpectedArgument << s << '\n' << msg::kMbusHelp;
            return std::nullopt;
        }
    }
    if (a.first > a.last) {
        err << name << core::util::formatText(msg::kMbusFirstAfterLast, {std::to_string(a.first), std::to_string(a.last)})
            << '\n';
        return std::nullopt;
    }
    return a;
}

int runDecode(const MbusArgs& a, std::ostream& out, std::ostream& err) {
    std::ifstream in(core::util::pathFromUtf8(a.positional[0]), std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    if (!in) {
        err << "kelvaro mbus decode: " << a.positional[0] << msg::kMbusCannotRead << '\n';
        return kExitFailure;
    }
    auto bytes = wire::parseHexText(text.str());
    wire::Answer answer;
    std::optional<std::string> error;
    if (!bytes) {
        error = bytes.error().message;
    } else {
        answer = wire::decodeAnswer(*bytes);
        if (answer.error) error = answer.error->message;
        else if (answer.applicationError)
            error = "the meter reports an application error: " + wire::applicationErrorText(*answer.applicationError);
    }
    if (a.json) printAnswerJson(out, answer, error);
    else if (bytes) printAnswerText(out, answer);
    if (error) err << "kelvaro mbus decode: " << a.positional[0] << ": " << *error << '\n';
    // A damage after the header leaves what decoded before it: incomplete.
    if (!error) return kExitOk;
    return answer.header.present && !answer.applicationError ? kExitIncomplete : kExitFailure;
}

// Found meters as they come, on stderr when the result is JSON.
struct PrintingObserver : wire::MasterObserver {
    std::ostream& out;
    explicit PrintingObserver(std::ostream& o) : out(o) {}
    void found(const wire::FoundMeter& m) override { out << meterLine(m) << std::endl; }
};

int scanExitCode(const wire::ScanResult& r) {
    if (r.error) return kExitFailure;
    return r.complete() ? kExitOk : kExitIncomplete;
}

int runScanOrRead(const MbusArgs& a, bool scan, std::ostream& out, std::ostream& err) {
    const char* name = scan ? "kelvaro mbus scan: " : "kelvaro mbus read: ";
    std::optional<wire::MeterAddress> address;
    if (!scan) {
        auto parsed = wire::parseMeterAddress(a.positional[1]);
        if (!parsed) {
            err << name << parsed.error().message << '\n';
            return kExitUsage;
        }
        address = *parsed;
    }
    auto port = serial_line::openSerialLine(a.positional[0]);
    if (!port) {
        err << name << port.error().message << '\n';
        return kExitFailure;
    }
    wire::MasterOptions options;
    options.baud = a.baud;
    options.quick = a.quick;
    if (a.retries) options.retries = options.scanRetries = *a.retries;
    wire::Master master(**port, options);
    if (auto opened = master.open(); !opened) {
        err << name << opened.error().message << '\n';
        return kExitFailure;
    }
    PrintingObserver observer(a.json ? err : out);
    if (scan) {
        const wire::ScanResult r = a.secondary ? master.scanSecondary(observer) : master.scanPrimary(a.first, a.last, observer);
        if (a.json) printScanJson(out, r);
        else if (r.meters.empty() && !r.error) out << msg::kMbusNoMeters << '\n';
        for (const auto& p : r.problems) err << name << p.message << '\n';
        if (r.error) err << name << r.error->message << '\n';
        return scanExitCode(r);
    }
    const wire::ReadResult r = address->primary ? master.readPrimary(*address->primary, observer)
                                                : master.readSecondary(address->secondary, observer);
    std::optional<std::string> error;
    if (r.error) error = r.error->message;
    else if (r.combined.error) error = r.combined.error->message;
    if (a.json) printAnswerJson(out, r.combined, error);
    else if (!r.frames.empty()) printAnswerText(out, r.combined);
    if (error) err << name << *error << '\n';
    if (!error) return kExitOk;
    return r.frames.empty() || r.lineLost ? kExitFailure : kExitIncomplete;
}

}  // namespace

int runMbus(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || wantsHelp(args)) {
        (args.empty() ? err : out) << msg::kMbusHelp;
        return args.empty() ? kExitUsage : kExitOk;
    }
    auto a = parseArgs(args, err);
    if (!a) return kExitUsage;
    const std::string& sub = args[0];
    const std::size_t needed = sub == "read" ? 2 : 1;
    if ((sub != "decode" && sub != "scan" && sub != "read") || a->positional.size() != needed) {
        err << msg::kMbusHelp;
        return kExitUsage;
    }
    if (sub == "decode") return runDecode(*a, out, err);
    return runScanOrRead(*a, sub == "scan", out, err);
}

}  // namespace kelvaro::cli
