#pragma once

namespace kelvaro::core::workspace::messages {

// Create project refusals.
inline constexpr const char* kDestinationNotValid = "directory destination not valid";
inline constexpr const char* kNameNotValid = "Name project not valid";
inline constexpr const char* kNameExists = "Name project not valid because directory already exists";
// A project folder whose bin folder could not be made: the bin folder, then
// the system's reason. The project folder is taken back.
inline constexpr const char* kUnableToCreate = "Unable to create %s: %s";

// The INI writer's failure; %s is the settings file's path.
inline constexpr const char* kUnableToWrite = "Unable to write to %s";

// The program could not be started by RunAndWait; %s is the program's path,
// the second %s the system's reason.
inline constexpr const char* kUnableToStart = "Unable to start %s: %s";

// The window title text; the project name follows the colon directly.
inline constexpr const char* kTitleText = "Dremsal Kelvaro SW48213 M-Bus - Concentrator :";

}  // namespace kelvaro::core::workspace::messages
