/*
 * Decides whether a decoded record can be polled and, if so, translates it into the fields of a
 * network variable. proposeVariable expects a record whose meaning is already filled in. It goes
 * through the grounds for refusal one after another and returns the first that applies; once past
 * them it maps the codes to list indexes and copies the numbers. The result holds either fields or
 * a reason.
 */
#include "core/mbus_wire/variable_proposal.h"

#include "core/mbus/value_tables.h"
#include "core/mbus_wire/messages.h"
#include "core/util/text_format.h"

namespace kelvaro::core::mbus_wire {

namespace msg = messages;
using util::formatText;

namespace {

constexpr std::uint32_t kMaxUnit = 10;
constexpr std::uint32_t kMaxTariff = 0xFFFFF;

// The Dim index for a data field code; BCD codes take the index of the
// integer of the same size. -1 when there is no value to read.
int dimOf(std::uint8_t dataField) {
    switch (dataField) {
    case 1: case 9: return 0;
    case 2: case 10: return 1;
    case 4: case 12: return 2;
    case 7: return 3;
    case 3: case 11: return 4;
    case 6: case 14: return 5;
    case 5: return 6;
    case 13: return mbus::kDimVariableLength;
    default: return -1;
    }
}

// The list puts minimum before maximum, so the enum is mapped case by case rather than cast.
int funFieldOf(FunctionField f) {
    switch (f) {
    case FunctionField::Instantaneous: return 0;
    case FunctionField::Minimum: return 1;
    case FunctionField::Maximum: return 2;
    case FunctionField::Error: return 3;
    }
    return 0;
}

// Appends just what differs from the plain case: a maximum volume from storage 1 and tariff 2
// reads "Volume max s1 t2".
std::string describe(const Record& r) {
    std::string d = r.meaning.kind == ValueKind::PlainText ? r.vifText : r.meaning.quantity;
    if (r.function == FunctionField::Maximum) d += " max";
    if (r.function == FunctionField::Minimum) d += " min";
    if (r.function == FunctionField::Error) d += " error";
    if (r.storage != 0) d += " s" + std::to_string(r.storage);
    if (r.tariff != 0) d += " t" + std::to_string(r.tariff);
    if (r.subunit != 0) d += " u" + std::to_string(r.subunit);
    return d;
}

// The VIFE entry of the record: the extension table's code after 0xFD or
// 0xFB, else the one combinable VIFE, if any.
std::optional<std::string> vifeOf(const Record& r, VariableFields& v) {
    const std::uint8_t code = r.vif & 0x7F;
    const bool extension = code == 0x7D || code == 0x7B;
    // There is room for one VIFE entry. After 0xFD or 0xFB the table code already fills it, so a
    // further combinable VIFE is refused as well. The returned text is the reason for refusal;
    // nothing returned means success.
    if (r.vife.size() > 1) return std::string(msg::kNoPollTooManyVife);
    if (extension) {
        v.vife = static_cast<std::uint8_t>(r.meaning.vifeIndex);
        return std::nullopt;
    }
    if (r.vife.empty()) return std::nullopt;
    const int index = combinableVifeIndex(r.vife[0]);
    if (index == 0) return formatText(msg::kNoPollVifeUnknown, {hexByte(r.vife[0])});
    v.vife = static_cast<std::uint8_t>(index);
    return std::nullopt;
}

}  // namespace

VariableProposal proposeVariable(const Record& r) {
    if (r.meaning.kind == ValueKind::Manufacturer || r.manufacturerVife)
        return {std::nullopt, std::string(msg::kNoPollVifManufacturer)};
    if (r.meaning.kind == ValueKind::Reserved || r.meaning.typeIndex < 0)
        return {std::nullopt, std::string(msg::kNoPollVifReserved)};
    const int dim = dimOf(r.dataField);
    if (dim < 0) return {std::nullopt, std::string(msg::kNoPollNoData)};
    if (r.subunit > kMaxUnit) return {std::nullopt, formatText(msg::kNoPollSubunit, {std::to_string(r.subunit)})};
    if (r.tariff > kMaxTariff) return {std::nullopt, formatText(msg::kNoPollTariff, {std::to_string(r.tariff)})};
    // The storage number is wider than the 32-bit field, so this test has to come before the cast
    // below, which would drop the upper bits.
    if (r.storage > 0xFFFFFFFFull)
        return {std::nullopt, formatText(msg::kNoPollStorage, {std::to_string(r.storage)})};
    VariableFields v;
    if (auto why = vifeOf(r, v)) return {std::nullopt, *why};
    v.type = r.meaning.typeIndex;
    v.funField = funFieldOf(r.function);
    v.dim = dim;
    v.unit = static_cast<std::int32_t>(r.subunit);
    v.stoNumber = static_cast<std::uint32_t>(r.storage);
    v.tariff = static_cast<std::int32_t>(r.tariff);
    if (r.meaning.kind == ValueKind::PlainText) v.vifAscii = r.vifText;
    // Up to 0xBF the variable-length byte is itself the length. Above that it also carries the
    // coding, so the data size is taken: 0xC4 stands for 4 bytes, not 196.
    if (dim == mbus::kDimVariableLength) v.length = r.lvar <= 0xBF ? r.lvar : static_cast<std::int32_t>(r.data.size());
    v.bcd = (r.dataField >= 9 && r.dataField <= 12) || r.dataField == 14;
    v.description = describe(r);
    return {v, {}};
}

}  // namespace kelvaro::core::mbus_wire
