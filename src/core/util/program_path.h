#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvaro::core::util {

// The folder holding the running program's executable; empty when the
// system does not say.
std::filesystem::path runningProgramFolder();

// The program's arguments after its name, in UTF-8. On Windows they are read
// from the wide command line and split as the system splits it: the narrow
// argv there is in the ANSI code page, which cannot hold every folder name
// ("Łódź" in a Western code page).
std::vector<std::string> programArguments(int argc, char** argv);

// Lets a Windows console show the UTF-8 text the programs print (a no-op
// elsewhere; text sent to a file or a pipe is UTF-8 anyway).
void useUtf8Console();

}  // namespace kelvaro::core::util
