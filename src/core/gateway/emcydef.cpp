/*
 * Converts Emcy entries between the two direction lists in memory, the rows of the project's table
 * and CSV records. Each row carries the texts followed by one number that packs the enabled flag,
 * the alias and the direction; bypassSet packs it, and place unpacks it to choose the list.
 * Reading and importing share place but treat empty texts and bad rows differently.
 */
#include "core/gateway/emcydef.h"

namespace kelvaro::core::gateway {

namespace fs = std::filesystem;

// The order is the layout of a row: place takes the first kEmcyTexts values as texts and the next
// one as the packed number.
const std::vector<std::string_view>& emcyAttributes() {
    static const std::vector<std::string_view> names{
        "id_dev",       "mask_eq_ec",   "mask_eq_er",   "mask_eq_m1",   "mask_eq_m2",   "mask_eq_m3",
        "enmask_eq_ec", "enmask_eq_er", "enmask_eq_m1", "enmask_eq_m2", "enmask_eq_m3", "bypass_set"};
    return names;
}

int bypassSet(const TClEmcy& entry, bool directionB) {
    // Alias 5, enabled, in direction B gives 10 + 1 + 32 = 43. The alias has to stay within 0 to
    // 15, since 16 would already set the direction's bit.
    return entry.alias * 2 + (entry.enabled ? 1 : 0) + (directionB ? 32 : 0);
}

BypassBits decodeBypass(std::int64_t bypass) {
    // Reverses bypassSet: 43 is odd, so enabled; 43 / 2 = 21 and 21 % 16 = 5 is the alias; bit 32
    // is set, so direction B. Higher bits are ignored.
    return BypassBits{(bypass & 1) != 0, static_cast<int>((bypass / 2) % 16), (bypass & 32) != 0};
}

void fillEmptyTexts(TClEmcy& entry) {
    for (std::string& text : entry.texts) {
        if (text.empty()) text.push_back('0');
    }
}

namespace {

// Makes an entry from a row or record and appends it to its direction's list.
bool place(EmcyTables& tables, const Row& values, bool fillEmpty) {
    // A short row or an unreadable number is refused before anything is appended; values beyond
    // the packed number are ignored.
    if (values.size() < kEmcyTexts + 1) return false;
    const auto bypass = parseKey(values[kEmcyTexts]);
    if (!bypass) return false;
    TClEmcy entry;
    for (std::size_t i = 0; i < kEmcyTexts; ++i) entry.texts[i] = values[i];
    if (fillEmpty) fillEmptyTexts(entry);
    const BypassBits bits = decodeBypass(*bypass);
    entry.enabled = bits.enabled;
    entry.alias = bits.alias;
    (bits.directionB ? tables.b : tables.a).push_back(std::move(entry));
    return true;
}

}  // namespace

EmcyRead readEmcy(const fs::path& projectDir) {
    EmcyRead result;
    // A mask missing from a row reads as "0" like an empty one; without
    // bypass_set the row has no direction and the reading fails.
    static const std::vector<std::string_view> texts(emcyAttributes().begin(),
                                                     emcyAttributes().begin() + kEmcyTexts);
    // Rows enter the tables while they are read, so the status has to be looked at before the
    // tables are used.
    result.status = readTableRows(
        tableFile(projectDir, kEmcyTable), emcyAttributes(),
        [&](const Row& row) { return place(result.tables, row, true); }, texts);
    return result;
}

bool emcyIdAccepted(const std::vector<TClEmcy>& tab, std::string_view id, std::optional<std::size_t> except) {
    if (id.empty()) return false;
    for (std::size_t i = 0; i < tab.size(); ++i) {
        // An entry being edited may keep its own id; pass its index as except.
        if (except && *except == i) continue;
        if (tab[i].id() == id) return false;
    }
    return true;
}

Result<std::vector<Row>> emcyXmlRows(const EmcyTables& tables) {
    std::vector<Row> out;
    // Each direction is sorted by id on its own, A before B. If either cannot be ordered, the
    // error is returned instead of rows.
    for (const bool isB : {false, true}) {
        const std::vector<TClEmcy>& tab = isB ? tables.b : tables.a;
        std::vector<std::vector<std::string>> keys;
        for (const TClEmcy& entry : tab) keys.push_back({entry.id()});
        auto order = sortedOrder(keys, Ties::LastFirst);
        if (!order) return std::unexpected(order.error());
        for (std::size_t i : *order) {
            Row row(tab[i].texts.begin(), tab[i].texts.end());
            row.push_back(std::to_string(bypassSet(tab[i], isB)));
            out.push_back(std::move(row));
        }
    }
    return out;
}

Result<void> writeEmcy(const fs::path& projectDir, const EmcyTables& tables) {
    return writeTableRows(projectDir, kEmcyTable, emcyAttributes(), emcyXmlRows(tables));
}

std::vector<Row> emcyCsvLines(const EmcyTables& tables) {
    std::vector<Row> lines;
    // Keeps the order of the lists, unlike the sorted rows of emcyXmlRows.
    for (const bool isB : {false, true}) {
        for (const TClEmcy& entry : isB ? tables.b : tables.a) {
            Row line(entry.texts.begin(), entry.texts.end());
            line.push_back(std::to_string(bypassSet(entry, isB)));
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

EmcyTables importEmcy(const std::vector<Row>& records) {
    EmcyTables tables;
    for (const Row& record : records) {
        // The first bad record ends the import: of three records with a short second one, only the
        // first is kept. Empty texts stay empty here.
        if (!place(tables, record, false)) break;
    }
    return tables;
}

}  // namespace kelvaro::core::gateway
