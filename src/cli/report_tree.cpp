/*
 * Prints a ReportNode tree as indented text or as JSON. Each form is one recursive walk: text()
 * calls itself for children, while json() and jsonMembers() call each other, with the depth giving
 * two spaces of indent per level. Both print strings through quoted(), the text form only where
 * the node asks for it.
 */
#include "cli/report_tree.h"

#include <algorithm>
#include <cstdio>

namespace kelvaro::cli {

namespace {

constexpr std::size_t kLabelWidth = 26;  // values line up within a section

std::string valueText(const ReportNode::Value& v) {
    if (std::holds_alternative<std::int64_t>(v)) return std::to_string(std::get<std::int64_t>(v));
    if (std::holds_alternative<bool>(v)) return std::get<bool>(v) ? "yes" : "no";
    if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
    return {};
}

void text(std::ostream& out, const ReportNode& node, std::size_t depth) {
    const std::string indent(2 * depth, ' ');
    // A list without elements and a node without a value still get their label line. A note on
    // such a node is not shown here.
    if (!node.children.empty() || node.list || std::holds_alternative<std::monostate>(node.value)) {
        out << indent << node.label << '\n';
        for (const ReportNode& c : node.children) text(out, c, depth + 1);
        return;
    }
    std::string label = node.label;
    // Pads to the column but keeps at least one space: a label of 10 bytes grows to 26, one of 30
    // to 31.
    label.resize(std::max(label.size() + 1, kLabelWidth), ' ');
    std::string line = indent + label;
    line += node.quote ? quoted(valueText(node.value)) : valueText(node.value);
    if (!node.note.empty()) line += " (" + node.note + ")";
    out << line << '\n';
}

void json(std::ostream& out, const ReportNode& node, std::size_t depth);

// Writes the members without the braces, which the caller adds, so that objects and list elements
// can share it.
void jsonMembers(std::ostream& out, const ReportNode& node, std::size_t depth) {
    const std::string indent(2 * (depth + 1), ' ');
    bool first = true;
    for (const ReportNode& c : node.children) {
        out << (first ? "\n" : ",\n") << indent << quoted(c.key) << ": ";
        json(out, c, depth + 1);
        if (!c.note.empty()) out << ",\n" << indent << quoted(c.key + "_text") << ": " << quoted(c.note);
        first = false;
    }
    // The closing brace gets its own line only after a member; with none the result is {}.
    out << (first ? "" : "\n" + std::string(2 * depth, ' '));
}

void json(std::ostream& out, const ReportNode& node, std::size_t depth) {
    // Tested before the children, so that an empty list gives [] while an empty section falls
    // through to null. Elements are written as objects, and their own key and value are left out.
    if (node.list) {
        const std::string indent(2 * (depth + 1), ' ');
        out << '[';
        bool first = true;
        for (const ReportNode& item : node.children) {
            out << (first ? "\n" : ",\n") << indent << '{';
            jsonMembers(out, item, depth + 1);
            out << '}';
            first = false;
        }
        out << (first ? "" : "\n" + std::string(2 * depth, ' ')) << ']';
    } else if (!node.children.empty()) {
        out << '{';
        jsonMembers(out, node, depth);
        out << '}';
    } else if (std::holds_alternative<std::int64_t>(node.value)) {
        out << std::get<std::int64_t>(node.value);
    } else if (std::holds_alternative<bool>(node.value)) {
        out << (std::get<bool>(node.value) ? "true" : "false");
    } else if (std::holds_alternative<std::string>(node.value)) {
        out << quoted(std::get<std::string>(node.value));
    } else {
        out << "null";
    }
}

}  // namespace

std::string quoted(const std::string& utf8) {
    std::string s = "\"";
    // The unsigned type matters: as a signed char, the bytes of a UTF-8 sequence from 0x80 up
    // would be negative and be escaped as control characters.
    for (unsigned char c : utf8) {
        switch (c) {
            case '"': s += "\\\""; break;
            case '\\': s += "\\\\"; break;
            case '\n': s += "\\n"; break;
            case '\r': s += "\\r"; break;
            case '\t': s += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    s += buf;
                } else {
                    s += static_cast<char>(c);
                }
        }
    }
    return s + "\"";
}

// The root's own label is not printed; its children start at the left margin.
void printText(std::ostream& out, const ReportNode& root) {
    for (const ReportNode& c : root.children) text(out, c, 0);
}

void printJson(std::ostream& out, const ReportNode& root) {
    json(out, root, 0);
    out << '\n';
}

}  // namespace kelvaro::cli
