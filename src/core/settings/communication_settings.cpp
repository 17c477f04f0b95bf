/*
 * Converts pargen.xml to a settings record and back, with one table pairing each element name with
 * its member in both directions. Loading takes the document's first node as the root, finds each
 * element's text and passes it through a rule for that field; a member whose element is absent
 * keeps its struct default. Three further functions share the same loader but interpret
 * Select_Device differently, so they can disagree about one file. Their rules must stay separate.
 */
#include "core/settings/communication_settings.h"

#include <pugixml.hpp>

#include <sstream>
#include <system_error>

#include "core/settings/pargen_elements.h"
#include "core/util/atomic_file.h"
#include "core/util/int_parse.h"
#include "core/util/path_text.h"
#include "core/util/xml_loader.h"

namespace kelvaro::core::settings {

namespace fs = std::filesystem;
using CS = CommunicationSettings;

namespace e = pargen;

// Row order is the order in which elements are written; reading looks them up by name, so the
// order in the file doesn't matter. The size must match the rows: a missing row would leave an
// empty name and a null member pointer, which serialization would dereference.
const std::array<SettingsField, 32> kSettingsFields = {{
    {e::kSelectDevice.name, &CS::Select_Device}, {e::kSerModem.name, &CS::Ser_Modem},
    {e::kMbusOpzione.name, &CS::MBUS_Opzione},   {e::kEdHour.name, &CS::ED_Hour},
    {e::kEdMin.name, &CS::ED_Min},               {e::kEwDay.name, &CS::EW_Day},
    {e::kEwHour.name, &CS::EW_Hour},             {e::kEwMin.name, &CS::EW_Min},
    {e::kEmDay.name, &CS::EM_Day},               {e::kEmHour.name, &CS::EM_Hour},
    {e::kEmMin.name, &CS::EM_Min},               {e::kEyMonth.name, &CS::EY_Month},
    {e::kEyDay.name, &CS::EY_Day},               {e::kEyHour.name, &CS::EY_Hour},
    {e::kEyMin.name, &CS::EY_Min},               {e::kEnLog.name, &CS::En_Log},
    {e::kLogEndMonth.name, &CS::Log_End_Month}, {e::kIdentify.name, &CS::Identify},
    {e::kEof.name, &CS::EOF_},                   {e::kIp1.name, &CS::IP_1},
    {e::kIp2.name, &CS::IP_2},                   {e::kIp3.name, &CS::IP_3},
    {e::kIp4.name, &CS::IP_4},                   {e::kSm1.name, &CS::SM_1},
    {e::kSm2.name, &CS::SM_2},                   {e::kSm3.name, &CS::SM_3},
    {e::kSm4.name, &CS::SM_4},                   {e::kEnGat.name, &CS::EN_GAT},
    {e::kGat1.name, &CS::GAT_1},                 {e::kGat2.name, &CS::GAT_2},
    {e::kGat3.name, &CS::GAT_3},                 {e::kGat4.name, &CS::GAT_4},
}};

namespace {

// The text of an element: all its character data, nested elements included,
// in document order. Walked without recursion, however deep the nesting.
void appendText(const pugi::xml_node& element, std::string& out) {
    pugi::xml_node node = element.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
        // Descends only into elements that have children; an empty one is stepped over like a text
        // node. For <a>1<b>2</b>3</a> the result is "123".
        if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != element && !node.next_sibling()) node = node.parent();
        // The climb has come back to the starting element, so its subtree is done. Going on to
        // next_sibling() here would collect text from outside it.
        if (node == element) break;
        node = node.next_sibling();
    }
}

std::optional<std::string> elementText(const pugi::xml_node& root, std::string_view name) {
    if (root.type() != pugi::node_element) return std::nullopt;
    for (auto child : root.children()) {
        // Only direct children of the root are compared, and the first match wins, so later
        // duplicates are ignored.
        if (child.type() == pugi::node_element && name == child.name()) {
            std::string text;
            appendText(child, text);
            // An element that is present but empty returns an empty string, not nullopt. The
            // difference matters: an empty Select_Device is interpreted as "1", while a missing
            // one keeps the default "0".
            return text;
        }
    }
    return std::nullopt;
}

bool isElement(std::string_view element, std::initializer_list<e::Element> elements) {
    for (const auto& n : elements)
        if (element == n.name) return true;
    return false;
}

// One field's value from its element's text, by the field's own rule.
std::string interpret(std::string_view element, const std::string& text) {
    // Accepts exactly one character, so "03" or "3 " is refused. The size test comes first and
    // guards text[0].
    auto digitUpTo = [&text](char last) { return text.size() == 1 && text[0] >= '0' && text[0] <= last; };
    if (element == e::kSelectDevice.name) return text == "0" ? "0" : "1";
    if (element == e::kSerModem.name) return digitUpTo('3') ? text : "0";
    if (element == e::kMbusOpzione.name) return digitUpTo('6') ? text : "0";
    // Rewrites the number in plain decimal form without a range check: "9" stays "9" for EW_Day,
    // and listPosition() with a count of 7 then selects nothing.
    if (isElement(element, {e::kEwDay, e::kEyMonth})) return std::to_string(util::parseIntOr(text, 0));
    if (isElement(element, {e::kEnLog, e::kEof, e::kEnGat})) return text == "1" ? "1" : "0";
    if (element == e::kLogEndMonth.name) return "1";
    return text;
}

// pargen.xml as its readers take it: every node counts when they look for
// "the first node", so a declaration or comment in front of the root is that
// node, and then no element is found under it. Nothing when the file is
// missing.
Result<std::optional<util::XmlDocument>> loadPargen(const fs::path& path) {
    auto xml = util::loadXml(path, util::utf8FromPath(path), util::XmlProlog::Kept);
    // A missing file is a successful empty result, kept apart from real errors so that each caller
    // can apply its own default.
    if (!xml && xml.error().kind == ErrorKind::NotFound) return std::optional<util::XmlDocument>();
    if (!xml) return std::unexpected(std::move(xml.error()));
    return std::optional<util::XmlDocument>(std::move(*xml));
}

// Merges two cases into nullopt: no file, and a file without the element.
std::optional<std::string> selectDevice(const std::optional<util::XmlDocument>& xml) {
    return xml ? selectDeviceText(*xml) : std::nullopt;
}

CommunicationSettings fromRoot(const pugi::xml_node& root) {
    CommunicationSettings s;
    // The record starts with the struct defaults and only elements that are found overwrite them.
    // With a root that isn't an element, elementText() finds nothing and the record stays at its
    // defaults.
    for (const auto& field : kSettingsFields)
        if (auto text = elementText(root, field.element)) s.*field.member = interpret(field.element, *text);
    return s;
}

}  // namespace

CommunicationSettings defaultCommunicationSettings() { return {}; }

CommunicationSettings readCommunicationSettings(const util::XmlDocument& pargen) {
    return fromRoot(pargen.firstNode());
}

std::optional<std::string> selectDeviceText(const util::XmlDocument& pargen) {
    return elementText(pargen.firstNode(), e::kSelectDevice.name);
}

Result<CommunicationSettings> parseCommunicationSettings(std::string_view xml, std::string_view source) {
    auto doc = util::loadXmlText(xml, source, util::XmlProlog::Kept);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return fromRoot(doc->firstNode());
}

Result<CommunicationSettings> loadCommunicationSettings(const fs::path& path) {
    auto doc = loadPargen(path);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return *doc ? fromRoot((*doc)->firstNode()) : CommunicationSettings{};
}

std::string serializeCommunicationSettings(const CommunicationSettings& settings) {
    pugi::xml_document doc;
    auto root = doc.append_child(e::kRoot);
    for (const auto& field : kSettingsFields) {
        // The conditional yields a temporary string; binding it to a const reference keeps it
        // alive until the end of the iteration.
        const std::string& value =
            field.element == e::kLogEndMonth.name ? std::string("1") : settings.*field.member;
        // A string_view doesn't promise a terminating zero, which pugixml needs, hence the copy
        // into a std::string.
        auto element = root.append_child(std::string(field.element).c_str());
        // An empty value gets no text node, and the save flags write it as a start and end tag.
        // Reading it back finds the element, so a text field stays empty instead of returning to
        // its default.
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
    // With a count of 7, "6" gives 6 and "7" gives nothing; a count of 0 never gives a position.
    if (!value || *value < 0 || *value >= count) return std::nullopt;
    return *value;
}

// For Select_Device "2" this returns true (small), mbusEditorDeviceIsSmall() returns false
// (large), and imageDeviceSize() returns 2.
Result<bool> dialogDeviceIsSmall(const fs::path& pargenXml) {
    auto doc = loadPargen(pargenXml);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const auto text = selectDevice(*doc);
    return text && *text != "0";
}

bool mbusEditorDeviceIsSmall(const fs::path& pargenXml) {
    auto doc = loadPargen(pargenXml);
    // The plain bool result has no room for an error, so a failed load ends up as "large", just
    // like a missing file.
    if (!doc) return false;
    const auto text = selectDevice(*doc);
    return text && *text == "1";
}

Result<int> imageDeviceSize(const fs::path& pargenXml) {
    auto doc = loadPargen(pargenXml);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const auto text = selectDevice(*doc);
    // The integer is passed on as it is, not reduced to 0 or 1, so callers must expect other
    // values.
    return text ? util::parseIntOr(*text, 0) : 0;
}

}  // namespace kelvaro::core::settings
