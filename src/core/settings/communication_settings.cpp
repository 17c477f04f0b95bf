#include "core/settings/communication_settings.h"

#include <pugixml.hpp>

#include <sstream>
#include <system_error>

#include "core/settings/messages.h"
#include "core/util/atomic_file.h"
#include "core/util/int_parse.h"

namespace kelvaro::core::settings {

namespace fs = std::filesystem;
using CS = CommunicationSettings;

const std::array<SettingsField, 32> kSettingsFields = {{
    {"Select_Device", &CS::Select_Device}, {"Ser_Modem", &CS::Ser_Modem},
    {"MBUS_Opzione", &CS::MBUS_Opzione},   {"ED_Hour", &CS::ED_Hour},
    {"ED_Min", &CS::ED_Min},               {"EW_Day", &CS::EW_Day},
    {"EW_Hour", &CS::EW_Hour},             {"EW_Min", &CS::EW_Min},
    {"EM_Day", &CS::EM_Day},               {"EM_Hour", &CS::EM_Hour},
    {"EM_Min", &CS::EM_Min},               {"EY_Month", &CS::EY_Month},
    {"EY_Day", &CS::EY_Day},               {"EY_Hour", &CS::EY_Hour},
    {"EY_Min", &CS::EY_Min},               {"En_Log", &CS::En_Log},
    {"Log_End_Month", &CS::Log_End_Month}, {"Identify", &CS::Identify},
    {"EOF", &CS::EOF_},                    {"IP_1", &CS::IP_1},
    {"IP_2", &CS::IP_2},                   {"IP_3", &CS::IP_3},
    {"IP_4", &CS::IP_4},                   {"SM_1", &CS::SM_1},
    {"SM_2", &CS::SM_2},                   {"SM_3", &CS::SM_3},
    {"SM_4", &CS::SM_4},                   {"EN_GAT", &CS::EN_GAT},
    {"GAT_1", &CS::GAT_1},                 {"GAT_2", &CS::GAT_2},
    {"GAT_3", &CS::GAT_3},                 {"GAT_4", &CS::GAT_4},
}};

namespace {

// Every node counts when we look for "the first node": a declaration, a
// comment or a processing instruction in front of the root is a node of its
// own, and then no element is found under it.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                                   pugi::parse_pi | pugi::parse_doctype;

std::string format(std::string pattern, std::initializer_list<std::string> args) {
    for (const auto& arg : args) {
        const auto at = pattern.find('%');
        if (at == std::string::npos) break;
        pattern.replace(at, 2, arg);
    }
    return pattern;
}

std::string utf8Path(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

// The text of an element: all its character data, nested elements included.
void appendText(const pugi::xml_node& node, std::string& out) {
    for (auto child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
        else if (child.type() == pugi::node_element)
            appendText(child, out);
    }
}

std::optional<std::string> elementText(const pugi::xml_node& root, std::string_view name) {
    if (root.type() != pugi::node_element) return std::nullopt;
    for (auto child : root.children()) {
        if (child.type() == pugi::node_element && name == child.name()) {
            std::string text;
            appendText(child, text);
            return text;
        }
    }
    return std::nullopt;
}

bool isElement(std::string_view element, std::initializer_list<std::string_view> names) {
    for (auto n : names)
        if (n == element) return true;
    return false;
}

// One field's value from its element's text, by the field's own rule.
std::string interpret(std::string_view element, const std::string& text) {
    if (element == "Select_Device") return text == "0" ? "0" : "1";
    if (element == "Ser_Modem") return (text.size() == 1 && text[0] >= '0' && text[0] <= '3') ? text : "0";
    if (element == "MBUS_Opzione") return (text.size() == 1 && text[0] >= '0' && text[0] <= '6') ? text : "0";
    if (element == "EW_Day" || element == "EY_Month") return std::to_string(util::parseIntOr(text, 0));
    if (isElement(element, {"En_Log", "EOF", "EN_GAT"})) return text == "1" ? "1" : "0";
    if (element == "Log_End_Month") return "1";
    return text;
}

// Loads a document, taking a parse failure as an error naming source.
Result<void> checkParse(const pugi::xml_parse_result& parsed, std::string_view source) {
    if (parsed) return {};
    return fail(format(messages::kNotWellFormed,
                       {std::string(source), parsed.description(), std::to_string(parsed.offset)}));
}

// The root (the first node) of pargen.xml; an empty node when the file is
// missing.
Result<pugi::xml_node> loadRoot(pugi::xml_document& doc, const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return pugi::xml_node();
    const auto parsed = doc.load_file(path.c_str(), kParseOptions);
    if (parsed.status == pugi::status_file_not_found || parsed.status == pugi::status_io_error ||
        parsed.status == pugi::status_out_of_memory)
        return fail(format(messages::kUnableToRead, {utf8Path(path)}));
    if (auto ok = checkParse(parsed, utf8Path(path)); !ok) return std::unexpected(ok.error());
    return doc.first_child();
}

CommunicationSettings fromRoot(const pugi::xml_node& root) {
    CommunicationSettings s;
    for (const auto& field : kSettingsFields)
        if (auto text = elementText(root, field.element)) s.*field.member = interpret(field.element, *text);
    return s;
}

}  // namespace

CommunicationSettings defaultCommunicationSettings() { return {}; }

Result<CommunicationSettings> parseCommunicationSettings(std::string_view xml, std::string_view source) {
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(xml.data(), xml.size(), kParseOptions);
    if (auto ok = checkParse(parsed, source); !ok) return std::unexpected(ok.error());
    return fromRoot(doc.first_child());
}

Result<CommunicationSettings> loadCommunicationSettings(const fs::path& path) {
    pugi::xml_document doc;
    auto root = loadRoot(doc, path);
    if (!root) return std::unexpected(root.error());
    return fromRoot(*root);
}

std::string serializeCommunicationSettings(const CommunicationSettings& settings) {
    pugi::xml_document doc;
    auto root = doc.append_child("Par_Gen");
    for (const auto& field : kSettingsFields) {
        const std::string& value =
            field.element == "Log_End_Month" ? std::string("1") : settings.*field.member;
        auto element = root.append_child(std::string(field.element).c_str());
        if (!value.empty()) element.append_child(pugi::node_pcdata).set_value(value.c_str());
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags,
             pugi::encoding_utf8);
    return out.str();
}

Result<void> saveCommunicationSettings(const CommunicationSettings& settings, const fs::path& path) {
    return util::writeFileAtomic(path, serializeCommunicationSettings(settings));
}

std::optional<int> listPosition(std::string_view text, int count) {
    const auto value = util::parseInt(text);
    if (!value || *value < 0 || *value >= count) return std::nullopt;
    return *value;
}

Result<bool> dialogDeviceIsSmall(const fs::path& pargenXml) {
    pugi::xml_document doc;
    auto root = loadRoot(doc, pargenXml);
    if (!root) return std::unexpected(root.error());
    const auto text = elementText(*root, "Select_Device");
    return text && *text != "0";
}

bool mbusEditorDeviceIsSmall(const fs::path& pargenXml) {
    pugi::xml_document doc;
    auto root = loadRoot(doc, pargenXml);
    if (!root) return false;
    const auto text = elementText(*root, "Select_Device");
    return text && *text == "1";
}

Result<int> imageDeviceSize(const fs::path& pargenXml) {
    pugi::xml_document doc;
    auto root = loadRoot(doc, pargenXml);
    if (!root) return std::unexpected(root.error());
    const auto text = elementText(*root, "Select_Device");
    return text ? util::parseIntOr(*text, 0) : 0;
}

}  // namespace kelvaro::core::settings
