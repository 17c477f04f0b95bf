#include <QSerialPortInfo>

#include "cli/commands.h"
#include "cli/messages.h"

namespace kelvaro::cli {

namespace msg = messages;

int runPorts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (wantsHelp(args)) {
        out << msg::kPortsHelp;
        return kExitOk;
    }
    if (!args.empty()) {
        err << "kelvaro ports" << msg::kUnexpectedArgument << args[0] << '\n' << msg::kPortsHelp;
        return kExitUsage;
    }
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    if (ports.isEmpty()) out << msg::kNoPorts << '\n';
    for (const QSerialPortInfo& p : ports)
        out << p.portName().toStdString() << '\t' << p.systemLocation().toStdString() << '\n';
    return kExitOk;
}

}  // namespace kelvaro::cli
