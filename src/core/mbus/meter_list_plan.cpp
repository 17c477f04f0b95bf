/*
 * Turns a read meter list into a plan: the groups, nodes and variables to add, a preview row for
 * each list row, and the problems found. planMeterImport drives a Planner, whose header() must run
 * first because it fills the column positions that cell() reads from. row() is then called in list
 * order, since empty group cells and continued nodes depend on state left by earlier rows. Within
 * a row the line setting picks the group, node() finds or makes the node there, and variable()
 * adds to it. A faulty cell is recorded and replaced by a default, so checking goes on and one
 * pass collects many problems.
 */
#include <algorithm>
#include <cctype>
#include <span>

#include "core/mbus/checks.h"
#include "core/mbus/editor_rules.h"
#include "core/mbus/messages.h"
#include "core/mbus/meter_list.h"
#include "core/mbus/value_tables.h"
#include "core/util/int_parse.h"

namespace kelvaro::core::mbus {

namespace {

// The values index both kMeterListColumns and positions_, so the order must be that of the
// header's array. The node columns (kKind to kVarList) and the variable columns (kEnable to
// kPosition) must each stay in one unbroken run, because anyOf tests them as ranges.
enum Column : std::size_t {
    kTitle, kBaud, kParity, kKind, kId, kSecondary, kNodeDesc, kLabel, kUser, kScale, kFloor, kFlat, kSndNke,
    kResetApp, kVarList, kEnable, kVarDesc, kType, kVifAscii, kFunction, kDim, kLength, kUnit, kStorage, kTariff,
    kVife, kPosition, kColumnCount
};
// Catches a column added on one side only; two columns swapped on one side would still compile, so
// the order has to be compared by eye.
static_assert(kColumnCount == kMeterListColumns.size());

using Texts = std::span<const std::string_view>;

// The order carries meaning: node() takes index 0 as the primary address, and makeNode() takes
// label index 1 as the data fields.
constexpr std::string_view kKindTexts[] = {kListPrimary, kListSecondary};
constexpr std::string_view kLabelTexts[] = {kListByDescription, kListByData};

// Other spellings of a few values, as letters and digits in lower case.
struct OtherValue {
    Column column;
    // Must be written the way meterListKey returns it, or it can never match: "Primär" arrives as
    // "primaer", while "primar" covers the word typed without its umlaut.
    std::string_view key;
    // Position in the column's own value table, returned by choice() as if the table text itself
    // had matched.
    std::int32_t index;
};
constexpr OtherValue kOtherValues[] = {
    {kKind, "idnodembus", 0}, {kKind, "primary", 0}, {kKind, "primaryaddress", 0}, {kKind, "primaer", 0},
    {kKind, "primaeradresse", 0}, {kKind, "primar", 0}, {kKind, "secondaryaddress", 1}, {kKind, "secondaryid", 1},
    {kKind, "sekundaer", 1}, {kKind, "sekundaeradresse", 1}, {kKind, "sekundar", 1},
    {kParity, "n", 0}, {kParity, "keine", 0}, {kParity, "ohne", 0}, {kParity, "e", 1}, {kParity, "gerade", 1},
    {kParity, "o", 2}, {kParity, "ungerade", 2},
};

// The casts to unsigned char are needed because bytes of UTF-8 text above 127 may be negative as
// plain char, which isspace and tolower do not accept.
std::string folded(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A value as compared by its other spellings (meterListKey); "2400 Baud"
// loses its unit.
std::string valueKey(std::string_view text, Column column) {
    std::string key = meterListKey(text);
    // "2400 Baud" has the key "2400baud" and ends as "2400". choice() passes the table texts
    // through here too, so both sides lose a unit in the same way.
    if (column == kBaud)
        for (std::string_view unit : {"baud", "bps", "bd"})
            if (key.ends_with(unit)) key.resize(key.size() - unit.size());
    return key;
}

// A text as compared for the nearest value: lower case, the superscript
// digits and the degree sign as plain text, blanks at either end dropped.
std::string looseText(std::string_view text) {
    std::string out = folded(text);
    for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"\xC2\xB3", "3"},
                                   {"\xC2\xB2", "2"}, {"\xC2\xB0", ""}}) {
        // The search resumes at the place of the replacement, which holds none of the searched
        // bytes, so the loop ends even where the replacement is empty. "m³" becomes "m3" and "°C"
        // becomes "c".
        for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at)) out.replace(at, from.size(), to);
    }
    return out;
}

// Levenshtein distance with a single row of the table kept: the fewest insertions, deletions and
// substitutions that turn a into b. "enrgy" to "energy" gives 1. It counts bytes, so "ä" against
// "a" costs 2 in UTF-8.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j - 1, which row[j - 1] no longer has once it is
        // overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before the overwrite, because it is the diagonal of the next column.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The value nearest to `text`, when it is near enough to be meant. A text
// far longer than any value is near none (and is not compared, so a huge
// cell costs nothing).
std::string_view nearestValue(std::string_view text, Texts values) {
    if (text.size() > 100) return {};
    const std::string wanted = looseText(text);
    std::string_view best;
    std::size_t bestDistance = std::string::npos;
    for (std::string_view value : values) {
        const std::size_t d = editDistance(wanted, looseText(value));
        // Strictly smaller, so among equally near values the first in the table wins.
        if (d < bestDistance) bestDistance = d, best = value;
    }
    // Allows a third of the value's length, but at least 2 edits: a value of 15 bytes may differ
    // by 5, one of 4 bytes by 2. With no values at all the distance stays at npos and nothing is
    // proposed.
    const std::size_t near = std::max<std::size_t>(2, looseText(best).size() / 3);
    return bestDistance <= near ? best : std::string_view{};
}

std::string quotedList(Texts values) {
    std::string out;
    for (std::string_view value : values) out += (out.empty() ? "\"" : ", \"") + std::string(value) + "\"";
    return out;
}

// The node columns, in column order.
constexpr Column kNodeColumns[] = {kKind, kId, kSecondary, kNodeDesc, kLabel, kUser,
                                   kScale, kFloor, kFlat, kSndNke, kResetApp, kVarList};

// Whether the value a node column gives is the node's.
bool agrees(Column column, const TNodo& row, const TNodo& node) {
    // Compares the converted values rather than the cell texts, so "primary" and "ID" agree. The
    // caller has to skip empty cells first, since the row then holds only a default.
    switch (column) {
        case kKind: return row.Type_ID == node.Type_ID;
        case kId: return row.ID == node.ID;
        case kSecondary: return row.Secondary_address == node.Secondary_address;
        case kNodeDesc: return row.Descrizione == node.Descrizione;
        case kLabel: return row.Desc_or_Field == node.Desc_or_Field;
        case kUser: return row.F1_User == node.F1_User;
        case kScale: return row.F2_Scale == node.F2_Scale;
        case kFloor: return row.F3_Floor == node.F3_Floor;
        case kFlat: return row.F4_Flat == node.F4_Flat;
        case kSndNke: return row.Send_SND_NKE == node.Send_SND_NKE;
        case kResetApp: return row.Reset_App == node.Reset_App;
        case kVarList: return row.Var_List_Type == node.Var_List_Type;
        default: return true;
    }
}

// Builds the additions row by row, collecting every problem.
class Planner {
public:
    Planner(const TMBusNetwork& network, const MeterListTable& table, bool small, MeterListPlan& plan)
        : network_(network), table_(table), small_(small), plan_(plan) {}

    void header();
    void row(std::size_t index);

private:
    // A column the list lacks and a row shorter than the header both read as empty, so callers
    // need no test of their own. row_ must be set, which row() does before anything else.
    const std::string& cell(Column column) const {
        static const std::string empty;
        const auto at = positions_[column];
        return at && *at < row_->size() ? (*row_)[*at] : empty;
    }
    // Both ends are included, in the order of the enum and not of the list's own columns.
    bool anyOf(Column from, Column to) const {
        for (std::size_t c = from; c <= to; ++c)
            if (!cell(static_cast<Column>(c)).empty()) return true;
        return false;
    }
    // For problems that belong to one column; those of a whole row are pushed directly with an
    // empty column name.
    void problem(Column column, std::string message) {
        plan_.problems.push_back({line_, std::string(kMeterListColumns[column]), std::move(message)});
    }
    std::int32_t choice(Column column, Texts values);
    std::int32_t flag(Column column, std::int32_t fallback);
    void length(Column column, const std::string& text, std::size_t limit);
    std::optional<std::int32_t> lineSetting(Column column, Texts values, std::optional<std::int32_t>& above);
    TBaud& group(std::int32_t baudrate, std::int32_t parity);
    TNodo* node(TBaud& group, MeterListRow& out);
    TNodo makeNode(const NodeAddresses& addresses);
    void variable(TNodo& node, MeterListRow& out);

    const TMBusNetwork& network_;
    const MeterListTable& table_;
    bool small_;
    MeterListPlan& plan_;
    // For each column its index in the cells of a row, empty when the list does not have it.
    // Written by header() only.
    std::array<std::optional<std::size_t>, kColumnCount> positions_{};
    const std::vector<std::string>* row_ = nullptr;
    std::size_t line_ = 0;
    // The line setting of the rows above, for rows that leave it empty.
    std::optional<std::int32_t> baudAbove_, parityAbove_;
    // The node of the row before, for the rows that continue it, and the
    // line it began on.
    const TBaud* lastGroup_ = nullptr;
    // Points into plan_.additions. It stays valid while nodes and groups are added because the
    // model holds each of them by its own pointer. Null means that the next row has nothing to
    // continue.
    TNodo* lastNode_ = nullptr;
    std::size_t lastNodeLine_ = 0;
    // The preview text of that node, repeated for each row that continues it.
    std::string lastNodeLabel_;
};

// Maps the columns of the list to those known here. Unknown headers are gathered into one warning,
// while a doubled, a missing required or a missing address column is an error.
void Planner::header() {
    line_ = table_.headerLine;
    std::string ignored;
    for (std::size_t i = 0; i < table_.header.size(); ++i) {
        const std::string& name = table_.header[i];
        if (folded(name).empty()) continue;
        const auto column = meterListColumnOf(name);
        if (!column) {
            ignored += (ignored.empty() ? "" : ", ") + name;
            continue;
        }
        // The first of two headers for the same column keeps it; the cells of the second are not
        // read.
        if (auto& at = positions_[*column]) {
            problem(static_cast<Column>(*column), messages::listColumnTwice(kMeterListColumns[*column], table_.header[*at], name));
            continue;
        }
        positions_[*column] = i;
    }
    if (!ignored.empty()) plan_.problems.push_back({line_, {}, messages::listIgnoredColumns(ignored), true});
    std::string missing;
    for (Column required : {kBaud, kParity})
        if (!positions_[required]) missing += (missing.empty() ? "" : ", ") + std::string(kMeterListColumns[required]);
    if (!missing.empty()) plan_.problems.push_back({line_, {}, messages::listMissingColumns(missing)});
    // Counts from kKind on, so variable columns need an address column as well. A list of only
    // titles, baud rates and parities passes, as it just describes groups.
    const bool nodeValues = std::any_of(positions_.begin() + kKind, positions_.end(), [](const auto& p) { return p.has_value(); });
    if (nodeValues && !positions_[kId] && !positions_[kSecondary])
        plan_.problems.push_back({line_, {}, std::string(messages::kListNoAddressColumn)});
}

// The index of the cell's text among the column's values: exact, then
// without case and end blanks, then (for the short lists) by other
// spellings; otherwise a problem that proposes the nearest value.
std::int32_t Planner::choice(Column column, Texts values) {
    const std::string& text = cell(column);
    // An empty cell silently means the first value of the table.
    if (text.empty()) return 0;
    // The exact pass goes first so that, where two values differ only in case, each is found by
    // its own spelling.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == text) return static_cast<std::int32_t>(i);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (folded(values[i]) == folded(text)) return static_cast<std::int32_t>(i);
    // Keys drop punctuation, and in the longer tables different values could then fall together,
    // so those columns stop at the comparison without case.
    if (column == kBaud || column == kParity || column == kKind || column == kLabel || column == kVarList) {
        const std::string key = valueKey(text, column);
        for (std::size_t i = 0; i < values.size(); ++i)
            if (valueKey(values[i], column) == key) return static_cast<std::int32_t>(i);
        for (const auto& other : kOtherValues)
            if (other.column == column && other.key == key) return other.index;
    }
    // The caller gets 0 here just as for a real first value; the only sign of failure is the new
    // entry in the problems.
    problem(column, messages::listUnknownValue(text, nearestValue(text, values), quotedList(values)));
    return 0;
}

std::int32_t Planner::flag(Column column, std::int32_t fallback) {
    const std::string& text = cell(column);
    if (text.empty()) return fallback;
    // Just these two texts count; a word such as "yes" is a problem and leaves the fallback.
    if (text == "0" || text == "1") return text == "1" ? 1 : 0;
    problem(column, std::string(messages::kListNotAFlag));
    return fallback;
}

void Planner::length(Column column, const std::string& text, std::size_t limit) {
    // A text of exactly the limit passes. A longer one is reported but kept whole, not cut.
    if (const std::size_t n = textLength(text); n > limit)
        problem(column, messages::textTooLong(kMeterListColumns[column], n, limit));
}

// Baud rate or parity of the row; an empty cell takes the row above's.
std::optional<std::int32_t> Planner::lineSetting(Column column, Texts values, std::optional<std::int32_t>& above) {
    if (!positions_[column]) return 0;  // reported once, with the header
    if (cell(column).empty()) return above;
    // An unknown text is remembered as index 0, so the empty cells below inherit it without
    // repeating the problem. Until some row gives a value, empty cells return nothing and row()
    // reports them.
    above = choice(column, values);
    return above;
}

// Keeps one group per line setting in the additions. node() relies on that when it compares group
// addresses to see whether a row is in the same group as the one above.
TBaud& Planner::group(std::int32_t baudrate, std::int32_t parity) {
    auto& groups = plan_.additions.groups;
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const auto& g) { return g->Baudrate == baudrate && g->Parity == parity; });
    return it != groups.end() ? **it : plan_.additions.addGroup(baudrate, parity);
}

// Runs for continuing rows too, where the result serves only for comparison, so their overlong
// texts and unknown values are reported as well.
TNodo Planner::makeNode(const NodeAddresses& addresses) {
    TNodo n;
    n.Type_ID = addresses.typeId;
    n.ID = addresses.id;
    n.Secondary_address = addresses.secondary;
    n.Descrizione = cell(kNodeDesc);
    length(kNodeDesc, n.Descrizione, kDescrizioneMaxLength);
    n.Desc_or_Field = choice(kLabel, kLabelTexts) == 1 ? kLabelByDataFields : kLabelByDescription;
    const std::pair<Column, std::string TNodo::*> fields[] = {
        {kUser, &TNodo::F1_User}, {kScale, &TNodo::F2_Scale}, {kFloor, &TNodo::F3_Floor}, {kFlat, &TNodo::F4_Flat}};
    // Runs parallel to `fields`: both must keep the same order.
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

// The node of the row. A row without node values continues the node above
// in the same group. A row with the address of the node above continues it
// when every node value it gives is that node's; otherwise it makes a new
// node, checked as the editor checks it, and a second meter at the address
// of the node above is an error of its own.
TNodo* Planner::node(TBaud& target, MeterListRow& out) {
    if (!positions_[kId] && !positions_[kSecondary]) return nullptr;  // reported once, with the header
    // Compares the group's address, so the same setting after rows of another group does not count
    // when a new node was made there in between.
    const bool continues = lastNode_ && lastGroup_ == &target;
    if (!anyOf(kKind, kVarList)) {
        if (!continues) {
            plan_.problems.push_back({line_, {}, std::string(messages::kListNodeWithoutAddress)});
            return nullptr;
        }
        out.node = lastNodeLabel_;
        return lastNode_;
    }
    // The editor's default kind is the primary address; a row that gives
    // only a secondary address means that one.
    const bool primary = cell(kKind).empty() ? !(cell(kId).empty() && !cell(kSecondary).empty())
                                             : choice(kKind, kKindTexts) == 0;
    // Only the address of the chosen kind appears in the preview and in the message, though both
    // cells go into the node.
    const std::string& address = primary ? cell(kId) : cell(kSecondary);
    const auto addresses = nodeAddressesOf({primary, cell(kId), cell(kSecondary)});
    TNodo made = makeNode(addresses);
    out.node = (primary ? "ID " : "Secondary ID ") + address + " - ";
    if (continues && lastNode_->Type_ID == addresses.typeId &&
        (primary ? lastNode_->ID == addresses.id : lastNode_->Secondary_address == addresses.secondary)) {
        // Say the node above has ID 5 and scale "A". A row with ID 5 and an empty scale continues
        // it, as empty cells are passed over; one with scale "B" fails here and is reported as a
        // second meter.
        const bool same = std::all_of(std::begin(kNodeColumns), std::end(kNodeColumns), [&](Column c) {
            return cell(c).empty() || agrees(c, made, *lastNode_);
        });
        if (same) {
            out.node = lastNodeLabel_;
            return lastNode_;
        }
        plan_.problems.push_back(
            {line_, {}, messages::listSecondMeter(address, lastNode_->Descrizione, lastNodeLine_)});
    } else {
        static const TBaud none;
        // Looks up the network's group with the same line setting; if there is none, the empty
        // `none` stands in and no address there is taken.
        const auto existing = std::find_if(network_.groups.begin(), network_.groups.end(), [&](const auto& g) {
            return g->Baudrate == target.Baudrate && g->Parity == target.Parity;
        });
        const TBaud& inNetwork = existing != network_.groups.end() ? **existing : none;
        auto refusal = checkNodeAddress(inNetwork, primary, cell(kId), cell(kSecondary));
        // The list's own nodes are asked only when the network raised nothing, so an address
        // yields one problem at most. This has to come before addNode, or the node would collide
        // with itself.
        if (!refusal) refusal = checkNodeAddress(target, primary, cell(kId), cell(kSecondary));
        if (refusal) problem(primary ? kId : kSecondary, std::string(*refusal));
    }
    // Reached after an address problem too: the node is added and becomes the one to continue, so
    // the variable rows below it do not each fail for want of a node.
    lastGroup_ = &target;
    lastNode_ = &target.addNode(std::move(made));
    lastNodeLine_ = line_;
    out.node += lastNode_->Descrizione;
    lastNodeLabel_ = out.node;
    ++plan_.nodes;
    return lastNode_;
}

void Planner::variable(TNodo& n, MeterListRow& out) {
    TVariabile v;
    v.Enable = flag(kEnable, 1) == 1;
    v.Desc = cell(kVarDesc);
    out.variable = v.Desc;
    // choice() returns 0 both for the first type and for an unknown text, so growth of the problem
    // list is what tells them apart.
    const std::size_t problemsBefore = plan_.problems.size();
    v.Type = choice(kType, kTypeOfDataTexts);
    // A text that is not a type is shown as the list gives it.
    out.type = plan_.problems.size() > problemsBefore ? cell(kType)
                                                      : std::string(kTypeOfDataTexts[static_cast<std::size_t>(v.Type)]);
    v.VIF_ASCII = cell(kVifAscii);
    v.Fun_Field = choice(kFunction, kFunctionFieldTexts);
    v.Dim = choice(kDim, kDataSizeTexts);
    v.Unit = choice(kUnit, kUnitTexts);
    v.VIFE = choice(kVife, kVifeTexts);
    // Empty numbers are 0, as in a new variable of the editor.
    const auto text = [&](Column c) -> std::string_view { return cell(c).empty() ? "0" : std::string_view(cell(c)); };
    // On the small device with a list by position, the position is checked and the storage number
    // and tariff are not; otherwise it is the other way round.
    const bool byPosition = small_ && n.Var_List_Type == kVarListByPosition;
    // Each field on its own, so that a row shows every problem it has.
    std::pair<Column, VariableEntry> checks[4];
    // Storage number and tariff are switched off everywhere first, then each entry turns on its
    // own field. Otherwise one bad field could surface under another column's name.
    for (auto& [column, entry] : checks) entry.storageNumberShown = entry.tariffShown = false;
    checks[0].first = kStorage;
    checks[0].second.storageNumberShown = !byPosition;
    checks[0].second.storageNumber = text(kStorage);
    checks[1].first = kTariff;
    checks[1].second.tariffShown = !byPosition;
    checks[1].second.tariff = text(kTariff);
    checks[2].first = kLength;
    // The length is judged together with the data size, so this entry carries both.
    checks[2].second.dim = v.Dim;
    checks[2].second.length = text(kLength);
    checks[3].first = kPosition;
    checks[3].second.positionChecked = byPosition;
    checks[3].second.position = text(kPosition);
    for (const auto& [column, entry] : checks)
        if (auto refusal = checkVariableEntry(entry)) problem(column, std::string(*refusal));
    // Text that does not parse becomes 0, and the variable is still added and counted, even if a
    // check above refused it.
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
    // Taken before the other columns are looked at, so a row holding nothing but a title counts;
    // later titles are passed over.
    if (!cell(kTitle).empty() && !plan_.title) plan_.title = cell(kTitle);
    const bool hasNode = anyOf(kKind, kVarList);
    const bool hasVariable = anyOf(kEnable, kPosition);
    if (anyOf(kBaud, kParity) || hasNode || hasVariable) {
        // Both settings are read before either is tested, so a parity given beside a missing baud
        // rate is still checked and remembered.
        const auto baudrate = lineSetting(kBaud, kBaudRateTexts, baudAbove_);
        const auto parity = lineSetting(kParity, kParityTexts, parityAbove_);
        if (!baudrate || !parity) {
            plan_.problems.push_back({line_, {}, std::string(messages::kListGroupEmpty)});
            plan_.rows.push_back(std::move(out));
            lastNode_ = nullptr;
            return;
        }
        // The group is made even if the node is then refused, which is also how a row with only a
        // line setting yields an empty group.
        TBaud& target = group(*baudrate, *parity);
        out.group = std::string(kBaudRateTexts[static_cast<std::size_t>(*baudrate)]) + " " +
                    std::string(kParityTexts[static_cast<std::size_t>(*parity)]);
        TNodo* n = hasNode || hasVariable ? node(target, out) : nullptr;
        if (n && hasVariable) variable(*n, out);
        // A row with only a line setting ends the node above: a following row with variable values
        // alone is then an error, even in the same group.
        if (!hasNode && !hasVariable) lastNode_ = nullptr;
    }
    // Blank rows are listed too, with just their line, so the preview has one entry per list row.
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
