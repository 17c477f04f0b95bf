/*
 * Holds the user's wording of the M-Bus code as constant strings; a text with %s marks goes
 * through a formatter that puts a list of values in their places from left to right. The number
 * and order of the marks are therefore a contract with the callers, and rewording has to keep
 * both. Some texts are fragments: they fill a mark of another text or continue a sentence, so they
 * have to read well in that place. The setup code also tests an error message against one of these
 * texts, so wording can steer control flow too.
 */
#pragma once

#include <string_view>

// User-visible texts of the M-Bus wire: frame and record decoding, the
// master's scan and read-out, the proposal of editor variables. Decoding
// messages are prefixed with "offset N: " by the decoder.
namespace kelvaro::core::mbus_wire::messages {

// Hexadecimal text.
inline constexpr std::string_view kHexOddDigits = "the text ends in the middle of a byte (an odd number of hex digits)";
inline constexpr std::string_view kHexBadCharacter = "character %s is not a hexadecimal digit";
// Zero digits are an even number, so empty input passes the test behind kHexOddDigits and needs a
// text of its own.
inline constexpr std::string_view kHexEmpty = "the text holds no bytes";

// Link layer.
inline constexpr std::string_view kFrameEmpty = "no bytes: the frame is empty";
// The first byte decides the format: 0x68 opens a long frame with data, 0x10 a short frame without
// data, and 0xE5 is a complete acknowledgement in one byte.
inline constexpr std::string_view kFrameUnknownStart = "0x%s does not start a frame (0x68, 0x10 or 0xE5 expected)";
// The needed count comes first and the available one second; the other "cut short" and "needs"
// texts with two marks keep this order.
inline constexpr std::string_view kFrameTruncated = "the frame is cut short: %s bytes expected, %s present";
// A long frame begins 68 L L 68. The length is sent twice so that damage to one copy shows before
// the length is used to find the end.
inline constexpr std::string_view kFrameLengthMismatch = "the two length bytes differ (0x%s and 0x%s)";
inline constexpr std::string_view kFrameSecondStart = "the second start byte is 0x%s, 0x68 expected";
// The length counts the C, A and CI fields plus the data, so 3 means a frame with no data. At the
// other end, 255 plus the 6 framing bytes gives the 261 of kMaxFrameBytes.
inline constexpr std::string_view kFrameLengthTooSmall = "the length 0x%s is too small for a long frame (at least 3)";
// Received value first, computed one second. The checksum is the low byte of the sum of the bytes
// from the C field up to it: for C 0x40 and address 0x05 it is 0x45.
inline constexpr std::string_view kFrameBadChecksum = "bad checksum: 0x%s received, 0x%s computed";
inline constexpr std::string_view kFrameBadStop = "the stop byte is 0x%s, 0x16 expected";
inline constexpr std::string_view kFrameTrailing = "%s bytes follow the end of the frame";
inline constexpr std::string_view kFrameNotAnswer = "the frame is not a meter's answer with data (RSP_UD long frame)";

// Application layer.
inline constexpr std::string_view kUnknownCi = "unknown CI field 0x%s";
inline constexpr std::string_view kHeaderTruncated = "the fixed data header is cut short: %s bytes expected, %s present";
// A limit per record, broken by what the meter sent. kAppErrorTooManyDife has nearly the same
// words but is the meter's complaint about what it received.
inline constexpr std::string_view kTooManyDife = "more than 10 DIFE bytes";
inline constexpr std::string_view kTooManyVife = "more than 10 VIFE bytes";
inline constexpr std::string_view kRecordHeaderTruncated = "the data record header is cut short";
inline constexpr std::string_view kRecordDataTruncated = "the data record needs %s data bytes, %s present";
inline constexpr std::string_view kVifTextTruncated = "the plain-text VIF needs %s characters, %s present";
// The length byte tells the kind of data as well as its size, so with an unsupported value the end
// of the record cannot be determined.
inline constexpr std::string_view kLvarUnsupported = "variable-length data with the length byte 0x%s is not supported";
inline constexpr std::string_view kApplicationError = "the meter reports an application error: %s";

// Application errors (CI 0x70).
inline constexpr std::string_view kAppErrorUnspecified = "unspecified error";
// These texts stand in the order of the standard's error codes, 0 for the unspecified error up to
// 9 for too many readouts.
inline constexpr std::string_view kAppErrorUnimplementedCi = "unimplemented CI field";
inline constexpr std::string_view kAppErrorBufferTooLong = "buffer too long, truncated";
inline constexpr std::string_view kAppErrorTooManyRecords = "too many records";
inline constexpr std::string_view kAppErrorPrematureEnd = "premature end of record";
inline constexpr std::string_view kAppErrorTooManyDife = "more than 10 DIFEs";
inline constexpr std::string_view kAppErrorTooManyVife = "more than 10 VIFEs";
inline constexpr std::string_view kAppErrorReserved = "reserved error code";
inline constexpr std::string_view kAppErrorBusy = "application busy";
inline constexpr std::string_view kAppErrorTooManyReadouts = "too many readouts";

// Why a record cannot become a variable of the device.
inline constexpr std::string_view kNoPollManufacturer = "manufacturer-specific data";
// The data field is the low four bits of the DIF; these three codes stand for no data, a selection
// for read-out and special functions.
inline constexpr std::string_view kNoPollNoData = "the record carries no value (data field 0, 8 or 15)";
inline constexpr std::string_view kNoPollVifReserved = "the VIF is reserved or selects any VIF";
inline constexpr std::string_view kNoPollVifManufacturer = "manufacturer-specific VIF";
inline constexpr std::string_view kNoPollVifeUnknown = "the VIF extension 0x%s has no entry in the VIFE list";
inline constexpr std::string_view kNoPollTooManyVife = "more VIF extensions than the device can match (one)";
// Each DIFE adds one subunit bit, so ten of them reach 1023: a record can decode correctly and
// still be beyond the device.
inline constexpr std::string_view kNoPollSubunit = "subunit %s is beyond the device's unit numbers (0 to 10)";
// Each DIFE carries two tariff bits; ten of them make 20 bits, whose highest value is 1048575.
inline constexpr std::string_view kNoPollTariff = "tariff %s is beyond the device's tariff numbers (0 to 1048575)";
// One storage bit in the DIF and four in each of up to ten DIFEs make 41 bits, so a valid record
// can exceed 32.
inline constexpr std::string_view kNoPollStorage = "storage number %s is beyond 32 bits";
inline constexpr std::string_view kNoPollDamaged = "the record is damaged";

// Adding a meter to the network.
inline constexpr std::string_view kNotDecimalIdentification =
    "the identification %s is not eight decimal digits, so it cannot be the node's secondary address";
inline constexpr std::string_view kMeterAlreadyInNetwork = "meter %s is already in the network: %s";

// Master.
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kNoAnswer = "no answer from the meter";
// MeterSetup::failedAddressChange recognises a collision by an error message that starts with this
// text. Keep it free of marks and at the start of such messages, or a shared address is no longer
// told from a silent one.
inline constexpr std::string_view kCollision = "several meters answered at once (collision)";
inline constexpr std::string_view kGarbled = "the answer is garbled: %s";
inline constexpr std::string_view kSelectNotAcknowledged = "the meter did not acknowledge its selection";
inline constexpr std::string_view kTooManyFrames = "the meter announced more frames than the read-out takes (%s)";
inline constexpr std::string_view kLineLost = "the line is lost: %s";
inline constexpr std::string_view kHungUp = "%s: the port was closed (hang-up)";
inline constexpr std::string_view kAnswerTooLong = "more than %s bytes arrived, more than one answer can hold";
inline constexpr std::string_view kAckExpected = "an acknowledgement (0xE5) was expected";
inline constexpr std::string_view kDataExpected = "an answer with data was expected, not an acknowledgement";
inline constexpr std::string_view kWrongMeter = "the meter that answered (%s) does not match the selection";
inline constexpr std::string_view kAddressUnreadable =
    "address %s answers but its data is garbled or collides — several meters at one address?";
inline constexpr std::string_view kAddressesNotScanned = "addresses %s to %s not scanned: line too noisy";
inline constexpr std::string_view kSilentOnNoisyLine =
    "%s silent address(es) may hold meters whose answers were lost: the line garbled or lost %s %% of the answers; "
    "scan again or read them by secondary address";
// The first mark takes the search branch, the second a reason such as the kReason texts below.
inline constexpr std::string_view kSearchIncomplete = "search incomplete below %s: %s";
inline constexpr std::string_view kReasonNoisy = "line too noisy";
inline constexpr std::string_view kReasonSameAddress = "several meters share this secondary address";
// Has a mark of its own, so it must be formatted before it goes into another text.
inline constexpr std::string_view kReasonProbeLimit = "the search reached its limit of %s selections";
inline constexpr std::string_view kReasonCancelled = "cancelled";
// Giving a meter its primary address or baud rate.
inline constexpr std::string_view kSetupReservedAddress =
    "%s cannot be a meter's primary address: use 1 to 250 (0 is where unconfigured meters answer, 251 to 255 "
    "are reserved)";
inline constexpr std::string_view kSetupAlreadyAt = "the meter answers at primary address %s already";
inline constexpr std::string_view kSetupAddressInUse = "primary address %s is in use: %s answers there";
inline constexpr std::string_view kSetupAddressInUseForced =
    "primary address %s is in use (%s answers there); the address is given all the same, as forced";
inline constexpr std::string_view kBadSecondaryTarget =
    "\"%s\" is no secondary address: give the identification (8 digits), optionally with .MAN.VER.MED "
    "(e.g. 12345678.KAM.01.04), or 16 hexadecimal digits";
// A building block: "meter 12345678 (KAM)" goes into the marks of kSetupAddressInUse and
// kSetupOtherMeter.
inline constexpr std::string_view kSetupMeterText = "meter %s (%s)";
// Stands in for kSetupMeterText when an address is occupied but no meter there could be
// identified.
inline constexpr std::string_view kSetupSomethingText = "something";
inline constexpr std::string_view kSetupPrimaryTarget = "primary address %s";
inline constexpr std::string_view kSetupSecondaryTarget = "secondary address %s";
inline constexpr std::string_view kSetupNotFound = "the meter does not answer at %s: %s";
inline constexpr std::string_view kSetupNoAck = "the meter did not acknowledge the change (no 0xE5): %s";
// The first mark tells what failed in the read-back, the second where the meter is now: "…, but it
// is not read back at primary address 7 (no answer from the meter): it still answers at primary
// address 3".
inline constexpr std::string_view kSetupNotVerified = "the meter acknowledged the change, but %s: %s";
inline constexpr std::string_view kSetupOtherMeter = "%s answers there instead";
inline constexpr std::string_view kSetupAddressVerified = "meter %s (%s) answers at primary address %s";
inline constexpr std::string_view kSetupBaudVerified = "meter %s (%s) answers at %s baud";
inline constexpr std::string_view kSetupBadBaud = "%s is not an M-Bus baud rate; use one of %s";
inline constexpr std::string_view kSetupBaudSame = "the line is at %s baud already";
inline constexpr std::string_view kStateAtNewAddress = "it answers at its new primary address %s";
inline constexpr std::string_view kStateAtOldAddress = "it still answers at primary address %s";
// Takes the new address, unlike kStateAtOldAddress, which takes the old one. It is for a meter
// targeted by secondary address, whose old primary address the setup code does not know.
inline constexpr std::string_view kStateKeepsAddress = "it does not answer at primary address %s: its address is unchanged";
inline constexpr std::string_view kStateSharedAddress =
    "several meters answer at primary address %s: whether this one is among them cannot be told";
// The second mark takes a whole phrase, "primary address 3" or "secondary address …", so no noun
// stands before it.
inline constexpr std::string_view kStateAddressUnknown = "it answers neither at primary address %s nor at %s";
// Chosen against kStateAtOldBaud in one conditional with a shared argument list, so both need the
// same single mark.
inline constexpr std::string_view kStateAtNewBaud = "it answers at %s baud";
inline constexpr std::string_view kStateAtOldBaud = "it still answers at %s baud";
inline constexpr std::string_view kStateBaudUnknown = "it answers neither at %s nor at %s baud";
// The setup code appends the reason in brackets, so this text and kVerifyAtBaud must not end in
// punctuation.
inline constexpr std::string_view kVerifyAtAddress = "it is not read back at primary address %s";
inline constexpr std::string_view kVerifyAtBaud = "it is not read back at %s baud";

inline constexpr std::string_view kBadAddressText =
    "\"%s\" is neither a primary address (0 to 250) nor a secondary address (16 hexadecimal digits, F as wildcard, "
    "or 8 digits)";

// Verifying a network against the line.
inline constexpr std::string_view kVerifyMetersAnswer = "%s of %s meters answer";
// The texts with a leading comma continue kVerifyMetersAnswer, as in "4 of 5 meters answer, 2
// variables not found". The singular forms have no mark and take no value.
inline constexpr std::string_view kVerifyVariablesNotFound = ", %s variables not found";
inline constexpr std::string_view kVerifyVariableNotFound = ", 1 variable not found";
inline constexpr std::string_view kVerifyUnexpectedMeters = ", %s meters on the line not in the project";
inline constexpr std::string_view kVerifyUnexpectedMeter = ", 1 meter on the line not in the project";
inline constexpr std::string_view kVerifyOtherMeters = ", %s answer as another meter";
// Brings its own leading space and brackets, so it can close the summary without a separator.
inline constexpr std::string_view kVerifyStopped = " (stopped: %s)";
inline constexpr std::string_view kVerifyOtherIdentification = "meter %s answered, the project knows %s";
inline constexpr std::string_view kVerifyBadGroup = "group %s: %s is no M-Bus baud rate; its meters are not verified";
inline constexpr std::string_view kVerifyNotAddressable = "address %s cannot be sent: the device cannot poll it";
inline constexpr std::string_view kVerifySearching = "searching the line at %s baud";

}  // namespace kelvaro::core::mbus_wire::messages
