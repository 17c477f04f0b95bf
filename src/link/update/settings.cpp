/*
 * Turns the text of an INI-style settings file into one 32-bit protection word.
 * readProtectionSetting loads the file and hands its text to protectionSettingFromText, which
 * walks the lines, remembers whether the current section is the wanted one and gives the first
 * matching value to parseProtectionWord. Nothing is kept between calls, and failures come back as
 * values: an empty optional from the parsers, an error result from the two readers.
 */
#include "link/update/settings.h"

#include <cctype>
#include <string>

#include "core/util/file_read.h"
#include "core/util/int_parse.h"
#include "link/update/messages.h"

namespace kelvaro::link {

namespace {

// The result is a view into the caller's buffer, so that buffer must outlive it. Trimming also
// takes the '\r' off lines that end in CRLF. The casts are needed because isspace is undefined for
// negative char values.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Each digit shifts the value four bits left: "1F" gives 1, then 1 * 16 + 15 = 31. The limit of
// eight digits keeps the shifts from pushing bits out of the 32.
std::optional<std::uint32_t> parseHex(std::string_view digits) {
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        int nibble;
        if (c >= '0' && c <= '9') {
            nibble = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            nibble = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            nibble = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint32_t>(nibble);
    }
    return value;
}

}  // namespace

std::optional<std::uint32_t> parseProtectionWord(std::string_view text) {
    text = trim(text);
    std::optional<std::uint32_t> value;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        value = parseHex(text.substr(2));
    } else {
        value = core::util::parseUInt32(text);
    }
    // Tested after both branches, so decimal 4294967295 is refused just like 0xFFFFFFFF.
    if (value && *value == 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return value;
}

core::Result<std::uint32_t> protectionSettingFromText(std::string_view iniText) {
    // A file saved as UTF-8 by an editor starts with a byte order mark,
    // which would hide a [Device] on the first line.
    if (iniText.starts_with("\xEF\xBB\xBF")) {
        iniText.remove_prefix(3);
    }
    bool inDevice = false;
    std::size_t start = 0;
    // With <=, a text ending in '\n' gives one last empty line, which is skipped. A last line
    // without '\n' sets start to size + 1, which ends the loop.
    while (start <= iniText.size()) {
        std::size_t end = iniText.find('\n', start);
        if (end == std::string_view::npos) {
            end = iniText.size();
        }
        std::string_view line = trim(iniText.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            std::size_t close = line.find(']');
            // The line starts with '[', so close is at least 1 and close - 1 cannot wrap. A header
            // without ']' ends the wanted section too.
            inDevice = close != std::string_view::npos &&
                       equalNoCase(trim(line.substr(1, close - 1)), messages::kSettingsSection);
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inDevice || equals == std::string_view::npos ||
            !equalNoCase(trim(line.substr(0, equals)), messages::kProtectionWordKey)) {
            continue;
        }
        std::string_view value = trim(line.substr(equals + 1));
        // The first matching key decides, good or bad; later duplicates are not looked at.
        if (auto word = parseProtectionWord(value)) {
            return *word;
        }
        return core::fail(core::ErrorKind::InvalidValue, std::string(messages::kBadProtectionSetting) + "\"" + std::string(value) + "\"");
    }
    return kDefaultProtectionWord;
}

core::Result<std::uint32_t> readProtectionSetting(const std::filesystem::path& iniFile) {
    std::error_code ec;
    if (!std::filesystem::exists(iniFile, ec)) {
        return kDefaultProtectionWord;
    }
    auto text = core::util::readFile(iniFile);
    if (!text) {
        return std::unexpected(text.error());
    }
    return protectionSettingFromText(*text);
}

}  // namespace kelvaro::link
