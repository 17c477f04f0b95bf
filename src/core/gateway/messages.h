#pragma once

// Texts of the gateway translation table editors, exactly as the user sees
// them.

namespace kelvaro::core::gateway::msg {

inline constexpr const char* kXmlNotFound = "File XML not found";
inline constexpr const char* kParserNotInstalled = "Error XML parser not installed";
inline constexpr const char* kErrorReadingXml = "Error in reading file XML";

inline constexpr const char* kSdoXmlNotFound = "File SDO XML not found";
inline constexpr const char* kErrorReadingSdoXml = "Error in reading file SDO XML";
inline constexpr const char* kPdoXmlNotFound = "File PDO XML not found";
inline constexpr const char* kErrorReadingPdoXml = "Error in reading file PDO XML";
inline constexpr const char* kSdoPdoXmlNotFound = "File SDOPDO XML not found";
inline constexpr const char* kErrorReadingSdoPdoXml = "Error in reading file SDOPDO XML";

inline constexpr const char* kIndexNotValid = "Index Not Valid";
inline constexpr const char* kSdoAlreadyExists = "Index or Subindex Not Valid,Sdo Already Exists";
inline constexpr const char* kIndexOrSubindexNotValid = "Index or Subindex Not Valid";

// Dialog captions.
inline constexpr const char* kCaptionPdo = "Define Traslate PDO";
inline constexpr const char* kCaptionEmcy = "Set Traslate EMCY";
inline constexpr const char* kCaptionWEmcy = "Define EMCY Word";
inline constexpr const char* kCaptionInfoPdo = "Define Store PDO";

// The open dialog of the spreadsheet import.
inline constexpr const char* kImportFilter = "File EXCEL (*.xls)";

}  // namespace kelvaro::core::gateway::msg
