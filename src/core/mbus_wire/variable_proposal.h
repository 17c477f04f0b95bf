#pragma once

// What the device can poll of a meter's record: the fields of a network
// variable (Type, Fun_Field, Dim, Unit, StoNumber, Tariff, VIFE, VIF_ASCII,
// Length), or why the record cannot be polled.

#include <cstdint>
#include <optional>
#include <string>

#include "core/mbus_wire/answer.h"

namespace kelvaro::core::mbus_wire {

struct VariableFields {
    std::int32_t type = 0;
    std::int32_t funField = 0;
    std::int32_t dim = 0;
    std::int32_t unit = 0;
    std::uint32_t stoNumber = 0;
    std::int32_t tariff = 0;
    std::uint8_t vife = 0;
    std::string vifAscii;
    std::int32_t length = 0;
    std::string description;  // a proposal for Desc
    bool bcd = false;         // the meter sends BCD; the size matches, the coding is the meter's
};

struct VariableProposal {
    std::optional<VariableFields> fields;
    std::string reason;  // why not, when `fields` is empty
};

VariableProposal proposeVariable(const Record& record);

}  // namespace kelvaro::core::mbus_wire
