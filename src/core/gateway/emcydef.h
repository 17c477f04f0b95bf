#pragma once

// The EMCY translation table emcydef: which emergency messages pass from one
// CAN bus to the other, filtered by masks, and how they are rewritten.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gateway/gateway_table.h"

namespace kelvaro::core::gateway {

inline constexpr std::string_view kEmcyTable = "emcydef";
// id_dev, the ten masks, bypass_set.
const std::vector<std::string_view>& emcyAttributes();

inline constexpr std::size_t kEmcyTexts = 11;
inline constexpr int kMaxAlias = 8;

// One translated EMCY producer.
struct TClEmcy {
    // id_dev, mask_eq_ec, mask_eq_er, mask_eq_m1..m3, enmask_eq_ec,
    // enmask_eq_er, enmask_eq_m1..m3.
    std::array<std::string, kEmcyTexts> texts{};
    bool enabled = false;
    int alias = 0;  // 0..8 as the editor offers; a file may carry up to 15

    const std::string& id() const { return texts[0]; }
};

// bypass_set = alias * 2 + enabled + 32 for direction B.
int bypassSet(const TClEmcy& entry, bool directionB);

struct BypassBits {
    bool enabled = false;
    int alias = 0;
    bool directionB = false;
};
BypassBits decodeBypass(std::int64_t bypass);

// Empty texts are stored as "0".
void fillEmptyTexts(TClEmcy& entry);

struct EmcyTables {
    std::vector<TClEmcy> a;  // tab "From CAN A"
    std::vector<TClEmcy> b;  // tab "From CAN B"
};

struct EmcyRead {
    ReadStatus status = ReadStatus::Ok;
    EmcyTables tables;
};

// Reads emcydef.xml; a bypass_set that is not an integer is a reading fault.
EmcyRead readEmcy(const std::filesystem::path& projectDir);

// The identifier is refused when empty or already a line of the tab; the
// entry at `except` (the one being modified) is not compared.
bool emcyIdAccepted(const std::vector<TClEmcy>& tab, std::string_view id,
                    std::optional<std::size_t> except = std::nullopt);

// A then B, each by id_dev with equal identifiers last-first.
Result<std::vector<Row>> emcyXmlRows(const EmcyTables& tables);
Result<void> writeEmcy(const std::filesystem::path& projectDir, const EmcyTables& tables);

// A then B, each in list order.
std::vector<Row> emcyCsvLines(const EmcyTables& tables);

// Records: eleven texts as they stand, then bypass_set giving flag, alias and
// direction. A record that does not convert ends the import.
EmcyTables importEmcy(const std::vector<Row>& records);

}  // namespace kelvaro::core::gateway
