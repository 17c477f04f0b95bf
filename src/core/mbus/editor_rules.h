#pragma once

// Rules of the network editor that are not about widgets: which addresses a
// node takes from the address fields, and what OK must do before it replaces
// a file that could not be read whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/mbus/model.h"
#include "core/util/error.h"

namespace kelvaro::core::mbus {

// The address part of a node as the panel gives it.
struct NodeAddressEntry {
    bool primaryChosen = true;
    std::string_view primaryText;
    std::string_view secondaryText;
};

// The address values a node takes from an entry that checkNodeAddress
// accepted. Both addresses are stored: the one not chosen is taken when its
// text converts, else the node keeps its own (`previous`, nullptr for a new
// node: 0). The secondary address is taken as the check reads it, so "-0"
// is 0; a text beyond the signed range that still fits 32 bits unsigned is
// taken as such.
struct NodeAddresses {
    std::int32_t id = 0;
    std::uint32_t secondary = 0;
    std::int32_t typeId = kAddressPrimary;
};
NodeAddresses nodeAddressesOf(const NodeAddressEntry& entry, const TNodo* previous = nullptr);

// The primary address a pasted node takes: the first free one in `group`
// after `after`, else the first free one from 1; nothing when all 250 are
// taken.
std::optional<std::int32_t> nextFreePrimaryAddress(const TBaud& group, std::int32_t after);

// For N copies of a node with primary address `id`: the addresses id+1 ..
// id+N when all are valid and free in `group`, else the first of them that
// is not (in `blocked`).
struct ConsecutiveAddresses {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::optional<std::int32_t> blocked;
};
ConsecutiveAddresses consecutiveAddresses(const TBaud& group, std::int32_t id, int copies);

// The suffix of the copy that OK keeps of a file it could not read whole.
inline constexpr std::string_view kBackupSuffix = ".bak";

// M_Bus.xml.bak beside M_Bus.xml.
std::filesystem::path backupFileOf(const std::filesystem::path& file);

// Whether OK must ask before writing and keep the original: the file was
// read only in part (or not at all) and is still there. Writing it then
// would drop what was not read.
bool mustBackUpBeforeWriting(bool partlyRead, const std::filesystem::path& file);

// Copies the file to its backup, replacing an older backup atomically.
Result<void> backUpFile(const std::filesystem::path& file);

}  // namespace kelvaro::core::mbus
