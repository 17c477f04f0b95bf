#pragma once

#include <string>
#include <string_view>

// Texts of the kelvaro command line.
namespace kelvaro::cli::messages {

inline constexpr std::string_view kUsage =
    "Usage: kelvaro COMMAND [ARGUMENTS]\n"
    "\n"
    "Headless work on a Kelvaro M-Bus concentrator project.\n"
    "\n"
    "Commands:\n"
    "  build DIR        build bin/bank.bin and bin/bank1_K.bin of project folder DIR\n"
    "  dump FILE        show a bank.bin or bank1_K.bin in readable form\n"
    "  check DIR        report every problem of project folder DIR\n"
    "  ports            list the serial ports, or check that one opens\n"
    "  new NAME         create project NAME in the data folder, as \"New project\" does\n"
    "  import-meters DIR FILE   add the meters of a list (.csv or .xls) to the network of DIR\n"
    "  export-meters DIR FILE   write the network of DIR as a meter list (.csv)\n"
    "  mbus ...         decode a meter answer, scan an M-Bus, read a meter\n"
    "\n"
    "'kelvaro COMMAND --help' describes a command; 'kelvaro --version' prints the version and the\n"
    "data folder in use.\n"
    "Exit codes: 0 success, 1 failure or problems found, 2 wrong arguments.\n";

inline constexpr std::string_view kNewHelp =
    "Usage: kelvaro new NAME\n"
    "\n"
    "Creates the project folder NAME with its bin folder below PROJECTS in the data folder (the one\n"
    "'kelvaro --version' names), under the same name rules as the configurator's \"New project\".\n"
    "Prints the new folder.\n";

inline constexpr std::string_view kNewRefused = "the folder could not be created";

inline constexpr std::string_view kBuildHelp =
    "Usage: kelvaro build DIR\n"
    "\n"
    "Builds the device images of project folder DIR from DIR/pargen.xml and DIR/M_Bus.xml, as Update Device\n"
    "does, and writes DIR/bin/bank.bin and DIR/bin/bank1_K.bin (0 bytes unless the device size is 1).\n"
    "Prints the device size and the length of both images.\n"
    "\n"
    "On an error the message goes to stderr, the exit code is 1 and neither file is created or changed.\n"
    "The folder DIR/bin must exist.\n";

inline constexpr std::string_view kDumpHelp =
    "Usage: kelvaro dump FILE [--small | --project DIR] [--json]\n"
    "\n"
    "Shows a device image in readable form. A network image (bank.bin) shows its header, each group, node\n"
    "and variable with its fields and the texts of the value tables, the node texts, the settings block and\n"
    "the title. A parameter image (bank1_K.bin) shows every named field, whether the fixed fields hold their\n"
    "values and whether the checksum holds. The kind of image is told by its first word.\n"
    "\n"
    "Options:\n"
    "  --small          read bank.bin in the small device's layout (default: the large device's)\n"
    "  --project DIR    take the device size from DIR/pargen.xml\n"
    "  --json           print the same as JSON\n"
    "\n"
    "A truncated or inconsistent image is an error naming the offset where it goes wrong (exit code 1).\n";

inline constexpr std::string_view kCheckHelp =
    "Usage: kelvaro check DIR [--json]\n"
    "\n"
    "Loads DIR/pargen.xml and DIR/M_Bus.xml as the editors do and reports every problem at once, each\n"
    "with where it is: the checks of the communication settings, the limits and uniqueness rules of the\n"
    "M-Bus network, and whether the device images can be built and fit the device. Warnings name what\n"
    "builds but not as it may seem (a Select_Device that the editors and the build read differently).\n"
    "\n"
    "Options:\n"
    "  --json           print the problems as JSON: severity, kind, file, line, column, item, message\n"
    "\n"
    "Exit code 0 when there is no problem (warnings alone included), 1 otherwise.\n";

inline constexpr std::string_view kPortsHelp =
    "Usage: kelvaro ports [--check PORT]\n"
    "\n"
    "Lists the serial ports of this computer, one a line: the port's name and its system location.\n"
    "\n"
    "--check PORT opens PORT for reading and writing, as the updater will, and closes it again;\n"
    "nothing is sent. PORT is a device path (/dev/ttyUSB0, a pseudo-terminal of kelvaro-devsim,\n"
    "\\\\.\\COM12) or a port name (ttyUSB0, COM12). Prints \"Port open\" (exit code 0) or the\n"
    "reason the port does not open (exit code 1).\n";

inline constexpr std::string_view kUnknownCommand = "kelvaro: unknown command: ";
inline constexpr std::string_view kSeeHelp = "Try 'kelvaro --help'.";
inline constexpr std::string_view kUnexpectedArgument = ": unexpected argument: ";
inline constexpr std::string_view kMissingArgument = ": missing argument ";
inline constexpr std::string_view kSmallAndProject = "kelvaro dump: give either --small or --project DIR, not both";
inline constexpr std::string_view kNotAFolder = " is not a folder";

inline constexpr std::string_view kDeviceSize = "device size: ";
inline constexpr std::string_view kLargeDevice = " (large device)";
inline constexpr std::string_view kSmallDevice = " (small device)";
inline constexpr std::string_view kOtherDevice = " (Ethernet update, large device layout)";
inline constexpr std::string_view kBytes = " bytes";

inline constexpr std::string_view kNoProblems = "no problems found";
inline constexpr std::string_view kProblemsFound = " problem(s) found";
inline constexpr std::string_view kWarningPrefix = "warning: ";
inline constexpr std::string_view kAnd = ", ";
inline constexpr std::string_view kWarnings = " warning(s)";
inline constexpr std::string_view kImagesFit = "device images: bank.bin ";
inline constexpr std::string_view kImagesFitOf = " of ";

inline constexpr std::string_view kNoPorts = "no serial ports found";
inline constexpr std::string_view kCheckOption = "--check";

inline constexpr std::string_view kImportMetersHelp =
    "Usage: kelvaro import-meters DIR FILE [--dry-run]\n"
    "\n"
    "Adds the groups, nodes and variables of a meter list to DIR/M_Bus.xml, exactly as the network\n"
    "editor's import does. FILE is comma-separated text (comma, semicolon or tab; UTF-8, Windows-1252,\n"
    "or UTF-16 with a byte order mark as Excel's \"Unicode Text\"; a header row naming the columns) or\n"
    "an .xls workbook with a sheet \"meters\". Every row is checked with the editor's rules, and the\n"
    "network with the list is measured against the device's image limit; when there is a problem,\n"
    "every problem is listed and nothing is added. Warnings (columns not read) do not stop the import.\n"
    "--dry-run checks and reports what would be added without writing anything.\n"
    "Exit code 0 when the list was added (or would be), 1 otherwise.\n";

inline constexpr std::string_view kExportMetersHelp =
    "Usage: kelvaro export-meters DIR FILE\n"
    "\n"
    "Writes the whole network of DIR/M_Bus.xml as a meter list: comma-separated text, UTF-8, one row per\n"
    "variable, with the columns that import-meters reads. Importing it into an empty project gives the\n"
    "same M_Bus.xml.\n";

inline constexpr std::string_view kNetworkNotWhole =
    ": M_Bus.xml cannot be read whole; mend it in the editor or by hand first";
inline constexpr std::string_view kNothingWritten = "nothing was added";
inline constexpr std::string_view kWouldAdd = "would add ";
inline constexpr std::string_view kAdded = "added ";

// "3 node(s) and 12 variable(s) in 2 group(s)"
inline std::string meterCounts(std::size_t nodes, std::size_t variables, std::size_t groups) {
    return std::to_string(nodes) + " node(s) and " + std::to_string(variables) + " variable(s) in " +
           std::to_string(groups) + " group(s)";
}

inline std::string exportedRows(std::size_t rows) { return std::to_string(rows) + " row(s) written"; }

}  // namespace kelvaro::cli::messages

// kelvaro mbus.
namespace kelvaro::cli::messages {

inline constexpr std::string_view kMbusHelp =
    "Usage: kelvaro mbus decode FILE [--json]\n"
    "       kelvaro mbus scan PORT [--baud N] [--secondary] [--first A] [--last B] [--retries N] [--json]\n"
    "       kelvaro mbus read PORT ADDRESS [--baud N] [--retries N] [--json]\n"
    "\n"
    "decode  decodes one meter answer (an RSP_UD frame given as hexadecimal text, blanks optional) and shows\n"
    "        its header, every record with its value, and the network variable each record makes (or why the\n"
    "        device cannot poll it). A damaged frame shows what decoded before the damage and exits with 1.\n"
    "scan    finds the meters on the M-Bus behind a level converter on serial port PORT (8E1, 2400 baud unless\n"
    "        --baud says otherwise): by primary address (0 to 250, or --first to --last), or with --secondary\n"
    "        by secondary address (wildcard search on the identification).\n"
    "read    reads one meter: ADDRESS is a primary address (0 to 250) or a secondary address (8 digits, or 16\n"
    "        hexadecimal digits with F as wildcard); SND_NKE first, then every frame while more records follow.\n"
    "\n"
    "  --json       print JSON instead of text\n"
    "  --retries N  further tries after a request without a valid answer (default 1 for scan, 2 for read)\n";
inline constexpr std::string_view kMbusCannotRead = ": cannot be read";
inline constexpr std::string_view kMbusNoMeters = "no meters found";
inline constexpr std::string_view kMbusUnresolved = "meters still colliding at ";
inline constexpr std::string_view kMbusCancelled = "cancelled";
inline constexpr std::string_view kMbusNotPollable = "not pollable: ";

}  // namespace kelvaro::cli::messages
