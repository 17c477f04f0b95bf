#pragma once

namespace kelvaro::configurator::app::messages {

// The maker's web page. The host is a neutral placeholder, kept here alone so
// that a distributor sets it in one place; path and query are fixed.
inline constexpr const char* kMakerHost = "www.example.com";
inline constexpr const char* kMakerPageQuery = "/HOME/default.asp?frompg=SW48213";

// Main window.
inline constexpr const char* kStep1 = "Step 1";
inline constexpr const char* kStep2 = "Step 2";
inline constexpr const char* kStep3 = "Step 3";
inline constexpr const char* kStep4 = "Step 4";
inline constexpr const char* kNewProject = "New project";
inline constexpr const char* kOpenProject = "Open project";
inline constexpr const char* kSetCommunication = "Set Communication";
inline constexpr const char* kMBus = "M-Bus";
inline constexpr const char* kUpdateDevice = "Update Device";
inline constexpr const char* kAbout = "About";
inline constexpr const char* kClose = "X";
inline constexpr const char* kGenerateFirmware = "Generate Firmware";
inline constexpr const char* kDefineEmcyWord = "Define EMCY Word";
inline constexpr const char* kSetTranslatePdo = "Set Traslate PDO";
inline constexpr const char* kSetTranslateEmcy = "Set Traslate EMCY";
inline constexpr const char* kDefineStorePdo = "Define store PDO";

inline constexpr const char* kProjectNotValid = "Project not valid";
// The tooltip of the project commands while no project is open.
inline constexpr const char* kOpenProjectFirst = "Open or create a project first";
inline constexpr const char* kSelectProjectFolder = "Select directory of project";
inline constexpr const char* kCheckProject = "Check project";
inline constexpr const char* kNoProblemsFound = "No problems found";
// Followed by the errors, one a line.
inline constexpr const char* kUpdateStoppedByErrors =
    "The device was not updated: the project has errors (\"Check project\" shows where they are):";

// Project check dialog.
inline constexpr const char* kCheckProjectCaption = "Check project";
inline constexpr const char* kCheckSeverityColumn = "Severity";
inline constexpr const char* kCheckWhereColumn = "Where";
inline constexpr const char* kCheckMessageColumn = "Problem";
inline constexpr const char* kCheckError = "Error";
inline constexpr const char* kCheckWarning = "Warning";
inline constexpr const char* kCheckClose = "Close";

// New-project dialog.
inline constexpr const char* kProjectName = "Project name";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";

// At start, when another configurator holds the data folder's lock: the
// data folder, the other's process id and its machine.
inline constexpr const char* kAlreadyRunning =
    "Another configurator is already running on the data folder %1 (process %2 on %3).\n"
    "Each window warns before it overwrites a project file that the other one saved.\n\n"
    "Go on anyway?";

// About dialog.
inline constexpr const char* kAboutCaption = "About...";
inline constexpr const char* kAboutSoftware = "Software Kelvaro ";
inline constexpr const char* kAboutProduct = "M-Bus - Concentrator - Datalogger";
inline constexpr const char* kAboutVersionLabel = "Version :";
inline constexpr const char* kAboutVersion = "1.400";
inline constexpr const char* kAboutSoftwareCodeLabel = "Software Code : ";
inline constexpr const char* kAboutSoftwareCode = "SW48213";
inline constexpr const char* kAboutDocumentCodeLabel = "Document Code :";
inline constexpr const char* kAboutDocumentCode = "MN48213";
// The data folder in use, with its kind: "<folder> (per-user folder)".
inline constexpr const char* kAboutDataFolderLabel = "Data folder :";

}  // namespace kelvaro::configurator::app::messages
