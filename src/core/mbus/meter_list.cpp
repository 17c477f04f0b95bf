/*
 * Converts between a network and a flat table of text, for import and export. readMeterList takes
 * the CSV or the workbook path, and both end in the same MeterListTable of header, rows and source
 * line numbers. The order of kMeterListColumns ties the code together: kOtherNames refers to
 * columns by index and meterListRows fills its cells by position, so moving a column means
 * changing both. mergeInto moves the groups and nodes of a finished plan into a network.
 */
#include "core/mbus/meter_list.h"

#include <algorithm>
#include <cctype>

#include "core/gateway/xls_sheet.h"
#include "core/mbus/checks.h"
#include "core/mbus/csv_text.h"
#include "core/mbus/messages.h"
#include "core/mbus/value_tables.h"
#include "core/util/file_read.h"
#include "core/util/int_parse.h"
#include "core/util/path_text.h"

namespace kelvaro::core::mbus {

namespace fs = std::filesystem;

namespace {

// The casts matter: bytes of UTF-8 beyond ASCII can be negative as char, and std::isspace and
// std::tolower are undefined for such values.
std::string lowerTrimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Other names of the columns, as meterListKey gives them.
struct OtherName {
    // Must already be in the form meterListKey returns, lower-case letters and digits without
    // blanks or hyphens, or it never matches.
    std::string_view key;
    // Index into kMeterListColumns.
    std::size_t column;
};
// German words stand here in two spellings where both occur: "Parität" gives "paritaet", while
// "Paritat" typed without the dots gives "paritat". The first match wins, so a key repeated
// further down would have no effect.
constexpr OtherName kOtherNames[] = {
    {"titel", 0}, {"networktitle", 0}, {"netzwerktitel", 0},
    {"baud", 1}, {"bitrate", 1}, {"speed", 1}, {"uebertragungsrate", 1},
    {"paritaet", 2}, {"paritat", 2}, {"paritybit", 2},
    {"addresskind", 3}, {"addresstype", 3}, {"adressart", 3}, {"adresstyp", 3}, {"kind", 3},
    {"id", 4}, {"address", 4}, {"adresse", 4}, {"primaryaddress", 4}, {"primary", 4}, {"primaeradresse", 4},
    {"primaradresse", 4}, {"mbusaddress", 4}, {"mbusadresse", 4}, {"idnode", 4}, {"nodeid", 4},
    {"secondary", 5}, {"secondaryid", 5}, {"sekundaeradresse", 5}, {"sekundaradresse", 5}, {"secaddress", 5},
    {"description", 6}, {"beschreibung", 6}, {"bezeichnung", 6}, {"name", 6}, {"nodename", 6}, {"meter", 6},
    {"metername", 6}, {"zaehler", 6}, {"zaehlername", 6},
    {"beschriftung", 7},
    {"benutzer", 8}, {"nutzer", 8}, {"mieter", 8},
    {"scala", 9}, {"staircase", 9}, {"treppe", 9}, {"stiege", 9}, {"aufgang", 9},
    {"etage", 10}, {"stockwerk", 10}, {"geschoss", 10}, {"piano", 10},
    {"wohnung", 11}, {"apartment", 11}, {"whg", 11}, {"interno", 11},
    {"sndnke", 12},
    {"resetapp", 13}, {"sendresetapplication", 13},
    {"varlist", 14}, {"variablenliste", 14},
    {"enable", 15}, {"enabled", 15}, {"aktiv", 15}, {"active", 15},
    {"variable", 16}, {"variablename", 16}, {"variablenbeschreibung", 16}, {"variablenname", 16},
    {"wert", 16}, {"messwert", 16}, {"value", 16},
    {"type", 17}, {"datatype", 17}, {"datentyp", 17}, {"typ", 17}, {"quantity", 17}, {"messgroesse", 17},
    {"vifascii", 18}, {"vifasciitext", 18},
    {"function", 19}, {"funktion", 19}, {"funktionsfeld", 19},
    {"dim", 20}, {"datasize", 20}, {"size", 20}, {"bits", 20}, {"datengroesse", 20},
    {"laenge", 21}, {"lange", 21},
    {"einheit", 22}, {"subunit", 22},
    {"storagenumber", 23}, {"storage", 23}, {"speichernummer", 23}, {"speicher", 23},
    {"tarif", 24},
    {"pos", 26},
};

// An index without a text in the table is written as its number, so the value still shows in the
// list.
template <std::size_t N>
std::string textOf(const std::array<std::string_view, N>& table, std::int32_t index) {
    if (auto text = tableText(table, index)) return std::string(*text);
    return std::to_string(index);
}

}  // namespace

// Makes headings comparable whatever their case, blanks and punctuation: "ID Node M-Bus" gives
// "idnodembus". UTF-8 writes the German umlauts and ß as C3 and a second byte, so
// "Übertragungsrate", which starts with C3 9C, gives "uebertragungsrate". Other characters beyond
// ASCII are dropped, and a text without letters or digits gives an empty key.
std::string meterListKey(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c)) {
            out += static_cast<char>(std::tolower(c));
        } else if (c == 0xC3 && i + 1 < text.size()) {
            // The increment consumes the second byte even when no case matches, so it is not
            // looked at again as a character of its own.
            switch (static_cast<unsigned char>(text[++i])) {
                case 0xA4: case 0x84: out += "ae"; break;
                case 0xB6: case 0x96: out += "oe"; break;
                case 0xBC: case 0x9C: out += "ue"; break;
                case 0x9F: out += "ss"; break;
                default: break;
            }
        }
    }
    return out;
}

// The proper column names are tried before the other names, so an entry in kOtherNames cannot take
// a heading away from the column that bears it.
std::optional<std::size_t> meterListColumnOf(std::string_view header) {
    const std::string key = meterListKey(header);
    if (key.empty()) return std::nullopt;
    for (std::size_t i = 0; i < kMeterListColumns.size(); ++i)
        if (meterListKey(kMeterListColumns[i]) == key) return i;
    for (const auto& other : kOtherNames)
        if (other.key == key) return other.column;
    return std::nullopt;
}

std::size_t MeterListPlan::errorCount() const {
    return static_cast<std::size_t>(std::count_if(problems.begin(), problems.end(), [](const auto& p) { return !p.warning; }));
}

// The first row filed by parseCsv becomes the header and the others are data, with rows and lines
// kept parallel: rows[i] starts on lines[i]. Text without any rows is no error; the table then
// holds at most readProblems.
Result<MeterListTable> meterListFromCsv(std::string_view bytes) {
    CsvTable csv = parseCsv(bytes);
    if (!csv.refused.empty()) return fail(ErrorKind::Refused, std::string(csv.refused));
    MeterListTable table;
    for (auto& p : csv.problems) table.readProblems.emplace_back(p.line, std::move(p.message));
    if (csv.rows.empty()) return table;
    table.header = std::move(csv.rows.front());
    table.headerLine = csv.lines.front();
    // Starts at the second row because the first has already been moved into the header.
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
        return std::count_if(row.begin(), row.end(), [](const std::string& c) { return meterListColumnOf(c).has_value(); });
    };
    // Two cells must name a column before the first record counts as a header. A single match can
    // be chance: a node described as "Meter" matches one of the other names.
    if (!sheet.records.empty() && named(sheet.records.front()) >= 2) {
        table.header = sheet.records.front();
        table.headerLine = 2;
        first = 1;
    } else {
        // Without a header the cells are taken to stand in the standard column order, and the
        // first record is read as data.
        table.header.assign(kMeterListColumns.begin(), kMeterListColumns.end());
        table.headerLine = 0;
    }
    for (std::size_t r = first; r < sheet.records.size(); ++r) {
        const auto& record = sheet.records[r];
        // A skipped record still advances r, so later rows keep their true numbers in the sheet:
        // record 3 is row 5 whether or not record 2 was blank.
        if (std::all_of(record.begin(), record.end(), [](const std::string& c) { return c.empty(); })) continue;
        table.rows.push_back(record);
        table.lines.push_back(r + 2);  // the sheet's row number: its first row is the title
    }
    return table;
}

}  // namespace

Result<MeterListTable> readMeterList(const fs::path& file) {
    using namespace std::string_view_literals;
    // Compared in lower case, so ".XLS" takes this path too.
    if (lowerTrimmed(util::utf8FromPath(file.extension())) == ".xls") return meterListFromWorkbook(file);
    auto bytes = util::readFile(file);
    if (!bytes) return std::unexpected(bytes.error());
    // A workbook saved under another name is read as the workbook it is.
    if (bytes->starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return meterListFromWorkbook(file);
    auto table = meterListFromCsv(*bytes);
    // meterListFromCsv sees only bytes, so the path is put before its message here; the kind of
    // error is kept.
    if (!table) return fail(table.error().kind, util::utf8FromPath(file) + ": " + table.error().message);
    return table;
}

// The first row holds the column names. After it comes one row for each variable, repeating the
// cells of its group and node: a node with three variables gives three rows.
std::vector<std::vector<std::string>> meterListRows(const TMBusNetwork& network) {
    std::vector<std::vector<std::string>> rows;
    rows.emplace_back(kMeterListColumns.begin(), kMeterListColumns.end());
    std::string title = network.Title;
    // Cells are appended by position, 3 for the group, 12 for the node and 12 for the variable. A
    // variable must therefore come with its node, or its cells would land in the node's columns.
    const auto row = [&](const TBaud& g, const TNodo* n, const TVariabile* v) {
        // std::exchange empties title as it is used, so only the first row carries it.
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
        // Fills up the rows of groups and nodes with empty cells, so they are as wide as the
        // header.
        r.resize(kMeterListColumns.size());
        rows.push_back(std::move(r));
    };
    for (const auto& g : network.groups) {
        // A group without nodes gets a row of its own, as does a node without variables below;
        // otherwise neither would appear in the list.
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

// Takes the plan by value because its groups and nodes are moved out. Addresses are not compared
// here, so the plan must already hold nodes that fit the groups they join.
void mergeInto(TMBusNetwork& network, MeterListPlan plan) {
    // A title the network already has wins over the one in the list.
    if (plan.title && network.Title.empty()) network.Title = *plan.title;
    for (auto& added : plan.additions.groups) {
        // Baud rate and parity together identify a group, as in checkGroup, so nodes for an
        // existing pair join that group and no second one is made.
        auto it = std::find_if(network.groups.begin(), network.groups.end(), [&](const auto& g) {
            return g->Baudrate == added->Baudrate && g->Parity == added->Parity;
        });
        if (it == network.groups.end()) {
            // The whole group moves over with its nodes. The loop must then continue, since
            // `added` no longer owns a group and `it` still marks the old end.
            network.groups.push_back(std::move(added));
            continue;
        }
        for (auto& node : added->nodes) (*it)->nodes.push_back(std::move(node));
    }
}

}  // namespace kelvaro::core::mbus
