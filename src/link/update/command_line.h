#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::link {

// What the updater's command line asks for. The seven positional arguments
// are: port, four option tokens (FW FR PW PR, or anything else for "no"),
// the firmware file and the project's bin folder.
struct UpdaterCommandLine {
    int ArgumentCount = 0;
    std::string PortArgument;
    bool WriteFirmware = false;
    bool ReadFirmware = false;
    bool WriteProject = false;
    bool ReadProject = false;
    std::string FirmwareFile;
    // Ends with a path separator, so file names can be appended to it.
    std::string BinFolder;
    // "--no-window" was on the line.
    bool NoWindow = false;
};

enum class UpdaterMode {
    Maintenance,  // no argument at all
    Automatic,    // FW or PW asked for
    NoUpdate,     // arguments, but nothing to write: usage error
};

// Reads the arguments (without the program name). "--no-window" may stand
// anywhere and is taken out before the positional arguments are counted.
// Option tokens are compared in upper case; a read-back is only done with
// its write. Missing arguments read as empty text.
UpdaterCommandLine parseUpdaterCommandLine(const std::vector<std::string>& arguments);

UpdaterMode updaterMode(const UpdaterCommandLine& line);

// Splits a command line handed over as one string, the way the updater has
// always read it on Windows: arguments are separated by blanks (any
// character up to and including the space), double quotes group blanks into
// an argument and are dropped, and a backslash is an ordinary character (so
// "C:\prj\bin\" keeps its trailing backslash). A quoted empty argument ("")
// standing alone is no argument. The first element is the program itself
// when the string is a whole process command line.
std::vector<std::string> splitWindowsCommandLine(std::string_view commandLine);

}  // namespace kelvaro::link
