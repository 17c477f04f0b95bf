#pragma once

// Every text the M-Bus network editor shows: captions, labels and messages.
// Tests compare against the same constants.

namespace kelvaro::configurator::mbus_editor {

// Window, frame and tabs. The tab captions carry their spaces on purpose.
inline constexpr const char* kCaption = "M-Bus Network";
inline constexpr const char* kTitleFrame = " Title ";
inline constexpr const char* kTabBaudRate = "  BaudRate    ";
inline constexpr const char* kTabNodes = "  Nodes    ";
inline constexpr const char* kTabVariables = "  Variables    ";
inline constexpr const char* kTabDelete = "  Delete Items    ";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "CANCEL";

// Field labels.
inline constexpr const char* kLabelBaudrate = "Baudrate";
inline constexpr const char* kLabelParity = "Parity";
inline constexpr const char* kLabelNodeId = "ID Node MBus";
inline constexpr const char* kLabelSecondary = "Secondary Address";
inline constexpr const char* kLabelDescription = "Description";
inline constexpr const char* kLabelData = "Data";
inline constexpr const char* kLabelUser = "User";
inline constexpr const char* kLabelScale = "Scale";
inline constexpr const char* kLabelFloor = "Floor";
inline constexpr const char* kLabelFlat = "Flat";
inline constexpr const char* kLabelSndNke = "Send SND_NKE";
inline constexpr const char* kLabelResetApp = "Send Reset App.";
inline constexpr const char* kLabelVarList = "Variable List";
inline constexpr const char* kLabelVarEnable = "Enable Variable";
inline constexpr const char* kLabelTypeOfData = "Type of Data";
inline constexpr const char* kLabelVifAscii = "VIF ASCII str";
inline constexpr const char* kLabelFunctionField = "Function Field";
inline constexpr const char* kLabelDim = "Dim (bit)";
inline constexpr const char* kLabelLength = "Length";
inline constexpr const char* kLabelUnit = "Unit";
inline constexpr const char* kLabelStorage = "Storage Num";
inline constexpr const char* kLabelTariff = "Tariff";
inline constexpr const char* kLabelVife = "VIFE";
inline constexpr const char* kLabelPosition = "Position";

// Command button captions.
inline constexpr const char* kAddGroup = "ADD GROUP";
inline constexpr const char* kModifyGroup = "MODIFY GROUP";
inline constexpr const char* kAddNode = "ADD NODE";
inline constexpr const char* kModifyNode = "MODIFY NODE";
inline constexpr const char* kAddVariable = "ADD VARIABLE";
inline constexpr const char* kModifyVariable = "MODIFY VARIABLE";
inline constexpr const char* kDeleteItem = "DELETE ITEM";

// Tree labels.
inline constexpr const char* kRootLabel = "M-Bus Network";
inline constexpr const char* kGroupLabelBaud = "BAUDRATE : ";
inline constexpr const char* kGroupLabelParity = "- PARITY : ";
inline constexpr const char* kNodeLabelPrimary = "ID ";
inline constexpr const char* kNodeLabelSecondary = "Secondary ID ";
inline constexpr const char* kNodeLabelSeparator = " - ";
inline constexpr const char* kVariableLabel = "VAR - ";

// The refusals of the commands are those of core/mbus/messages.h.

// Removal questions.
inline constexpr const char* kAskRemoveAll = "Are you sure to want to cancel all Group?";
inline constexpr const char* kAskRemoveNode = "Are you sure to want to cancel this Node?";
inline constexpr const char* kAskRemoveVariable = "Are you sure to want to cancel this Variable?";

// Asked on OK when M_Bus.xml could not be read whole at opening: writing
// would drop what was not read, so the original is kept as a backup.
inline constexpr const char* kAskReplacePartlyRead =
    "M_Bus.xml could not be read completely: the editor holds only what was read before the error.\n"
    "Are you sure to want to replace the file with the network shown? "
    "The original file is kept as M_Bus.xml.bak";

}  // namespace kelvaro::configurator::mbus_editor
