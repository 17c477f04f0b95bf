#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvaro::core::util {

// The one conversion of typed or stored text to an integer: an optional '+'
// or '-' followed by one or more decimal digits, nothing else (no blanks, no
// hexadecimal), within the range of a signed 32-bit integer.
std::optional<std::int32_t> parseInt(std::string_view text);

// Same rule, within the range of an unsigned 32-bit integer (no sign other
// than a leading '+').
std::optional<std::uint32_t> parseUInt32(std::string_view text);

// parseInt, or the fallback when the text does not convert.
std::int32_t parseIntOr(std::string_view text, std::int32_t fallback);

}  // namespace kelvaro::core::util
