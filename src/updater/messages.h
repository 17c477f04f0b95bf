#pragma once

// Texts of the updater's windows.
namespace kelvaro::updater::messages {

inline constexpr const char* kTitle = "RU48276 Serial Update";
inline constexpr const char* kVersion = "Ver. 1.100";
inline constexpr const char* kProgressTitle = "Progress";
inline constexpr const char* kCancel = "Cancel";

// Maintenance panel.
inline constexpr const char* kComPort = "Com Port:";
inline constexpr const char* kInit = "Init";
inline constexpr const char* kNoResult = "----";
inline constexpr const char* kInitialized = "Initialized";
inline constexpr const char* kInitFailed = "Error in init";
inline constexpr const char* kReadProtection = "Read Protection";
inline constexpr const char* kProtectionOk = "OK";
inline constexpr const char* kProtectionNo = "NO";
inline constexpr const char* kProtectionRefused = "Protection";
inline constexpr const char* kReset = "Reset";
inline constexpr const char* kReadProgram = "Read program memory";
inline constexpr const char* kWriteProgram = "Write program memory";
inline constexpr const char* kEraseExternal = "Del ext memory";
inline constexpr const char* kReadPg = "Read ext mem PG";
inline constexpr const char* kWritePg = "Write ext mem PG";
inline constexpr const char* kReadVar = "Read ext mem Var";
inline constexpr const char* kWriteVar = "Write ext mem Var";
inline constexpr const char* kReadPage = "Read ext mem Page";
inline constexpr const char* kWritePage = "Write ext mem Page";

// Console.
inline constexpr const char* kWrite = "write";
inline constexpr const char* kRead = "read";

}  // namespace kelvaro::updater::messages
