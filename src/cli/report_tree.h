#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace kelvaro::cli {

// A small tree of named values that `dump` prints either as indented text
// or as JSON, so both forms always show the same fields.
struct ReportNode {
    using Value = std::variant<std::monostate, std::int64_t, std::string, bool>;

    std::string key;    // JSON member name
    std::string label;  // text form's label
    Value value;        // empty for a section
    std::string note;   // what the value means (a table text); JSON member key + "_text"
    std::vector<ReportNode> children;
    bool list = false;  // the children are the elements of a JSON array
    bool quote = false; // a free text: the text form shows it in quotes

    static ReportNode section(std::string key, std::string label) {
        return {std::move(key), std::move(label), {}, {}, {}, false, false};
    }
    static ReportNode listOf(std::string key, std::string label) {
        return {std::move(key), std::move(label), {}, {}, {}, true, false};
    }

    ReportNode& add(std::string childKey, std::string childLabel, Value childValue, std::string childNote = {}) {
        children.push_back({std::move(childKey), std::move(childLabel), std::move(childValue), std::move(childNote),
                            {}, false, false});
        return children.back();
    }
    ReportNode& addText(std::string childKey, std::string childLabel, std::string text) {
        ReportNode& n = add(std::move(childKey), std::move(childLabel), std::move(text));
        n.quote = true;
        return n;
    }
    ReportNode& add(ReportNode child) {
        children.push_back(std::move(child));
        return children.back();
    }
};

void printText(std::ostream& out, const ReportNode& root);
void printJson(std::ostream& out, const ReportNode& root);

// A text in double quotes with control characters escaped as in JSON.
std::string quoted(const std::string& utf8);

}  // namespace kelvaro::cli
