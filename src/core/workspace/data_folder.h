#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::core::workspace {

// The environment the choice of the data folder depends on (read from the
// process by dataFolderEnvironment(), given by hand in tests).
struct DataFolderEnvironment {
    std::string dataDir;       // KELVARO_DATA_DIR: an explicit data folder
    std::string xdgDataHome;   // XDG_DATA_HOME (Linux)
    std::string home;          // HOME (Linux)
    std::string localAppData;  // LOCALAPPDATA (Windows)
};

DataFolderEnvironment dataFolderEnvironment();

enum class DataFolderKind {
    Explicit,       // KELVARO_DATA_DIR
    ProgramFolder,  // beside the program (a portable or a developer's install)
    PerUser,        // the user's own data folder
};

struct DataFolder {
    std::filesystem::path path;
    DataFolderKind kind = DataFolderKind::ProgramFolder;
};

// The file that marks a per-machine installation on Windows (the MSI puts
// it beside the programs, in a folder users cannot write): its programs keep
// every user's data in the per-user folder, and the program folder itself is
// the shared folder (its MASTER serves every user).
inline constexpr const char* kPerMachineMarker = "per-user-data.txt";

// The package's shared folder: for a program installed in <prefix>/bin,
// <prefix>/share/kelvaro; for a program folder holding kPerMachineMarker,
// that folder. Empty when neither applies (whether the folder exists is not
// checked).
std::filesystem::path sharedDataFolder(const std::filesystem::path& programFolder);

// Where MASTER, PROJECTS and the programs' INI files live:
// - KELVARO_DATA_DIR when it is set;
// - the program folder when it is writable and the program is not an
//   installed one (a <prefix>/bin with <prefix>/share/kelvaro beside it, or
//   a folder with kPerMachineMarker): existing installations keep their data
//   where it always was;
// - otherwise the per-user folder: $XDG_DATA_HOME/kelvaro (default
//   ~/.local/share/kelvaro) on Linux, %LOCALAPPDATA%\Kelvaro on Windows.
// The folder itself is not created here.
// True when a file can be created in `folder` (tried, then removed).
bool folderIsWritable(const std::filesystem::path& folder);

DataFolder chooseDataFolder(const std::filesystem::path& programFolder, const DataFolderEnvironment& env,
                            bool (*isWritable)(const std::filesystem::path&) = folderIsWritable);

// The folders a firmware file is looked up in, in order: the data folder's
// MASTER, then the package's shared MASTER (when installed).
std::vector<std::filesystem::path> firmwareFolders(const DataFolder& data,
                                                   const std::filesystem::path& programFolder);

// The first of firmwareFolders() that holds `fileName`; the data folder's
// MASTER when none does (so the message names the folder the user fills).
std::filesystem::path findFirmwareFile(const DataFolder& data, const std::filesystem::path& programFolder,
                                       std::string_view fileName);

// A settings file of the programs (Ser_48213_Update.ini): the data folder's
// when there is one, else the one beside the program (a setting an
// administrator gives every user of an installed program); the data folder's
// path when neither exists, which then reads as the defaults.
std::filesystem::path findSettingsFile(const DataFolder& data, const std::filesystem::path& programFolder,
                                       std::string_view fileName);

// "program folder", "per-user folder" or "KELVARO_DATA_DIR", for --version
// and the About box.
std::string_view describeDataFolderKind(DataFolderKind kind);

}  // namespace kelvaro::core::workspace
