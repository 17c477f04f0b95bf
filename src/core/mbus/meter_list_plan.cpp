#include <algorithm>
#include <cctype>

#include "core/mbus/checks.h"
#include "core/mbus/editor_rules.h"
#include "core/mbus/messages.h"
#include "core/mbus/meter_list.h"
#include "core/mbus/value_tables.h"
#include "core/util/int_parse.h"

namespace kelvaro::core::mbus {

namespace {

enum Column : std::size_t {
    kTitle, kBaud, kParity, kKind, kId, kSecondary, kNodeDesc, kLabel, kUser, kScale, kFloor, kFlat, kSndNke,
    kResetApp, kVarList, kEnable, kVarDesc, kType, kVifAscii, kFunction, kDim, kLength, kUnit, kStorage, kTariff,
    kVife, kPosition, kColumnCount
};
static_assert(kColumnCount == kMeterListColumns.size());

std::string folded(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Builds the additions row by row, collecting every problem.
class Planner {
public:
    Planner(const TMBusNetwork& network, const MeterListTable& table, bool small, MeterListPlan& plan)
        : network_(network), table_(table), small_(small), plan_(plan) {}

    void header();
    void row(std::size_t index);

private:
    const std::string& cell(Column column) const {
        static const std::string empty;
        const auto at = positions_[column];
        return at && *at < row_->size() ? (*row_)[*at] : empty;
    }
    bool anyOf(Column from, Column to) const {
        for (std::size_t c = from; c <= to; ++c)
            if (!cell(static_cast<Column>(c)).empty()) return true;
        return false;
    }
    void problem(Column column, std::string message) {
        plan_.problems.push_back({line_, std::string(kMeterListColumns[column]), std::move(message)});
    }
    template <std::size_t N>
    std::int32_t choice(Column column, const std::array<std::string_view, N>& table);
    std::int32_t flag(Column column, std::int32_t fallback);
    void length(Column column, const std::string& text, std::size_t limit);
    TBaud& group(std::int32_t baudrate, std::int32_t parity);
    TNodo* node(TBaud& group, MeterListRow& out);
    TNodo makeNode(const NodeAddresses& addresses);
    void variable(TNodo& node, MeterListRow& out);

    const TMBusNetwork& network_;
    const MeterListTable& table_;
    bool small_;
    MeterListPlan& plan_;
    std::array<std::optional<std::size_t>, kColumnCount> positions_{};
    const std::vector<std::string>* row_ = nullptr;
    std::size_t line_ = 0;
    // The node of the row before, for the rows that follow it.
    const TBaud* lastGroup_ = nullptr;
    TNodo* lastNode_ = nullptr;
};

void Planner::header() {
    line_ = table_.lines.empty() ? 1 : std::min<std::size_t>(1, table_.lines.front());
    for (std::size_t i = 0; i < table_.header.size(); ++i) {
        const std::string name = folded(table_.header[i]);
        if (name.empty()) continue;
        const auto known = std::find_if(kMeterListColumns.begin(), kMeterListColumns.end(),
                                        [&](std::string_view c) { return folded(c) == name; });
        if (known == kMeterListColumns.end()) {
            plan_.problems.push_back({line_, table_.header[i], std::string(messages::kListUnknownColumn)});
            continue;
        }
        positions_[static_cast<std::size_t>(known - kMeterListColumns.begin())] = i;
    }
    for (Column required : {kBaud, kParity})
        if (!positions_[required]) problem(required, std::string(messages::kListMissingColumn));
}

template <std::size_t N>
std::int32_t Planner::choice(Column column, const std::array<std::string_view, N>& table) {
    const std::string& text = cell(column);
    if (text.empty()) return 0;
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == text) return static_cast<std::int32_t>(i);
    for (std::size_t i = 0; i < N; ++i)
        if (folded(table[i]) == folded(text)) return static_cast<std::int32_t>(i);
    problem(column, messages::listUnknownValue(text));
    return 0;
}

std::int32_t Planner::flag(Column column, std::int32_t fallback) {
    const std::string& text = cell(column);
    if (text.empty()) return fallback;
    if (text == "0" || text == "1") return text == "1" ? 1 : 0;
    problem(column, std::string(messages::kListNotAFlag));
    return fallback;
}

void Planner::length(Column column, const std::string& text, std::size_t limit) {
    if (const std::size_t n = textLength(text); n > limit)
        problem(column, messages::textTooLong(kMeterListColumns[column], n, limit));
}

TBaud& Planner::group(std::int32_t baudrate, std::int32_t parity) {
    auto& groups = plan_.additions.groups;
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const auto& g) { return g->Baudrate == baudrate && g->Parity == parity; });
    return it != groups.end() ? **it : plan_.additions.addGroup(baudrate, parity);
}
TNodo Planner::makeNode(const NodeAddresses& addresses) {
    TNodo n;
    n.Type_ID = addresses.typeId;
    n.ID = addresses.id;
    n.Secondary_address = addresses.secondary;
    n.Descrizione = cell(kNodeDesc);
    length(kNodeDesc, n.Descrizione, kDescrizioneMaxLength);
    const std::string label = folded(cell(kLabel));
    if (label == folded(kListByData))
        n.Desc_or_Field = kLabelByDataFields;
    else if (!label.empty() && label != folded(kListByDescription))
        problem(kLabel, messages::listUnknownValue(cell(kLabel)));
    const std::pair<Column, std::string TNodo::*> fields[] = {
        {kUser, &TNodo::F1_User}, {kScale, &TNodo::F2_Scale}, {kFloor, &TNodo::F3_Floor}, {kFlat, &TNodo::F4_Flat}};
    const std::size_t limits[] = {kF1UserMaxLength, kF2ScaleMaxLength, kF3FloorMaxLength, kF4FlatMaxLength};
    for (std::size_t i = 0; i < 4; ++i) {
        n.*fields[i].second = cell(fields[i].first);
        length(fields[i].first, n.*fields[i].second, limits[i]);
    }
    n.Send_SND_NKE = flag(kSndNke, 0);
    n.Reset_App = flag(kResetApp, 0);
    n.Var_List_Type = choice(kVarList, kVarListTypeTexts);
    return n;
}

// The node of the row: the one of the row before when group, kind and
// address are the same, else a new one checked as the editor checks it.
TNodo* Planner::node(TBaud& target, MeterListRow& out) {
    const std::string kind = folded(cell(kKind));
    const bool primary = kind == folded(kListPrimary) || kind == "id node mbus";
    if (!primary && kind != folded(kListSecondary) && kind != "secondary address") {
        problem(kKind, kind.empty() ? std::string(messages::kListNodeWithoutAddress) : messages::listUnknownValue(cell(kKind)));
        return nullptr;
    }
    const auto addresses = nodeAddressesOf({primary, cell(kId), cell(kSecondary)});
    out.node = (primary ? "ID " + cell(kId) : "Secondary ID " + cell(kSecondary)) + " - " + cell(kNodeDesc);
    if (lastNode_ && lastGroup_ == &target && lastNode_->Type_ID == addresses.typeId &&
        (primary ? lastNode_->ID == addresses.id : lastNode_->Secondary_address == addresses.secondary))
        return lastNode_;

    static const TBaud none;
    const auto existing = std::find_if(network_.groups.begin(), network_.groups.end(), [&](const auto& g) {
        return g->Baudrate == target.Baudrate && g->Parity == target.Parity;
    });
    const TBaud& inNetwork = existing != network_.groups.end() ? **existing : none;
    auto refusal = checkNodeAddress(inNetwork, primary, cell(kId), cell(kSecondary));
    if (!refusal) refusal = checkNodeAddress(target, primary, cell(kId), cell(kSecondary));
    if (refusal) problem(primary ? kId : kSecondary, std::string(*refusal));

    lastGroup_ = &target;
    lastNode_ = &target.addNode(makeNode(addresses));
    ++plan_.nodes;
    return lastNode_;
}

void Planner::variable(TNodo& n, MeterListRow& out) {
    TVariabile v;
    v.Enable = flag(kEnable, 1) == 1;
    v.Desc = cell(kVarDesc);
    out.variable = v.Desc;
    v.Type = choice(kType, kTypeOfDataTexts);
    v.VIF_ASCII = cell(kVifAscii);
    v.Fun_Field = choice(kFunction, kFunctionFieldTexts);
    v.Dim = choice(kDim, kDataSizeTexts);
    v.Unit = choice(kUnit, kUnitTexts);
    v.VIFE = choice(kVife, kVifeTexts);
    // Empty numbers are 0, as in a new variable of the editor.
    const auto text = [&](Column c) -> std::string_view { return cell(c).empty() ? "0" : std::string_view(cell(c)); };
    const bool byPosition = small_ && n.Var_List_Type == kVarListByPosition;
    // Each field on its own, so that a row shows every problem it has.
    std::pair<Column, VariableEntry> checks[4];
    for (auto& [column, entry] : checks) entry.storageNumberShown = entry.tariffShown = false;
    checks[0].first = kStorage;
    checks[0].second.storageNumberShown = !byPosition;
    checks[0].second.storageNumber = text(kStorage);
    checks[1].first = kTariff;
    checks[1].second.tariffShown = !byPosition;
    checks[1].second.tariff = text(kTariff);
    checks[2].first = kLength;
    checks[2].second.dim = v.Dim;
    checks[2].second.length = text(kLength);
    checks[3].first = kPosition;
    checks[3].second.positionChecked = byPosition;
    checks[3].second.position = text(kPosition);
    for (const auto& [column, entry] : checks)
        if (auto refusal = checkVariableEntry(entry)) problem(column, std::string(*refusal));
    v.StoNumber = util::parseUInt32(text(kStorage)).value_or(0);
    v.Tariff = util::parseIntOr(text(kTariff), 0);
    v.Length = util::parseIntOr(text(kLength), 0);
    v.Position = util::parseIntOr(text(kPosition), 0);
    n.addVariable(std::move(v));
    ++plan_.variables;
}

void Planner::row(std::size_t index) {
    row_ = &table_.rows[index];
    line_ = table_.lines[index];
    MeterListRow out;
    out.line = line_;
    if (!cell(kTitle).empty() && !plan_.title) plan_.title = cell(kTitle);
    const bool hasNode = anyOf(kKind, kVarList);
    const bool hasVariable = anyOf(kEnable, kPosition);
    if (anyOf(kBaud, kParity) || hasNode || hasVariable) {
        const std::int32_t baudrate = choice(kBaud, kBaudRateTexts);
        const std::int32_t parity = choice(kParity, kParityTexts);
        if (cell(kBaud).empty()) problem(kBaud, std::string(messages::kListMissingColumn));
        if (cell(kParity).empty()) problem(kParity, std::string(messages::kListMissingColumn));
        TBaud& target = group(baudrate, parity);
        out.group = std::string(kBaudRateTexts[static_cast<std::size_t>(baudrate)]) + " " +
                    std::string(kParityTexts[static_cast<std::size_t>(parity)]);
        TNodo* n = hasNode || hasVariable ? node(target, out) : nullptr;
        if (n && hasVariable) variable(*n, out);
        if (!hasNode && !hasVariable) lastNode_ = nullptr;
    }
    plan_.rows.push_back(std::move(out));
}

}  // namespace

MeterListPlan planMeterImport(const TMBusNetwork& network, const MeterListTable& table, bool smallDevice) {
    MeterListPlan plan;
    for (const auto& [line, message] : table.readProblems) plan.problems.push_back({line, {}, message});
    Planner planner(network, table, smallDevice, plan);
    planner.header();
    for (std::size_t i = 0; i < table.rows.size(); ++i) planner.row(i);
    std::stable_sort(plan.problems.begin(), plan.problems.end(),
                     [](const auto& a, const auto& b) { return a.line < b.line; });
    return plan;
}

}  // namespace kelvaro::core::mbus
