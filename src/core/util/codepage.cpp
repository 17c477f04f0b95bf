/*
 * Converts text between UTF-8, Windows-1252 and wide code units. The conversions pass through
 * single code points: decoders build a char32_t, then appendUtf8 or toByte encodes it. kHigh
 * serves both directions for 0x80 to 0x9F, the range where Windows-1252 and Unicode part; outside
 * it byte and code point are equal. The functions keep no state between calls.
 */
#include "core/util/codepage.h"

#include <array>
#include <cstdint>

namespace kelvaro::core::util {

namespace {

// Unicode code points of the bytes 0x80..0x9F; 0 marks a byte left undefined.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// U+20AC is found at index 0 of kHigh and becomes 0x80; U+4E00 is in no slot and becomes '?'.
char toByte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == cp && cp != 0) return static_cast<char>(0x80 + i);
    }
    // Undefined bytes keep their value, so U+0081 becomes 0x81. U+0080 does not, because slot 0
    // belongs to U+20AC; it ends as '?'.
    if (cp >= 0x80 && cp < 0xA0 && kHigh[cp - 0x80] == 0) return static_cast<char>(cp);
    return '?';
}

}  // namespace

// Each branch puts the top bits in the lead byte and six bits in each byte after it: U+20AC gives
// E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// One code unit of `width` bytes at i, in the given byte order.
char32_t unitAt(std::string_view bytes, std::size_t i, std::size_t width, bool bigEndian) {
    char32_t unit = 0;
    for (std::size_t k = 0; k < width; ++k) {
        // The most significant byte is taken first in either order: AC 20 read as little-endian
        // gives 0x20AC.
        const auto b = static_cast<std::uint8_t>(bytes[i + (bigEndian ? k : width - 1 - k)]);
        unit = (unit << 8) | b;
    }
    return unit;
}

}  // namespace

std::string utf8FromWide(std::string_view bytes, std::size_t width, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    for (; i + width <= bytes.size(); i += width) {
        char32_t cp = unitAt(bytes, i, width, bigEndian);
        // A UTF-16 pair is joined when a whole second unit follows: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = U+1F600. A surrogate without its partner goes to appendUtf8 as it is
        // and comes out as U+FFFD.
        if (width == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 2 * width <= bytes.size()) {
            const char32_t low = unitAt(bytes, i + width, width, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                // The loop's own step skips the first unit of the pair; this one skips the second.
                i += width;
            }
        }
        appendUtf8(out, cp);
    }
    // Bytes left over at the end, too few for a unit, give one U+FFFD together.
    if (i < bytes.size()) appendUtf8(out, 0xFFFD);
    return out;
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto b = static_cast<std::uint8_t>(utf8[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            out += '?';
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= utf8.size()) { ok = false; break; }
            auto c = static_cast<std::uint8_t>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        out += toByte(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<std::uint8_t>(ch);
        char32_t cp = b;
        // 0x80 becomes U+20AC, while 0x81 has a 0 in the table and stays U+0081.
        if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0) cp = kHigh[b - 0x80];
        appendUtf8(out, cp);
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        int extra = 0;
        char32_t cp = 0;
        // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        char32_t least = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F, extra = 1, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F, extra = 2, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07, extra = 3, least = 0x10000;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so the loop below stays within the
        // text.
        if (i + static_cast<std::size_t>(extra) >= bytes.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<std::uint8_t>(bytes[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// The choice is made for the whole text: one invalid byte makes every byte count as Windows-1252.
std::string utf8FromUtf8OrCp1252(std::string_view bytes) {
    return isValidUtf8(bytes) ? std::string(bytes) : cp1252ToUtf8(bytes);
}

// A character without a byte turns into '?' on the way and no longer matches; a '?' already in the
// text does match.
bool fitsCp1252(std::string_view utf8) { return cp1252ToUtf8(utf8ToCp1252(utf8)) == utf8; }

}  // namespace kelvaro::core::util
