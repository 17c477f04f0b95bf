/*
 * Works out where the programs keep their data and where they look for firmware and settings
 * files, from the program's folder and a few environment values. The data folder is chosen first;
 * the lookups then take it together with the program folder. One test of whether the program is
 * installed steers both that choice and the firmware search. Nothing is cached, so each lookup
 * asks the file system again.
 */
#include "core/workspace/data_folder.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

#include "core/util/path_text.h"

namespace kelvaro::core::workspace {

namespace fs = std::filesystem;

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // getenv gives null for an unset variable, which a std::string must not be built from; unset
    // and empty look alike afterwards.
    return value ? std::string(value) : std::string();
}

fs::path perUserFolder(const DataFolderEnvironment& env) {
#ifdef _WIN32
    if (!env.localAppData.empty()) return util::pathFromUtf8(env.localAppData) / "Kelvaro";
#else
    // A relative XDG_DATA_HOME is passed over for HOME, since it would shift with the working
    // directory.
    if (!env.xdgDataHome.empty() && util::pathFromUtf8(env.xdgDataHome).is_absolute())
        return util::pathFromUtf8(env.xdgDataHome) / "kelvaro";
    if (!env.home.empty()) return util::pathFromUtf8(env.home) / ".local" / "share" / "kelvaro";
#endif
    return {};
}

bool isInstalled(const fs::path& programFolder) {
    std::error_code ec;
    const fs::path shared = sharedDataFolder(programFolder);
    return !shared.empty() && fs::is_directory(shared, ec);
}

}  // namespace

DataFolderEnvironment dataFolderEnvironment() {
    // The values are matched by position to the struct's members; all are strings, so a swap would
    // still compile.
    return {environmentValue("KELVARO_DATA_DIR"), environmentValue("XDG_DATA_HOME"), environmentValue("HOME"),
            environmentValue("LOCALAPPDATA")};
}

fs::path sharedDataFolder(const fs::path& programFolder) {
    std::error_code ec;
    if (fs::is_regular_file(programFolder / kPerMachineMarker, ec)) return programFolder;
    fs::path folder = programFolder.lexically_normal();
    // "/opt/k/bin/" has an empty filename because of its trailing slash; its parent "/opt/k/bin"
    // ends in "bin", giving "/opt/k/share/kelvaro".
    if (!folder.has_filename()) folder = folder.parent_path();
    if (folder.filename() != "bin") return {};
    return folder.parent_path() / "share" / "kelvaro";
}

bool folderIsWritable(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    std::random_device random;
    const fs::path probe = folder / (".kelvaro-write-test-" + std::to_string(random()));
    bool writable = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        writable = static_cast<bool>(out);
    }
    // The inner block has closed the stream by now; Windows would not remove a file still open.
    fs::remove(probe, ec);
    return writable;
}

DataFolder chooseDataFolder(const fs::path& programFolder, const DataFolderEnvironment& env,
                            bool (*isWritable)(const fs::path&)) {
    if (!env.dataDir.empty()) return {util::pathFromUtf8(env.dataDir), DataFolderKind::Explicit};
    // The installed test comes first, so no probe file is tried in an installed program's folder.
    if (!isInstalled(programFolder) && isWritable(programFolder))
        return {programFolder, DataFolderKind::ProgramFolder};
    const fs::path perUser = perUserFolder(env);
    if (perUser.empty()) return {programFolder, DataFolderKind::ProgramFolder};
    return {perUser, DataFolderKind::PerUser};
}

std::vector<fs::path> firmwareFolders(const DataFolder& data, const fs::path& programFolder) {
    std::vector<fs::path> folders{data.path / "MASTER"};
    if (isInstalled(programFolder)) folders.push_back(sharedDataFolder(programFolder) / "MASTER");
    return folders;
}

fs::path findFirmwareFile(const DataFolder& data, const fs::path& programFolder, std::string_view fileName) {
    const fs::path name = util::pathFromUtf8(fileName);
    std::error_code ec;
    // A folder bearing the file's name does not count, and the search goes on.
    for (const fs::path& folder : firmwareFolders(data, programFolder))
        if (fs::is_regular_file(folder / name, ec)) return folder / name;
    return data.path / "MASTER" / name;
}

fs::path findSettingsFile(const DataFolder& data, const fs::path& programFolder, std::string_view fileName) {
    const fs::path name = util::pathFromUtf8(fileName);
    std::error_code ec;
    // Anything but a missing file (a folder, a file that cannot be read) is
    // the data folder's and says so when it is read.
    if (fs::exists(data.path / name, ec) || !fs::is_regular_file(programFolder / name, ec)) return data.path / name;
    return programFolder / name;
}

std::string_view describeDataFolderKind(DataFolderKind kind) {
    switch (kind) {
        case DataFolderKind::Explicit: return "KELVARO_DATA_DIR";
        case DataFolderKind::ProgramFolder: return "program folder";
        case DataFolderKind::PerUser: return "per-user folder";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

}  // namespace kelvaro::core::workspace
