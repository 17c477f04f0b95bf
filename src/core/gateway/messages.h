/*
 * Keeps the gateway editors' texts as compile-time constants shared by the files that include
 * them. Some are complete; others hold %s marks that are filled by position, so a changed text
 * must keep the number and order of its marks. readTableFile, for one, fills kAttributeMissing
 * with the document name, the row and the attribute through util::formatText.
 */
#pragma once

// Texts of the gateway translation table editors, exactly as the user sees
// them.

namespace kelvaro::core::gateway::msg {

// A missing file and a failed reading have separate texts, the same split ReadStatus makes between
// Missing and Failed.
inline constexpr const char* kXmlNotFound = "File XML not found";
inline constexpr const char* kParserNotInstalled = "Error XML parser not installed";
inline constexpr const char* kErrorReadingXml = "Error in reading file XML";
// What a table reader found wrong (the editors show kErrorReadingXml); the
// file, the row, the attribute.
inline constexpr const char* kAttributeMissing = "%s: %s: the required attribute \"%s\" is missing";

// These repeat that pair with SDO, PDO or SDOPDO in the text, so the message tells which file is
// concerned.
inline constexpr const char* kSdoXmlNotFound = "File SDO XML not found";
inline constexpr const char* kErrorReadingSdoXml = "Error in reading file SDO XML";
inline constexpr const char* kPdoXmlNotFound = "File PDO XML not found";
inline constexpr const char* kErrorReadingPdoXml = "Error in reading file PDO XML";
inline constexpr const char* kSdoPdoXmlNotFound = "File SDOPDO XML not found";
inline constexpr const char* kErrorReadingSdoPdoXml = "Error in reading file SDOPDO XML";

inline constexpr const char* kIndexNotValid = "Index Not Valid";
// This text begins with the whole of kIndexOrSubindexNotValid, so a comparison of the two must
// cover the full text, not just the start.
inline constexpr const char* kSdoAlreadyExists = "Index or Subindex Not Valid,Sdo Already Exists";
inline constexpr const char* kIndexOrSubindexNotValid = "Index or Subindex Not Valid";

// Dialog captions.
inline constexpr const char* kCaptionPdo = "Define Traslate PDO";
inline constexpr const char* kCaptionEmcy = "Set Traslate EMCY";
inline constexpr const char* kCaptionWEmcy = "Define EMCY Word";
inline constexpr const char* kCaptionInfoPdo = "Define Store PDO";

// The open dialog of the spreadsheet import.
inline constexpr const char* kImportFilter = "File EXCEL (*.xls)";

// Why the spreadsheet import stopped at a workbook. The reader's texts name
// no file; readSheet puts the workbook's path before them ("%s: ...").
inline constexpr const char* kWorkbookInFile = "%s: %s";
inline constexpr const char* kWorkbookUnreadable = "unable to read the workbook";
inline constexpr const char* kWorkbookNotAFile = "not a file";
// The limit is spelled out here, while kSheetTooLarge and kSheetTextTooLarge take theirs as %s, so
// a changed limit means changing this text too.
inline constexpr const char* kWorkbookTooLarge = "the workbook is larger than 16 MB and is not read";
inline constexpr const char* kWorkbookEncrypted = "the workbook is protected by a password and cannot be read";
inline constexpr const char* kNotAWorkbook = "damaged workbook: not an Excel 97-2003 workbook (.xls)";
inline constexpr const char* kBadFileHeader = "damaged workbook: the file header is invalid";
inline constexpr const char* kBadAllocationTable = "damaged workbook: the sector allocation table is invalid";
inline constexpr const char* kBadDirectory = "damaged workbook: the stream directory is invalid";
// In an .xls container each allocation table entry names the next sector of a chain, so a damaged
// table can lead back to a sector already passed.
inline constexpr const char* kChainLoops = "damaged workbook: a chain of sectors runs in a loop";
inline constexpr const char* kChainLeavesFile = "damaged workbook: a chain of sectors leaves the file";
inline constexpr const char* kStreamCutShort = "damaged workbook: a stream is shorter than its size";
inline constexpr const char* kNoWorkbookStream = "damaged workbook: it holds no workbook stream";
inline constexpr const char* kNotBiff = "damaged workbook: the workbook stream is neither BIFF8 nor BIFF5";
// The offset has to be filled in as a step of its own, since kWorkbookInFile has places only for
// the path and the finished text.
inline constexpr const char* kRecordCutShort = "damaged workbook: offset %s: a record runs past the end of the stream";
inline constexpr const char* kRecordsEndWithoutEnd =
    "damaged workbook: offset %s: the records end without their end record";
inline constexpr const char* kSheetStartMissing = "damaged workbook: offset %s: the sheet's records do not start there";
// BIFF sheets have 256 columns, numbered 0 to 255 in the records.
inline constexpr const char* kColumnBeyondLimit = "damaged workbook: offset %s: a cell lies beyond column 256";
inline constexpr const char* kSharedTextMissing =
    "damaged workbook: offset %s: a cell refers to a shared text the workbook does not hold";
inline constexpr const char* kSheetTooLarge = "the sheet holds more than the %s cells the import takes";
inline constexpr const char* kSheetTextTooLarge = "the sheet holds more than the %s bytes of text the import takes";

}  // namespace kelvaro::core::gateway::msg
