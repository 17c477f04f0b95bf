/*
 * Converts the word table between flat rows of 52 texts and two lists of words, one per bus.
 * Reading the XML file and importing records both go through place, which picks the list by the
 * extdata field. The XML rows and the export both go through wordRow, which derives extdata again
 * from the list a word sits in, so a word does not carry its own bus.
 */
#include "core/gateway/emcyword.h"

namespace kelvaro::core::gateway {

namespace fs = std::filesystem;

// The views in names point into storage, so storage is static as well and must stay unchanged. Bit
// n has its names at 4 + 3n to 6 + 3n, which makes 49 to 51 for bit 15; place and wordRow depend
// on this layout.
const std::vector<std::string_view>& wordAttributes() {
    static const std::vector<std::string> storage = [] {
        std::vector<std::string> names{"index_addrm", "subindex", "extdata", "devid"};
        for (int n = 0; n < kWordBits; ++n) {
            const std::string bit = "bit" + std::to_string(n);
            names.push_back(bit + "_b0");
            names.push_back(bit + "_b1");
            names.push_back(bit + "_poscomp");
        }
        return names;
    }();
    static const std::vector<std::string_view> names(storage.begin(), storage.end());
    return names;
}

// Counting on from the last word instead of using the size avoids a repeat after a deletion:
// numbers 0 and 2 give 3, where the size would give 2 again.
int nextWordNumber(const std::vector<TClWEmcy>& tab) {
    return tab.empty() ? 0 : tab.back().number + 1;
}

// Position 40 is word 2, part 6, which is bit 5: two words take 34 items and 6 remain.
TreeItem treeItemAt(std::size_t position) {
    return TreeItem{position / kTreeItemsPerWord, static_cast<int>(position % kTreeItemsPerWord)};
}

// Only a byte2 of 0 to 15 comes back the same from splitPoscomp: 3 and 5 give "53", which splits
// into 3 and 5 again.
std::string composePoscomp(std::int64_t byte1, std::int64_t byte2) {
    return std::to_string(static_cast<std::uint16_t>(byte1 * 16 + byte2));
}

std::optional<std::pair<int, int>> splitPoscomp(std::string_view poscomp) {
    const auto value = parseKey(poscomp);
    if (!value) return std::nullopt;
    const int word = static_cast<std::uint16_t>(*value);
    return std::pair{word / 16, word % 16};
}

namespace {

enum class Placed { Ok, Dropped, Fault };

constexpr std::size_t kExtdata = 2;

Placed place(WordTables& tables, const Row& values, bool checkPoscomp) {
    if (values.size() < wordAttributes().size()) return Placed::Fault;
    const auto extdata = parseKey(values[kExtdata]);
    if (!extdata) return Placed::Fault;
    TClWEmcy word;
    word.index_addrm = values[0];
    word.subindex = values[1];
    word.devid = values[3];
    for (int n = 0; n < kWordBits; ++n) {
        ClEbm& bit = word.bits[n];
        bit.b0 = values[4 + 3 * n];
        bit.b1 = values[5 + 3 * n];
        bit.poscomp = values[6 + 3 * n];
        // A bit never set in the editor carries an empty poscomp; the editor
        // writes it so, so it must read back.
        if (checkPoscomp && !bit.poscomp.empty() && !parseKey(bit.poscomp)) return Placed::Fault;
    }
    // Tested after the poscomp loop, so on reading the file a bad poscomp is a fault even in a row
    // that would be dropped here.
    if (*extdata != 0 && *extdata != 1) return Placed::Dropped;
    std::vector<TClWEmcy>& tab = *extdata == 0 ? tables.a : tables.b;
    word.number = nextWordNumber(tab);
    tab.push_back(std::move(word));
    return Placed::Ok;
}

}  // namespace

WordRead readWords(const fs::path& projectDir) {
    WordRead result;
    result.status = readTableRows(tableFile(projectDir, kWordTable), wordAttributes(), [&](const Row& row) {
        return place(result.tables, row, true) != Placed::Fault;
    });
    return result;
}

bool wordKeysAccepted(const std::vector<TClWEmcy>& tab, std::string_view index, std::string_view subindex,
                      std::string_view devid, std::optional<std::size_t> except) {
    if (index.empty() || subindex.empty() || devid.empty()) return false;
    for (std::size_t i = 0; i < tab.size(); ++i) {
        if (except && *except == i) continue;
        // Texts are compared as they stand: "16" and "0x10" differ here, although sortedOrder
        // converts both to 16 and treats them as equal.
        if (tab[i].index_addrm == index && tab[i].subindex == subindex && tab[i].devid == devid) return false;
    }
    return true;
}

namespace {

Row wordRow(const TClWEmcy& word, bool isB) {
    Row row{word.index_addrm, word.subindex, isB ? "1" : "0", word.devid};
    for (const ClEbm& bit : word.bits) {
        row.push_back(bit.b0);
        row.push_back(bit.b1);
        row.push_back(bit.poscomp);
    }
    return row;
}

}  // namespace

Result<std::vector<Row>> wordXmlRows(const WordTables& tables) {
    std::vector<Row> out;
    for (const bool isB : {false, true}) {
        const std::vector<TClWEmcy>& tab = isB ? tables.b : tables.a;
        std::vector<std::vector<std::string>> keys;
        for (const TClWEmcy& word : tab) keys.push_back({word.devid, word.index_addrm, word.subindex});
        auto order = sortedOrder(keys, Ties::LastFirst);
        if (!order) return std::unexpected(order.error());
        for (std::size_t i : *order) out.push_back(wordRow(tab[i], isB));
    }
    return out;
}

Result<void> writeWords(const fs::path& projectDir, const WordTables& tables) {
    return writeTableRows(projectDir, kWordTable, wordAttributes(), wordXmlRows(tables));
}

std::vector<Row> wordCsvLines(const WordTables& tables) {
    std::vector<Row> lines;
    for (const TClWEmcy& word : tables.a) lines.push_back(wordRow(word, false));
    for (const TClWEmcy& word : tables.b) lines.push_back(wordRow(word, true));
    return lines;
}

WordTables importWords(const std::vector<Row>& records) {
    WordTables tables;
    for (const Row& record : records) {
        // A poscomp is taken unchecked here; splitPoscomp returns nothing for one that is not a
        // number.
        if (place(tables, record, false) == Placed::Fault) break;
    }
    return tables;
}

}  // namespace kelvaro::core::gateway
