/*
 * Works out the addresses that edited, pasted and copied nodes take in a group, and keeps a copy
 * of a file before it is replaced. The address functions only read the group and return values, so
 * storing the result is up to the caller. For files, mustBackUpBeforeWriting gives the decision
 * and backUpFile carries it out.
 */
#include "core/mbus/editor_rules.h"

#include <algorithm>
#include <system_error>

#include "core/util/atomic_file.h"
#include "core/util/file_read.h"
#include "core/util/int_parse.h"

namespace kelvaro::core::mbus {

NodeAddresses nodeAddressesOf(const NodeAddressEntry& entry, const TNodo* previous) {
    NodeAddresses out;
    out.typeId = entry.primaryChosen ? kAddressPrimary : kAddressSecondary;
    out.id = util::parseInt(entry.primaryText).value_or(previous ? previous->ID : 0);
    const auto asSigned = util::parseInt(entry.secondaryText);
    if (asSigned && *asSigned >= 0)
        out.secondary = static_cast<std::uint32_t>(*asSigned);
    else
        out.secondary = util::parseUInt32(entry.secondaryText).value_or(previous ? previous->Secondary_address : 0);
    return out;
}

std::optional<std::int32_t> nextFreePrimaryAddress(const TBaud& group, std::int32_t after) {
    // The search wraps around: with `after` at 250 this loop does not run and the next one covers
    // 1 to 250.
    for (std::int32_t id = std::max(after, 0) + 1; id <= kPrimaryAddressMax; ++id)
        if (!isPrimaryAddressInUse(group, id)) return id;
    for (std::int32_t id = kPrimaryAddressMin; id <= std::min(after, kPrimaryAddressMax); ++id)
        if (!isPrimaryAddressInUse(group, id)) return id;
    return std::nullopt;
}

ConsecutiveAddresses consecutiveAddresses(const TBaud& group, std::int32_t id, int copies) {
    ConsecutiveAddresses out{id + 1, id + copies, std::nullopt};
    // Stops at the first blocked address. For id 248 and 3 copies the range is 249 to 251, and
    // with 249 and 250 free, blocked is 251.
    for (std::int32_t a = out.first; a <= out.last && !out.blocked; ++a)
        if (a < kPrimaryAddressMin || a > kPrimaryAddressMax || isPrimaryAddressInUse(group, a)) out.blocked = a;
    return out;
}

std::filesystem::path backupFileOf(const std::filesystem::path& file) {
    auto backup = file;
    backup += kBackupSuffix;
    return backup;
}

bool mustBackUpBeforeWriting(bool partlyRead, const std::filesystem::path& file) {
    if (!partlyRead) return false;
    std::error_code ec;
    // With an error_code a failed query does not throw; it returns false.
    return std::filesystem::exists(file, ec);
}

Result<void> backUpFile(const std::filesystem::path& file) {
    auto original = util::readFile(file);
    if (!original) return std::unexpected(original.error());
    return util::writeFileAtomic(backupFileOf(file), *original);
}

}  // namespace kelvaro::core::mbus
