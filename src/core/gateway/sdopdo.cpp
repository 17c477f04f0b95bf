/*
 * Loads, checks and writes back the SDO definitions stored under the PDOs of two tabs. Loading has
 * a fixed order, because placeStored finds its target by position in the PDO lists and these must
 * be filled first. The nrpdo text carries both tab and position; nrpdoOf builds that value and
 * placeStored takes it apart. Saving and CSV export walk the same tables, but only the XML rows
 * are sorted.
 */
#include "core/gateway/sdopdo.h"

#include "core/gateway/messages.h"
#include "core/gateway/rpdodef.h"

namespace kelvaro::core::gateway {

namespace fs = std::filesystem;

const std::vector<std::string_view>& storePdoAttributes() {
    static const std::vector<std::string_view> names{"index", "subindex", "nrpdo", "poscomp"};
    return names;
}

// PDO 3 becomes 3 on CanA and 131 on CanB. Numbers have to stay within 1 to 127 for the 0x7F and
// 0x80 masks of placeStored to give the same pair back.
int nrpdoOf(int number, bool tabB) { return number + (tabB ? 128 : 0); }

// High 3 and low 5 give 3 * 16 + 5, so "53", which byteChoices splits into (3, 5) again.
std::string poscompOf(int high, int low) { return std::to_string(high * 16 + low); }

std::pair<int, int> byteChoices(std::string_view poscomp) {
    const auto value = parseKey(poscomp);
    if (!value) return {0, 0};
    return {static_cast<int>((*value / 16) % 16), static_cast<int>(*value % 16)};
}

Result<bool> placeStored(StorePdoTables& tables, std::string_view nrpdo, TClSdo sdo) {
    const auto value = parseKey(nrpdo);
    if (!value) return fail(ErrorKind::InvalidValue, notAnInteger(nrpdo));
    // For 131 the low seven bits give number 3, and bit 7 below selects tables.b. Higher bits are
    // ignored.
    const std::int64_t number = *value & 0x7F;
    if (number == 0) return fail(ErrorKind::InvalidValue, msg::kErrorReadingSdoPdoXml);
    StorePdoTab& tab = (*value & 0x80) ? tables.b : tables.a;
    // A number past the list is a value of false, not an error, so both callers carry on with the
    // next definition.
    if (number > static_cast<std::int64_t>(tab.pdos.size())) return false;
    tab.pdos[static_cast<std::size_t>(number - 1)].sdos.push_back(std::move(sdo));
    return true;
}

StorePdoOpen openStorePdo(const fs::path& projectDir) {
    StorePdoOpen result;
    StorePdoTables& tables = result.tables;
    auto report = [&](ReadStatus status, const char* missing, const char* failed) {
        if (status == ReadStatus::Missing) result.messages.emplace_back(missing);
        if (status == ReadStatus::Failed) result.messages.emplace_back(failed);
    };

    // The SDOs of sdo.xml: bit 0 of conf gives the tab.
    report(readTableRows(tableFile(projectDir, kSdoTable), {"conf", "IndexA", "SubindexA"},
                         [&](const Row& row) {
                             const auto conf = parseKey(row[0]);
                             if (!conf) return false;
                             ((*conf & 1) ? tables.b : tables.a).sdoEntries.push_back(SdoKey{row[1], row[2]});
                             return true;
                         }),
           msg::kSdoXmlNotFound, msg::kErrorReadingSdoXml);

    // The PDOs of rpdodef.xml: bit 1 of en_bypass clear for CanA.
    report(readTableRows(tableFile(projectDir, kRpdoTable), {"cobid", "en_bypass"},
                         [&](const Row& row) {
                             const auto bypass = parseKey(row[1]);
                             if (!bypass) return false;
                             StorePdoTab& tab = (*bypass & 2) ? tables.b : tables.a;
                             // The size is read before the push, so the first PDO of a tab gets
                             // number 1 and pdos[number - 1] is the PDO itself. placeStored
                             // depends on that.
                             tab.pdos.push_back(TClPdo{row[0], static_cast<int>(tab.pdos.size()) + 1, {}});
                             return true;
                         }),
           msg::kPdoXmlNotFound, msg::kErrorReadingPdoXml);

    // Against empty PDO lists placeStored would drop each valid definition without a message, so
    // this reading comes last.
    report(readTableRows(tableFile(projectDir, kStorePdoTable), storePdoAttributes(),
                         [&](const Row& row) {
                             // has_value() is also true for a Result that holds false; only an
                             // error makes the row count as bad.
                             return placeStored(tables, row[2], TClSdo{row[0], row[1], row[3]}).has_value();
                         }),
           msg::kSdoPdoXmlNotFound, msg::kErrorReadingSdoPdoXml);
    return result;
}

Result<std::optional<std::string>> validateSdo(const StorePdoTab& tab, std::string_view index,
                                               std::string_view subindex,
                                               std::optional<std::pair<std::size_t, std::size_t>> except) {
    const auto wantIndex = parseKey(index);
    if (!wantIndex) return std::unexpected(wantIndex.error());
    const auto wantSub = parseKey(subindex);
    if (!wantSub) return std::unexpected(wantSub.error());
    // Keys are compared as parsed numbers, not as text. A stored key that does not parse matches
    // nothing, while a wanted key that does not parse has already returned its error above.
    auto same = [&](std::string_view i, std::string_view s) {
        const auto vi = parseKey(i);
        const auto vs = parseKey(s);
        return vi && vs && *vi == *wantIndex && *vs == *wantSub;
    };
    for (const SdoKey& sdo : tab.sdoEntries) {
        if (same(sdo.index, sdo.subindex)) return std::optional<std::string>(msg::kSdoAlreadyExists);
    }
    for (std::size_t p = 0; p < tab.pdos.size(); ++p) {
        for (std::size_t e = 0; e < tab.pdos[p].sdos.size(); ++e) {
            // Without this, an entry saved with its index and subindex unchanged would collide
            // with itself.
            if (except && except->first == p && except->second == e) continue;
            const TClSdo& sdo = tab.pdos[p].sdos[e];
            if (same(sdo.index, sdo.subindex)) return std::optional<std::string>(msg::kIndexOrSubindexNotValid);
        }
    }
    return std::optional<std::string>();
}

Result<std::vector<Row>> storePdoXmlRows(const StorePdoTables& tables) {
    std::vector<Row> out;
    for (const bool isB : {false, true}) {
        std::vector<Row> rows;
        std::vector<std::vector<std::string>> keys;
        for (const TClPdo& pdo : (isB ? tables.b : tables.a).pdos) {
            for (const TClSdo& sdo : pdo.sdos) {
                rows.push_back({sdo.index, sdo.subindex, std::to_string(nrpdoOf(pdo.number, isB)), sdo.poscomp});
                keys.push_back({sdo.index, sdo.subindex});
            }
        }
        auto order = sortedOrder(keys, Ties::Stable);
        if (!order) return std::unexpected(order.error());
        // rows and keys are filled in step, so a position in the order picks the matching row.
        // Rows are moved out, so a position may be used only once.
        for (std::size_t i : *order) out.push_back(std::move(rows[i]));
    }
    return out;
}

Result<void> writeStorePdo(const fs::path& projectDir, const StorePdoTables& tables) {
    return writeTableRows(projectDir, kStorePdoTable, storePdoAttributes(), storePdoXmlRows(tables));
}

std::vector<Row> storePdoCsvLines(const StorePdoTables& tables) {
    std::vector<Row> lines;
    for (const bool isB : {false, true}) {
        for (const TClPdo& pdo : (isB ? tables.b : tables.a).pdos) {
            for (const TClSdo& sdo : pdo.sdos) {
                // The column order is the one importStorePdo reads by position.
                lines.push_back({sdo.index, sdo.subindex, std::to_string(nrpdoOf(pdo.number, isB)), sdo.poscomp});
            }
        }
    }
    return lines;
}

void importStorePdo(StorePdoTables& tables, const std::vector<Row>& records) {
    // Only the definitions go; the PDO lists stay as targets for placeStored. Clearing comes
    // before the first record is looked at, so a bad first record leaves no definitions.
    for (StorePdoTab* tab : {&tables.a, &tables.b}) {
        for (TClPdo& pdo : tab->pdos) pdo.sdos.clear();
    }
    for (const Row& record : records) {
        if (record.size() < 4) break;
        // This tests the Result, not the bool inside it: an error ends the import, a dropped
        // definition does not. Records placed before the end are kept.
        if (!placeStored(tables, record[2], TClSdo{record[0], record[1], record[3]})) break;
    }
}

}  // namespace kelvaro::core::gateway
