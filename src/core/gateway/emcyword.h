#pragma once

// The EMCY word definitions emcyword: 16-bit words that the gateway keeps in
// an SDO object of one bus, built from the emergency messages of a device on
// the other bus.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/gateway/gateway_table.h"

namespace kelvaro::core::gateway {

inline constexpr std::string_view kWordTable = "emcyword";
// index_addrm, subindex, extdata, devid, then bitN_b0, bitN_b1,
// bitN_poscomp for N = 0..15: 52 names.
const std::vector<std::string_view>& wordAttributes();

inline constexpr int kWordBits = 16;
// A word and its bits are this many consecutive items of the tree.
inline constexpr int kTreeItemsPerWord = kWordBits + 1;

// One bit of a word.
struct ClEbm {
    std::string b0;       // mask byte 1
    std::string b1;       // mask byte 2
    std::string poscomp;  // EMCY byte 1 * 16 + EMCY byte 2, decimal
};

struct TClWEmcy {
    std::string index_addrm;
    std::string subindex;
    std::string devid;
    std::array<ClEbm, kWordBits> bits{};
    int number = 0;  // the "W" number of its tree item; not stored
};

struct WordTables {
    std::vector<TClWEmcy> a;  // tab CanA, extdata 0
    std::vector<TClWEmcy> b;  // tab CanB, extdata 1
};

// The number a new word of the tab takes: the last word's number + 1.
int nextWordNumber(const std::vector<TClWEmcy>& tab);

// The word and part of a tree item from its position in the tree: part 0 is
// the word item, N + 1 is bit N.
struct TreeItem {
    std::size_t word = 0;
    int part = 0;
};
TreeItem treeItemAt(std::size_t position);

// (byte1 * 16 + byte2) kept to 16 bits, as decimal text.
std::string composePoscomp(std::int64_t byte1, std::int64_t byte2);
// The two EMCY byte positions of a stored poscomp taken as a 16-bit number;
// nothing for an empty or non-numeric text.
std::optional<std::pair<int, int>> splitPoscomp(std::string_view poscomp);

struct WordRead {
    ReadStatus status = ReadStatus::Ok;
    WordTables tables;  // numbered from 0 per tab
};

// Reads emcyword.xml. An extdata or a non-empty poscomp that is not an
// integer is a reading fault; a row whose extdata is neither 0 nor 1 is
// dropped.
WordRead readWords(const std::filesystem::path& projectDir);

// The keys are refused when one is empty or another word of the tab carries
// the same three texts.
bool wordKeysAccepted(const std::vector<TClWEmcy>& tab, std::string_view index, std::string_view subindex,
                      std::string_view devid, std::optional<std::size_t> except = std::nullopt);

// CanA then CanB, each by devid, index_addrm, subindex; equal words
// last-first.
Result<std::vector<Row>> wordXmlRows(const WordTables& tables);
Result<void> writeWords(const std::filesystem::path& projectDir, const WordTables& tables);

// CanA then CanB in list order.
std::vector<Row> wordCsvLines(const WordTables& tables);

// Records by position in attribute order; the third field 0 or 1 gives the
// tab, other numbers drop the record, a non-number ends the import.
WordTables importWords(const std::vector<Row>& records);

}  // namespace kelvaro::core::gateway
