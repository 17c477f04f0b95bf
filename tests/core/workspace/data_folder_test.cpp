/*
 * Checks where the program keeps its data and where it then looks for firmware and settings files.
 * Each test lays out a folder tree in a TempFolder and passes a made-up environment, so the real
 * HOME and its data play no part. Most tests let chooseDataFolder pick the folder and its kind;
 * some hand the resulting DataFolder to findFirmwareFile, whose answer depends on which files
 * exist at that moment. The order in which a test creates its files therefore matters.
 */
#include "core/workspace/data_folder.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>

#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace kelvaro::core::workspace;

namespace {

// Replaces the real write check, so the read-only cases need no permission changes and give the
// same result for root.
bool neverWritable(const fs::path&) { return false; }

// HOME on Linux, LOCALAPPDATA on Windows.
DataFolderEnvironment linuxEnvironment(const fs::path& home) {
    // The same folder fills both per-user fields, so one environment serves both platforms. The
    // empty fields keep an explicit folder or XDG_DATA_HOME out of play until a test sets them.
    return {"", "", home.string(), home.string()};
}

fs::path perUser(const fs::path& home) {
#ifdef _WIN32
    return home / "Kelvaro";
#else
    return home / ".local" / "share" / "kelvaro";
#endif
}

}  // namespace

TEST(DataFolder, WritableProgramFolderKeepsTheData) {
    TempFolder tmp;
    const DataFolder data = chooseDataFolder(tmp.path(), linuxEnvironment(tmp.path() / "home"));
    EXPECT_EQ(data.path, tmp.path());
    EXPECT_EQ(data.kind, DataFolderKind::ProgramFolder);
}

TEST(DataFolder, ReadOnlyProgramFolderMovesTheDataToTheUser) {
    TempFolder tmp;
    const fs::path home = tmp.path() / "home";
    // The bin folder is never created; the answer comes from neverWritable alone.
    const DataFolder data = chooseDataFolder(tmp.path() / "bin", linuxEnvironment(home), neverWritable);
    EXPECT_EQ(data.path, perUser(home));
    EXPECT_EQ(data.kind, DataFolderKind::PerUser);
#ifndef _WIN32

    DataFolderEnvironment xdg = linuxEnvironment(home);
    xdg.xdgDataHome = (tmp.path() / "xdg").string();
    EXPECT_EQ(chooseDataFolder(tmp.path(), xdg, neverWritable).path, tmp.path() / "xdg" / "kelvaro");
    // A relative XDG_DATA_HOME is ignored, as the base directory rules say.
    xdg.xdgDataHome = "relative";
    EXPECT_EQ(chooseDataFolder(tmp.path(), xdg, neverWritable).path, home / ".local" / "share" / "kelvaro");
#endif
}

#ifndef _WIN32
TEST(DataFolder, RealReadOnlyFolderIsNotWritable) {
    // Permission bits don't stop root from writing, so the expectation below would fail there.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempFolder tmp;
    const fs::path program = tmp.path() / "program";
    fs::create_directory(program);
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(folderIsWritable(program));
    EXPECT_EQ(chooseDataFolder(program, linuxEnvironment(tmp.path())).kind, DataFolderKind::PerUser);
    // Giving write permission back must turn the answer around, which shows that the permission
    // alone decided it.
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_TRUE(folderIsWritable(program));
    EXPECT_TRUE(fs::is_empty(program)) << "the probe file is removed";
}
#endif

TEST(DataFolder, InstalledProgramUsesThePerUserFolderAndSharedFirmware) {
    TempFolder tmp;
    const fs::path prefix = tmp.path() / "usr";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "kelvaro" / "MASTER");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the lookups below.
    std::ofstream(prefix / "share" / "kelvaro" / "MASTER" / "sim48213.sim") << "fw";

    const DataFolder data = chooseDataFolder(prefix / "bin", linuxEnvironment(tmp.path() / "home"));
    EXPECT_EQ(data.kind, DataFolderKind::PerUser) << "even where the installing user could write";
    EXPECT_EQ(findFirmwareFile(data, prefix / "bin", "sim48213.sim"),
              prefix / "share" / "kelvaro" / "MASTER" / "sim48213.sim");
    // The user's own copy comes first; a missing file names the user's MASTER.
    fs::create_directories(data.path / "MASTER");
    std::ofstream(data.path / "MASTER" / "sim48213.sim") << "own";
    EXPECT_EQ(findFirmwareFile(data, prefix / "bin", "sim48213.sim"), data.path / "MASTER" / "sim48213.sim");
    // This name exists in neither MASTER folder, so the returned path is no proof that the file is
    // there.
    EXPECT_EQ(findFirmwareFile(data, prefix / "bin", "sim48213-B2.sim"), data.path / "MASTER" / "sim48213-B2.sim");
}

TEST(DataFolder, PerMachineInstallationKeepsDataPerUserAndSharesItsMaster) {
    TempFolder tmp;
    const fs::path program = tmp.path() / "Program Files" / "Kelvaro";
    fs::create_directories(program / "MASTER");
    std::ofstream(program / kPerMachineMarker) << "marker";
    std::ofstream(program / "MASTER" / "sim48213.sim") << "fw";

    // Wine and an administrator's session can write there; the marker decides.
    const DataFolder data = chooseDataFolder(program, linuxEnvironment(tmp.path() / "home"));
    EXPECT_EQ(data.path, perUser(tmp.path() / "home"));
    EXPECT_EQ(data.kind, DataFolderKind::PerUser);
    // The per-user folder has no MASTER here, so the lookup falls back to the one beside the
    // program.
    EXPECT_EQ(findFirmwareFile(data, program, "sim48213.sim"), program / "MASTER" / "sim48213.sim");
}

TEST(DataFolder, ExplicitFolderWinsOverEverything) {
    TempFolder tmp;
    DataFolderEnvironment env = linuxEnvironment(tmp.path());
    // The program folder is writable and would be chosen otherwise; the explicit folder wins
    // although it doesn't exist yet.
    env.dataDir = (tmp.path() / "team").string();
    const DataFolder data = chooseDataFolder(tmp.path(), env);
    EXPECT_EQ(data.path, tmp.path() / "team");
    EXPECT_EQ(data.kind, DataFolderKind::Explicit);
}

// The updater's settings: the data folder's file, else the one beside the
// program; with neither, the data folder's path (read as the defaults).
TEST(DataFolder, SettingsFileFromTheDataFolderElseBesideTheProgram) {
    TempFolder tmp;
    const fs::path program = tmp.path() / "usr" / "bin";
    // Built by hand, so this test depends only on findSettingsFile and not on how the folder is
    // chosen.
    const DataFolder data{tmp.path() / "home" / "kelvaro", DataFolderKind::PerUser};
    fs::create_directories(program);
    fs::create_directories(data.path);
    const char* name = "Ser_48213_Update.ini";
    // The three lookups go from no file, to one beside the program, to both; creating the data
    // folder's file earlier would hide the fallback.
    EXPECT_EQ(findSettingsFile(data, program, name), data.path / name);
    std::ofstream(program / name) << "[Device]\n";
    EXPECT_EQ(findSettingsFile(data, program, name), program / name);
    std::ofstream(data.path / name) << "[Device]\n";
    EXPECT_EQ(findSettingsFile(data, program, name), data.path / name);
}
