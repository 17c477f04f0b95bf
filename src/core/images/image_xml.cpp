/*
 * Reads integers out of the project's XML for the image builder. Required values go through one
 * helper that turns a missing or malformed number into an error naming the file and item, while
 * optional ones quietly take a fallback. The request time reader builds on the required readers:
 * it picks the elements that belong to the chosen period and passes the first error back to its
 * caller.
 */
#include "core/images/image_xml.h"

#include "core/images/messages.h"
#include "core/util/int_parse.h"
#include "core/util/xml_loader.h"
#include "core/workspace/project_files.h"

namespace kelvaro::core::images {

namespace msg = messages;

// A null node has type node_null, so it is refused here just like a declaration or comment.
Result<pugi::xml_node> pargenRoot(const util::XmlDocument& pargen) {
    pugi::xml_node root = pargen.firstNode();
    if (root.type() != pugi::node_element)
        return fail(ErrorKind::Refused, pargen.name() + std::string(msg::kRootNotFirst), pargen.whereOf(root));
    return root;
}

namespace {

// `where` is the file's name, then ": " and the item when there is one.
ErrorWhere whereOf(const std::string& where) {
    // Splits at the first ": ", so "M_Bus.xml: group 1, node 2" gives the file "M_Bus.xml" and the
    // item "group 1, node 2". Without that separator the whole text is the file name.
    const auto colon = where.find(": ");
    if (colon == std::string::npos) return ErrorWhere{where, 0, 0, {}};
    return ErrorWhere{where.substr(0, colon), 0, 0, where.substr(colon + 2)};
}

// Presence is passed separately because pugixml returns an empty string for a missing value, which
// alone could not be told from a value that is present but empty.
Result<std::int32_t> required(const char* value, bool present, std::string_view kind, const char* name,
                              const std::string& where) {
    const std::string what = where + ": " + std::string(kind) + name;
    if (!present) return fail(ErrorKind::InvalidValue, what + std::string(msg::kIsMissing), whereOf(where));
    auto v = util::parseInt(value);
    if (!v)
        return fail(ErrorKind::InvalidValue, what + std::string(msg::kNotAnInteger) + value + "\"", whereOf(where));
    return *v;
}

}  // namespace

Result<std::int32_t> requiredAttribute(const pugi::xml_node& node, const char* name, const std::string& where) {
    // In pugixml, empty() on an attribute or node means that it does not exist, not that its text
    // is blank.
    pugi::xml_attribute attr = node.attribute(name);
    return required(attr.value(), !attr.empty(), msg::kAttribute, name, where);
}

Result<std::int32_t> requiredElement(const pugi::xml_node& root, const char* name, const std::string& where) {
    // child() returns the first match, so later elements of the same name are ignored.
    pugi::xml_node element = root.child(name);
    return required(element.text().get(), !element.empty(), msg::kElement, name, where);
}

std::int32_t optionalInt(const pugi::xml_attribute& attr, std::int32_t fallback) {
    return attr.empty() ? fallback : util::parseIntOr(attr.value(), fallback);
}

std::int32_t optionalInt(const pugi::xml_node& element, std::int32_t fallback) {
    return element.empty() ? fallback : util::parseIntOr(element.text().get(), fallback);
}

// An element without a builder default falls back to 0.
std::int32_t elementOrDefault(const pugi::xml_node& root, const settings::pargen::Element& element) {
    return optionalInt(root.child(element.name), element.builderDefault.value_or(0));
}

Result<std::int32_t> requiredElement(const pugi::xml_node& root, const settings::pargen::Element& element) {
    return requiredElement(root, element.name, std::string(workspace::kPargenXml));
}

std::uint32_t optionalU32(const pugi::xml_attribute& attr, std::uint32_t fallback) {
    if (attr.empty()) return fallback;
    // Read as a signed 64-bit decimal, then cut to its low 32 bits, so that
    // 4294967301 gives 5 and -1 gives 4294967295.
    const std::string_view text = attr.value();
    // No spaces are skipped: after one optional sign, any character that is not a digit gives the
    // fallback, as does a sign alone.
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++i;
    if (i == text.size()) return fallback;
    // The negative range reaches one further than the positive: 2^63 against 2^63 - 1.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return fallback;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so magnitude never passes the limit. With 922337203685477580
        // read so far, a final 7 is accepted and an 8 is refused, unless the number is negative.
        if (magnitude > (limit - digit) / 10) return fallback;
        magnitude = magnitude * 10 + digit;
    }
    // Negates in unsigned arithmetic, which is also defined for 2^63, where negating a signed
    // value would overflow.
    return static_cast<std::uint32_t>(negative ? ~magnitude + 1 : magnitude);
}

Result<std::optional<RequestTime>> readRequestTime(const pugi::xml_node& root, std::int32_t opzione) {
    if (opzione < 0 || opzione > 6) return std::optional<RequestTime>();
    RequestTime t = {0, 0, 0, 0, 0};
    if (opzione <= 2) return std::optional<RequestTime>(t);

    // Elements of each period, in the order hour, minute, then the day.
    namespace e = settings::pargen;
    // The day goes to slot 3 when it is a weekday and to slot 2 when it is a day of the month; a
    // null day means that the period has none.
    struct Period {
        const e::Element* hour;
        const e::Element* minute;
        const e::Element* day;
        std::size_t dayIndex;
    };
    static constexpr Period kPeriods[] = {
        {&e::kEdHour, &e::kEdMin, nullptr, 0},
        {&e::kEwHour, &e::kEwMin, &e::kEwDay, 3},
        {&e::kEmHour, &e::kEmMin, &e::kEmDay, 2},
        {&e::kEyHour, &e::kEyMin, &e::kEyDay, 2},
    };
    // The early returns above leave 3 to 6 here, so the index stays within the four rows; their
    // order must follow the period numbers.
    const Period& p = kPeriods[opzione - 3];
    auto hour = requiredElement(root, *p.hour);
    if (!hour) return std::unexpected(hour.error());
    auto minute = requiredElement(root, *p.minute);
    if (!minute) return std::unexpected(minute.error());
    // Keeps the low eight bits without a range check: 300 would be stored as 44.
    t[0] = static_cast<std::uint8_t>(*hour & 0xFF);
    t[1] = static_cast<std::uint8_t>(*minute & 0xFF);
    if (p.day) {
        auto day = requiredElement(root, *p.day);
        if (!day) return std::unexpected(day.error());
        t[p.dayIndex] = static_cast<std::uint8_t>(*day & 0xFF);
    }
    // The sum is made in 64 bits so that the largest 32-bit month cannot overflow; December, 11 in
    // the file, becomes 12.
    if (opzione == 6) {
        auto month = requiredElement(root, e::kEyMonth);
        if (!month) return std::unexpected(month.error());
        // Stored 0 for January; the device counts 1 to 12.
        t[4] = static_cast<std::uint8_t>((static_cast<std::int64_t>(*month) + 1) & 0xFF);
    }
    return std::optional<RequestTime>(t);
}

}  // namespace kelvaro::core::images
