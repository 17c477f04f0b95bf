/*
 * Holds the editor's wording as constants, so that a text is changed in one place. There are three
 * kinds: whole texts, pieces that are joined with a value and therefore carry their own spaces at
 * the joint, and patterns with %1, %2 markers in the form QString::arg fills. When a text is
 * edited, those edge spaces and the number and meaning of the markers must stay as the code using
 * them expects. The column arrays also fix the order of the table columns. Being inline, each
 * constant has one definition however many sources include the header.
 */
#pragma once

// Every text the M-Bus network editor shows: captions, labels and messages.
// Tests compare against the same constants.

namespace kelvaro::configurator::mbus_editor {

// Window, frame and tabs. The tab captions carry their spaces on purpose.
inline constexpr const char* kCaption = "M-Bus Network";
inline constexpr const char* kTitleFrame = " Title ";
// Two spaces in front and four behind, as in the other tab captions; a comparison with trimmed
// text would fail.
inline constexpr const char* kTabBaudRate = "  BaudRate    ";
inline constexpr const char* kTabNodes = "  Nodes    ";
inline constexpr const char* kTabVariables = "  Variables    ";
inline constexpr const char* kTabDelete = "  Delete Items    ";
inline constexpr const char* kOk = "OK";
// Upper case, unlike kStop (\"Cancel\"), which addRunControls puts on the button that stops a run;
// the two are not interchangeable.
inline constexpr const char* kCancel = "CANCEL";

// Field labels.
inline constexpr const char* kLabelBaudrate = "Baudrate";
inline constexpr const char* kLabelParity = "Parity";
inline constexpr const char* kLabelNodeId = "ID Node MBus";
inline constexpr const char* kLabelSecondary = "Secondary Address";
// Has the same text as kDescriptionLabel further down, but is a separate constant, so changing one
// leaves the other as it is.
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
// A group label is joined from pieces: \"BAUDRATE : \", \"2400\", a space, \"- PARITY : \" and
// \"EVEN\".
inline constexpr const char* kGroupLabelBaud = "BAUDRATE : ";
// Has no space in front of the dash, so the blank after the baud rate must come from the code that
// joins the pieces.
inline constexpr const char* kGroupLabelParity = "- PARITY : ";
// With the separator below, address 6 and the description \"Flat 6\" give \"ID 6 - Flat 6\".
inline constexpr const char* kNodeLabelPrimary = "ID ";
// Set apart from kNodeLabelPrimary so that a secondary address of 6 is not mistaken for primary
// address 6.
inline constexpr const char* kNodeLabelSecondary = "Secondary ID ";
inline constexpr const char* kNodeLabelSeparator = " - ";
// Brings its own dash; \"VAR - \", \"Heat\", the node separator's \" - \" and \"Energy (Wh)\" give
// \"VAR - Heat - Energy (Wh)\".
inline constexpr const char* kVariableLabel = "VAR - ";

// Counts in the tree labels: "(3 nodes)", "(1 variable)".
inline constexpr const char* kCountNode = "node";
inline constexpr const char* kCountNodes = "nodes";
inline constexpr const char* kCountVariable = "variable";
inline constexpr const char* kCountVariables = "variables";

// Undo, redo, copy and paste, meter lists.
inline constexpr const char* kUndo = "UNDO";
inline constexpr const char* kRedo = "REDO";
// Ends in three full stops, while captions such as kScanBusButton end in the single ellipsis
// character; a search for one form misses the other.
inline constexpr const char* kImport = "IMPORT LIST...";
inline constexpr const char* kExport = "EXPORT LIST...";
inline constexpr const char* kMenuCopy = "Copy node";
inline constexpr const char* kMenuPaste = "Paste node";
// The escape is the multiplication sign, so the caption reads \"Duplicate node ×N...\"; N is a
// plain letter here and not a marker to fill in.
inline constexpr const char* kMenuDuplicate = "Duplicate node \u00D7N...";
inline constexpr const char* kMenuDelete = "Delete";

// What Undo and Redo name in their tooltips.
inline constexpr const char* kEditAddGroup = "add group";
inline constexpr const char* kEditModifyGroup = "modify group";
inline constexpr const char* kEditAddNode = "add node";
inline constexpr const char* kEditModifyNode = "modify node";
inline constexpr const char* kEditAddVariable = "add variable";
inline constexpr const char* kEditModifyVariable = "modify variable";
inline constexpr const char* kEditDelete = "delete";
inline constexpr const char* kEditPaste = "paste node";
inline constexpr const char* kEditDuplicate = "duplicate node";
inline constexpr const char* kEditImport = "import meter list";

// The status line after a command: "Added ID 6 - Flat 6",
// "Added BAUDRATE : 2400 - PARITY : EVEN", "Modified VAR - Heat - Energy (Wh)".
inline constexpr const char* kStatusLine = "Status";
// The trailing space separates the word from the label that follows, so it must stay.
inline constexpr const char* kStatusAdded = "Added ";
inline constexpr const char* kStatusModified = "Modified ";

// Questions and refusals of the editor's own.
inline constexpr const char* kAskDiscard = "Discard the changes to the network?";
inline constexpr const char* kSelectNodeFirst = "Select a node first";
inline constexpr const char* kSelectGroupFirst = "Select a group or a node first";
inline constexpr const char* kNothingCopied = "Copy a node first";
inline constexpr const char* kNoFreePrimary = "Error!! No free ID Node M-Bus is left in this group";
// The upper bound is the largest number that eight decimal digits can hold, matching the
// identification number described in tips::kSecondary.
inline constexpr const char* kAskPastedSecondary = "Secondary address of the pasted node (0..99999999)";
// For a node with ID 6, three copies take 7, 8 and 9, by this wording.
inline constexpr const char* kAskCopies = "Number of copies (consecutive ID Node M-Bus after this node's)";
inline constexpr const char* kAskSecondaryList = "Secondary addresses of the copies, one per line";
// %1 is the first and %2 the last address needed, as in \"7 to 9\"; the text ends with a colon and
// a space so that the reason can follow.
inline constexpr const char* kDuplicateRange = "Error!! The copies need ID Node M-Bus %1 to %2: ";
inline constexpr const char* kDuplicateLine = "Line %1: ";
// Qt file dialog filter: a name, then the patterns in brackets separated by spaces. This one takes
// three extensions, kCsvFilter only one.
inline constexpr const char* kListFilter = "Meter lists (*.csv *.txt *.xls)";
inline constexpr const char* kCsvFilter = "Meter lists (*.csv)";
inline constexpr const char* kImportCaption = "Import meter list";
inline constexpr const char* kExportCaption = "Export meter list";

// The import preview.
inline constexpr const char* kPreviewCaption = "Import meter list";
inline constexpr const char* kPreviewAdd = "ADD TO THE NETWORK";
inline constexpr const char* kPreviewCancel = "CANCEL";
inline constexpr const char* kPreviewLine = "Line";
inline constexpr const char* kPreviewGroup = "Group";
inline constexpr const char* kPreviewNode = "Node";
inline constexpr const char* kPreviewVariable = "Variable";
inline constexpr const char* kPreviewType = "Type of Data";
inline constexpr const char* kPreviewProblems = "Problems";
inline constexpr const char* kPreviewNextProblem = "Next problem";
// "%1 rows: 5 nodes and 12 variables to add" / "... 3 problems: nothing can be added"
inline constexpr const char* kPreviewReady = "%1 rows: %2 nodes and %3 variables to add";
// With 20 rows and 3 problems: \"20 rows, 3 problems: nothing can be added until the list is
// mended\".
inline constexpr const char* kPreviewBlocked = "%1 rows, %2 problems: nothing can be added until the list is mended";
// Starts with a space so that it can be put behind another text; \"warning(s)\" serves for one and
// for several.
inline constexpr const char* kPreviewWarnings = " (%1 warning(s), in yellow)";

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

// What each field means for the device, in the words of the M-Bus
// standard (EN 13757-2/-3) where it has them.
namespace tips {
// In the tips that span several lines the compiler joins the literals with nothing between them,
// so a piece that ends between two words must keep its trailing space.
inline constexpr const char* kBaudrate =
    "Baud rate of the meters of this group on the M-Bus line. All meters of a group are read at this rate.";
inline constexpr const char* kParity = "Parity of the character frame of this group (M-Bus uses EVEN parity).";
// The range 1..250 is also written out in kAssignTooFew; the two texts have to agree.
inline constexpr const char* kPrimary =
    "Primary address (A field) of the meter, 1..250. 0 is the address of unconfigured meters; "
    "251..255 are reserved (253 selects by secondary address, 254 and 255 are broadcasts).";
// Names address 253 for the read, the same one tips::kPrimary gives as selecting by secondary
// address.
inline constexpr const char* kSecondary =
    "Secondary address: the meter's identification number (8 BCD digits of the fixed data header). The "
    "device selects the meter with it and reads it through primary address 253.";
inline constexpr const char* kDescription =
    "Name of the meter, shown in the tree and used as its label in the device when \"Description\" is chosen "
    "(at most 50 characters).";
// The alternative to labelling by description; the four fields named here have their own tips with
// their length limits below.
inline constexpr const char* kData = "Label the meter in the device by the four data fields User, Scale, Floor, Flat.";
inline constexpr const char* kUser = "Data field \"User\" of the meter's label (at most 29 characters).";
inline constexpr const char* kScale = "Data field \"Scale\" (staircase) of the meter's label (at most 3 characters).";
inline constexpr const char* kFloor = "Data field \"Floor\" of the meter's label (at most 4 characters).";
inline constexpr const char* kFlat = "Data field \"Flat\" of the meter's label (at most 4 characters).";
inline constexpr const char* kSndNke = "Send SND_NKE (the link reset) to this meter before it is read.";
inline constexpr const char* kResetApp =
    "Send an application reset (SND_UD with CI field 50h) to this meter before it is read.";
// Quotes the two choices by name, so it has to follow any change in how they are called.
inline constexpr const char* kVarList =
    "By Type: each variable is found in the meter's answer by its data record header (DIF/VIF). "
    "By Position: by its place among the data records (small device only).";
inline constexpr const char* kEnable = "Only enabled variables are read by the device.";
// Differs from tips::kDescription on purpose: a meter's name can become its label in the device, a
// variable's name stays in the editor.
inline constexpr const char* kVarDescription = "Name of the value, shown in the tree; it is not sent to the device.";
inline constexpr const char* kTypeOfData =
    "Value information (VIF): the quantity and unit of the data record to read.";
// The backslashes only put quotation marks inside the literal; the user sees plain quotes.
inline constexpr const char* kVifAscii =
    "The unit as plain text, for data records whose VIF is 7Ch (\"VIF is in ASCII\").";
inline constexpr const char* kFunctionField =
    "Function field of the DIF: instantaneous, minimum or maximum value, or value during error state.";
inline constexpr const char* kDim =
    "Data field of the DIF: length and coding of the value (integer of 8 to 64 bits, 32-bit real, or "
    "variable length).";
// BFh is 11 × 16 + 15 = 191, which is where the upper limit of 191 characters comes from.
inline constexpr const char* kLength =
    "Length of a variable-length value (LVAR 00h..BFh: 0..191 characters); used with \"Varaible Length\" only.";
inline constexpr const char* kUnit =
    "Unit (DIFE subunit) of the data record, 0..10: tells apart values of the same kind from different "
    "channels or devices of one meter.";
// Storage number 0 is a valid choice with a meaning of its own, the current value, and does not
// stand for \"none\".
inline constexpr const char* kStorage =
    "Storage number of the data record (DIF and DIFE): 0 is the current value, higher numbers are stored "
    "(historic) values such as the reading at the last due date.";
inline constexpr const char* kTariff =
    "Tariff of the data record (DIFE): 0 is the total, 1 and higher are the tariff registers.";
// Here \"none\" has a text of its own, \"Not Selected\", unlike the storage number and the tariff,
// where 0 is a real value.
inline constexpr const char* kVife =
    "VIF extension (VIFE) that refines the value information, e.g. a time base or an error code; "
    "\"Not Selected\" for none.";
// Counts from 1, so the first data record is position 1 and not 0.
inline constexpr const char* kPosition =
    "Position 1..100 of the value among the data records of the meter's answer (by-position lists).";
}  // namespace tips

}  // namespace kelvaro::configurator::mbus_editor

// The "Scan bus…" and "Read meter…" windows.
namespace kelvaro::configurator::mbus_editor {

// The ellipsis is written as the character itself, so the file has to be saved and compiled as
// UTF-8 for these captions to come out right.
inline constexpr const char* kScanBusButton = "Scan bus…";
inline constexpr const char* kReadMeterButton = "Read meter…";
inline constexpr const char* kScanCaption = "Scan bus";
inline constexpr const char* kReadCaption = "Read meter";
inline constexpr const char* kPortLabel = "Port";
// What the port field takes besides the ports listed.
inline constexpr const char* kPortPlaceholder = "a serial port, or tcp://HOST:PORT for a network converter";
inline constexpr const char* kBaudLabel = "Baud rate";
inline constexpr const char* kPrimaryScan = "Primary addresses";
inline constexpr const char* kSecondaryScan = "Secondary addresses";
inline constexpr const char* kFromLabel = "From";
inline constexpr const char* kToLabel = "to";
inline constexpr const char* kScan = "Scan";
inline constexpr const char* kRead = "Read";
// The caption says \"Cancel\" although the constant is named for stopping;
// LineWindow::addRunControls uses it for the middle control of the run row.
inline constexpr const char* kStop = "Cancel";
inline constexpr const char* kClose = "Close";
inline constexpr const char* kAddressLabel = "Address";
inline constexpr const char* kDescriptionLabel = "Description";
inline constexpr const char* kNodeByPrimary = "Node by primary address";
inline constexpr const char* kNodeBySecondary = "Node by secondary address";
inline constexpr const char* kAddToNetwork = "Add to network";
// The position in the array is the column number, from \"Address\" at 0 to \"Note\" at 5; code
// that fills cells by number must follow any change of order.
inline constexpr const char* kMeterColumns[] = {"Address", "Identification", "Manufacturer", "Medium", "Version", "Note"};
// Six headers as well, but with \"Add\" at 0, so column numbers do not carry over from
// kMeterColumns.
inline constexpr const char* kRecordColumns[] = {"Add", "Record", "Quantity", "Value", "Unit", "Variable"};
// Texts ending in a space are put before a value and those starting with one, such as
// kFoundMeters, after it: \"3\" and \" meter(s) found\" give \"3 meter(s) found\".
inline constexpr const char* kScanning = "Scanning: ";
inline constexpr const char* kReading = "Reading frame ";
inline constexpr const char* kFoundMeters = " meter(s) found";
inline constexpr const char* kScanCancelled = "Scan cancelled: ";
// %1 is the time for a line where no address answers. Over 250 silent addresses, two probes each
// make 500, against 250 for kQuickScan.
inline constexpr const char* kThoroughScan = "Thorough: two probes per silent address (%1 without meters)";
inline constexpr const char* kQuickScan = "Quick: one probe per silent address (%1 without meters)";
// Starts with a comma because it continues another text and is not a message by itself.
inline constexpr const char* kScanIncomplete = ", incomplete: see the list below";
inline constexpr const char* kScanStopped = "Scan stopped: ";
inline constexpr const char* kReadDone = " record(s) read";
inline constexpr const char* kReadFailed = "Read failed: ";
inline constexpr const char* kNoPollPrefix = "not pollable: ";
inline constexpr const char* kAdded = "Added to the network: ";
inline constexpr const char* kNothingTicked = "Tick at least one variable to add.";
inline constexpr const char* kSelectAll = "Select all";
inline constexpr const char* kSelectNone = "Select none";
inline constexpr const char* kOnlyProjectKinds = "Only the kinds this project already reads";
inline constexpr const char* kAskLoseReading =
    "The reading of %1 was not added to the network. Close the window and lose it?";
// The text names no unit, so the value put in for %1 must bring its own.
inline constexpr const char* kTimeLeft = "about %1 left";
inline constexpr const char* kInProject = "in the project: %1";
inline constexpr const char* kAddressZeroWhy =
    "address 0 is where unconfigured meters answer: read and added by its secondary address";
// %1 is the first address and %2 the last: 20 and 10 give \"The first address (20) is after the
// last (10)\". Equal addresses do not fit this wording, as they are a range of one.
inline constexpr const char* kFirstAfterLast = "The first address (%1) is after the last (%2): nothing was scanned.";

// "Assign addresses…": consecutive primary addresses for the meters ticked.
inline constexpr const char* kAssignButton = "Assign addresses…";
inline constexpr const char* kAssignCaption = "Assign addresses";
inline constexpr const char* kAssignStartLabel = "First address";
inline constexpr const char* kAssign = "Assign";
// \"Address now\" and \"New address\" are columns 2 and 3, side by side, with the outcome last in
// column 4.
inline constexpr const char* kAssignColumns[] = {"Identification", "Manufacturer", "Address now", "New address", "Result"};
inline constexpr const char* kAssignTickHint = "Tick the meters in the list to give them primary addresses.";
inline constexpr const char* kAssignPlan =
    "%1 meter(s) get the addresses shown, one by one through their secondary address.";
inline constexpr const char* kAssignSkipped = "Skipped, in use on the line or in the project: %1";
// %1 counts the meters that get an address and %2 all those wanted: with 3 free addresses for 5
// meters it reads \"Only 3 of 5 meter(s)\".
inline constexpr const char* kAssignTooFew = "Only %1 of %2 meter(s) get an address: no free address is left up to 250.";
// %1 is the meter and %2 of %3 the progress; the second of five ends in \"(2 of 5)\".
inline constexpr const char* kAssigning = "Assigning %1 (%2 of %3)";
// Here the count comes first, so %1 and %2 mean something else than in kAssigning.
inline constexpr const char* kAssignDone = "%1 of %2 meter(s) answer at their new address";
inline constexpr const char* kAssignCancelled = "Assignment cancelled: ";
inline constexpr const char* kAssignWaiting = "waiting";
inline constexpr const char* kAssignVerified = "answers at %1";
inline constexpr const char* kAssignNothingToAdd = "No meter answers at a new address yet: nothing to add.";
inline constexpr const char* kAssignAdded = "Added to the network: %1 meter(s)";

}  // namespace kelvaro::configurator::mbus_editor

// The "Verify network…" window.
namespace kelvaro::configurator::mbus_editor {

inline constexpr const char* kVerifyNetworkButton = "Verify network…";
inline constexpr const char* kVerifyCaption = "Verify network";
inline constexpr const char* kVerify = "Verify";
inline constexpr const char* kSaveReport = "Save report…";
inline constexpr const char* kSaveReportCaption = "Save the commissioning report";
// Two filters in one string, parted by \";;\" as Qt file dialogs expect; the HTML one comes first.
inline constexpr const char* kReportFilter = "HTML page (*.html);;PDF document (*.pdf)";
// Four columns, numbered from 0 for \"Item\" to 3 for \"Value\".
inline constexpr const char* kVerifyColumns[] = {"Item", "Status", "Identification", "Value"};
inline constexpr const char* kVerifying = "Verifying: ";
inline constexpr const char* kVerifyFailed = "Verify failed: ";
inline constexpr const char* kNotInProject = "not in the project";
inline constexpr const char* kFound = "found";
// Contains the whole of kFound, so a test for \"found\" must compare the full text and not search
// within it.
inline constexpr const char* kNotFound = "not found";
// Like kReportNotSaved, ends in a colon and a space because a detail is to follow.
inline constexpr const char* kReportSaved = "Report saved: ";
inline constexpr const char* kReportNotSaved = "The report could not be written: ";
inline constexpr const char* kVerifyHint = "Double-click a meter or a variable to show it in the editor.";

}  // namespace kelvaro::configurator::mbus_editor
