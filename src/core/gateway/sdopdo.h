#pragma once

// The stored PDO definitions sdopdo: for each translated PDO of rpdodef, the
// SDO entries of the other bus that take data from it and from which of its
// bytes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/gateway/gateway_table.h"

namespace kelvaro::core::gateway {

inline constexpr std::string_view kStorePdoTable = "sdopdo";
inline constexpr std::string_view kSdoTable = "sdo";
const std::vector<std::string_view>& storePdoAttributes();  // index, subindex, nrpdo, poscomp

// One stored SDO definition.
struct TClSdo {
    std::string index;
    std::string subindex;
    std::string poscomp;  // high byte choice * 16 + low byte choice
};

// One PDO of a tab.
struct TClPdo {
    std::string cobid;
    int number = 0;  // position in the tab's PDO list, from 1
    std::vector<TClSdo> sdos;
};

// An SDO of sdo.xml; a stored definition must not repeat one of its tab.
struct SdoKey {
    std::string index;
    std::string subindex;
};

struct StorePdoTab {
    std::vector<TClPdo> pdos;
    std::vector<SdoKey> sdoEntries;
};

struct StorePdoTables {
    StorePdoTab a;  // tab CanA
    StorePdoTab b;  // tab CanB
};

// nrpdo: the PDO's number, plus 128 on tab CanB.
int nrpdoOf(int number, bool tabB);

// A byte choice is 0 ("none") or 1..8 ("B1".."B8").
std::string poscompOf(int high, int low);
// The high and low choices of a poscomp; (0, 0) when it is not a number.
std::pair<int, int> byteChoices(std::string_view poscomp);

// Opening: sdo.xml, rpdodef.xml, sdopdo.xml in this order. Each failing
// reading adds its message and keeps what it read; the next one goes on.
struct StorePdoOpen {
    StorePdoTables tables;
    std::vector<std::string> messages;
};
StorePdoOpen openStorePdo(const std::filesystem::path& projectDir);

// Places one definition by its nrpdo text. Dropped (false) when the number
// is above the tab's PDO count; an error when nrpdo is not an integer or its
// number is 0.
Result<bool> placeStored(StorePdoTables& tables, std::string_view nrpdo, TClSdo sdo);

// Checks an entry for a tab. The error is the conversion error of a
// non-integer index or subindex; the value is the refusal message, if any.
// `except` is the (PDO, entry) being modified.
Result<std::optional<std::string>> validateSdo(const StorePdoTab& tab, std::string_view index,
                                               std::string_view subindex,
                                               std::optional<std::pair<std::size_t, std::size_t>> except =
                                                   std::nullopt);

// CanA then CanB, each by index, then subindex; equal entries keep PDO and
// entry order.
Result<std::vector<Row>> storePdoXmlRows(const StorePdoTables& tables);
Result<void> writeStorePdo(const std::filesystem::path& projectDir, const StorePdoTables& tables);

// CanA then CanB, PDO by PDO in list order.
std::vector<Row> storePdoCsvLines(const StorePdoTables& tables);

// Replaces every PDO's definitions by the records (index, subindex, nrpdo,
// poscomp by position). A record that does not place ends the import.
void importStorePdo(StorePdoTables& tables, const std::vector<Row>& records);

}  // namespace kelvaro::core::gateway
