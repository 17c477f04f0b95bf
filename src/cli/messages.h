/*
 * Holds the wording of the command line as constant views over string literals, plus two small
 * functions that put counts into a sentence. Help texts are complete and end with a line break.
 * The other constants are fragments or templates without one: a fragment's leading colon or blank,
 * or its trailing blank, is where a value joins on, and a template has %s marks to be filled in
 * order. Whoever prints a fragment must supply the neighbouring values and the line break, as
 * runMbusVerify does. The views own nothing, which is sound because literals last as long as the
 * program.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>

// Texts of the kelvaro command line.
namespace kelvaro::cli::messages {

// 'kelvaro --help': the head, the command list made from the command table,
// and the tail.
inline constexpr std::string_view kUsageHead =
    "Usage: kelvaro COMMAND [ARGUMENTS]\n"
    "\n"
    "Headless work on a Kelvaro M-Bus concentrator project.\n"
    "\n"
    "Commands:\n";
// Starts with an empty line to set itself off from the command list before it. Each source line is
// a literal of its own that the compiler joins to the next, so a missing \n runs two printed lines
// together. 130 is the usual shell value for a program ended by Ctrl+C: 128 plus signal number 2.
inline constexpr std::string_view kUsageTail =
    "\n"
    "'kelvaro COMMAND --help' describes a command; 'kelvaro --version' prints the version and the\n"
    "data folder in use.\n"
    "Exit codes: 0 success, 1 failure or errors found, 2 wrong arguments, 3 warnings with check --strict,\n"
    "130 an update stopped by Ctrl+C.\n";

// The names in quotes are those of the configurator's own commands, so a renaming there has to be
// followed here. The text promises all or nothing: a folder left half made would contradict its
// last line.
inline constexpr std::string_view kNewHelp =
    "Usage: kelvaro new NAME\n"
    "\n"
    "Creates the project folder NAME with its bin folder below PROJECTS in the data folder (the one\n"
    "'kelvaro --version' names), under the same name rules as the configurator's \"New project\", and\n"
    "writes pargen.xml with the default communication settings (large device, as \"Set Communication\"\n"
    "saves them when OK is pressed on its defaults), so the project builds at once.\n"
    "Prints the new folder. When any part cannot be made, the reason is printed and nothing is left.\n";

// Weekdays and months count from zero: Sunday is EW_Day=6 and December is EY_Month=11. The months
// agree with tm_mon of the C library, but the weekdays do not agree with tm_wday, where 0 is
// Sunday. Hours, minutes and days of the month are plain numbers. The key names are XML element
// names, so their spelling here must match the file exactly.
inline constexpr std::string_view kSettingsHelp =
    "Usage: kelvaro settings DIR [KEY=VALUE...]\n"
    "\n"
    "Shows the communication settings of project folder DIR (DIR/pargen.xml, or the defaults when it does not\n"
    "exist), one KEY=VALUE a line in file order. With KEY=VALUE pairs it sets those elements, runs the checks\n"
    "of \"Set Communication\" (the first failure is printed and nothing is written) and writes pargen.xml.\n"
    "Keys are the element names: Select_Device (0 large device, 1 small device), Ser_Modem (0..3),\n"
    "MBUS_Opzione (0 every 1/4 hour .. 6 every year), ED_Hour, ED_Min, EW_Day (0 Monday .. 6 Sunday), EW_Hour,\n"
    "EW_Min, EM_Day, EM_Hour, EM_Min, EY_Month (0 January .. 11 December), EY_Day, EY_Hour, EY_Min, En_Log,\n"
    "Log_End_Month, Identify, EOF, IP_1..IP_4, SM_1..SM_4, EN_GAT, GAT_1..GAT_4. Flags are 1 or 0.\n"
    "Example: kelvaro settings PROJECTS/Plant1 MBUS_Opzione=3 ED_Hour=6 ED_Min=30\n";

inline constexpr std::string_view kNewRefused = "the folder could not be created";

// For device size 0 an empty bank1_K.bin is the expected outcome and not a sign of failure. The
// text also promises that neither file changes on an error, so both images have to be ready before
// the first is written. DIR/bin is one of the things 'kelvaro new' makes; a project folder made by
// hand needs it added.
inline constexpr std::string_view kBuildHelp =
    "Usage: kelvaro build DIR\n"
    "\n"
    "Builds the device images of project folder DIR from DIR/pargen.xml and DIR/M_Bus.xml, as Update Device\n"
    "does, and writes DIR/bin/bank.bin and DIR/bin/bank1_K.bin (0 bytes unless the device size is 1).\n"
    "Prints the device size and the length of both images.\n"
    "\n"
    "On an error the message goes to stderr, the exit code is 1 and neither file is created or changed.\n"
    "The folder DIR/bin must exist.\n";

// The layout cannot be told from a network image alone, which is why --small and --project exist.
// Both answer the same question, and kSmallAndProject is the refusal for giving the two together.
// Without either, the large layout is assumed. The rule about padding matters for regions read
// back from a device, which are usually longer than the image in them.
inline constexpr std::string_view kDumpHelp =
    "Usage: kelvaro dump FILE [--small | --project DIR] [--json]\n"
    "\n"
    "Shows a device image in readable form. A network image (bank.bin) shows a summary first (groups, nodes,\n"
    "variables, title, size), then its header, each group, node and variable with its fields and the texts\n"
    "of the value tables, the node texts, the settings block and the title. A parameter image (bank1_K.bin)\n"
    "shows every named field, whether the fixed fields hold their values and whether the checksum holds.\n"
    "The kind of image is told by its first word.\n"
    "\n"
    "FILE may also be a region read back from a device: the image ends with its title block (the title's\n"
    "closing ';'), and the 0x00 and 0xFF padding after it is left out and counted in the summary.\n"
    "\n"
    "Options:\n"
    "  --small          read bank.bin in the small device's layout (default: the large device's)\n"
    "  --project DIR    take the device size from DIR/pargen.xml\n"
    "  --json           print the same as JSON\n"
    "\n"
    "A truncated or inconsistent image is an error naming the offset where it goes wrong (exit code 1).\n";

// The number in the sample warning follows from storing the ID in one byte, which keeps the low
// eight bits: 300 - 256 = 44. Such a value builds, so it is a warning, but the device then polls
// another address than the editor shows. Code 3 can occur only with --strict and only without
// errors, since errors take precedence with code 1.
inline constexpr std::string_view kCheckHelp =
    "Usage: kelvaro check DIR [--strict] [--json]\n"
    "\n"
    "Builds the device images of project folder DIR in memory, as Update Device and 'kelvaro build' do,\n"
    "and reports every problem at once, each with where it is. Nothing is written.\n"
    "\n"
    "An error is what stops the build: a file that is not well-formed, a value the build requires that\n"
    "is missing or not a number, a text or an image too long for the device, a missing bin folder.\n"
    "Update Device refuses a project with errors.\n"
    "A warning is what builds, but not as the editors show it; it says what the device gets: values\n"
    "outside the editors' ranges (\"ID 300 is outside 1..250; it is stored as 44\"), missing optional\n"
    "values and their defaults, texts longer than the editors take, duplicates the device tolerates,\n"
    "the refusals of the settings dialog, a Select_Device read differently, an image close to its limit.\n"
    "\n"
    "Options:\n"
    "  --strict         fail on warnings as well (exit code 3)\n"
    "  --json           print the problems as JSON: severity, kind, file, line, column, item, message\n"
    "\n"
    "Exit code 0 when there is no error (warnings alone included), 1 on errors, 3 with --strict when\n"
    "there are warnings but no error.\n";

// Backslashes are doubled in the literal, so the user sees \\.\COM12. Windows needs this device
// form for port numbers above 9, which is why the example uses 12.
inline constexpr std::string_view kPortsHelp =
    "Usage: kelvaro ports [--check PORT]\n"
    "\n"
    "Lists the serial ports of this computer, one a line: the port's name and its system location.\n"
    "\n"
    "--check PORT opens PORT for reading and writing, as the updater will, and closes it again;\n"
    "nothing is sent. PORT is a device path (/dev/ttyUSB0, a pseudo-terminal of kelvaro-devsim,\n"
    "\\\\.\\COM12) or a port name (ttyUSB0, COM12). Prints \"Port open\" (exit code 0) or the\n"
    "reason the port does not open (exit code 1).\n";

// The four stages are told apart by position, not by name: each place takes its own keyword or NO.
// "FW FR NO NO" writes the firmware and compares it but leaves bank.bin alone, and the file and
// folder arguments must still be given. Each write comes directly before its read-back, so a
// comparison checks what was just written. The protection word is looked for in three places in
// turn: the argument, the ini file, then the built-in value.
inline constexpr std::string_view kUpdateHelp =
    "Usage: kelvaro update PORT FW|NO FR|NO PW|NO PR|NO FIRMWARE_FILE BIN_FOLDER [WORD]\n"
    "\n"
    "Runs the serial updater's update on the console, exactly as 'Ser_48213_Update ... --no-window':\n"
    "writes the firmware file into the device's program memory (FW) and reads it back to compare (FR),\n"
    "then writes BIN_FOLDER/bank.bin (PW) and reads it back (PR), through the device's boot loader on\n"
    "the serial port PORT (/dev/ttyUSB0, COM3). It prints the same status and progress lines and leaves\n"
    "the same report update-DATE-TIME.log in BIN_FOLDER.\n"
    "\n"
    "WORD is the protection word the device may carry besides 0 (decimal or 0x-hexadecimal); without\n"
    "it, ProtectionWord of Ser_48213_Update.ini in the data folder, else 0x00048213.\n"
    "\n"
    "Ctrl+C (SIGINT), SIGTERM or SIGHUP (on Windows also Ctrl+Break and closing the console) stops\n"
    "the update where it is; the report is written all the same and ends with the stage it stopped in.\n"
    "\n"
    "Exit codes: 0 every requested stage ended OK, 1 anything else, 2 nothing to do or a wrong\n"
    "argument, 130 the update was stopped.\n";

// The update's arguments by position, for "missing argument".
inline constexpr std::array<std::string_view, 7> kUpdateArguments = {
    "PORT", "FW|NO", "FR|NO", "PW|NO", "PR|NO", "FIRMWARE_FILE", "BIN_FOLDER"};
// Carries the command's name itself, unlike the fragments that begin with a colon, and ends with a
// blank for the rejected text. By this wording 4294967295 is refused as the decimal spelling of
// 0xFFFFFFFF, and 4294967296 because it needs a 33rd bit.
inline constexpr std::string_view kBadWord =
    "kelvaro update: WORD must be a 32-bit number (decimal or 0x-hexadecimal) other than 0xFFFFFFFF: ";

// Ends with a blank so that the word the user typed can follow directly.
inline constexpr std::string_view kUnknownCommand = "kelvaro: unknown command: ";
inline constexpr std::string_view kSeeHelp = "Try 'kelvaro --help'.";
inline constexpr std::string_view kUnexpectedArgument = ": unexpected argument: ";
// Goes with a name from kUpdateArguments, whose order is that of the command line. The index of
// the first missing argument therefore equals the number given: after five arguments, index 5
// names FIRMWARE_FILE. WORD is not in that list because it may be left out.
inline constexpr std::string_view kMissingArgument = ": missing argument ";
inline constexpr std::string_view kSmallAndProject = "kelvaro dump: give either --small or --project DIR, not both";
// The leading blank lets it follow a path directly.
inline constexpr std::string_view kNotAFolder = " is not a folder";

// The label is followed by the number and one of the three remarks below, each with its own
// leading blank, as in "device size: 1 (small device)".
inline constexpr std::string_view kDeviceSize = "device size: ";
inline constexpr std::string_view kLargeDevice = " (large device)";
inline constexpr std::string_view kSmallDevice = " (small device)";
inline constexpr std::string_view kOtherDevice = " (Ethernet update, large device layout)";
inline constexpr std::string_view kBytes = " bytes";

// A sentence of its own for a count of zero, so that no "0 problem(s)" has to be printed. The
// texts with a leading blank below need a number in front of them.
inline constexpr std::string_view kNoProblems = "no problems found";
// Differs from kNoProblems on purpose: there may still be warnings when this one holds.
inline constexpr std::string_view kNoErrors = "no errors found";
inline constexpr std::string_view kProblemsFound = " problem(s) found";
inline constexpr std::string_view kErrorsFound = " error(s) found";
inline constexpr std::string_view kWarningPrefix = "warning: ";
inline constexpr std::string_view kAnd = ", ";
inline constexpr std::string_view kWarnings = " warning(s)";
inline constexpr std::string_view kImagesFit = "device images: bank.bin ";
inline constexpr std::string_view kImagesFitOf = " of ";

inline constexpr std::string_view kNoPorts = "no serial ports found";
inline constexpr std::string_view kCheckOption = "--check";

// A list is taken whole or not at all: one bad row among 200 means that none of the 200 is added,
// and all bad rows are named in one run. The size limit applies to the existing network together
// with the list, so a list that fits an empty project may be refused in a full one. --dry-run
// makes the same checks and differs only in not writing.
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

// The round trip promised here ties the two commands together: a column added to the export must
// also be read by import-meters, or the same M_Bus.xml no longer results.
inline constexpr std::string_view kExportMetersHelp =
    "Usage: kelvaro export-meters DIR FILE\n"
    "\n"
    "Writes the whole network of DIR/M_Bus.xml as a meter list: comma-separated text, UTF-8, one row per\n"
    "variable, with the columns that import-meters reads. Importing it into an empty project gives the\n"
    "same M_Bus.xml.\n";

// Begins with a colon to follow the name of the command. Working on a network read only in part
// could lose or overlook the rest, so the text asks for the file to be mended first.
inline constexpr std::string_view kNetworkNotWhole =
    ": M_Bus.xml cannot be read whole; mend it in the editor or by hand first";
inline constexpr std::string_view kNothingWritten = "nothing was added";
// This and kAdded end with a blank, so the same count sentence from meterCounts fits after either
// one.
inline constexpr std::string_view kWouldAdd = "would add ";
inline constexpr std::string_view kAdded = "added ";

// "3 node(s) and 12 variable(s) in 2 group(s)"
inline std::string meterCounts(std::size_t nodes, std::size_t variables, std::size_t groups) {
    // All three parameters have the same type, so the compiler does not notice swapped arguments.
    // The order is nodes, variables, groups: meterCounts(3, 12, 2) gives the sentence quoted
    // above.
    return std::to_string(nodes) + " node(s) and " + std::to_string(variables) + " variable(s) in " +
           std::to_string(groups) + " group(s)";
}

// "row(s)" fits any count, so 0 and 1 need no wording of their own.
inline std::string exportedRows(std::size_t rows) { return std::to_string(rows) + " row(s) written"; }

}  // namespace kelvaro::cli::messages

// kelvaro mbus.
namespace kelvaro::cli::messages {

// The scan times follow from the probes: 251 addresses with two probes each make 502, and 106 s /
// 502 is about 0.21 s a probe; --quick sends 251 and takes 53 s. A change to the time-outs or the
// number of probes changes both figures. Latency adds to each silent probe: 100 ms make the full
// empty scan about 50 s longer. Exit code 3 means incomplete here, while under check --strict it
// means warnings.
inline constexpr std::string_view kMbusHelp =
    "Usage: kelvaro mbus decode FILE [--json]\n"
    "       kelvaro mbus scan PORT [--baud N] [--secondary] [--first A] [--last B] [--quick] [--retries N]\n"
    "                             [--latency MS] [--json | --csv]\n"
    "       kelvaro mbus read PORT ADDRESS [--baud N] [--retries N] [--latency MS] [--json]\n"
    "                                      [--add-to DIR [--only-kinds]]\n"
    "       kelvaro mbus set-address PORT (--primary A | --secondary ID[.MAN.VER.MED]) NEW [--baud N] [--force]\n"
    "                                [--latency MS] [--json]\n"
    "       kelvaro mbus set-baud PORT (--primary A | --secondary ID[.MAN.VER.MED]) NEW_BAUD [--baud N]\n"
    "                             [--latency MS] [--json]\n"
    "       kelvaro mbus verify PORT PROJECT [--json] [--report FILE.html] [--quick] [--retries N] [--latency MS]\n"
    "\n"
    "decode  decodes one meter answer (an RSP_UD frame given as hexadecimal text, blanks optional) and shows\n"
    "        its header, every record with its value, and the network variable each record makes (or why the\n"
    "        device cannot poll it). A damaged frame shows what decoded before the damage.\n"
    "scan    finds the meters on the M-Bus behind a level converter on serial port PORT (8E1, 2400 baud unless\n"
    "        --baud says otherwise) or behind a serial-to-Ethernet converter, PORT tcp://HOST:PORT (its serial\n"
    "        side set on the converter): by primary address (0 to 250, or --first to --last), or with --secondary\n"
    "        by secondary address (wildcard search on the identification, then manufacturer, version and medium\n"
    "        where identifications collide). An address that answers without readable data and a part of the\n"
    "        search the line did not let finish are reported, never left out.\n"
    "read    reads one meter: ADDRESS is a primary address (0 to 250) or a secondary address (8 digits, or 16\n"
    "        hexadecimal digits with F as wildcard); SND_NKE first, then every frame while more records follow.\n"
    "set-address, set-baud  give one meter a new primary address or baud rate: see kelvaro mbus set-address --help\n"
    "verify  proves the network of project folder PROJECT against the line: see 'kelvaro mbus verify --help'.\n"
    "\n"
    "  --baud N     300, 600, 1200, 2400, 4800, 9600, 19200 or 38400\n"
    "  --quick      one probe for each silent address or branch instead of two (a second only where anything\n"
    "               arrived): half the time on an empty bus, but a meter whose one answer is lost is missed\n"
    "  --json       print JSON instead of text\n"
    "  --latency MS time the converter adds to every answer (0 to 10000 ms; default 100 for a tcp:// port,\n"
    "               else 0): a USB or network converter whose answers arrive late; every silent request waits\n"
    "               that much longer\n"
    "  --retries N  further tries after a request without a valid answer (default 1 for scan, 2 for read)\n"
    "  --csv        print the meters found as a meter list that import-meters reads (a meter at address 0\n"
    "               by its secondary address)\n"
    "  --add-to DIR add the meter read to the network of project DIR as the M-Bus editor's \"Add to network\"\n"
    "               does (group of the baud rate, parity EVEN; a meter already in the network is refused)\n"
    "  --only-kinds with --add-to: only the records of a kind the project's variables already read\n"
    "\n"
    "Every request ends within its time-out whatever the line sends, so each command ends within a bound;\n"
    "at 2400 baud a full primary scan of an empty bus takes 106 s (53 s with --quick).\n"
    "Exit codes: 0 complete, 1 failed (the port cannot be opened or is lost, no answer, a file that cannot\n"
    "be read), 2 wrong arguments, 3 incomplete (addresses or search branches not read, an answer damaged or\n"
    "cut short: what was read is shown, and what is missing is named).\n";
// NEW starts at 1 although A may be 0, because 0 is where meters are before they are given an
// address. The probe comes first since two meters at one address answer at the same time and spoil
// each other's frames. The acknowledgement alone is not taken as success; the meter must also
// answer at NEW. The 16-digit form is 8 digits of identification, 4 of manufacturer, 2 of version
// and 2 of medium.
inline constexpr std::string_view kMbusSetAddressHelp =
    "Usage: kelvaro mbus set-address PORT (--primary A | --secondary ID[.MAN.VER.MED]) NEW [--baud N] [--force]\n"
    "                                [--latency MS] [--json]\n"
    "\n"
    "Gives one meter the primary address NEW (1 to 250). The meter is reached at its primary address A (0 to 250)\n"
    "or, where several meters share one (as all do at 0 when they leave the factory), by selecting its secondary\n"
    "address: the identification's 8 digits, optionally with manufacturer (3 letters), version and medium (hex),\n"
    "e.g. 12345678.KAM.01.04, or 16 hexadecimal digits. Before anything is sent, NEW is probed: when anything\n"
    "answers there the command is refused (--force gives the address all the same, with a warning). The meter\n"
    "must acknowledge the change (0xE5) and answer at NEW with its identification.\n"
    "  --baud N      the line's rate (default 2400)\n"
    "  --force       give the address even when something answers at NEW\n"
    "  --latency MS  time the converter adds to every answer (0 to 10000 ms; default 100 for a tcp:// port, else 0)\n"
    "  --json        the result as JSON: status, the meter's state, identification, message, warnings\n"
    "Exit codes: 0 the meter answers at NEW, 1 failed (the message says where the meter answers now),\n"
    "2 wrong arguments.\n";
// --baud is the rate the meter listens at now, and NEW_BAUD the one it is to change to. The
// acknowledgement still comes at the old rate, so the proof is an answer at the new one. The list
// of rates is also written out in kMbusHelp, and the two must be kept in step.
inline constexpr std::string_view kMbusSetBaudHelp =
    "Usage: kelvaro mbus set-baud PORT (--primary A | --secondary ID[.MAN.VER.MED]) NEW_BAUD [--baud N]\n"
    "                             [--latency MS] [--json]\n"
    "\n"
    "Switches one meter to the rate NEW_BAUD (300, 600, 1200, 2400, 4800, 9600, 19200 or 38400). The meter\n"
    "acknowledges at the line's rate (--baud, default 2400) and must then answer at NEW_BAUD; where it does not,\n"
    "it is looked for at the old rate, and the message says at which rate it answers, if any.\n"
    "  --baud N      the line's rate now (default 2400)\n"
    "  --latency MS  time the converter adds to every answer (0 to 10000 ms; default 100 for a tcp:// port, else 0)\n"
    "  --json        the result as JSON: status, the meter's state, identification, message\n"
    "Exit codes: 0 the meter answers at NEW_BAUD, 1 failed (the message says at which rate it answers),\n"
    "2 wrong arguments.\n";
// The mark takes the rejected text as typed. The range includes 0, as it is the one for reaching a
// meter and not the one for giving it a new address.
inline constexpr std::string_view kMbusBadPrimary = "%s is not a primary address (0 to 250)";
// Worded to suit both mistakes: neither option given, or both.
inline constexpr std::string_view kMbusOneTarget = "give the meter once: --primary or --secondary";
inline constexpr std::string_view kMbusWarning = "warning: ";
// Serves as help on out and, after a wrong argument, as a reminder on err. The options listed must
// match parseVerifyArgs, which takes --retries from 0 to 20 and --latency from 0 to 10000 and
// refuses anything beyond. Exit code 1 covers several cases that only the printed lines tell
// apart, such as a port that does not open, a node that is silent or a report that cannot be
// written.
inline constexpr std::string_view kMbusVerifyUsage =
    "Usage: kelvaro mbus verify PORT PROJECT [--json] [--report FILE.html] [--quick] [--retries N] [--latency MS]\n"
    "\n"
    "Proves the M-Bus network of project folder PROJECT against the meters behind the level converter on\n"
    "PORT (a serial port, or tcp://HOST:PORT for a serial-to-Ethernet converter). Each group is verified at\n"
    "its own baud rate and parity; each node is read as the device reads it (by primary address, or\n"
    "selected by its secondary address) and its answer's identification is compared\n"
    "with the one the project knows (\"other meter\" when they differ); each enabled variable is looked for\n"
    "among the meter's records, all frames of it. Then a secondary search of each group's line lists the\n"
    "meters the project lacks. The last line sums up: \"38 of 40 meters answer, 2 variables not found,\n"
    "3 meters on the line not in the project\".\n"
    "  --json           one object per node (group, address, status \"ok\", \"no answer\" or \"other meter\",\n"
    "                   the identification read, each variable found with value and unit), then \"unexpected\"\n"
    "  --report FILE    writes the commissioning report (HTML, print-ready): plant, date, port, every meter\n"
    "                   with its values and outcome, and the images of the last update when PROJECT/bin\n"
    "                   holds its report\n"
    "  --quick          the search probes each silent branch once instead of twice: half the time, but a\n"
    "                   meter whose one answer is lost is missed\n"
    "  --retries N      further tries after a request without a valid answer (default 2)\n"
    "  --latency MS     time the converter adds to every answer (0 to 10000 ms; default 0, 100 on tcp://)\n"
    "Exit codes: 0 every node answered as the project expects and every enabled variable was found,\n"
    "1 otherwise (or the port, the project or the report failed), 2 wrong arguments.\n";
// Printed right after the project argument, hence the leading colon and no name in the text.
inline constexpr std::string_view kMbusVerifyNoProject = ": no such project folder";
inline constexpr std::string_view kMbusCannotRead = ": cannot be read";
// Two marks: the rejected value, then the list of permitted rates, which is passed in rather than
// written here.
inline constexpr std::string_view kMbusBadBaud = "%s is not an M-Bus baud rate; use one of %s";
// Equal limits are no error by this wording: --first 5 --last 5 searches the single address 5.
inline constexpr std::string_view kMbusFirstAfterLast = "--first %s is greater than --last %s";
inline constexpr std::string_view kMbusCancelled = "cancelled";
// printAnswerText puts it before the reason inside the brackets. The JSON carries the bare reason
// under "not_pollable", so changing this text does not affect programs that read the JSON.
inline constexpr std::string_view kMbusNotPollable = "not pollable: ";
inline constexpr std::string_view kMbusJsonOrCsv = "--json and --csv cannot be used together";
inline constexpr std::string_view kMbusOnlyKindsNeedsAddTo = "--only-kinds goes with --add-to";
inline constexpr std::string_view kMbusNoProjectKinds =
    "nothing added: the project reads no variables yet, so --only-kinds has no kinds to go by";
// The mark takes one of the two clauses that follow, which are therefore written without a
// subject: "nothing added: none of the meter's records can be polled by the device".
inline constexpr std::string_view kMbusNothingToAdd = "nothing added: none of the meter's records %s";
inline constexpr std::string_view kMbusNoPollable = "can be polled by the device";
inline constexpr std::string_view kMbusNoSuchKind = "is of a kind the project reads";
inline constexpr std::string_view kMbusNotWhole = "nothing added: the reading is not whole";
// Five marks, to be filled in this order: meter, number of variables, baud rate, parity, project.
// Swapped values would still give a sentence, only a wrong one.
inline constexpr std::string_view kMbusAdded = "added %s with %s variable(s) to the group %s %s of %s";
inline constexpr std::string_view kMbusNotInCsv = "not in the list: %s";
// The last line of a scan in text mode.
inline constexpr std::string_view kMbusScanPrimary = "primary addresses %s to %s at %s baud";
// Has one mark where the primary form has three, so the two cannot share a list of arguments.
// Either result is a description that fits the brackets of the summaries below.
inline constexpr std::string_view kMbusScanSecondary = "secondary search at %s baud";
// The count comes first and the description of the search second, as in "3 meter(s) found
// (secondary search at 2400 baud)".
inline constexpr std::string_view kMbusSummaryFound = "%s meter(s) found (%s)";
inline constexpr std::string_view kMbusSummaryNone = "no meters found (%s)";
// Starts with a semicolon because it is added to the end of a summary and is no sentence of its
// own.
inline constexpr std::string_view kMbusSummaryIncomplete = "; incomplete: %s address(es) or branch(es) not read";
// The last mark takes the reason for the stop, after the count and the description.
inline constexpr std::string_view kMbusSummaryStopped = "scan stopped after %s meter(s) found (%s): %s";
// Progress on a terminal.
inline constexpr std::string_view kMbusProgressPrimary = "address %s (%s of %s), about %s left";
// Shows no total and no time left, unlike the progress by primary address: how many selections a
// wildcard search needs depends on which branches answer, so it is not known beforehand.
inline constexpr std::string_view kMbusProgressSecondary = "searching %s (%s selections)";

}  // namespace kelvaro::cli::messages
