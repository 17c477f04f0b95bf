#pragma once

// Proving a project's M-Bus network against the line: every node addressed
// as the device addresses it (primary address, or selection by its
// identification), at its group's baud rate and parity; the answer's
// identification compared with what the project knows of the meter, and
// every enabled variable looked for among the records; then a search of
// each group's line for meters the project lacks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mbus/model.h"
#include "core/mbus_wire/master.h"

namespace kelvaro::core::mbus_wire {

enum class NodeStatus {
    Ok,          // the meter the project knows answered
    NoAnswer,    // nothing usable came back
    OtherMeter,  // a meter answered whose identification is not the node's
};
// "ok", "no answer", "other meter".
std::string_view statusText(NodeStatus status);

// One enabled variable of a node, and the record that gives it.
struct VariableCheck {
    std::size_t variable = 0;  // index in the node's list of variables
    std::string description;
    bool found = false;
    std::optional<double> value;      // of the record found, scaled to `unit`
    std::string unit;
    std::optional<std::string> text;  // a value that is no number (date, text)
};

struct NodeCheck {
    std::size_t group = 0;  // indices in the network
    std::size_t node = 0;
    std::uint32_t baud = 0;
    std::int32_t parity = 0;  // index into kParityTexts
    bool byPrimary = true;
    std::int32_t primaryAddress = 0;
    std::string identification;  // what the project knows: eight digits, or empty
    std::string description;
    NodeStatus status = NodeStatus::NoAnswer;
    std::string detail;   // why it gave no answer, or what went wrong in one
    AnswerHeader header;  // of the meter that answered (present when one did)
    std::vector<VariableCheck> variables;

    bool ok() const;  // the node's meter answered and every enabled variable was found
};

// A meter the search found on a group's line that no node of the project is.
struct UnexpectedMeter {
    std::size_t group = 0;
    std::uint32_t baud = 0;
    std::int32_t parity = 0;
    FoundMeter meter;
};

struct VerifyResult {
    std::vector<NodeCheck> nodes;
    std::vector<UnexpectedMeter> unexpected;
    std::vector<std::string> problems;  // where the search could not tell which meters are there
    bool cancelled = false;
    std::optional<Error> error;  // the line was lost: the verify stopped

    int answering() const;         // nodes whose meter answered as the project expects
    int variablesMissing() const;  // enabled variables not found in those meters' answers
    int otherMeters() const;
    // Every node answered as expected with every enabled variable, and the
    // verify ran to its end.
    bool ok() const;
};

// "38 of 40 meters answer, 2 variables not found, 3 meters on the line not in the project".
std::string verifySummary(const VerifyResult& result);

// The rules, without a line. The identification the project knows of a
// node: its secondary address as eight digits, empty when that is 0.
std::string knownIdentification(const mbus::TNodo& node);
// Where the node's enabled variables are in a meter's answer: by type, the
// first record that reads the same quantity (function, storage, tariff,
// unit, extension); by position, the record at that position (1 when unset).
std::vector<VariableCheck> matchVariables(const mbus::TNodo& node, const Answer& answer);
// Judges a read-out of the node's meter: its status, header and variables.
void judgeAnswer(const mbus::TNodo& node, const ReadResult& read, NodeCheck& check);
// Whether a meter found on a line is none of the network's nodes: neither a
// node's known identification nor an identification a node answered with.
bool isUnexpected(const mbus::TMBusNetwork& network, const std::vector<NodeCheck>& checked, const FoundMeter& meter);

class VerifyObserver {
public:
    virtual ~VerifyObserver() = default;
    // `done` of `total` steps (a node read, a line searched).
    virtual void progress(int /*done*/, int /*total*/, const std::string& /*what*/) {}
    virtual void nodeChecked(const NodeCheck& /*check*/) {}
    virtual void unexpectedFound(const UnexpectedMeter& /*meter*/) {}
};

// Verifies the network on `port`. `options` gives retries and latency; the
// baud rate is each group's. Stops at once when `cancel` is set or the line
// is lost.
VerifyResult verifyNetwork(BytePort& port, const mbus::TMBusNetwork& network, MasterOptions options,
                           VerifyObserver& observer, const std::atomic<bool>* cancel = nullptr);

}  // namespace kelvaro::core::mbus_wire
