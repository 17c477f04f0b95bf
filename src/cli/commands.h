#pragma once

#include <ostream>
#include <string>
#include <vector>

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
int runMbus(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// True when the arguments ask for the command's help.
bool wantsHelp(const std::vector<std::string>& args);

}  // namespace kelvaro::cli
