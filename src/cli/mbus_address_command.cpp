// kelvaro mbus set-address / set-baud: give one meter its primary address
// or baud rate, proved by reading it back at the new setting.

#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/mbus_report.h"
#include "cli/messages.h"
#include "core/mbus_wire/line_allowance.h"
#include "core/mbus_wire/messages.h"
#include "core/mbus_wire/meter_setup.h"
#include "core/util/int_parse.h"
#include "core/util/text_format.h"
#include "serial_line/open_line.h"

namespace kelvaro::cli {

namespace msg = messages;
namespace wire = core::mbus_wire;
using core::util::formatText;

namespace {

// What parseSetup makes of the command line. baud is the rate used to talk to the meter, not the
// one to set: with set-baud, --baud 2400 and the value 9600 open the line at 2400 and ask for
// 9600.
struct SetupArgs {
    std::string port;
    wire::MeterTarget target;
    std::string value;  // the new address or rate, as given
    // The number in value, filled only after parseSetup has checked it as an address or a rate.
    int number = 0;
    std::uint32_t baud = 2400;
    bool force = false;
    bool json = false;
    std::optional<std::chrono::milliseconds> latency;  // else the allowance of the port's kind
};

// The meter's address: --primary A or --secondary ID[.MAN.VER.MED].
bool parseTarget(const std::string& option, const std::string& text, SetupArgs& a, std::string& why) {
    if (option == "--primary") {
        const auto n = core::util::parseInt(text);
        if (!n || *n < 0 || *n > wire::kMaxPrimaryAddress) {
            why = formatText(msg::kMbusBadPrimary, {text});
            return false;
        }
        // Negative and too large numbers are refused before this narrowing; -1 would otherwise
        // turn into 255.
        a.target.primary = static_cast<std::uint8_t>(*n);
        return true;
    }
    auto mask = wire::parseSecondaryTarget(text);
    if (!mask) why = mask.error().message;
    else a.target.secondary = *mask;
    return mask.has_value();
}

// Takes the option at i and moves i on to its value if it has one. False with why set gives the
// caller the reason; false with why empty means an unexpected argument, which the caller names
// from where i then stands.
bool parseOption(const std::vector<std::string>& args, std::size_t& i, bool setAddress, SetupArgs& a,
                 std::string& why, bool& targeted) {
    const std::string& s = args[i];
    // An option that needs a value but comes last matches no branch below and ends as an
    // unexpected argument.
    const bool hasValue = i + 1 < args.size();
    if (s == "--json") a.json = true;
    else if (s == "--force" && setAddress) a.force = true;
    else if ((s == "--primary" || s == "--secondary") && hasValue) {
        if (targeted) {
            why = std::string(msg::kMbusOneTarget);
            return false;
        }
        targeted = true;
        return parseTarget(s, args[++i], a, why);
    } else if (s == "--baud" && hasValue) {
        const auto rate = core::util::parseInt(args[++i]);
        if (!rate || !wire::isMbusBaudRate(*rate)) {
            why = formatText(msg::kMbusBadBaud, {args[i], wire::mbusBaudRatesText()});
            return false;
        }
        a.baud = static_cast<std::uint32_t>(*rate);
    } else if (s == "--latency" && hasValue) {
        const auto ms = core::util::parseInt(args[++i]);
        // why stays empty and i is already on the value, so --latency 20000 is reported as the
        // unexpected argument 20000.
        if (!ms || *ms < 0 || *ms > 10000) return false;
        a.latency = std::chrono::milliseconds(*ms);
    } else {
        return false;
    }
    return true;
}

// PORT (--primary A | --secondary ID) VALUE and the options; the usage
// error on err when they do not make a command.
std::optional<SetupArgs> parseSetup(const std::vector<std::string>& args, bool setAddress, std::ostream& err) {
    const std::string_view name = setAddress ? "kelvaro mbus set-address: " : "kelvaro mbus set-baud: ";
    const std::string_view help = setAddress ? msg::kMbusSetAddressHelp : msg::kMbusSetBaudHelp;
    SetupArgs a;
    std::vector<std::string> positional;
    bool targeted = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string why;
        // Only two dashes make an option: -5 is taken as a positional argument and goes on to the
        // check of the number.
        if (!args[i].starts_with("--")) positional.push_back(args[i]);
        else if (!parseOption(args, i, setAddress, a, why, targeted)) {
            // name already ends in a colon and a blank, so the first two characters of the shared
            // text, which elsewhere follows a bare command name, are cut off.
            err << name << (why.empty() ? std::string(msg::kUnexpectedArgument.substr(2)) + args[i] : why) << '\n'
                << help;
            return std::nullopt;
        }
    }
    if (positional.size() != 2 || !targeted) {
        err << help;
        return std::nullopt;
    }
    a.port = positional[0];
    a.value = positional[1];
    // Checked before the port is opened, so a bad value ends as a usage error with nothing sent on
    // the line.
    const auto n = core::util::parseInt(a.value);
    const bool valid = n && (setAddress ? wire::assignableAddress(static_cast<int>(*n)) : wire::isMbusBaudRate(*n));
    if (!valid) {
        err << name
            << (setAddress ? formatText(core::mbus_wire::messages::kSetupReservedAddress, {a.value})
                           : formatText(msg::kMbusBadBaud, {a.value, wire::mbusBaudRatesText()}))
            << '\n';
        return std::nullopt;
    }
    a.number = static_cast<int>(*n);
    return a;
}

// Both commands in one: setAddress chooses the texts, the rule for the value and the call to
// MeterSetup. A wrong command line gives kExitUsage; a line that does not open or a change that is
// not verified gives kExitFailure.
int runSetup(const std::vector<std::string>& args, bool setAddress, std::ostream& out, std::ostream& err) {
    const std::string name = setAddress ? "kelvaro mbus set-address: " : "kelvaro mbus set-baud: ";
    if (wantsHelp(args)) {
        out << (setAddress ? msg::kMbusSetAddressHelp : msg::kMbusSetBaudHelp);
        return kExitOk;
    }
    const auto a = parseSetup(args, setAddress, err);
    if (!a) return kExitUsage;
    auto port = serial_line::openLine(a->port);
    if (!port) {
        err << name << port.error().message << '\n';
        return kExitFailure;
    }
    wire::MasterOptions options;
    options.baud = a->baud;
    options.latency = wire::lineAllowance(a->port, a->latency);
    wire::Master master(**port, options);
    if (auto opened = master.open(); !opened) {
        err << name << opened.error().message << '\n';
        return kExitFailure;
    }
    wire::MeterSetup setup(master);
    const wire::SetupResult r = setAddress ? setup.setPrimaryAddress(a->target, a->number, a->force)
                                           : setup.setBaud(a->target, static_cast<std::uint32_t>(a->number));
    for (const auto& warning : r.warnings) err << name << msg::kMbusWarning << warning << '\n';
    // Printed before the result is judged, so a change that was not verified still gives its JSON
    // on out, with the message on err.
    if (a->json) printSetupJson(out, r, setAddress ? "primary_address" : "baud", a->number);
    if (!r.verified()) {
        err << name << r.message << '\n';
        return kExitFailure;
    }
    if (!a->json) out << r.message << '\n';
    return kExitOk;
}

}  // namespace

int runMbusSetAddress(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return runSetup(args, true, out, err);
}

// --force is an unexpected argument here, as parseOption takes it only for set-address.
int runMbusSetBaud(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return runSetup(args, false, out, err);
}

}  // namespace kelvaro::cli
