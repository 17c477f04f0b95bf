// Feeds the meter list import with arbitrary text bytes: the list is read
// as the editor and `kelvaro import-meters` read a text file, and planned
// into an empty network and into one that already has a group.
//
// Beyond "no crash, no over-read, no leak", whatever the input:
//  - refused bytes give no rows, and the refusal has a text;
//  - every row of the list is one row of the plan, and every problem has a
//    text and the line of the header, of a row or of a broken row;
//  - a plan without errors adds exactly the nodes and variables it counts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/mbus/csv_text.h"
#include "core/mbus/meter_list.h"

namespace mbus = kelvaro::core::mbus;

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void checkPlan(const mbus::MeterListTable& table, const mbus::MeterListPlan& plan) {
    check(plan.rows.size() == table.rows.size());
    for (const auto& p : plan.problems) {
        check(!p.message.empty());
        const bool known = p.line == table.headerLine ||
                           std::find(table.lines.begin(), table.lines.end(), p.line) != table.lines.end() ||
                           std::any_of(table.readProblems.begin(), table.readProblems.end(),
                                       [&](const auto& r) { return r.first == p.line; });
        check(known);
    }
    if (plan.blocked()) return;
    std::size_t nodes = 0, variables = 0;
    for (const auto& g : plan.additions.groups)
        for (const auto& n : g->nodes) {
            ++nodes;
            variables += n->variables.size();
        }
    check(nodes == plan.nodes && variables == plan.variables);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const mbus::CsvTable csv = mbus::parseCsv(bytes);
    check(csv.refused.empty() || csv.rows.empty());
    const auto table = mbus::meterListFromCsv(bytes);
    check(table.has_value() == csv.refused.empty());
    if (!table) {
        check(!table.error().message.empty());
        return 0;
    }
    mbus::TMBusNetwork withGroup;
    mbus::TNodo five;
    five.ID = 5;
    withGroup.addGroup(3, 1).addNode(std::move(five));
    checkPlan(*table, mbus::planMeterImport(mbus::TMBusNetwork{}, *table, false));
    checkPlan(*table, mbus::planMeterImport(withGroup, *table, true));
    return 0;
}
