#pragma once

// The one way the programs read an XML file (project files and gateway
// tables): size and file-kind checks, the encoding the file declares, the
// parse, and the refusals pugixml alone lets through. Every error names the
// file and, for content, the line and column.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "core/util/error.h"

namespace kelvaro::core::util {

// No project or table file comes near these; beyond them a file is refused
// before it is parsed.
inline constexpr std::uintmax_t kMaxXmlFileSize = 64u * 1024u * 1024u;
inline constexpr int kMaxXmlDepth = 256;

// What stands before the root element.
enum class XmlProlog {
    Skipped,  // a declaration, comments and processing instructions are no nodes: the root is the first node
    Kept,     // they are nodes of their own: the document's first node may be one of them
};

// A parsed document together with its text, so that a node's line and
// column can be told afterwards. Movable, not copyable.
class XmlDocument {
public:
    XmlDocument(XmlDocument&&) noexcept = default;
    XmlDocument& operator=(XmlDocument&&) noexcept = default;
    ~XmlDocument();

    const pugi::xml_document& document() const { return *doc_; }
    // The document's first node (with XmlProlog::Kept, possibly not an element).
    pugi::xml_node firstNode() const { return doc_->first_child(); }
    // The first element of the document.
    pugi::xml_node root() const { return doc_->document_element(); }
    // The name the file goes by in messages.
    const std::string& name() const { return name_; }

    // Where a node of this document stands: the file's name, the line and
    // column of its start tag (0 when not known) and the given item.
    ErrorWhere whereOf(const pugi::xml_node& node, std::string item = {}) const;

private:
    XmlDocument(std::string name, std::string text);
    friend Result<XmlDocument> loadXmlText(std::string_view, std::string_view, XmlProlog);

    std::unique_ptr<pugi::xml_document> doc_;
    std::string text_;  // the UTF-8 text that was parsed
    // Line and column at every kPositionStep-th byte of text_, made at the
    // first whereOf, so that naming many nodes of a large file does not
    // count its lines again from the start each time.
    mutable std::vector<std::pair<int, int>> positions_;
    std::string name_;
};

// Parses the bytes of a file called `name` in messages. The encoding comes
// from a byte order mark (UTF-8, UTF-16, UTF-32) or from the declaration
// (windows-1252 or ISO-8859-1); otherwise the text is UTF-8. Refused as not
// well-formed besides what the parser refuses: a second root element, an
// attribute given twice in one element. Refused: elements nested deeper
// than kMaxXmlDepth.
Result<XmlDocument> loadXmlText(std::string_view bytes, std::string_view name,
                                XmlProlog prolog = XmlProlog::Skipped);

// Reads and parses a file. A file that is not there is an error of kind
// NotFound (callers that take a missing file as empty branch on it);
// anything but a regular file (a folder, a pipe, a device, also through a
// link) and a file over kMaxXmlFileSize are refused without being read.
// `name` names the file in messages; empty: the path.
Result<XmlDocument> loadXml(const std::filesystem::path& file, std::string_view name = {},
                            XmlProlog prolog = XmlProlog::Skipped);

// The bytes of a file with the same checks as loadXml (for callers that
// keep the text itself).
Result<std::string> readXmlFile(const std::filesystem::path& file, std::string_view name = {});

}  // namespace kelvaro::core::util
