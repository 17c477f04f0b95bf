#include "core/mbus/meter_list.h"

#include <algorithm>
#include <cctype>

#include "core/gateway/xls_sheet.h"
#include "core/mbus/checks.h"
#include "core/mbus/csv_text.h"
#include "core/mbus/messages.h"
#include "core/mbus/value_tables.h"
#include "core/util/atomic_file.h"
#include "core/util/int_parse.h"
#include "core/util/path_text.h"

namespace kelvaro::core::mbus {

namespace fs = std::filesystem;

namespace {

std::string lowerTrimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::size_t> columnOf(std::string_view name) {
    const std::string wanted = lowerTrimmed(name);
    for (std::size_t i = 0; i < kMeterListColumns.size(); ++i)
        if (lowerTrimmed(kMeterListColumns[i]) == wanted) return i;
    return std::nullopt;
}

// The index of a text in a table: exact first, then without case and blanks
// at either end (some table texts end in a blank that a spreadsheet drops).
template <std::size_t N>
std::optional<std::int32_t> indexOf(const std::array<std::string_view, N>& table, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == text) return static_cast<std::int32_t>(i);
    const std::string wanted = lowerTrimmed(text);
    for (std::size_t i = 0; i < N; ++i)
        if (lowerTrimmed(table[i]) == wanted) return static_cast<std::int32_t>(i);
    return std::nullopt;
}

template <std::size_t N>
std::string textOf(const std::array<std::string_view, N>& table, std::int32_t index) {
    if (auto text = tableText(table, index)) return std::string(*text);
    return std::to_string(index);
}

}  // namespace

MeterListTable meterListFromCsv(std::string_view bytes) {
    CsvTable csv = parseCsv(bytes);
    MeterListTable table;
    for (auto& p : csv.problems) table.readProblems.emplace_back(p.line, std::move(p.message));
    if (csv.rows.empty()) return table;
    table.header = std::move(csv.rows.front());
    table.rows.assign(std::make_move_iterator(csv.rows.begin() + 1), std::make_move_iterator(csv.rows.end()));
    table.lines.assign(csv.lines.begin() + 1, csv.lines.end());
    return table;
}

namespace {

Result<MeterListTable> meterListFromWorkbook(const fs::path& file) {
    auto read = gateway::readSheet(file, "meters");
    // A damaged workbook is refused whole: its rows are not half imported.
    if (read.error) return std::unexpected(*read.error);
    const gateway::Sheet& sheet = read.value;
    if (!sheet.found) return fail(ErrorKind::NotFound, util::utf8FromPath(file) + ": " + std::string(messages::kListNoSheet));
    MeterListTable table;
    std::size_t first = 0;
    const auto named = [](const std::vector<std::string>& row) {
        return std::count_if(row.begin(), row.end(), [](const std::string& c) { return columnOf(c).has_value(); });
    };
    if (!sheet.records.empty() && named(sheet.records.front()) >= 2) {
        table.header = sheet.records.front();
        first = 1;
    } else {
        table.header.assign(kMeterListColumns.begin(), kMeterListColumns.end());
    }
    for (std::size_t r = first; r < sheet.records.size(); ++r) {
        const auto& record = sheet.records[r];
        if (std::all_of(record.begin(), record.end(), [](const std::string& c) { return c.empty(); })) continue;
        table.rows.push_back(record);
        table.lines.push_back(r + 2);  // the sheet's row number: its first row is the title
    }
    return table;
}

}  // namespace

Result<MeterListTable> readMeterList(const fs::path& file) {
    if (lowerTrimmed(util::utf8FromPath(file.extension())) == ".xls") return meterListFromWorkbook(file);
    auto bytes = util::readFile(file);
    if (!bytes) return std::unexpected(bytes.error());
    return meterListFromCsv(*bytes);
}

std::vector<std::vector<std::string>> meterListRows(const TMBusNetwork& network) {
    std::vector<std::vector<std::string>> rows;
    rows.emplace_back(kMeterListColumns.begin(), kMeterListColumns.end());
    std::string title = network.Title;
    const auto row = [&](const TBaud& g, const TNodo* n, const TVariabile* v) {
        std::vector<std::string> r{std::exchange(title, {}), textOf(kBaudRateTexts, g.Baudrate),
                                   textOf(kParityTexts, g.Parity)};
        if (n) {
            r.insert(r.end(), {std::string(n->Type_ID == kAddressPrimary ? kListPrimary : kListSecondary),
                               std::to_string(n->ID), std::to_string(n->Secondary_address), n->Descrizione,
                               std::string(n->Desc_or_Field == kLabelByDescription ? kListByDescription : kListByData),
                               n->F1_User, n->F2_Scale, n->F3_Floor, n->F4_Flat, std::to_string(n->Send_SND_NKE),
                               std::to_string(n->Reset_App), textOf(kVarListTypeTexts, n->Var_List_Type)});
        }
        if (v) {
            r.insert(r.end(), {v->Enable ? "1" : "0", v->Desc, textOf(kTypeOfDataTexts, v->Type), v->VIF_ASCII,
                               textOf(kFunctionFieldTexts, v->Fun_Field), textOf(kDataSizeTexts, v->Dim),
                               std::to_string(v->Length), textOf(kUnitTexts, v->Unit), std::to_string(v->StoNumber),
                               std::to_string(v->Tariff), textOf(kVifeTexts, v->VIFE), std::to_string(v->Position)});
        }
        r.resize(kMeterListColumns.size());
        rows.push_back(std::move(r));
    };
    for (const auto& g : network.groups) {
        if (g->nodes.empty()) row(*g, nullptr, nullptr);
        for (const auto& n : g->nodes) {
            if (n->variables.empty()) row(*g, n.get(), nullptr);
            for (const auto& v : n->variables) row(*g, n.get(), v.get());
        }
    }
    if (!title.empty()) rows.push_back({title});  // a title without groups
    return rows;
}

std::string meterListCsv(const TMBusNetwork& network) { return formatCsv(meterListRows(network)); }

void mergeInto(TMBusNetwork& network, MeterListPlan plan) {
    if (plan.title && network.Title.empty()) network.Title = *plan.title;
    for (auto& added : plan.additions.groups) {
        auto it = std::find_if(network.groups.begin(), network.groups.end(), [&](const auto& g) {
            return g->Baudrate == added->Baudrate && g->Parity == added->Parity;
        });
        if (it == network.groups.end()) {
            network.groups.push_back(std::move(added));
            continue;
        }
        for (auto& node : added->nodes) (*it)->nodes.push_back(std::move(node));
    }
}

}  // namespace kelvaro::core::mbus
