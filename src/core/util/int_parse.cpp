/*
 * Converts decimal text to 32-bit integers without exceptions or locale. parseMagnitude checks the
 * form and gathers sign and digits in 64 bits; the callers set the limit and apply the sign.
 */
#include "core/util/int_parse.h"

#include <limits>

namespace kelvaro::core::util {

namespace {

// Parses [+-]digits into a magnitude; false when the text is not of that form
// or the magnitude exceeds limit.
bool parseMagnitude(std::string_view text, bool& negative, std::uint64_t& magnitude, std::uint64_t limit) {
    negative = false;
    magnitude = 0;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Refuses an empty text and a sign on its own.
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps the magnitude far below 64-bit overflow, however long
        // the text is.
        if (magnitude > limit) return false;
    }
    return true;
}

}  // namespace

std::optional<std::int32_t> parseInt(std::string_view text) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    // The limit is 2147483648, one above the largest positive value, so that "-2147483648" passes;
    // line for line the same digits without the minus are refused below.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    if (!parseMagnitude(text, negative, magnitude, limit)) return std::nullopt;
    // Negated in 64 bits, since 2147483648 does not fit a signed 32-bit integer.
    if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
    if (magnitude == limit) return std::nullopt;
    return static_cast<std::int32_t>(magnitude);
}

std::optional<std::uint32_t> parseUInt32(std::string_view text) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!parseMagnitude(text, negative, magnitude, std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
    // Even "-0" is refused here, while parseInt takes it as 0.
    if (negative) return std::nullopt;
    return static_cast<std::uint32_t>(magnitude);
}

std::int32_t parseIntOr(std::string_view text, std::int32_t fallback) {
    return parseInt(text).value_or(fallback);
}

}  // namespace kelvaro::core::util
