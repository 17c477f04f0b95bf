#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/mbus/model.h"

namespace kelvaro::cli {

// Exit codes of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// kelvaro check --strict: the project builds, but with warnings.
inline constexpr int kExitWarnings = 3;
// kelvaro mbus: the command ran to its end, but its result is not whole
// (a scan with addresses or branches it could not read, a partial answer).
inline constexpr int kExitIncomplete = 3;

// Each command takes the arguments after its name.
int runBuild(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runPorts(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runNew(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runSettings(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The version and the data folder in use.
int runVersion(std::ostream& out);
int runImportMeters(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runExportMeters(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The updater's windowless update (Ser_48213_Update --no-window).
int runUpdate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runMbus(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// kelvaro mbus set-address / set-baud, with the arguments after the subcommand.
int runMbusSetAddress(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runMbusSetBaud(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// kelvaro mbus verify: the arguments after "verify".
int runMbusVerify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Before a command reads bank.bin or bank1_K.bin in binFolder: completes a
// write of the pair that was cut off, saying so on err, so that the two files
// come from one build. False, with the reason on err, when they are not to be
// read (core::images::finishImagePair).
bool finishImagePair(const std::filesystem::path& binFolder, std::string_view command, std::ostream& err);

// The network of project `dir` when M_Bus.xml reads whole (a missing file is
// an empty network); otherwise "kelvaro NAME: …" is printed and nothing given.
std::optional<core::mbus::TMBusNetwork> wholeNetwork(const char* name, const std::filesystem::path& dir,
                                                     std::ostream& err);

// True when the arguments ask for the command's help.
bool wantsHelp(const std::vector<std::string>& args);

}  // namespace kelvaro::cli
