#pragma once

#include <array>

// Every text the gateway table editors show on their controls, exactly as the
// user sees them (typing slips and trailing blanks included). Texts that differ
// between the two tabs are pairs: [0] on the first tab, [1] on the second.
// The captions and the messages are in core/gateway/messages.h. Tests compare
// against the same constants.

namespace kelvaro::configurator::gateway {

using Pair = std::array<const char*, 2>;

// The buttons below the tabs of every editor.
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kExport = "Export";
inline constexpr const char* kImport = "Import";
// The caption of the import's open dialog.
inline constexpr const char* kImportCaption = "Import";

// "Define Traslate PDO".
inline constexpr Pair kPdoTabs = {"PDO From CanA to CanB", "PDO From CanB to CanA"};
inline constexpr std::array<const char*, 6> kPdoHeader = {"N",         "cobid",  "id_dev_orig",
                                                          "en_bypass", "posind", "n_tpdo"};

// "Set Traslate EMCY".
inline constexpr Pair kEmcyTabs = {"From CAN A", "From CAN B"};
inline constexpr const char* kEmcyList = "EMCY list";
// The fields' labels and ranges, in the order of the table's attributes.
struct EmcyField {
    const char* label;
    const char* range;
};
inline constexpr std::array<EmcyField, 11> kEmcyFields = {{
    {"ID_EMCY", "(1..127)"},
    {"Mask_error_code", "(0..65535)"},
    {"MAsk_error_Reg", "(0..255)"},
    {"Mask_Manu1", "(0..65535)"},
    {"Mask_Manu2", "(0..65535)"},
    {"Mask_Manu3", "(0..255)"},
    {"Enabled_mask_error_code", "(0..65535)"},
    {"Enabled_mask_error_Reg", "(0..255)"},
    {"Enabled_Mask_Manu1", "(0..65535)"},
    {"Enabled_Mask_Manu2", "(0..65535)"},
    {"Enabled_Mask_Manu3", "(0..255)"},
}};
inline constexpr Pair kEmcyEnabled = {"Enabled_Traslate to CANB", "Enabled_Traslate to CANA"};
inline constexpr const char* kAliasUse = "Allias use";
inline constexpr Pair kAliasFrom = {"ID CANA EMCY ", "ID CANB EMCY "};
inline constexpr const char* kTranslateIn = "Traslate in";
inline constexpr Pair kAliasTo = {"CANB EMCY at:", "CANA EMCY at:"};
inline constexpr Pair kNoAlias = {"No traslate ID CANA", "No traslate ID CANB"};
// The alias choices after "no alias", 1 .. 8.
inline constexpr std::array<const char*, 8> kAliases = {"Error code byte  HIGH", "Error code byte LOW",
                                                        "Error Reg",             "Manu1 byte HIGH",
                                                        "Manu1 byte LOW",        "Manu2 byte HIGH",
                                                        "Manu2 byte LOW",        "Manu3"};
inline constexpr const char* kNewEmcy = "New EMCY";
inline constexpr const char* kDeleteEmcy = "Delete EMCY";
inline constexpr Pair kModifyEmcy = {"Modify ENCY", "Modify EMCY"};

// "Define EMCY Word".
inline constexpr Pair kWordTabs = {"CanA", "CanB"};
inline constexpr const char* kEmcyWords = "EMCY words";
inline constexpr const char* kWordGroup = "Word n°  Emcy Define";
inline constexpr const char* kBitGroup = "Mask BIT n°  Define";
// The group titles once a word or bit is chosen: %1 its number.
inline constexpr const char* kWordGroupOf = "Word n°%1 Emcy Define ";
inline constexpr const char* kBitGroupOf = "Mask BIT n°%1 Define";
inline constexpr Pair kWordIndex = {"Index SDO BUS B", "Index SDO BUS A"};
inline constexpr Pair kWordSubindex = {"Subindex SDO BUS B", "Subindex SDO BUS A"};
inline constexpr Pair kWordDevid = {"ID EMCY BUS A", "ID EMCY BUS B"};
inline constexpr const char* kMask1 = "Mask Byte 1";
inline constexpr Pair kMask2 = {"Mask byte 2", "Mask Byte 2"};
inline constexpr const char* kEmcy1 = "Emcy byte 1";
inline constexpr const char* kEmcy2 = "Emcy Byte 2";
inline constexpr const char* kNew = "New";
inline constexpr const char* kModify = "Modify";
inline constexpr const char* kDelete = "Delete";
// The tree's items: %1 the word's or the bit's number.
inline constexpr const char* kWordItem = "W%1";
inline constexpr const char* kBitItem = "Bit%1";

// "Define Store PDO".
inline constexpr Pair kStoreTabs = {"CanA", "CanB"};
inline constexpr const char* kSelectedByte = "Selected PDO Byte";
inline constexpr const char* kNoByte = "none";
inline constexpr const char* kByteChoice = "B%1";  // %1: 1 .. 8
inline constexpr Pair kSdoList = {"SDO CANB", "SDO CANA"};
inline constexpr Pair kPdoList = {"Index PDO in CANA", "Index PDO in CANB"};
inline constexpr const char* kCorrelated = "Correlated";
inline constexpr Pair kStoreIndex = {"Index SDO CANB", "Index SDO CANA"};
inline constexpr Pair kStoreSubindex = {"Subindex SDO CANB", "Subindex SDO CANA"};
inline constexpr const char* kHighByte = "High SDO Byte";
inline constexpr Pair kLowTranslateIn = {"Trsalete in", "Traslate in"};
inline constexpr const char* kLowByte = "Low SDO Byte";
inline constexpr const char* kNewSdo = "New SDO";
inline constexpr const char* kModifySdo = "Modify SDO";
inline constexpr const char* kDeleteSdo = "Delete SDO";
inline constexpr const char* kCopySdo = "Copy SDO";
inline constexpr const char* kPasteSdo = "Paste SDO";
inline constexpr const char* kSdoItem = "Sdo%1";  // %1: the SDO's place in the list

}  // namespace kelvaro::configurator::gateway
