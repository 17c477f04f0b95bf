#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/error.h"

namespace kelvaro::core::util {
class XmlDocument;
}

namespace kelvaro::core::settings {

// The communication settings of a project, one field per element of
// pargen.xml, named as the element. Every field holds text:
//  - text fields (hours, minutes, days, Identify, the Ethernet octets) hold
//    what the user typed, unchanged and unchecked; readers convert them;
//  - choices hold the decimal position of the option or list entry;
//  - flags hold "1" (on) or "0" (off).
// Field defaults are the defaults of a project without pargen.xml.
struct CommunicationSettings {
    std::string Select_Device = "0";  // "0" large device, "1" small device
    std::string Ser_Modem = "0";      // "0" Not Used .. "3" Modem ISDN
    std::string MBUS_Opzione = "0";   // "0" Every 1/4 Hour .. "6" Every Year
    std::string ED_Hour = "0";
    std::string ED_Min = "0";
    std::string EW_Day = "0";  // "0" Monday .. "6" Sunday
    std::string EW_Hour = "0";
    std::string EW_Min = "0";
    std::string EM_Day = "1";
    std::string EM_Hour = "0";
    std::string EM_Min = "0";
    std::string EY_Month = "0";  // "0" January .. "11" December
    std::string EY_Day = "1";
    std::string EY_Hour = "0";
    std::string EY_Min = "0";
    std::string En_Log = "0";
    std::string Log_End_Month = "1";  // always on
    std::string Identify = "0";
    std::string EOF_ = "0";  // element EOF (EOF is a macro of <cstdio>)
    std::string IP_1 = "192";
    std::string IP_2 = "168";
    std::string IP_3 = "0";
    std::string IP_4 = "10";
    std::string SM_1 = "255";
    std::string SM_2 = "255";
    std::string SM_3 = "255";
    std::string SM_4 = "0";
    std::string EN_GAT = "0";
    std::string GAT_1 = "192";
    std::string GAT_2 = "168";
    std::string GAT_3 = "0";
    std::string GAT_4 = "1";

    bool operator==(const CommunicationSettings&) const = default;
};

// One element of pargen.xml: its name and its field.
struct SettingsField {
    std::string_view element;
    std::string CommunicationSettings::*member;
};

// The 32 elements in file order.
extern const std::array<SettingsField, 32> kSettingsFields;

// The record with every field at its default.
CommunicationSettings defaultCommunicationSettings();

// Loads pargen.xml with the settings dialog's rules: a missing file gives the
// defaults; the document's first node is the root whatever its name (when it
// is not an element, every field takes its default); a missing element gives
// its field's default; choices and flags are read by their own rules
// (Select_Device: "0" large, anything else small; Ser_Modem "0".."3" and
// MBUS_Opzione "0".."6" exactly, else "0"; EW_Day and EY_Month as integers,
// "0" when not an integer; flags on only for exactly "1"; Log_End_Month
// always "1"); text fields are taken unchanged.
// A file that is not well-formed XML or cannot be read is an error naming the
// file and, for a parse error, what is wrong and where.
Result<CommunicationSettings> loadCommunicationSettings(const std::filesystem::path& path);

// The same from pargen.xml already loaded (with its prolog kept).
CommunicationSettings readCommunicationSettings(const util::XmlDocument& pargen);

// Parses pargen.xml content with the same rules as loadCommunicationSettings
// (source names the file in error messages).
Result<CommunicationSettings> parseCommunicationSettings(std::string_view xml, std::string_view source);

// The file content: root Par_Gen with the 32 elements in fixed order, no XML
// declaration, no whitespace between elements, no final line break.
std::string serializeCommunicationSettings(const CommunicationSettings& settings);

// Replaces pargen.xml atomically with serializeCommunicationSettings().
// Log_End_Month is written as "1" whatever the record holds.
Result<void> saveCommunicationSettings(const CommunicationSettings& settings, const std::filesystem::path& path);

// The list position a choice text selects: its integer value when it lies in
// 0 .. count-1, nothing otherwise (no entry selected).
std::optional<int> listPosition(std::string_view text, int count);

// The text of Select_Device as the settings dialog and the M-Bus editor take
// it (all its character data); nothing when the element is missing or the
// first node is not an element.
std::optional<std::string> selectDeviceText(const util::XmlDocument& pargen);

// The readers of Select_Device. Each reads the project's pargen.xml by its
// own rule.
//
// Settings dialog: "0" large, any other text small; file or element missing:
// large. A file that is not well-formed is an error. true = small device.
Result<bool> dialogDeviceIsSmall(const std::filesystem::path& pargenXml);
// M-Bus network editor: small only for exactly "1"; anything else, the file
// or element missing, or a file that cannot be read or parsed: large.
bool mbusEditorDeviceIsSmall(const std::filesystem::path& pargenXml);
// Update Device and the image builder: the text converted to an integer; 0
// when the file or element is missing or the text does not convert. A file
// that is not well-formed is an error (it ends the build).
Result<int> imageDeviceSize(const std::filesystem::path& pargenXml);

}  // namespace kelvaro::core::settings
