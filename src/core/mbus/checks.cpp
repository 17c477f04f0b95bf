/*
 * Checks what a user enters for groups, nodes and variables before it is accepted. The entry
 * checks return the message of the first rule broken, or nothing when the input passes, so the
 * order of the tests decides which message is shown. The file also measures text and warns when an
 * image is nearly full.
 */
#include "core/mbus/checks.h"

#include "core/mbus/messages.h"
#include "core/mbus/value_tables.h"
#include "core/util/int_parse.h"

namespace kelvaro::core::mbus {

// Counts UTF-16 code units, not bytes or characters: "é" takes two bytes and counts 1, an emoji of
// four bytes counts 2.
std::size_t textLength(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += (c >= 0xF0) ? 2 : 1;      // four-byte sequences need a surrogate pair
    }
    return units;
}

std::optional<std::string_view> checkGroup(const TMBusNetwork& network, std::int32_t baudrate, std::int32_t parity,
                                           const TBaud* modifying) {
    if (isLineSettingInUse(network, baudrate, parity, modifying)) return messages::kLineSettingInUse;
    return std::nullopt;
}

std::optional<std::string_view> checkNodeAddress(const TBaud& group, bool primaryChosen, std::string_view primaryText,
                                                 std::string_view secondaryText, const TNodo* modifying) {
    // Only the chosen kind of address is parsed, so leftover text in the other field cannot cause
    // an error.
    if (primaryChosen) {
        auto id = util::parseInt(primaryText);
        if (!id || *id < kPrimaryAddressMin || *id > kPrimaryAddressMax) return messages::kPrimaryAddressRange;
        if (isPrimaryAddressInUse(group, *id, modifying)) return messages::kPrimaryAddressInUse;
        return std::nullopt;
    }
    auto secondary = util::parseInt(secondaryText);
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    if (!secondary || *secondary < 0 || static_cast<std::uint32_t>(*secondary) > kSecondaryAddressMax) {
        return messages::kSecondaryAddressRange;
    }
    if (isSecondaryAddressInUse(group, static_cast<std::uint32_t>(*secondary), modifying)) {
        return messages::kSecondaryAddressInUse;
    }
    return std::nullopt;
}

namespace {

bool intWithin(std::string_view text, std::int32_t min, std::int32_t max) {
    auto value = util::parseInt(text);
    return value && *value >= min && *value <= max;
}

}  // namespace

std::optional<std::string_view> checkVariableEntry(const VariableEntry& entry) {
    // Fields that are not shown are skipped, so stale text in them does not block the entry.
    if (entry.storageNumberShown && !util::parseUInt32(entry.storageNumber)) return messages::kStorageNumberRange;
    if (entry.tariffShown && !intWithin(entry.tariff, 0, kTariffMax)) return messages::kTariffRange;
    if (entry.dim == kDimVariableLength && !intWithin(entry.length, 0, kLengthMax)) return messages::kLengthRange;
    if (entry.positionChecked && !intWithin(entry.position, kPositionMin, kPositionMax)) {
        return messages::kPositionRange;
    }
    return std::nullopt;
}

std::optional<std::string> imageSpaceWarning(std::size_t size, std::size_t limit) {
    // Warns when less than a tenth is free: with a limit of 16384, a size of 14746 warns and 14745
    // does not. The first test also keeps the unsigned subtraction from wrapping.
    if (size > limit || (limit - size) * 10 >= limit) return std::nullopt;
    return messages::warnImageSpace(size, limit);
}

}  // namespace kelvaro::core::mbus
