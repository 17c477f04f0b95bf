#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/util/error.h"

namespace kelvaro::link {

// The protection word the updater expects when the settings file does not
// name one: the device family number 48213 in hexadecimal digits.
inline constexpr std::uint32_t kDefaultProtectionWord = 0x00048213;

// A setting value: decimal ("297491") or hexadecimal with "0x" ("0x48213"),
// blanks around it ignored. 0xFFFFFFFF is what an erased protection block
// reads, so it can never stand for a protected device and is refused.
std::optional<std::uint32_t> parseProtectionWord(std::string_view text);

// Reads [Device] ProtectionWord from the settings file. A missing file,
// section or key gives the default; a value that does not convert is an
// error naming the value.
core::Result<std::uint32_t> readProtectionSetting(const std::filesystem::path& iniFile);

// The same, from the text of the file.
core::Result<std::uint32_t> protectionSettingFromText(std::string_view iniText);

}  // namespace kelvaro::link
