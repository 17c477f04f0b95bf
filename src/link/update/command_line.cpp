#include "link/update/command_line.h"

#include <algorithm>
#include <cctype>

namespace kelvaro::link {

namespace {

constexpr std::string_view kNoWindowOption = "--no-window";
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool isSeparator(char c) {
    return static_cast<unsigned char>(c) <= static_cast<unsigned char>(' ');
}

}  // namespace

UpdaterCommandLine parseUpdaterCommandLine(const std::vector<std::string>& arguments) {
    UpdaterCommandLine line;
    std::vector<std::string> positional;
    for (const std::string& argument : arguments) {
        if (argument == kNoWindowOption) {
            line.NoWindow = true;
        } else {
            positional.push_back(argument);
        }
    }
    line.ArgumentCount = static_cast<int>(positional.size());
    auto argument = [&](std::size_t number) -> std::string {
        return number <= positional.size() ? positional[number - 1] : std::string();
    };
    line.PortArgument = argument(1);
    line.WriteFirmware = upper(argument(2)) == "FW";
    line.ReadFirmware = line.WriteFirmware && upper(argument(3)) == "FR";
    line.WriteProject = upper(argument(4)) == "PW";
    line.ReadProject = line.WriteProject && upper(argument(5)) == "PR";
    line.FirmwareFile = argument(6);
    line.BinFolder = argument(7);
    // The bank file name is appended to the folder; a folder given without
    // its trailing separator would otherwise name a file beside it. A caller
    // that quotes by the system's rules doubles a backslash before the
    // closing quote ("C:\p\bin\\"): one separator is kept, so no path the
    // update prints or reports shows two.
    const std::size_t last = line.BinFolder.find_last_not_of("/\\");
    if (last != std::string::npos) {
        const bool ended = last + 1 < line.BinFolder.size();
        const char separator = ended ? line.BinFolder.back() : kSeparator;
        line.BinFolder.resize(last + 1);
        line.BinFolder += separator;
    }
    return line;
}

UpdaterMode updaterMode(const UpdaterCommandLine& line) {
    if (line.ArgumentCount == 0 && !line.NoWindow) {
        return UpdaterMode::Maintenance;
    }
    if (line.WriteFirmware || line.WriteProject) {
        return UpdaterMode::Automatic;
    }
    return UpdaterMode::NoUpdate;
}

std::vector<std::string> splitWindowsCommandLine(std::string_view commandLine) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    while (true) {
        // Blanks and empty quote pairs between arguments.
        while (true) {
            while (i < n && isSeparator(commandLine[i])) {
                ++i;
            }
            if (i + 1 < n && commandLine[i] == '"' && commandLine[i + 1] == '"') {
                i += 2;
            } else {
                break;
            }
        }
        if (i >= n) {
            break;
        }
        std::string argument;
        bool quoted = false;
        while (i < n && (quoted || !isSeparator(commandLine[i]))) {
            if (commandLine[i] == '"') {
                quoted = !quoted;
            } else {
                argument += commandLine[i];
            }
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

}  // namespace kelvaro::link
