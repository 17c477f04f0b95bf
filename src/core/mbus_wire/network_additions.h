#pragma once

// A meter found on the bus, as a node of the network with the variables
// chosen from its answer.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/mbus/model.h"
#include "core/mbus_wire/answer.h"
#include "core/mbus_wire/variable_proposal.h"

namespace kelvaro::core::mbus_wire {

struct MeterSelection {
    bool byPrimary = true;
    std::int32_t primaryAddress = 0;
    std::string identification;  // the eight digits of the answer header
    std::string description;
    std::vector<VariableFields> variables;
};

// The node: addressed as chosen, SND_NKE on, every variable enabled and
// described by type. Fails when a secondary address is chosen and the
// identification is not eight decimal digits.
Result<mbus::TNodo> nodeForMeter(const MeterSelection& meter);

// Adds the node into the group of the line setting, appending the group
// when there is none, after the editor's own address check. Gives the
// refusal text when the address is in use in that group.
std::optional<std::string> addMeterToNetwork(mbus::TMBusNetwork& network, std::int32_t baudIndex,
                                             std::int32_t parityIndex, mbus::TNodo node);

// The editor's address check of the node against the group of the line
// setting (none when the network has no such group): the refusal, or nothing.
std::optional<std::string> checkMeterAddress(const mbus::TMBusNetwork& network, std::int32_t baudIndex,
                                             std::int32_t parityIndex, const mbus::TNodo& node);

// The editor's address check and, before it, whether the meter (its
// identification as the node's secondary address) is a node of the network
// already, in any group: a meter is added once. The refusal, or nothing.
std::optional<std::string> checkMeterAddition(const mbus::TMBusNetwork& network, std::int32_t baudIndex,
                                              std::int32_t parityIndex, const mbus::TNodo& node);

// The node of the network that a meter found on the line already is: one
// whose secondary address is the meter's identification (any group), or a
// primary node at the meter's primary address in the group of the line
// setting; nullptr when there is none.
const mbus::TNodo* meterInNetwork(const mbus::TMBusNetwork& network, std::int32_t baudIndex,
                                          std::int32_t parityIndex, std::optional<std::uint8_t> primaryAddress,
                                          const std::string& identification);

// What a variable reads, whatever the meter's coding of it (data size,
// length, description): the quantity, when (function, storage, tariff) and
// which part of the meter (unit, extension). Two meters whose records have
// the same kind give the same value.
struct VariableKind {
    std::int32_t type = 0;
    std::int32_t funField = 0;
    std::int32_t unit = 0;
    std::uint32_t stoNumber = 0;
    std::int32_t tariff = 0;
    std::int32_t vife = 0;
    std::string vifAscii;
    auto operator<=>(const VariableKind&) const = default;
};
VariableKind kindOf(const VariableFields& fields);
VariableKind kindOf(const mbus::TVariabile& variable);
// The kinds the network's enabled variables read, sorted, each once.
std::vector<VariableKind> networkKinds(const mbus::TMBusNetwork& network);
bool hasKind(const std::vector<VariableKind>& kinds, const VariableFields& fields);

// The description the editor proposes for a meter: "KAM 06855817".
std::string meterDescription(const AnswerHeader& header);

}  // namespace kelvaro::core::mbus_wire
