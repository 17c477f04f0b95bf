#pragma once

// Texts of the project check. Placeholders are filled by formatText, in
// order.
namespace kelvaro::core::project::messages {

// Starts every problem of the device images.
inline constexpr const char* kImageProblem = "device images: ";
// The bin folder's path follows kImageProblem.
inline constexpr const char* kNoBin = "%s: the folder does not exist, so the images cannot be written";
inline constexpr const char* kBinNotAFolder = "%s: this is not a folder, so the images cannot be written";

// Select_Device as typed, how the settings dialog and the M-Bus editor take
// it ("small" or "large"), and the device size Update Device builds for.
inline constexpr const char* kSelectDeviceReadDifferently =
    "pargen.xml: Select_Device \"%s\" is read differently: the settings dialog shows the %s device, the M-Bus "
    "editor the %s device, and Update Device builds for device size %d; write 0 (large) or 1 (small)";
inline constexpr const char* kSmall = "small";
// A project without pargen.xml builds, with no settings in its image.
inline constexpr const char* kNoSettingsFile =
    "pargen.xml does not exist: the device gets an empty settings block (\"Set Communication\" and OK write the "
    "defaults)";
inline constexpr const char* kLarge = "large";

// Warnings: the images build, and each warning says what the device gets.
// A value the builder falls back on, or cuts to the width of its field.
inline constexpr const char* kMissingTaken = "%s is missing; it is taken as %s";
// The missing values of one element, "Unit 0, Tariff 0".
inline constexpr const char* kManyMissingTaken = "missing values are taken as their defaults: %s";
inline constexpr const char* kNotANumberStored = "%s \"%s\" is not a number; it is stored as %s";
inline constexpr const char* kOutsideStored = "%s %s is outside %s..%s; it is stored as %s";
inline constexpr const char* kEmptyText = "empty";

// A settings value the settings dialog refuses: the dialog's own text
// (which ends with a blank), then what the device gets.
inline constexpr const char* kDialogRefusesDeviceGets = "%sThe device gets %s.";
inline constexpr const char* kDialogRefusesUnused = "%sThe device does not use it with these settings.";
inline constexpr const char* kNoRequestTime =
    "MBUS_Opzione %s is outside 0..6; the device gets no request time (the settings block is 8 bytes)";

// The M-Bus network as the device gets it.
inline constexpr const char* kGroupWithoutNodes = "the group has no nodes; it is left out of the image";
inline constexpr const char* kNodeNotPolled = "the node has no enabled variable; the device does not poll it";
inline constexpr const char* kLineSettingTwice =
    "the line setting is that of %s too; the device polls the meters of both groups with it";
inline constexpr const char* kAddressKindNotANumber =
    "Type_ID \"%s\" is not a number; the meter is addressed by its primary address (ID)";
inline constexpr const char* kAddressKindOdd =
    "Type_ID %s is neither 1 (primary address) nor 2 (secondary address); the device addresses the meter by its "
    "%s and stores address kind %s";
inline constexpr const char* kPrimaryAddress = "primary address (ID)";
inline constexpr const char* kPrimaryByDefault = "1 (primary address)";
inline constexpr const char* kNoSecondary = "00000000";
inline constexpr const char* kLabelByDefault = "0 (labelled by Descrizione)";
inline constexpr const char* kSecondaryAddress = "secondary address";
inline constexpr const char* kSecondaryNotANumber =
    "Secondary_address \"%s\" is not a number; the meter is addressed as 00000000";
inline constexpr const char* kSecondaryTooLong =
    "Secondary_address %s is outside 0..99999999; the device gets its last 8 digits, %s";
inline constexpr const char* kPrimaryTwice = "ID %s is also the address of %s; the device polls both nodes at it";
inline constexpr const char* kSecondaryTwice =
    "secondary address %s is also the address of %s; the device polls both nodes at it";
inline constexpr const char* kLabelNotANumber =
    "Desc_or_Field \"%s\" is not a number; the node is labelled by its description (Descrizione)";
inline constexpr const char* kLabelOdd =
    "Desc_or_Field %s is neither 0 nor 1; the node is labelled by its data fields (F1_User to F4_Flat)";
inline constexpr const char* kTextLongerThanEditor =
    "%s has %s characters; the M-Bus editor takes at most %s, the device gets them all";
inline constexpr const char* kTextOutsideCodePage =
    "%s holds characters outside Windows-1252; the device gets \"?\" for each";
inline constexpr const char* kDescriptionMissing =
    "Descrizione is missing; the device gets an empty description, but the M-Bus editor stops reading the "
    "network here";
inline constexpr const char* kNoDescription = "the node has no description";
inline constexpr const char* kDescMissing =
    "Desc is missing; the device does not use it, but the M-Bus editor stops reading the network here";
inline constexpr const char* kDisabledValueMissing =
    "%s is missing; the variable is not enabled, so the device does not need it, but the M-Bus editor stops "
    "reading the network here";
inline constexpr const char* kDisabledValueNotANumber =
    "%s \"%s\" is not a number; the variable is not enabled, so the device does not need it, but the M-Bus "
    "editor stops reading the network here";
inline constexpr const char* kEnableMissing = "Enable is missing; the variable is left out of the image";
inline constexpr const char* kEnableOdd = "Enable \"%s\" is not 1; the variable is left out of the image";
inline constexpr const char* kDimOutside = "Dim %s is outside 0..7; the device gets data field code %s";

}  // namespace kelvaro::core::project::messages
