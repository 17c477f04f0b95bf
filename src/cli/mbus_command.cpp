// kelvaro mbus: decode a meter's answer, scan an M-Bus, read one meter.

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/mbus_report.h"
#include "cli/messages.h"
#include "core/mbus/network_file.h"
#include "core/mbus/value_tables.h"
#include "core/mbus_wire/line_allowance.h"
#include "core/mbus_wire/master.h"
#include "core/mbus/meter_list.h"
#include "core/mbus_wire/network_additions.h"
#include "core/util/int_parse.h"
#include "core/util/text_format.h"
#include "core/util/path_text.h"
#include "serial_line/open_line.h"

namespace kelvaro::cli {

namespace msg = messages;
namespace wire = core::mbus_wire;

namespace {

// One set of options for decode, scan and read. parseArgs takes each option for all three, and the
// run functions read just the fields they need: decode, for one, looks only at json and the file
// name.
struct MbusArgs {
    std::vector<std::string> positional;
    bool json = false;
    bool secondary = false;
    bool quick = false;
    bool csv = false;
    bool onlyKinds = false;
    std::optional<std::string> addTo;
    std::uint32_t baud = 2400;
    int first = 0;
    int last = wire::kMaxPrimaryAddress;
    // Empty leaves both retry counts of MasterOptions at their defaults; 0 is a real value and
    // sets both to none.
    std::optional<int> retries;
    std::optional<std::chrono::milliseconds> latency;  // else the allowance of the port's kind
};

// Reads the options in any order and then checks those that depend on each other, which is
// possible only once all are known. The number of positional arguments is left to argumentsOf.
std::optional<MbusArgs> parseArgs(std::string_view sub, const std::vector<std::string>& args, std::ostream& err) {
    MbusArgs a;
    // Moves i on to the value and gives it when it is a number from low to high. A missing value
    // and one out of range look the same to the caller: nothing.
    auto number = [&](std::size_t& i, int low, int high) -> std::optional<int> {
        if (i + 1 >= args.size()) return std::nullopt;
        auto n = core::util::parseInt(args[++i]);
        if (!n || *n < low || *n > high) return std::nullopt;
        return *n;
    };
    const std::string name = "kelvaro mbus " + std::string(sub) + ": ";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        // Lets a condition below read the number and test it in one step. If that fails, no later
        // branch matches and s still names the option although i has moved on, so --first 251 is
        // reported as the unexpected argument --first.
        std::optional<int> n;
        if (s == "--json") a.json = true;
        else if (s == "--secondary") a.secondary = true;
        else if (s == "--quick") a.quick = true;
        else if (s == "--csv") a.csv = true;
        else if (s == "--only-kinds") a.onlyKinds = true;
        else if (s == "--add-to" && i + 1 < args.size()) a.addTo = args[++i];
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
        else if (s == "--latency" && (n = number(i, 0, 10000))) a.latency = std::chrono::milliseconds(*n);
        else if (!s.starts_with("--")) a.positional.push_back(s);
        else {
            err << "kelvaro mbus" << msg::kUnexpectedArgument << s << '\n' << msg::kMbusHelp;
            return std::nullopt;
        }
    }
    if (a.json && a.csv) {
        err << name << msg::kMbusJsonOrCsv << '\n';
        return std::nullopt;
    }
    if (a.onlyKinds && !a.addTo) {
        err << name << msg::kMbusOnlyKindsNeedsAddTo << '\n';
        return std::nullopt;
    }
    // Equal bounds are allowed and scan a single address. The defaults take part too, so --last
    // alone is compared with a first of 0.
    if (a.first > a.last) {
        err << name << core::util::formatText(msg::kMbusFirstAfterLast, {std::to_string(a.first), std::to_string(a.last)})
            << '\n';
        return std::nullopt;
    }
    return a;
}

// Decodes a file of hex text. answer stays as constructed when the text is not hex, so the JSON
// can still be printed with the error in it; the text form is printed only when there were bytes
// to decode.
int runDecode(const MbusArgs& a, std::ostream& out, std::ostream& err) {
    std::ifstream in(core::util::pathFromUtf8(a.positional[0]), std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    // Tests whether the file could be opened. An empty file passes: copying nothing sets the fail
    // bit of text, not of in, and parseHexText then gets an empty string.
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
        // A decoding error hides an application error; the meter's own report is given only when
        // the answer itself decoded.
        if (answer.error) error = answer.error->message;
        else if (answer.applicationError)
            error = "the meter reports an application error: " + wire::applicationErrorText(*answer.applicationError);
    }
    if (a.json) printAnswerJson(out, answer, error);
    else if (bytes) printAnswerText(out, answer);
    if (error) err << "kelvaro mbus decode: " << a.positional[0] << ": " << *error << '\n';
    // A damage after the header leaves what decoded before it: incomplete.
    if (!error) return kExitOk;
    // An application error is a failure even with a good header, because the meter sent its
    // refusal and no part of a reading.
    return answer.header.present && !answer.applicationError ? kExitIncomplete : kExitFailure;
}

// M-Bus meters talk 8E1: meters go to the group of the baud rate with
// parity EVEN, as the editor's "Add to network" puts them.
constexpr std::int32_t kParityEven = 1;

// The position of the rate in kBaudRates, which is how the network's groups name it. A rate that
// is not in the table gives the table's size, one past the last index, and no error.
std::int32_t baudIndexOf(std::uint32_t baud) {
    const auto& rates = core::mbus::kBaudRates;
    return static_cast<std::int32_t>(std::find(rates.begin(), rates.end(), baud) - rates.begin());
}

bool stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

// Found meters as they come (on stderr when the result is JSON or CSV) and,
// on a terminal, a progress line redrawn in place that a meter line first
// wipes out.
struct PrintingObserver : wire::MasterObserver {
    std::ostream& out;
    // Null turns the progress line off; progress() and wipe() then do nothing, and found() still
    // prints its meters.
    std::ostream* progressOut = nullptr;
    // The options and the scan's bounds serve only the estimate of the time left, so they must be
    // set before a primary scan that shows progress.
    wire::MasterOptions options;
    int first = 0;
    int last = 0;
    std::size_t shown = 0;  // characters of the progress line on the terminal

    explicit PrintingObserver(std::ostream& o) : out(o) {}
    // A total above 0 is a scan over a known number of addresses, 0 a search with no known end.
    // done counts from 0: with first 10 and done 4 the line shows the fifth address, and the time
    // is estimated from address 14 to last.
    void progress(int done, int total, const std::string& what) override {
        if (!progressOut) return;
        const std::string line =
            total > 0 ? core::util::formatText(msg::kMbusProgressPrimary,
                                               {what, std::to_string(done + 1), std::to_string(total),
                                                wire::durationText(wire::primaryScanSilentTime(options, first + done, last))})
                      : core::util::formatText(msg::kMbusProgressSecondary, {what, std::to_string(done)});
        *progressOut << '\r' << line << std::string(shown > line.size() ? shown - line.size() : 0, ' ') << std::flush;
        // The blanks are not counted. After a line of 40 characters one of 30 is written with 10
        // blanks, which clear the rest, so the next one has only 30 to cover.
        shown = line.size();
    }
    // Must run before other text goes to the same terminal, or that text would start in the middle
    // of the progress line. With nothing shown it writes nothing, so calling it twice does no
    // harm.
    void wipe() {
        if (!progressOut || shown == 0) return;
        *progressOut << '\r' << std::string(shown, ' ') << '\r' << std::flush;
        shown = 0;
    }
    void found(const wire::FoundMeter& m) override {
        wipe();
        // The flush of endl makes each meter appear when it is found, not at the end of a long
        // scan.
        out << meterLine(m) << std::endl;
    }
};

std::string scanSummary(const MbusArgs& a, const wire::ScanResult& r) {
    const std::string rate = std::to_string(a.baud);
    const std::string what =
        a.secondary ? core::util::formatText(msg::kMbusScanSecondary, {rate})
                    : core::util::formatText(msg::kMbusScanPrimary, {std::to_string(a.first), std::to_string(a.last), rate});
    const std::string count = std::to_string(r.meters.size());
    // A scan that broke off is told with the number of meters found up to then; the problems are
    // counted only for a scan without such an error.
    if (r.error) return core::util::formatText(msg::kMbusSummaryStopped, {count, what, r.error->message});
    std::string line = r.meters.empty() ? core::util::formatText(msg::kMbusSummaryNone, {what})
                                        : core::util::formatText(msg::kMbusSummaryFound, {count, what});
    if (!r.problems.empty())
        line += core::util::formatText(msg::kMbusSummaryIncomplete, {std::to_string(r.problems.size())});
    return line;
}

// The meters found as a meter list: one node row each, in the group of the
// line setting, by primary address where the meter has one of its own.
void printScanCsv(std::ostream& out, std::ostream& err, std::uint32_t baud, const wire::ScanResult& r) {
    // A network of one group, built only because meterListCsv writes networks; it is never saved.
    core::mbus::TMBusNetwork network;
    auto& group = network.addGroup(baudIndexOf(baud), kParityEven);
    for (const auto& m : r.meters) {
        wire::MeterSelection meter;
        // Address 0 counts as no address of its own. A meter at 5 is listed by primary address 5;
        // one at 0, or found without a primary address, is listed by its identification.
        meter.byPrimary = m.primaryAddress && *m.primaryAddress != 0;
        meter.primaryAddress = meter.byPrimary ? *m.primaryAddress : 0;
        meter.identification = m.header.id;
        meter.description = wire::meterDescription(m.header);
        auto node = wire::nodeForMeter(meter);
        // A meter that cannot become a node is named on err and left out, and the rest of the list
        // is still written. The exit code does not show it, as scanExitCode looks only at the
        // scan.
        if (!node) {
            err << "kelvaro mbus scan: " << core::util::formatText(msg::kMbusNotInCsv, {node.error().message}) << '\n';
            continue;
        }
        group.addNode(std::move(*node));
    }
    out << core::mbus::meterListCsv(network);
}

// Adds the meter read to the project's network with the editor's rules;
// gives the exit code.
int addToProject(const MbusArgs& a, const wire::MeterAddress& address, const wire::ReadResult& r, std::ostream& out,
                 std::ostream& err) {
    // The network is read, checked and changed in memory, and writeNetwork comes last, so a
    // refusal at an earlier step returns before the changed network is written.
    const char* name = "mbus read";
    const std::string prefix = "kelvaro mbus read: ";
    const auto dir = core::util::pathFromUtf8(*a.addTo);
    auto network = wholeNetwork(name, dir, err);
    if (!network) return kExitFailure;
    const auto kinds = wire::networkKinds(*network);
    // With no kinds in the project the filter would drop every record; this says so instead of the
    // later message that nothing fits.
    if (a.onlyKinds && kinds.empty()) {
        err << prefix << msg::kMbusNoProjectKinds << '\n';
        return kExitFailure;
    }
    wire::MeterSelection meter;
    // As in the CSV list, a meter read at address 0 is entered by its identification, since 0 is
    // not an address of its own.
    meter.byPrimary = address.primary && *address.primary != 0;
    meter.primaryAddress = meter.byPrimary ? *address.primary : 0;
    meter.identification = r.combined.header.id;
    meter.description = wire::meterDescription(r.combined.header);
    for (const wire::Record& record : r.combined.records) {
        const wire::VariableProposal p = wire::proposeVariable(record);
        // A record without fields cannot become a variable and is skipped; with --only-kinds its
        // kind must also occur in the project already.
        if (p.fields && (!a.onlyKinds || wire::hasKind(kinds, *p.fields))) meter.variables.push_back(*p.fields);
    }
    if (meter.variables.empty()) {
        err << prefix
            << core::util::formatText(msg::kMbusNothingToAdd, {a.onlyKinds ? msg::kMbusNoSuchKind : msg::kMbusNoPollable})
            << '\n';
        return kExitFailure;
    }
    auto node = wire::nodeForMeter(meter);
    if (!node) {
        err << prefix << node.error().message << '\n';
        return kExitFailure;
    }
    // The rate the meter was just read at decides its group, so the project will poll it at a
    // setting that has worked.
    const std::int32_t baudIndex = baudIndexOf(a.baud);
    if (auto refused = wire::checkMeterAddition(*network, baudIndex, kParityEven, *node)) {
        err << prefix << *refused << '\n';
        return kExitFailure;
    }
    // Built now because the node is moved into the network below and its fields must not be read
    // after that.
    const std::string label = (meter.byPrimary ? "ID " + std::to_string(node->ID)
                                               : "Secondary ID " + std::to_string(node->Secondary_address)) +
                              " - " + node->Descrizione;
    const std::size_t variables = meter.variables.size();
    // Can refuse as well, so its answer is checked before anything is written.
    if (auto refused = wire::addMeterToNetwork(*network, baudIndex, kParityEven, std::move(*node))) {
        err << prefix << *refused << '\n';
        return kExitFailure;
    }
    if (auto written = core::mbus::writeNetwork(*network, dir); !written) {
        err << prefix << written.error().message << '\n';
        return kExitFailure;
    }
    (a.json ? err : out) << core::util::formatText(msg::kMbusAdded,
                                                   {label, std::to_string(variables), std::to_string(a.baud),
                                                    core::mbus::kParityTexts[kParityEven], *a.addTo})
                         << '\n';
    return kExitOk;
}

// A scan stopped by an error is a failure even when meters were found before it; one that ran on
// but is not complete gives kExitIncomplete.
int scanExitCode(const wire::ScanResult& r) {
    if (r.error) return kExitFailure;
    return r.complete() ? kExitOk : kExitIncomplete;
}

// Scan and read share the opening of the line and differ in what they ask the master. Results go
// to out and problems to err, so JSON or CSV on out stays whole.
int runScanOrRead(const MbusArgs& a, bool scan, std::ostream& out, std::ostream& err) {
    const char* name = scan ? "kelvaro mbus scan: " : "kelvaro mbus read: ";
    std::optional<wire::MeterAddress> address;
    if (!scan) {
        // Parsed before the port is opened: a mistyped address is a usage error and does not touch
        // the line. argumentsOf has made sure that the second argument exists.
        auto parsed = wire::parseMeterAddress(a.positional[1]);
        if (!parsed) {
            err << name << parsed.error().message << '\n';
            return kExitUsage;
        }
        address = *parsed;
    }
    auto port = serial_line::openLine(a.positional[0]);
    if (!port) {
        err << name << port.error().message << '\n';
        return kExitFailure;
    }
    wire::MasterOptions options;
    options.baud = a.baud;
    options.quick = a.quick;
    options.latency = wire::lineAllowance(a.positional[0], a.latency);
    if (a.retries) options.retries = options.scanRetries = *a.retries;
    wire::Master master(**port, options);
    if (auto opened = master.open(); !opened) {
        err << name << opened.error().message << '\n';
        return kExitFailure;
    }
    PrintingObserver observer(a.json || a.csv ? err : out);
    if (scan) {
        const bool text = !a.json && !a.csv;
        // The terminal test is about the process's stderr, so it says something about err only
        // when err is std::cerr. A caller that passes another stream gets no redrawn line.
        if (text && &err == &std::cerr && stderrIsTerminal()) observer.progressOut = &err;
        observer.options = options;
        observer.first = a.first;
        observer.last = a.last;
        const wire::ScanResult r = a.secondary ? master.scanSecondary(observer) : master.scanPrimary(a.first, a.last, observer);
        // Clears the last progress line before the problems and the summary are printed.
        observer.wipe();
        if (a.json) printScanJson(out, r);
        if (a.csv) printScanCsv(out, err, a.baud, r);
        for (const auto& p : r.problems) err << name << p.message << '\n';
        if (r.error) err << name << r.error->message << '\n';
        if (text) out << scanSummary(a, r) << '\n';
        return scanExitCode(r);
    }
    const wire::ReadResult r = address->primary ? master.readPrimary(*address->primary, observer)
                                                : master.readSecondary(address->secondary, observer);
    std::optional<std::string> error;
    // An error of the reading comes before one of decoding, and only one is reported. Either of
    // them keeps the meter out of the project.
    if (r.error) error = r.error->message;
    else if (r.combined.error) error = r.combined.error->message;
    // JSON is printed even when no frame came, with the error in it; the text form needs at least
    // one frame.
    if (a.json) printAnswerJson(out, r.combined, error);
    else if (!r.frames.empty()) printAnswerText(out, r.combined);
    if (error) err << name << *error << '\n';
    if (!error) return a.addTo ? addToProject(a, *address, r, out, err) : kExitOk;
    if (a.addTo && !r.frames.empty()) err << name << msg::kMbusNotWhole << '\n';
    // Nothing received or a lost line is a failure. Frames that came but did not decode to the end
    // are an incomplete result, and what decoded has been printed.
    return r.frames.empty() || r.lineLost ? kExitFailure : kExitIncomplete;
}

// The options of SUB with exactly `positional` other arguments; otherwise the
// reason and the help are printed and nothing given.
std::optional<MbusArgs> argumentsOf(std::string_view sub, std::size_t positional, const std::vector<std::string>& args,
                                    std::ostream& err) {
    auto a = parseArgs(sub, args, err);
    // parseArgs has already printed its reason when a is empty, so only a wrong number of
    // arguments adds the help here.
    if (a && a->positional.size() != positional) {
        err << msg::kMbusHelp;
        return std::nullopt;
    }
    return a;
}

int mbusDecode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Exactly one argument, the file, so runDecode can take positional[0] without a check.
    const auto a = argumentsOf("decode", 1, args, err);
    return a ? runDecode(*a, out, err) : kExitUsage;
}

int mbusScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto a = argumentsOf("scan", 1, args, err);
    return a ? runScanOrRead(*a, true, out, err) : kExitUsage;
}

int mbusRead(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Two arguments, PORT and ADDRESS, where scan has only the port; runScanOrRead relies on both
    // being there.
    const auto a = argumentsOf("read", 2, args, err);
    return a ? runScanOrRead(*a, false, out, err) : kExitUsage;
}

// kelvaro mbus SUB: a subcommand is one line here, its help in messages.h.
constexpr std::array kMbusCommands = {
    Command{"decode", "FILE", "decode a meter answer", msg::kMbusHelp, mbusDecode},
    Command{"scan", "PORT", "scan an M-Bus", msg::kMbusHelp, mbusScan},
    Command{"read", "PORT ADDRESS", "read one meter", msg::kMbusHelp, mbusRead},
    Command{"set-address", "PORT (--primary A | --secondary ID) NEW", "give a meter its primary address",
            msg::kMbusSetAddressHelp, runMbusSetAddress},
    Command{"set-baud", "PORT (--primary A | --secondary ID) NEW_BAUD", "switch a meter to another baud rate",
            msg::kMbusSetBaudHelp, runMbusSetBaud},
    Command{"verify", "PORT PROJECT", "prove a project's network against the line", msg::kMbusVerifyUsage,
            runMbusVerify},
};

}  // namespace

// The span points into a constant of static storage, so callers may keep it as long as the program
// runs.
std::span<const Command> mbusCommands() { return kMbusCommands; }

// The subcommands are tried first. Without a match, a request for help prints the text on out and
// succeeds, while a missing or unknown subcommand prints the same text on err and gives
// kExitUsage.
int runMbus(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (const auto code = runCommand(kMbusCommands, args, out, err)) return *code;
    const bool help = wantsHelp(args);
    (help ? out : err) << msg::kMbusHelp;
    return help ? kExitOk : kExitUsage;
}

}  // namespace kelvaro::cli
