/*
 * Walks the network group by group: opens the line at the group's setting, reads and judges each
 * node, then scans the same line for meters the network lacks. Run carries the shared state of one
 * verify, and its result doubles as the stop signal, since a recorded error ends the loops just as
 * the cancel flag does. Nodes are read before the scan because the identifications they answered
 * with help decide which found meters are unexpected. The judging and matching functions need no
 * port and can be called by themselves.
 */
#include "core/mbus_wire/network_verify.h"

#include <algorithm>

#include "core/mbus/value_tables.h"
#include "core/mbus_wire/messages.h"
#include "core/mbus_wire/network_additions.h"
#include "core/mbus_wire/variable_proposal.h"
#include "core/util/text_format.h"

namespace kelvaro::core::mbus_wire {

namespace msg = messages;
using util::formatText;

namespace {

std::string eightDigits(std::uint32_t number) {
    std::string text = std::to_string(number);
    return std::string(text.size() < 8 ? 8 - text.size() : 0, '0') + text;
}

// Index 0 is None and 2 is Odd; 1 and every other value give Even.
LineParity lineParity(std::int32_t index) {
    if (index == 0) return LineParity::None;
    return index == 2 ? LineParity::Odd : LineParity::Even;
}

// The negative test comes first, because the cast to size_t would turn -1 into a huge index.
std::optional<std::uint32_t> groupBaud(const mbus::TBaud& group) {
    if (group.Baudrate < 0 || static_cast<std::size_t>(group.Baudrate) >= mbus::kBaudRates.size()) return std::nullopt;
    return mbus::kBaudRates[static_cast<std::size_t>(group.Baudrate)];
}

// A null record leaves found false and the value, unit and text empty, so a missing variable still
// gets its entry.
VariableCheck checkOf(std::size_t index, const mbus::TVariabile& v, const Record* record) {
    VariableCheck c;
    c.variable = index;
    c.description = v.Desc;
    if (!record) return c;
    c.found = true;
    c.value = record->value;
    c.unit = record->unit;
    c.text = record->text;
    return c;
}

// Each record goes through proposeVariable, so it is compared by the fields it would have as a
// network variable. Records without proposed fields are skipped. The pointer refers into the
// answer and lives no longer than it does.
const Record* recordOfKind(const Answer& answer, const VariableKind& kind) {
    for (const Record& r : answer.records) {
        const VariableProposal p = proposeVariable(r);
        if (p.fields && kindOf(*p.fields) == kind) return &r;
    }
    return nullptr;
}

// Any Type_ID other than secondary is treated as primary. The status stays NoAnswer until
// judgeAnswer sets it.
NodeCheck nodeCheckOf(std::size_t g, std::size_t n, const mbus::TBaud& group, const mbus::TNodo& node) {
    NodeCheck c;
    c.group = g;
    c.node = n;
    c.baud = groupBaud(group).value_or(0);
    c.parity = group.Parity;
    c.byPrimary = node.Type_ID != mbus::kAddressSecondary;
    c.primaryAddress = node.ID;
    c.identification = knownIdentification(node);
    c.description = node.Descrizione;
    return c;
}

}  // namespace

std::string_view statusText(NodeStatus status) {
    switch (status) {
    case NodeStatus::Ok: return "ok";
    case NodeStatus::OtherMeter: return "other meter";
    case NodeStatus::NoAnswer: break;
    }
    return "no answer";
}

// A node without enabled variables is ok as soon as its meter answers, since all_of is true for an
// empty list.
bool NodeCheck::ok() const {
    return status == NodeStatus::Ok &&
           std::all_of(variables.begin(), variables.end(), [](const VariableCheck& v) { return v.found; });
}

int VerifyResult::answering() const {
    return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [](const NodeCheck& n) { return n.status == NodeStatus::Ok; }));
}

int VerifyResult::otherMeters() const {
    return static_cast<int>(
        std::count_if(nodes.begin(), nodes.end(), [](const NodeCheck& n) { return n.status == NodeStatus::OtherMeter; }));
}

// Variables of silent or wrong meters are listed as not found as well, but are left out here so
// that one absent meter does not also count as many missing variables.
int VerifyResult::variablesMissing() const {
    int missing = 0;
    for (const NodeCheck& n : nodes)
        if (n.status == NodeStatus::Ok)
            missing += static_cast<int>(std::count_if(n.variables.begin(), n.variables.end(),
                                                      [](const VariableCheck& v) { return !v.found; }));
    return missing;
}

bool VerifyResult::ok() const {
    return !cancelled && !error && std::all_of(nodes.begin(), nodes.end(), [](const NodeCheck& n) { return n.ok(); });
}

// The singular texts are for exactly 1; 0 takes the plural. Other meters are mentioned when there
// are some, and an error takes precedence over a cancel as the reason for stopping.
std::string verifySummary(const VerifyResult& r) {
    std::string text = formatText(msg::kVerifyMetersAnswer, {std::to_string(r.answering()), std::to_string(r.nodes.size())});
    const int missing = r.variablesMissing();
    text += missing == 1 ? std::string(msg::kVerifyVariableNotFound)
                         : formatText(msg::kVerifyVariablesNotFound, {std::to_string(missing)});
    const std::size_t unexpected = r.unexpected.size();
    text += unexpected == 1 ? std::string(msg::kVerifyUnexpectedMeter)
                            : formatText(msg::kVerifyUnexpectedMeters, {std::to_string(unexpected)});
    if (const int others = r.otherMeters(); others > 0) text += formatText(msg::kVerifyOtherMeters, {std::to_string(others)});
    if (r.error) text += formatText(msg::kVerifyStopped, {r.error->message});
    else if (r.cancelled) text += formatText(msg::kVerifyStopped, {msg::kCancelled});
    return text;
}

// Empty also above kSecondaryAddressMax. An empty result means that judgeAnswer has no
// identification to hold against the answer.
std::string knownIdentification(const mbus::TNodo& node) {
    if (node.Secondary_address == 0 || node.Secondary_address > mbus::kSecondaryAddressMax) return {};
    return eightDigits(node.Secondary_address);
}

// Disabled variables get no entry, but the index kept is the one in the node's full list: with the
// second of three disabled, the checks carry 0 and 2.
std::vector<VariableCheck> matchVariables(const mbus::TNodo& node, const Answer& answer) {
    std::vector<VariableCheck> checks;
    const bool byPosition = node.Var_List_Type == mbus::kVarListByPosition;
    for (std::size_t i = 0; i < node.variables.size(); ++i) {
        const mbus::TVariabile& v = *node.variables[i];
        if (!v.Enable) continue;
        const Record* record = nullptr;
        if (byPosition) {
            // Positions count from 1, so 3 reads records[2]; 0 or less is taken as 1. A position
            // past the last record leaves the pointer null, which means not found.
            const std::size_t position = static_cast<std::size_t>(std::max(v.Position, 1));
            if (position <= answer.records.size()) record = &answer.records[position - 1];
        } else {
            record = recordOfKind(answer, kindOf(v));
        }
        checks.push_back(checkOf(i, v, record));
    }
    return checks;
}

void judgeAnswer(const mbus::TNodo& node, const ReadResult& read, NodeCheck& check) {
    check.variables.clear();
    check.detail = read.error ? read.error->message : std::string();
    // Missing frames decide this, not the error: a read that failed after some frames is still
    // judged by what it delivered, with its error kept as the detail. Matching against an empty
    // answer lists every enabled variable as not found.
    if (read.frames.empty()) {
        check.status = NodeStatus::NoAnswer;
        check.variables = matchVariables(node, Answer{});
        return;
    }
    check.header = read.combined.header;
    const std::string known = knownIdentification(node);
    // A mismatch needs both sides: without a header or a known identification the answer is
    // accepted as the node's. Known "06855817" against an answered "06855818" gives OtherMeter.
    if (check.header.present && !known.empty() && check.header.id != known) {
        check.status = NodeStatus::OtherMeter;
        check.detail = formatText(msg::kVerifyOtherIdentification, {check.header.id, known});
        // The other meter's records are not matched, so its values cannot appear as this node's.
        check.variables = matchVariables(node, Answer{});
        return;
    }
    check.status = NodeStatus::Ok;
    // The error of the read itself comes first; one in the combined answer fills the detail when
    // there is none.
    if (check.detail.empty() && read.combined.error) check.detail = read.combined.error->message;
    check.variables = matchVariables(node, read.combined);
}

// The whole network is searched, not just the nodes read so far, so a meter belonging to a later
// group is not reported when it turns up on this line.
bool isUnexpected(const mbus::TMBusNetwork& network, const std::vector<NodeCheck>& checked, const FoundMeter& meter) {
    const std::string& id = meter.header.id;
    for (const NodeCheck& c : checked)
        if (c.identification == id || (c.header.present && c.header.id == id)) return false;
    for (const auto& g : network.groups)
        for (const auto& n : g->nodes)
            if (knownIdentification(*n) == id) return false;
    return true;
}

namespace {

// Holds references to the caller's objects, so it must not outlive the verifyNetwork call that
// creates it.
struct Run {
    BytePort& port;
    const mbus::TMBusNetwork& network;
    MasterOptions options;
    VerifyObserver& observer;
    const std::atomic<bool>* cancel;
    VerifyResult& result;
    int done = 0;
    int total = 0;

    bool stopped() const { return result.error || (cancel && cancel->load()); }

    // A master on the group's line setting; nullopt when the line is lost.
    std::optional<Master> masterFor(std::uint32_t baud, std::int32_t parity) {
        MasterOptions o = options;
        o.baud = baud;
        Master master(port, o, cancel);
        auto opened = master.open();
        // The parity is set on the port after open(), and for None and Odd alone. A failure here
        // is handled like a failed open: it is stored as the error that stops the verify.
        if (opened && lineParity(parity) != LineParity::Even) opened = port.setLine(baud, lineParity(parity));
        if (!opened) {
            result.error = opened.error();
            return std::nullopt;
        }
        return master;
    }

    void checkNode(Master& master, std::size_t g, std::size_t n) {
        const mbus::TBaud& group = *network.groups[g];
        const mbus::TNodo& node = *group.nodes[n];
        NodeCheck check = nodeCheckOf(g, n, group, node);
        // Reports the steps finished before this one, so the first call says 0.
        observer.progress(done++, total, node.Descrizione);
        MasterObserver quiet;
        ReadResult read;
        // An address no meter answers at alone (broadcast, selection) is not sent.
        const bool addressable = check.byPrimary ? node.ID >= 0 && node.ID <= kMaxPrimaryAddress
                                                 : node.Secondary_address <= mbus::kSecondaryAddressMax;
        // The error is made by hand and no frames are added, so judgeAnswer turns it into NoAnswer
        // with this text as the detail.
        if (!addressable) {
            read.error.emplace();
            read.error->message = formatText(msg::kVerifyNotAddressable, {check.byPrimary ? std::to_string(node.ID)
                                                                                 : std::to_string(node.Secondary_address)});
        } else if (check.byPrimary) {
            read = master.readPrimary(static_cast<std::uint8_t>(node.ID), quiet);
        } else {
            // The parse result is used untested, so this call depends on the padding to eight
            // digits and on the upper bound checked above.
            read = master.readSecondary(*SecondaryMask::parse(eightDigits(node.Secondary_address)), quiet);
        }
        // Must come before the stop test: a lost line then ends the verify here, and the node is
        // not recorded as giving no answer. A cancel drops the node being read in the same way.
        if (read.lineLost) result.error = read.error;
        if (stopped()) return;
        judgeAnswer(node, read, check);
        observer.nodeChecked(check);
        result.nodes.push_back(std::move(check));
    }

    // Runs after the group's nodes, when result.nodes already holds the identifications they
    // answered with. A scan error stops the verify, but meters found before it are still sorted
    // out.
    void search(Master& master, std::size_t g, std::uint32_t baud, std::int32_t parity) {
        observer.progress(done++, total, formatText(msg::kVerifySearching, {std::to_string(baud)}));
        MasterObserver quiet;
        const ScanResult scan = master.scanSecondary(quiet);
        if (scan.error) result.error = scan.error;
        for (const ScanProblem& p : scan.problems) result.problems.push_back(p.message);
        for (const FoundMeter& m : scan.meters) {
            if (!isUnexpected(network, result.nodes, m)) continue;
            UnexpectedMeter u{g, baud, parity, m};
            observer.unexpectedFound(u);
            result.unexpected.push_back(std::move(u));
        }
    }

    void group(std::size_t g) {
        const mbus::TBaud& group = *network.groups[g];
        const auto baud = groupBaud(group);
        if (!baud) {
            result.problems.push_back(formatText(msg::kVerifyBadGroup, {std::to_string(g + 1), std::to_string(group.Baudrate)}));
            // Skips the steps of this group, its nodes and one search, to keep progress in line
            // with the total: five nodes advance it by 6.
            done += static_cast<int>(group.nodes.size()) + 1;
            return;
        }
        auto master = masterFor(*baud, group.Parity);
        // masterFor has already stored the error, which also ends the loop over the groups.
        if (!master) return;
        for (std::size_t n = 0; n < group.nodes.size() && !stopped(); ++n) checkNode(*master, g, n);
        if (!stopped()) search(*master, g, *baud, group.Parity);
    }
};

}  // namespace

VerifyResult verifyNetwork(BytePort& port, const mbus::TMBusNetwork& network, MasterOptions options,
                           VerifyObserver& observer, const std::atomic<bool>* cancel) {
    VerifyResult result;
    Run run{port, network, options, observer, cancel, result};
    // One step for each node and one for each group's search: groups of 3 and 5 nodes give 4 + 6 =
    // 10.
    for (const auto& g : network.groups) run.total += static_cast<int>(g->nodes.size()) + 1;
    for (std::size_t g = 0; g < network.groups.size() && !run.stopped(); ++g) run.group(g);
    // An error excludes cancelled, so a result gives one reason for stopping.
    result.cancelled = !result.error && cancel && cancel->load();
    // Sent after an early stop too, so the observer sees the progress reach its end.
    observer.progress(run.total, run.total, {});
    return result;
}

}  // namespace kelvaro::core::mbus_wire
