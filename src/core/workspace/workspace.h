#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/error.h"
#include "core/workspace/data_folder.h"

namespace kelvaro::core::workspace {

// The name of the program settings file in the data folder.
inline constexpr std::string_view kSettingsFileName = "Kelvaro_ConcentratorMBus.ini";
inline constexpr std::string_view kMasterFolderName = "MASTER";
inline constexpr std::string_view kProjectsFolderName = "PROJECTS";
// Sections and keys of the settings file.
inline constexpr std::string_view kLastProjSection = "lastproj";
inline constexpr std::string_view kProjectNameKey = "projectname";
inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kIpAddressKey = "IP_ADDRESS";
inline constexpr std::string_view kSerialPortKey = "COM_PORT";
inline constexpr std::string_view kFileFolderKey = "LAST_FOLDER";
inline constexpr std::string_view kWindowsSection = "Windows";

// The outcome of Create project: on refusal, the messages to show (possibly
// none, when the file system refused the folder); the dialog stays open then.
struct CreateResult {
    bool created = false;
    std::vector<std::string> messages;
    // When the file system refused the project folder: the system's reason
    // (the dialog shows no message then; the command line does).
    std::string systemReason;
};

// Where the configurator keeps its data and which project is current.
//
// Two folders, never confused: the program folder holds the running
// configurator and the programs it starts (Ser_48213_Update,
// TCP_48213_Update); the data folder holds MASTER, PROJECTS and the settings
// file. They are one folder for a program that keeps its data beside it, and
// differ for an installed one (read-only /usr/bin, data in the user's folder).
// A project is a folder below PROJECTS. The project name is held in the
// stored forms "\Plant1" / "\Site\Plant1" (after start-up and Open, always
// with "\" as separator whatever the platform) or "Plant1" (after New); both
// forms are accepted when read back. The project folder is the PROJECTS
// folder itself when no project is open, and empty only after an Open on a
// vanished folder that was cancelled.
//
// Texts (names, titles, addresses) are UTF-8.
class Workspace {
public:
    // A program that keeps its data beside it: folder is both the program
    // folder and the data folder.
    explicit Workspace(std::filesystem::path folder);
    // The data folder chosen by chooseDataFolder() for the program in
    // programFolder; created by startUp() when missing.
    Workspace(DataFolder data, std::filesystem::path programFolder);

    // Creates MASTER and PROJECTS when missing (failures are ignored), reads
    // the settings file, restores the last project when its folder exists,
    // and recomputes the project file paths. Returns the window title.
    std::string startUp();

    // Creates the project folder `name` (exactly as typed) with its empty bin
    // folder below PROJECTS and makes it current. A name holding "/", "\",
    // "..", a NUL, a character or device name Windows cannot hold in a folder
    // name, or equal to "." is refused with "Name project not valid" followed
    // by why ("Name project not valid: contains '/'"): nothing is ever
    // created outside PROJECTS. A bin folder that cannot be made removes the
    // project folder again and says why. On refusal the state is unchanged.
    CreateResult createProject(std::string_view name);

    // Open project, first step, called just before the folder browser opens:
    // empties the project folder when it no longer exists and returns the
    // folder to preselect (the project folder, or PROJECTS when it is empty).
    std::filesystem::path beginOpenProject();
    // Second step, after the browser closed: chosen is the chosen folder, or
    // nothing when the browser was cancelled. A chosen folder outside PROJECTS
    // is taken as a cancel. Recomputes the project name, the title and the
    // project file paths; returns the title.
    std::string finishOpenProject(const std::optional<std::filesystem::path>& chosen);

    // The current window title.
    const std::string& windowTitle() const { return title_; }
    // The title text alone (shown when no project is named).
    static std::string bareTitle();
    // The title naming a project held as projectName.
    static std::string titleFor(std::string_view projectName);

    // True when the project folder is not empty.
    bool projectValid() const { return !projectFolder_.empty(); }

    // The last device address as stored (dotted IPv4 text, or empty).
    const std::string& lastDeviceAddress() const { return lastDeviceAddress_; }
    void setLastDeviceAddress(std::string address) { lastDeviceAddress_ = std::move(address); }

    // The last serial port that opened at a port test (its device path), or
    // empty.
    const std::string& lastSerialPort() const { return lastSerialPort_; }
    void setLastSerialPort(std::string port) { lastSerialPort_ = std::move(port); }

    // The folder of the last file chosen in a file dialog (LAST_FOLDER in
    // section Settings), or empty.
    const std::string& lastFileFolder() const { return lastFileFolder_; }
    void setLastFileFolder(std::string folder) { lastFileFolder_ = std::move(folder); }

    // The size a resizable window was left at, by the window's name (a key
    // of section Windows holding "WIDTHxHEIGHT"); none when not remembered
    // or not readable.
    std::optional<std::pair<int, int>> windowSize(const std::string& window) const;
    void setWindowSize(const std::string& window, int width, int height);

    // Writes projectname (section lastproj), then IP_ADDRESS (section
    // Settings), then COM_PORT and LAST_FOLDER (section Settings) when
    // remembered, then the window sizes set in this run. Fails with "Unable to write to <settings file>"; after a
    // key that cannot be written the next ones are not attempted.
    Result<void> saveSettings() const;

    // The folder holding MASTER, PROJECTS and the settings file, and how it
    // was chosen.
    const std::filesystem::path& dataFolder() const { return data_.path; }
    DataFolderKind dataFolderKind() const { return data_.kind; }
    // The folder of the running configurator, where the updater programs
    // are looked up.
    const std::filesystem::path& executableFolder() const { return executableFolder_; }
    // A firmware file: the data folder's MASTER first, then the package's
    // shared MASTER of an installed program.
    std::filesystem::path firmwareFile(std::string_view fileName) const;
    const std::filesystem::path& masterFolder() const { return masterFolder_; }
    const std::filesystem::path& projectsFolder() const { return projectsFolder_; }
    const std::filesystem::path& settingsFile() const { return settingsFile_; }
    const std::string& projectName() const { return projectName_; }
    const std::filesystem::path& projectFolder() const { return projectFolder_; }

    // The project files: project folder + fixed file name.
    const std::filesystem::path& pargenXml() const { return pargenXml_; }
    const std::filesystem::path& mbusXml() const { return mbusXml_; }
    const std::filesystem::path& sdoXml() const { return sdoXml_; }
    const std::filesystem::path& emcyDefXml() const { return emcyDefXml_; }
    const std::filesystem::path& emcyWordXml() const { return emcyWordXml_; }
    const std::filesystem::path& rpdoDefXml() const { return rpdoDefXml_; }
    const std::filesystem::path& sdoPdoXml() const { return sdoPdoXml_; }
    const std::filesystem::path& pdoXml() const { return pdoXml_; }
    // The project's bin folder, which receives the device images.
    std::filesystem::path binFolder() const;

private:
    void recomputeFilePaths();

    DataFolder data_;
    std::filesystem::path executableFolder_;
    std::filesystem::path masterFolder_;
    std::filesystem::path projectsFolder_;
    std::filesystem::path settingsFile_;
    std::string projectName_;
    std::filesystem::path projectFolder_;
    std::string lastDeviceAddress_;
    std::string lastSerialPort_;
    std::string lastFileFolder_;
    std::vector<std::pair<std::string, std::pair<int, int>>> windowSizes_;
    std::string title_;
    std::filesystem::path pargenXml_, mbusXml_, sdoXml_, emcyDefXml_, emcyWordXml_, rpdoDefXml_, sdoPdoXml_,
        pdoXml_;
};

}  // namespace kelvaro::core::workspace
