#include "core/workspace/ini_file.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "core/util/atomic_file.h"
#include "core/util/file_read.h"
#include "core/util/codepage.h"
#include "core/util/path_text.h"
#include "core/util/text_format.h"
#include "core/workspace/messages.h"

namespace kelvaro::core::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string unableToWrite(const fs::path& path) {
    return util::formatText(messages::kUnableToWrite, {util::utf8FromPath(path)});
}

// The file's lines, in UTF-8 whatever the file's encoding.
struct Parsed {
    std::vector<std::string> lines;  // without their line breaks
    std::string newline = "\n";      // the file's own line break
};

// Files come in two encodings. The older Windows programs read and write the
// ANSI code page, Windows-1252; we write it too as long as every text fits,
// so that they keep reading our files. A text outside it makes the file
// UTF-8, marked by a byte order mark. Reading, the mark is skipped; a line
// that is valid UTF-8 (ASCII, a marked file, or an unmarked one that an
// editor or an earlier version of this program saved so) stands, any other
// line is Windows-1252.
Parsed splitLines(std::string_view content) {
    Parsed p;
    if (!content.empty())
        p.newline = content.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
#ifdef _WIN32
    else
        p.newline = "\r\n";
#endif
    if (content.starts_with(kUtf8Bom)) content.remove_prefix(kUtf8Bom.size());
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        auto line = content.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        p.lines.push_back(util::utf8FromUtf8OrCp1252(line));
        start = end + 1;
    }
    return p;
}

// The file's bytes: Windows-1252 when every line fits, else UTF-8 with its
// byte order mark.
std::string joinLines(const Parsed& p) {
    bool ansi = true;
    for (const auto& line : p.lines) ansi = ansi && util::fitsCp1252(line);
    std::string out = ansi ? std::string() : std::string(kUtf8Bom);
    for (const auto& line : p.lines) out += (ansi ? util::utf8ToCp1252(line) : line) + p.newline;
    return out;
}

// The section name of a "[name]" line, or nothing.
std::optional<std::string_view> sectionOf(std::string_view line) {
    const auto t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(t.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> keyOf(std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return trim(line.substr(0, eq));
}

std::string_view valueOf(std::string_view line) {
    auto v = trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

// Where a key sits: the index of the section line (or npos), the index of the
// key line (or npos), and the index after the section's last non-blank line.
struct Location {
    std::size_t section = std::string::npos;
    std::size_t key = std::string::npos;
    std::size_t insertAt = 0;
};

Location locate(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
    Location loc;
    const auto wantedSection = trim(section);
    const auto wantedKey = trim(key);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto s = sectionOf(lines[i])) {
            if (loc.section != std::string::npos) break;  // the end of our section
            if (equalNoCase(*s, wantedSection)) {
                loc.section = i;
                loc.insertAt = i + 1;
            }
            continue;
        }
        if (loc.section == std::string::npos) continue;
        if (!trim(lines[i]).empty()) loc.insertAt = i + 1;
        if (auto k = keyOf(lines[i]); k && equalNoCase(*k, wantedKey)) {
            loc.key = i;
            break;
        }
    }
    return loc;
}

}  // namespace

IniFile::IniFile(fs::path path) : path_(std::move(path)) {}

std::string IniFile::readString(std::string_view section, std::string_view key) const {
    auto content = util::readFile(path_);
    if (!content) return {};
    const auto parsed = splitLines(*content);
    const auto loc = locate(parsed.lines, section, key);
    if (loc.key == std::string::npos) return {};
    return std::string(valueOf(parsed.lines[loc.key]));
}

Result<void> IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // A line break would end the line early and slip other lines into the
    // file; such a text cannot be stored.
    for (auto text : {section, key, value})
        if (text.find_first_of("\r\n") != std::string_view::npos)
            return fail(ErrorKind::InvalidValue, unableToWrite(path_));
    std::string content;
    std::error_code ec;
    // Only a file is read first: anything else in its place (a folder) is
    // left to the write, whose message gives the system's reason.
    if (fs::is_regular_file(path_, ec)) {
        auto read = util::readFile(path_);
        if (!read) return fail(ErrorKind::Io, unableToWrite(path_));
        content = std::move(*read);
    }
    auto parsed = splitLines(content);
    auto& lines = parsed.lines;
    const std::string keyLine = std::string(trim(key)) + "=" + std::string(value);
    const auto loc = locate(lines, section, key);
    if (loc.key != std::string::npos) {
        lines[loc.key] = keyLine;
    } else if (loc.section != std::string::npos) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(loc.insertAt), keyLine);
    } else {
        lines.push_back("[" + std::string(trim(section)) + "]");
        lines.push_back(keyLine);
    }
    return util::writeFileAtomic(path_, joinLines(parsed));  // its message gives the system's reason
}

}  // namespace kelvaro::core::workspace
