#include "core/mbus/editor_rules.h"

#include <system_error>

#include "core/util/atomic_file.h"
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

std::filesystem::path backupFileOf(const std::filesystem::path& file) {
    auto backup = file;
    backup += kBackupSuffix;
    return backup;
}

bool mustBackUpBeforeWriting(bool partlyRead, const std::filesystem::path& file) {
    if (!partlyRead) return false;
    std::error_code ec;
    return std::filesystem::exists(file, ec);
}

Result<void> backUpFile(const std::filesystem::path& file) {
    auto original = util::readFile(file);
    if (!original) return std::unexpected(original.error());
    return util::writeFileAtomic(backupFileOf(file), *original);
}

}  // namespace kelvaro::core::mbus
