/*
 * Lists the serial ports, or with the check option tries to open one and gives the outcome as the
 * exit code. runPorts sorts out the arguments and hands the port to checkPort, which turns the
 * typed name into a location before opening it.
 */
#include "cli/commands.h"
#include "cli/messages.h"
#include "core/util/port_messages.h"
#include "core/util/serial_port_name.h"
#include "link/port_list.h"

namespace kelvaro::cli {

namespace msg = messages;

namespace {

// Opens the port as the updater would and says how that went.
int checkPort(const std::string& typed, std::ostream& out, std::ostream& err) {
    const std::string location = core::util::serialPortLocation(typed);
    const auto opened = link::tryOpenSerialPort(location);
    if (opened) {
        out << location << ": " << core::messages::kPortOpen << '\n';
        return kExitOk;
    }
    // "… is in use" names the port itself.
    const std::string& reason = opened.error().message;
    err << "kelvaro ports: " << (reason.starts_with(location) ? "" : location + ": ") << reason << '\n';
    return kExitFailure;
}

}  // namespace

int runPorts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && args[0] == msg::kCheckOption) {
        if (args.size() == 2) return checkPort(args[1], out, err);
        if (args.size() < 2) err << "kelvaro ports" << msg::kMissingArgument << "PORT\n" << msg::kPortsHelp;
        else err << "kelvaro ports" << msg::kUnexpectedArgument << args[2] << '\n' << msg::kPortsHelp;
        return kExitUsage;
    }
    // The check option has returned by now, so whatever is still here is surplus, and the first
    // one is named.
    if (!args.empty()) {
        err << "kelvaro ports" << msg::kUnexpectedArgument << args[0] << '\n' << msg::kPortsHelp;
        return kExitUsage;
    }
    const std::vector<link::PortInfo> ports = link::availableSerialPorts();
    // Finding no ports is an answer, not a failure: the message goes to out and the exit code
    // stays kExitOk.
    if (ports.empty()) out << msg::kNoPorts << '\n';
    for (const link::PortInfo& p : ports) out << p.name << '\t' << p.systemLocation << '\n';
    return kExitOk;
}

}  // namespace kelvaro::cli
