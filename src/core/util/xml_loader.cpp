/*
 * Turns XML, from memory or from a file, into a pugixml tree that is kept together with its UTF-8
 * text, or into an error. Control runs one way: loadXml reads the bytes with readXmlFile and hands
 * them to loadXmlText, which converts them to UTF-8, refuses a NUL, parses, and walks the finished
 * tree for what the parser accepts but XML or the depth limit does not. The converted text stays
 * in the XmlDocument because node and parser offsets count its bytes, and lines and columns are
 * worked out from them.
 */
#include "core/util/xml_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

#include "core/util/codepage.h"
#include "core/util/messages.h"
#include "core/util/path_text.h"
#include "core/util/text_format.h"

namespace kelvaro::core::util {

namespace fs = std::filesystem;

namespace {

// ---- Encoding ---------------------------------------------------------------

std::string latin1ToUtf8(std::string_view bytes) {
    // A Latin-1 byte is its own code point, so 0xE9 becomes U+00E9. The cast to uint8_t keeps
    // bytes from 0x80 up from turning negative where char is signed.
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) appendUtf8(out, static_cast<std::uint8_t>(c));
    return out;
}

// The encoding named by the declaration at the start of the text, in lower
// case; empty when there is none.
std::string declaredEncoding(std::string_view text) {
    if (text.substr(0, 5) != "<?xml") return {};
    // The search ends at "?>" or after 256 bytes, whichever comes first; a missing "?>" gives
    // npos, which min turns into 256. An "encoding" in the document's body is therefore not
    // mistaken for the declaration's.
    const std::string_view decl = text.substr(0, std::min(text.find("?>"), std::size_t{256}));
    const auto at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    // 8 is the length of "encoding"; from here blanks, "=", blanks and a quote must follow, or the
    // declaration counts as naming nothing.
    std::size_t i = at + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || decl[i] != '=') return {};
    ++i;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
    // The name ends at the same kind of quote that opened it.
    const auto end = decl.find(decl[i], i + 1);
    if (end == std::string_view::npos) return {};
    std::string name(decl.substr(i + 1, end - i - 1));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// The document as UTF-8: by its byte order mark, by the pattern a UTF-16
// "<?" leaves, or by the encoding its declaration names (Windows editors
// save "ANSI" text as windows-1252). Everything else is taken as UTF-8.
std::string toUtf8(std::string_view bytes) {
    using namespace std::string_view_literals;
    // The order matters: FF FE 00 00 begins with FF FE, so the four-byte marks are tested before
    // the two-byte ones. The sv literals keep the NULs in the patterns, at which a plain char
    // pointer would end.
    if (startsWith(bytes, "\xEF\xBB\xBF"sv)) return std::string(bytes.substr(3));
    if (startsWith(bytes, "\x00\x00\xFE\xFF"sv)) return utf8FromWide(bytes.substr(4), 4, true);
    if (startsWith(bytes, "\xFF\xFE\x00\x00"sv)) return utf8FromWide(bytes.substr(4), 4, false);
    if (startsWith(bytes, "\xFE\xFF"sv)) return utf8FromWide(bytes.substr(2), 2, true);
    if (startsWith(bytes, "\xFF\xFE"sv)) return utf8FromWide(bytes.substr(2), 2, false);
    // No mark is present in these two cases, so the bytes are passed whole: the "<?" that was
    // matched is part of the document.
    if (startsWith(bytes, "\x00<\x00?"sv)) return utf8FromWide(bytes, 2, true);
    if (startsWith(bytes, "<\x00?\x00"sv)) return utf8FromWide(bytes, 2, false);
    const std::string encoding = declaredEncoding(bytes);
    if (encoding == "windows-1252" || encoding == "cp1252") return cp1252ToUtf8(bytes);
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "latin-1") return latin1ToUtf8(bytes);
    return std::string(bytes);
}

// ---- Positions ----------------------------------------------------------------

// Line and column (from 1, columns in characters) of a byte offset, counted
// on from a known position at byte `from`.
std::pair<int, int> lineAndColumn(std::string_view text, std::ptrdiff_t offset, std::size_t from = 0,
                                  std::pair<int, int> at = {1, 1}) {
    const std::size_t end = offset < 0 ? 0 : std::min(static_cast<std::size_t>(offset), text.size());
    auto [line, column] = at;
    for (std::size_t i = from; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<std::uint8_t>(text[i]) & 0xC0) != 0x80) {
            // UTF-8 continuation bytes (10xxxxxx) are passed over, so a two-byte character moves
            // the column by one.
            ++column;
        }
    }
    return {line, column};
}

Error notWellFormed(const ErrorWhere& at, std::string_view what) {
    return Error{formatText(messages::kXmlNotWellFormed,
                            {at.file, what, std::to_string(at.line), std::to_string(at.column)}),
                 ErrorKind::NotWellFormed, at};
}

// Counts from the start of the text, for errors that have a byte offset but no node to ask whereOf
// about.
ErrorWhere whereAt(const std::string& name, std::string_view text, std::ptrdiff_t offset) {
    const auto [line, column] = lineAndColumn(text, offset);
    return ErrorWhere{name, line, column, {}};
}

// ---- What the parser lets through ----------------------------------------------

// The name of an attribute that the element carries twice; `names` is
// scratch space kept between calls.
std::optional<std::string_view> repeatedAttribute(const pugi::xml_node& element,
                                                  std::vector<std::string_view>& names) {
    names.clear();
    for (const pugi::xml_attribute& a : element.attributes()) names.emplace_back(a.name());
    if (names.size() < 2) return std::nullopt;
    // Sorting brings equal names together, so one pass over neighbours finds a repeat: b, a, b
    // becomes a, b, b. The views point into the tree's own strings and hold only as long as the
    // tree does.
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice == names.end()) return std::nullopt;
    return *twice;
}

}  // namespace

// The tree is held by pointer, so moving an XmlDocument leaves the pugixml document where it is.
XmlDocument::XmlDocument(std::string name, std::string text)
    : doc_(std::make_unique<pugi::xml_document>()), text_(std::move(text)), name_(std::move(name)) {}

XmlDocument::~XmlDocument() = default;

ErrorWhere XmlDocument::whereOf(const pugi::xml_node& node, std::string item) const {
    ErrorWhere where{name_, 0, 0, std::move(item)};
    std::ptrdiff_t offset = node ? node.offset_debug() : -1;
    // Without a usable offset, as for an empty node, line and column stay 0, while the file name
    // and item are still given.
    if (offset < 0 || static_cast<std::size_t>(offset) > text_.size()) return where;
    // An element's offset is that of its name; its start tag begins one before.
    if (node.type() == pugi::node_element && offset > 0 && text_[static_cast<std::size_t>(offset) - 1] == '<')
        --offset;
    constexpr std::size_t kPositionStep = 4096;
    // The first call notes the position of every 4096th byte, so that later calls count on from
    // the nearest one before instead of from the start.
    if (positions_.empty()) {
        positions_.reserve(text_.size() / kPositionStep + 1);
        std::pair<int, int> at{1, 1};
        // The bound is inclusive because an offset may equal the text's size: with 4096 bytes
        // there are entries for 0 and 4096, and offset 4096 uses the second.
        for (std::size_t from = 0; from <= text_.size(); from += kPositionStep) {
            // Each entry is counted on from the one before, so building the table passes over the
            // text once.
            if (from > 0) at = lineAndColumn(text_, static_cast<std::ptrdiff_t>(from), from - kPositionStep, at);
            positions_.push_back(at);
        }
    }
    // Offset 10000 gives step 2: counting starts at byte 8192 and covers 1808 bytes.
    const std::size_t step = static_cast<std::size_t>(offset) / kPositionStep;
    std::tie(where.line, where.column) =
        lineAndColumn(text_, offset, step * kPositionStep, positions_[step]);
    return where;
}

namespace {

// Walks the whole tree without recursion: a second root element, an
// attribute given twice, nesting beyond the limit.
Result<void> checkTree(const XmlDocument& xml) {
    std::vector<std::string_view> names;
    int depth = 1;  // of `node`; the root elements are at depth 1
    int roots = 0;
    pugi::xml_node node = xml.document().first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            // The roots are counted only at depth 1, and only elements count, so comments or a
            // declaration beside the root do no harm.
            if (depth == 1 && ++roots == 2)
                return std::unexpected(notWellFormed(xml.whereOf(node), messages::kXmlSecondRoot));
            if (depth > kMaxXmlDepth) {
                const ErrorWhere at = xml.whereOf(node);
                return fail(ErrorKind::Refused,
                            formatText(messages::kXmlTooDeep, {xml.name(), std::to_string(kMaxXmlDepth),
                                                               std::to_string(at.line), std::to_string(at.column)}),
                            at);
            }
            if (auto twice = repeatedAttribute(node, names))
                return std::unexpected(
                    notWellFormed(xml.whereOf(node), formatText(messages::kXmlAttributeTwice, {*twice})));
        }
        // Children come before siblings, so elements are checked in document order and the first
        // offence in the file is the one reported.
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        // Climbs until a node has a next sibling. Depth 0 means the document node itself is
        // reached and the walk is over: in <a><b/></a> it goes from b (2) to a (1) to the document
        // (0).
        while (!node.next_sibling()) {
            node = node.parent();
            if (--depth == 0) return {};
        }
        node = node.next_sibling();
    }
    // Reached only when the document has no nodes; otherwise the walk ends in the climb above.
    return {};
}

}  // namespace

Result<XmlDocument> loadXmlText(std::string_view bytes, std::string_view name, XmlProlog prolog) {
    // Conversion comes before the search for NUL, since plain ASCII characters in UTF-16 each
    // contain a zero byte.
    XmlDocument xml{std::string(name), toUtf8(bytes)};
    const std::string& text = xml.text_;
    // A NUL ends pugixml's parse early, so the rest of the file would pass
    // unread; XML allows none anyway.
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        return std::unexpected(
            notWellFormed(whereAt(xml.name_, text, static_cast<std::ptrdiff_t>(nul)), messages::kXmlNul));
    // With Kept, the declaration, comments, processing instructions and doctype become nodes of
    // the tree; by default pugixml drops them.
    const unsigned options = prolog == XmlProlog::Kept ? pugi::parse_default | pugi::parse_declaration |
                                                             pugi::parse_comments | pugi::parse_pi |
                                                             pugi::parse_doctype
                                                       : pugi::parse_default;
    // load_buffer parses a copy, so text_ stays unchanged and offsets remain valid in it. Naming
    // the encoding keeps pugixml from guessing one.
    const pugi::xml_parse_result parsed = xml.doc_->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!parsed)
        return std::unexpected(notWellFormed(whereAt(xml.name_, text, parsed.offset), parsed.description()));
    if (auto ok = checkTree(xml); !ok) return std::unexpected(std::move(ok.error()));
    return xml;
}

Result<std::string> readXmlFile(const fs::path& file, std::string_view name) {
    const std::string shown = name.empty() ? utf8FromPath(file) : std::string(name);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Tested before ec, because status() may set ec for a missing file too, which would then be
    // reported as unreadable.
    if (status.type() == fs::file_type::not_found)
        return fail(ErrorKind::NotFound, formatText(messages::kFileMissing, {shown}), ErrorWhere{shown, 0, 0, {}});
    if (ec) return fail(ErrorKind::Io, formatText(messages::kUnableToRead, {shown}), ErrorWhere{shown, 0, 0, {}});
    if (status.type() != fs::file_type::regular)
        return fail(ErrorKind::Refused, formatText(messages::kFileNotRegular, {shown}), ErrorWhere{shown, 0, 0, {}});
    // A failure here is not final: the size then counts as unknown and the reading below starts
    // with a one-byte buffer.
    const std::uintmax_t size = fs::file_size(file, ec);
    const auto tooLarge = [&](std::uintmax_t bytes) {
        return fail(ErrorKind::Refused,
                    formatText(messages::kFileTooLarge, {shown, std::to_string(bytes),
                                                         std::to_string(kMaxXmlFileSize / (1024 * 1024))}),
                    ErrorWhere{shown, 0, 0, {}});
    };
    if (!ec && size > kMaxXmlFileSize) return tooLarge(size);

    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(ErrorKind::Io, formatText(messages::kUnableToRead, {shown}), ErrorWhere{shown, 0, 0, {}});
    // One byte more than the size tells a file that grew meanwhile; it is
    // read on, but never beyond the limit.
    std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(ec ? 0 : size, kMaxXmlFileSize)) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        in.read(bytes.data() + got, static_cast<std::streamsize>(bytes.size() - got));
        got += static_cast<std::size_t>(in.gcount());
        // A read that leaves room in the buffer has met the end or an error. A file of 100 bytes
        // gets a buffer of 101 and stops at 100; had it grown to 150, the full buffer would double
        // to 202 and the next read bring the other 49.
        if (got < bytes.size() || bytes.size() > kMaxXmlFileSize) break;
        bytes.resize(std::min<std::size_t>(bytes.size() * 2, kMaxXmlFileSize + 1));
    }
    // Only bad() is asked: reaching the end of the file sets the fail bit as well, so fail() would
    // reject complete reads.
    if (in.bad()) return fail(ErrorKind::Io, formatText(messages::kUnableToRead, {shown}), ErrorWhere{shown, 0, 0, {}});
    // The buffer never exceeds the limit by more than one byte, so for a file that grew past it
    // the message gives the limit plus one, not the file's full size.
    if (got > kMaxXmlFileSize) return tooLarge(got);
    bytes.resize(got);
    return bytes;
}

Result<XmlDocument> loadXml(const fs::path& file, std::string_view name, XmlProlog prolog) {
    // The name is settled here because loadXmlText does not replace an empty one; read errors,
    // parse errors and the document then show the same name.
    const std::string shown = name.empty() ? utf8FromPath(file) : std::string(name);
    auto bytes = readXmlFile(file, shown);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return loadXmlText(*bytes, shown, prolog);
}

}  // namespace kelvaro::core::util
