#pragma once

// A meter found on the bus, as a node of the network with the variables
// chosen from its answer.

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

// The description the editor proposes for a meter: "KAM 06855817".
std::string meterDescription(const AnswerHeader& header);

}  // namespace kelvaro::core::mbus_wire
