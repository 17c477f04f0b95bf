/*
 * Collects warnings about project files that build but may not mean what their editor intended:
 * values missing, not numeric, out of range or cut to a byte, and meters polled twice. NetworkWalk
 * goes through groups, nodes and variables in document order and reports through a Sink that
 * remembers the current element. It compares values as the device stores them and keeps the polled
 * groups seen so far to find duplicates. Faults that stop the build are passed over here.
 * settingsWarnings covers the parameter file separately, by turning the refusals of the settings
 * check into warnings.
 */
#include "core/project/device_warnings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "core/images/image_builder.h"
#include "core/images/image_layout.h"
#include "core/images/image_xml.h"
#include "core/mbus/checks.h"
#include "core/mbus/messages.h"
#include "core/mbus/model.h"
#include "core/mbus/value_tables.h"
#include "core/project/messages.h"
#include "core/settings/communication_settings.h"
#include "core/settings/pargen_elements.h"
#include "core/settings/settings_check.h"
#include "core/util/codepage.h"
#include "core/util/int_parse.h"
#include "core/util/text_format.h"
#include "core/util/xml_loader.h"
#include "core/workspace/project_files.h"

namespace kelvaro::core::project {

namespace {

namespace msg = messages;
using std::to_string;
using util::formatText;

// Keeps the lowest byte, as the image does. Going through an unsigned type makes negative input
// well defined: 300 becomes 44 and -1 becomes 255.
std::uint8_t low8(std::int64_t v) { return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) & 0xFFu); }

// An integer attribute as the builder reads it: missing, not a number (the
// builder then takes its default) or a number.
struct Number {
    enum class State { Missing, NotANumber, Present };
    State state = State::Missing;
    // The attribute as written, kept so that a warning can quote what could not be read.
    std::string text;
    std::int32_t value = 0;
};

Number readNumber(const pugi::xml_attribute& attr) {
    // In pugixml this is true when the attribute does not exist. An attribute with an empty value
    // goes on to the parser.
    if (attr.empty()) return {};
    const auto value = util::parseInt(attr.value());
    if (!value) return {Number::State::NotANumber, attr.value(), 0};
    return {Number::State::Present, attr.value(), *value};
}

// A value the builder requires; nothing when it would fail the build (that
// fault is an error of the check, not looked at here).
std::optional<std::int32_t> required(const pugi::xml_node& element, const char* name) {
    const Number n = readNumber(element.attribute(name));
    if (n.state != Number::State::Present) return std::nullopt;
    return n.value;
}

std::string eightDigits(std::uint32_t value) {
    // The remainder keeps the last eight digits, so 123456789 is shown as 23456789 and shorter
    // numbers are padded with zeros.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08u", static_cast<unsigned>(value % 100000000u));
    return buf;
}

// True when converting the text to the device's code page turns characters
// into '?'.
bool losesCharacters(std::string_view utf8) {
    // Compares counts, because the text may contain question marks of its own. "Where?" has one
    // before and after and passes; one unconvertible letter more makes it two against one.
    const std::string cp = util::utf8ToCp1252(utf8);
    return std::count(cp.begin(), cp.end(), '?') > std::count(utf8.begin(), utf8.end(), '?');
}

// Collects the warnings of one file, each at the element it is about.
class Sink {
public:
    // Keeps references to both arguments, so the document and the vector have to outlive the sink.
    Sink(const util::XmlDocument& doc, std::vector<Problem>& out) : doc_(doc), out_(out) {}

    void at(const pugi::xml_node& element, std::string place, std::optional<std::size_t> group = std::nullopt,
            std::optional<std::size_t> node = std::nullopt, std::optional<std::size_t> variable = std::nullopt) {
        // Has to run before the element changes: the collected names belong to the old element,
        // and add() reports at whatever element is current. For the same reason a caller finishes
        // its warnings about one element before it moves to the next.
        flushMissing();
        element_ = element;
        place_ = std::move(place);
        group_ = group;
        node_ = node;
        variable_ = variable;
    }

    void add(std::string message) {
        // The message names the file and the place in words, while the indexes set below let a
        // caller find the element by number. They stay empty at levels that do not apply, such as
        // the node for a group warning.
        Problem p{Severity::Warning, ErrorKind::InvalidValue, doc_.whereOf(element_, place_),
                  doc_.name() + ": " + place_ + ": " + std::move(message)};
        p.group = group_;
        p.node = node_;
        p.variable = variable_;
        out_.push_back(std::move(p));
    }

    // An optional value that is missing, and the default taken; the
    // missing values of one element make one warning.
    void missing(std::string_view name, std::string_view taken) {
        missing_.emplace_back(std::string(name), std::string(taken));
    }

    // A small optional number that the builder stores as its low byte.
    // Returns what is stored.
    std::uint8_t byte(const pugi::xml_node& element, const char* name, std::int32_t fallback, std::int64_t min,
                      std::int64_t max) {
        // A missing value is collected for the joint warning, while text that is no number is
        // reported at once. Both end in the fallback.
        const Number n = readNumber(element.attribute(name));
        switch (n.state) {
            case Number::State::Missing:
                missing(name, to_string(low8(fallback)));
                return low8(fallback);
            case Number::State::NotANumber:
                add(formatText(msg::kNotANumberStored, {name, n.text, to_string(low8(fallback))}));
                return low8(fallback);
            case Number::State::Present:
                break;
        }
        // The low byte is returned even when the value is out of range, because later decisions
        // must follow what the device gets. A value of 300 with the limits 0 and 10 warns and
        // returns 44.
        const std::uint8_t stored = low8(n.value);
        if (n.value < min || n.value > max)
            add(formatText(msg::kOutsideStored,
                           {name, to_string(n.value), to_string(min), to_string(max), to_string(stored)}));
        return stored;
    }

    // An optional number that the builder stores in 32 bits.
    void word(const pugi::xml_node& element, const char* name, std::uint32_t max) {
        const pugi::xml_attribute attr = element.attribute(name);
        // Reads the attribute with two different fallbacks to tell a real zero from an unreadable
        // text: a written 0 gives 0 both times, whereas unreadable text gives back the fallback,
        // first 0 and then 1.
        const std::uint32_t stored = images::optionalU32(attr, 0);
        if (attr.empty()) {
            missing(name, "0");
        } else if (stored == 0 && images::optionalU32(attr, 1) == 1) {
            add(formatText(msg::kNotANumberStored, {name, attr.value(), "0"}));
        } else if (const auto exact = util::parseUInt32(attr.value()); !exact || *exact > max) {
            add(formatText(msg::kOutsideStored, {name, attr.value(), "0", to_string(max), to_string(stored)}));
        }
    }

    // A text the device gets whole: longer than the editor's field, or with
    // characters the device's code page lacks.
    void text(std::string_view name, std::string_view value, std::optional<std::size_t> editorLimit) {
        // The two tests are independent, so one text can give two warnings. Without an editor
        // limit just the code page test applies.
        const std::size_t length = mbus::textLength(value);
        if (editorLimit && length > *editorLimit)
            add(formatText(msg::kTextLongerThanEditor, {name, to_string(length), to_string(*editorLimit)}));
        if (losesCharacters(value)) add(formatText(msg::kTextOutsideCodePage, {name}));
    }

    // Reports what is still collected of the last element.
    void flushMissing() {
        // Nothing collected means no warning, so calling this repeatedly does no harm.
        if (missing_.empty()) return;
        std::string list;
        for (const auto& [name, taken] : missing_) list += (list.empty() ? "" : ", ") + name + " " + taken;
        // One value gets a sentence of its own; several are joined as "name default, name default"
        // into a single warning.
        if (missing_.size() == 1)
            add(formatText(msg::kMissingTaken, {missing_[0].first, missing_[0].second}));
        else
            add(formatText(msg::kManyMissingTaken, {list}));
        // Without this the same names would be reported again at the next element.
        missing_.clear();
    }

private:
    const util::XmlDocument& doc_;
    std::vector<Problem>& out_;
    // Pairs of attribute name and the default taken for it, waiting for the next flush.
    std::vector<std::pair<std::string, std::string>> missing_;
    pugi::xml_node element_;
    std::string place_;
    std::optional<std::size_t> group_, node_, variable_;
};

// Counts elements and skips comments and text between them, so the index passed on matches the
// group, node and variable numbers used in the warnings.
template <typename F>
void forEachElement(const pugi::xml_node& parent, F&& f) {
    std::size_t index = 0;
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element) f(child, index++);
}

// A node is polled when at least one of its variables has Enable set to exactly "1"; a text such
// as "01" does not count. A node without variables is not polled.
bool isPolled(const pugi::xml_node& node) {
    bool polled = false;
    forEachElement(node, [&](const pugi::xml_node& v, std::size_t) {
        polled = polled || std::string_view(v.attribute("Enable").value()) == "1";
    });
    return polled;
}

// Missing or unreadable kinds count as primary. What matters is the stored byte, so the rest of
// the walk sees the same kind of address as the device.
std::uint8_t addressKind(const pugi::xml_node& node) {
    return low8(images::optionalInt(node.attribute("Type_ID"), mbus::kAddressPrimary));
}

// Places named as the network check names them: "group 1 (2400 baud, EVEN)".
std::string groupPlace(std::size_t index, const pugi::xml_node& g) {
    // The fallback -1 lies outside the table, so an unreadable or unknown value finds no text and
    // the place shows the attribute as written instead.
    const auto baud = mbus::tableText(mbus::kBaudRateTexts, util::parseIntOr(g.attribute("Baudrate").value(), -1));
    const auto parity = mbus::tableText(mbus::kParityTexts, util::parseIntOr(g.attribute("Parity").value(), -1));
    std::string text = "group " + to_string(index + 1) + " (";
    text += baud ? std::string(*baud) + " baud" : "Baudrate " + std::string(g.attribute("Baudrate").value());
    text += ", ";
    text += parity ? std::string(*parity) : "Parity " + std::string(g.attribute("Parity").value());
    return text + ")";
}

std::string nodePlace(std::size_t index, const pugi::xml_node& n) {
    // Numbers start at 1 for the reader, although the index starts at 0. A primary node may read
    // "node 2 (ID 5 - Boiler)"; the part after the dash is left out when there is no description.
    std::string text = "node " + to_string(index + 1) + " (";
    text += addressKind(n) == mbus::kAddressPrimary
                ? "ID " + std::string(n.attribute("ID").value())
                : "Secondary ID " + to_string(images::optionalU32(n.attribute("Secondary_address"), 0));
    const std::string_view description = n.attribute("Descrizione").value();
    if (!description.empty()) text += " - " + std::string(description);
    return text + ")";
}

std::string variablePlace(std::size_t index, const pugi::xml_node& v) {
    std::string text = "variable " + to_string(index + 1);
    const std::string_view desc = v.attribute("Desc").value();
    if (!desc.empty()) text += " (" + std::string(desc) + ")";
    return text;
}

// What the device polls of one group, for the duplicates of later ones.
struct PolledNode {
    // Part of the comparison: a primary and a secondary address with equal numbers are different
    // meters.
    bool primary = true;
    std::uint32_t address = 0;  // the ID's low byte, or the packed secondary address
    std::string place;
};

struct PolledGroup {
    // The values as stored, not as written. They stay empty when the attribute is missing or
    // unreadable, and such a group takes no part in the comparison of line settings.
    std::optional<std::uint8_t> baud, parity;
    // Kept as text so that a warning at a later group can name this one.
    std::string place;
    std::vector<PolledNode> nodes;
};

class NetworkWalk {
public:
    NetworkWalk(const util::XmlDocument& doc, std::int32_t deviceSize, std::vector<Problem>& out)
        : sink_(doc, out), small_(deviceSize == images::kSmallDevice) {}

    void run(const pugi::xml_node& root) {
        sink_.at(root, "title");
        // The title belongs to the root, so it is handled before the walk moves on to the groups.
        const std::string_view title = root.attribute("Title").value();
        // A title too long for the image fails the build.
        if (util::utf8ToCp1252(title).size() <= images::kMaxTitleLength) sink_.text("Title", title, mbus::kTitleMaxLength);
        forEachElement(root, [&](const pugi::xml_node& g, std::size_t gi) { group(g, gi); });
        // at() flushes the previous element when a new one starts, so the last one needs this
        // explicit call.
        sink_.flushMissing();
    }

private:
    void group(const pugi::xml_node& g, std::size_t gi) {
        // Built up while the group is walked: lineSetting fills the line values and address() adds
        // the nodes.
        PolledGroup polled;
        polled.place = groupPlace(gi, g);
        sink_.at(g, polled.place, gi);
        bool hasNodes = false;
        bool isInImage = false;
        // A first pass over the nodes, because whether the group gets into the image has to be
        // known before its line setting is judged.
        forEachElement(g, [&](const pugi::xml_node& n, std::size_t) {
            hasNodes = true;
            isInImage = isInImage || isPolled(n);
        });
        if (!hasNodes) sink_.add(msg::kGroupWithoutNodes);
        // Must run before the nodes are visited, while the sink still points at the group;
        // otherwise its warnings would land on a node or variable.
        if (isInImage) lineSetting(g, polled);
        forEachElement(g, [&](const pugi::xml_node& n, std::size_t ni) {
            // The node is finished before its variables, since it sets the list type that the
            // check of Position depends on.
            node(n, gi, ni, polled);
            forEachElement(n, [&](const pugi::xml_node& v, std::size_t vi) {
                sink_.at(v, polled.place + ", " + nodePlace(ni, n) + ", " + variablePlace(vi, v), gi, ni, vi);
                variable(v);
            });
        });
        // Added after its own nodes are done, so during the walk groups_ holds earlier groups and
        // a group is never compared with itself. Groups that are not polled stay out and cause no
        // duplicate warnings.
        if (isInImage) groups_.push_back(std::move(polled));
    }

    void lineSetting(const pugi::xml_node& g, PolledGroup& polled) {
        if (const auto baud = required(g, "Baudrate")) {
            polled.baud = low8(*baud);
            // The range test uses the full number, the comparison further down the stored byte.
            // Baudrate 258 is reported and then treated as 2.
            if (*baud < 0 || *baud > static_cast<std::int64_t>(mbus::kBaudRateTexts.size()) - 1)
                sink_.add(formatText(msg::kOutsideStored, {"Baudrate", to_string(*baud), "0", "7", to_string(*polled.baud)}));
        }
        if (const auto parity = required(g, "Parity")) {
            // On the small device the parity goes through its own conversion first, so two
            // different settings can turn out equal there and are then reported as the same line.
            polled.parity = small_ ? images::smallDeviceParity(low8(*parity)) : low8(*parity);
            if (*parity < 0 || *parity > static_cast<std::int64_t>(mbus::kParityTexts.size()) - 1)
                sink_.add(formatText(msg::kOutsideStored, {"Parity", to_string(*parity), "0", "2", to_string(*polled.parity)}));
        }
        if (!polled.baud || !polled.parity) return;
        // Names the first earlier group with the same setting and stops, so one group gives at
        // most one such warning.
        for (const PolledGroup& earlier : groups_)
            if (earlier.baud == polled.baud && earlier.parity == polled.parity) {
                sink_.add(formatText(msg::kLineSettingTwice, {earlier.place}));
                break;
            }
    }

    void node(const pugi::xml_node& n, std::size_t gi, std::size_t ni, PolledGroup& group) {
        const std::string place = group.place + ", " + nodePlace(ni, n);
        sink_.at(n, place, gi, ni);
        // The M-Bus editor requires the description; the builder does not.
        if (n.attribute("Descrizione").empty()) sink_.add(msg::kDescriptionMissing);
        // Cleared before the early return below, so that the setting of the previous node cannot
        // carry over to this one.
        byPosition_ = false;
        // Address and label of a node that is not polled are not examined, and it is not recorded
        // for the duplicate search.
        if (!isPolled(n)) {
            sink_.add(msg::kNodeNotPolled);
            return;
        }
        address(n, place, group);
        sink_.byte(n, "Send_SND_NKE", 0, 0, 1);
        sink_.byte(n, "Reset_App", 0, 0, 1);
        label(n);
        // Read on the small device alone; for others the short circuit skips the call, and with it
        // a warning about a missing Var_List_Type.
        byPosition_ = small_ && sink_.byte(n, "Var_List_Type", 0, 0, 1) == mbus::kVarListByPosition;
    }

    void address(const pugi::xml_node& n, const std::string& place, PolledGroup& group) {
        const Number kind = readNumber(n.attribute("Type_ID"));
        const std::uint8_t stored = addressKind(n);
        if (kind.state == Number::State::Missing) {
            sink_.missing("Type_ID", msg::kPrimaryByDefault);
        } else if (kind.state == Number::State::NotANumber) {
            sink_.add(formatText(msg::kAddressKindNotANumber, {kind.text}));
        } else if (kind.value != mbus::kAddressPrimary && kind.value != mbus::kAddressSecondary) {
            sink_.add(formatText(msg::kAddressKindOdd,
                                 {to_string(kind.value), stored == 1 ? msg::kPrimaryAddress : msg::kSecondaryAddress,
                                  to_string(static_cast<std::uint8_t>(stored - 1))}));
        }
        PolledNode polled{stored == mbus::kAddressPrimary, 0, place};
        if (polled.primary) {
            const auto id = required(n, "ID");
            // Without a readable ID there is nothing to compare, so the node is not recorded and
            // later nodes cannot clash with it.
            if (!id) return;
            // The stored byte is what gets compared: 261 becomes 5 and clashes with a node whose
            // ID is 5.
            polled.address = low8(*id);
            if (*id < mbus::kPrimaryAddressMin || *id > mbus::kPrimaryAddressMax)
                sink_.add(formatText(msg::kOutsideStored, {"ID", to_string(*id), to_string(mbus::kPrimaryAddressMin),
                                                           to_string(mbus::kPrimaryAddressMax),
                                                           to_string(polled.address)}));
        } else {
            const pugi::xml_attribute attr = n.attribute("Secondary_address");
            const std::uint32_t secondary = images::optionalU32(attr, 0);
            if (attr.empty()) {
                // The same double reading as for 32-bit numbers: unreadable text shows itself by
                // returning whichever fallback it is given.
                sink_.missing("Secondary_address", msg::kNoSecondary);
            } else if (secondary == 0 && images::optionalU32(attr, 1) == 1) {
                sink_.add(formatText(msg::kSecondaryNotANumber, {attr.value()}));
            } else if (const auto exact = util::parseUInt32(attr.value()); !exact || *exact > mbus::kSecondaryAddressMax) {
                sink_.add(formatText(msg::kSecondaryTooLong, {attr.value(), eightDigits(secondary)}));
            }
            polled.address = images::packedBcd(secondary);
        }
        // The packed form serves the comparison, while the warning shows a secondary address as
        // eight decimal digits.
        const std::string shown = polled.primary ? to_string(polled.address)
                                                 : eightDigits(images::optionalU32(n.attribute("Secondary_address"), 0));
        // Looks at the nodes already recorded in this group, so the warning appears at the later
        // of two equal nodes and points back to the earlier one.
        for (const PolledNode& earlier : group.nodes)
            if (earlier.primary == polled.primary && earlier.address == polled.address) {
                sink_.add(formatText(polled.primary ? msg::kPrimaryTwice : msg::kSecondaryTwice, {shown, earlier.place}));
                break;
            }
        // The same primary address on another line setting: both meters
        // hang on the one M-Bus line.
        if (polled.primary)
            for (const PolledGroup& other : groups_) {
                const bool there = std::any_of(other.nodes.begin(), other.nodes.end(), [&](const PolledNode& o) {
                    return o.primary && o.address == polled.address;
                });
                if (!there) continue;
                sink_.add(mbus::messages::warnPrimaryInOtherGroup(polled.address, other.place));
                break;
            }
        // Recorded even if it is a duplicate, so a third node with the same address is reported
        // too, again against the first.
        group.nodes.push_back(std::move(polled));
    }

    void label(const pugi::xml_node& n) {
        const Number kind = readNumber(n.attribute("Desc_or_Field"));
        // Stays false for a missing or unreadable kind, so the description is then checked as the
        // label.
        bool byFields = false;
        if (kind.state == Number::State::Missing) {
            sink_.missing("Desc_or_Field", msg::kLabelByDefault);
        } else if (kind.state == Number::State::NotANumber) {
            sink_.add(formatText(msg::kLabelNotANumber, {kind.text}));
        } else {
            // A number other than the two known kinds is treated as a label made of data fields,
            // and is reported as well.
            byFields = kind.value != mbus::kLabelByDescription;
            if (byFields && kind.value != mbus::kLabelByDataFields)
                sink_.add(formatText(msg::kLabelOdd, {to_string(kind.value)}));
        }
        if (!byFields) {
            const pugi::xml_attribute description = n.attribute("Descrizione");
            if (description.empty()) return;  // warned above
            // An attribute that is present but empty is a case of its own, since the missing
            // attribute was already reported in node().
            if (std::string_view(description.value()).empty())
                sink_.add(msg::kNoDescription);
            else
                labelText("Descrizione", description.value(), mbus::kDescrizioneMaxLength);
            return;
        }
        // The four texts that make up a label by data fields, paired with the length their editor
        // field allows.
        static constexpr std::array<std::pair<const char*, std::size_t>, 4> kFields = {{
            {"F1_User", mbus::kF1UserMaxLength},
            {"F2_Scale", mbus::kF2ScaleMaxLength},
            {"F3_Floor", mbus::kF3FloorMaxLength},
            {"F4_Flat", mbus::kF4FlatMaxLength},
        }};
        for (const auto& [name, limit] : kFields) {
            const pugi::xml_attribute field = n.attribute(name);
            // Missing fields are collected, so a node lacking all four gives one warning and not
            // four.
            if (field.empty())
                sink_.missing(name, msg::kEmptyText);
            else
                labelText(name, field.value(), limit);
        }
    }

    // A node text beyond what the image holds fails the build.
    void labelText(std::string_view name, std::string_view value, std::size_t editorLimit) {
        if (util::utf8ToCp1252(value).size() <= images::kMaxTextLength) sink_.text(name, value, editorLimit);
    }

    void variable(const pugi::xml_node& v) {
        // The M-Bus editor requires these of every variable; the builder
        // only of an enabled one.
        if (v.attribute("Desc").empty()) sink_.add(msg::kDescMissing);
        const pugi::xml_attribute enable = v.attribute("Enable");
        const std::string_view enableText = enable.value();
        // Anything other than "1" means not polled. The three values below are then not needed for
        // the build but still expected by the editor, so they get warnings of their own and the
        // remaining attributes are left alone.
        if (enableText != "1") {
            if (enable.empty())
                sink_.add(msg::kEnableMissing);
            else if (enableText != "0")
                sink_.add(formatText(msg::kEnableOdd, {enableText}));
            for (const char* name : {"Type", "Fun_Field", "Dim"}) {
                const Number n = readNumber(v.attribute(name));
                if (n.state == Number::State::Missing)
                    sink_.add(formatText(msg::kDisabledValueMissing, {name}));
                else if (n.state == Number::State::NotANumber)
                    sink_.add(formatText(msg::kDisabledValueNotANumber, {name, n.text}));
            }
            return;
        }
        // From here on the variable is enabled. A missing or unreadable value returns nothing and
        // skips its range test, because the build reports it.
        const auto type = required(v, "Type");
        if (type && (*type < 0 || *type > static_cast<std::int64_t>(mbus::kTypeOfDataTexts.size()) - 1))
            sink_.add(formatText(msg::kOutsideStored, {"Type", to_string(*type), "0", "25", to_string(low8(*type))}));
        const auto funField = required(v, "Fun_Field");
        if (funField && (*funField < 0 || *funField > static_cast<std::int64_t>(mbus::kFunctionFieldTexts.size()) - 1))
            sink_.add(formatText(msg::kOutsideStored,
                                 {"Fun_Field", to_string(*funField), "0", "3", to_string(low8(*funField))}));
        const auto dim = required(v, "Dim");
        if (dim && (*dim < 0 || *dim > static_cast<std::int64_t>(mbus::kDataSizeTexts.size()) - 1))
            sink_.add(formatText(msg::kDimOutside, {to_string(*dim), to_string(images::dataFieldCode(low8(*dim)))}));
        // The upper limits come from the sizes of the tables, so a longer table widens the
        // accepted range by itself.
        sink_.byte(v, "Unit", 0, 0, static_cast<std::int64_t>(mbus::kUnitTexts.size()) - 1);
        sink_.word(v, "StoNumber", 0xFFFFFFFFu);
        sink_.word(v, "Tariff", mbus::kTariffMax);
        sink_.byte(v, "VIFE", 0, 0, static_cast<std::int64_t>(mbus::kVifeTexts.size()) - 1);
        // Tests the stored byte, as the device would, so a type above 255 whose low byte matches
        // also has its VIF_ASCII examined. For other types the text is not looked at.
        if (type && low8(*type) == mbus::kTypeVifInAscii) {
            const pugi::xml_attribute vif = v.attribute("VIF_ASCII");
            if (vif.empty())
                sink_.missing("VIF_ASCII", msg::kEmptyText);
            else if (util::utf8ToCp1252(vif.value()).size() <= images::kMaxTextLength)
                sink_.text("VIF_ASCII", vif.value(), std::nullopt);
        }
        // Length matters just for variable-length data, so for the other sizes a missing Length
        // gives no warning.
        if (dim && low8(*dim) == mbus::kDimVariableLength) sink_.byte(v, "Length", 0, 0, mbus::kLengthMax);
        // Only a by-position list of the small device looks at the position.
        if (byPosition_) sink_.byte(v, "Position", 1, mbus::kPositionMin, mbus::kPositionMax);
    }

    Sink sink_;
    bool small_;
    bool byPosition_ = false;  // the current node has a by-position list on the small device
    std::vector<PolledGroup> groups_;  // the groups in the image so far
};

// The period elements the request time of MBUS_Opzione 3 to 6 reads.
bool readsPeriodElement(std::optional<std::int32_t> opzione, std::string_view element) {
    if (!opzione) return false;
    static constexpr std::array<std::string_view, 4> kPrefixes = {"ED_", "EW_", "EM_", "EY_"};
    // Keeps the index below within the four prefixes: 3 selects "ED_", 4 "EW_", 5 "EM_" and 6
    // "EY_". Other options read no period element.
    if (*opzione < 3 || *opzione > 6) return false;
    return element.substr(0, 3) == kPrefixes[static_cast<std::size_t>(*opzione - 3)];
}

}  // namespace

std::vector<Problem> networkWarnings(const util::XmlDocument& mbus, std::int32_t deviceSize) {
    std::vector<Problem> out;
    // The walk is a temporary that writes into out through a reference, so the list is complete
    // when the statement ends.
    NetworkWalk(mbus, deviceSize, out).run(mbus.root());
    return out;
}

std::vector<Problem> settingsWarnings(const util::XmlDocument& pargen, std::int32_t deviceSize) {
    std::vector<Problem> out;
    const auto rootOf = images::pargenRoot(pargen);
    if (!rootOf) return out;  // the build fails on it
    const pugi::xml_node root = *rootOf;
    // Gives nothing both for an absent element and for one whose text is no number; callers that
    // need the difference look at the element themselves.
    auto elementNumber = [&](const char* name) -> std::optional<std::int32_t> {
        const pugi::xml_node element = root.child(name);
        if (element.empty()) return std::nullopt;
        return util::parseInt(element.text().get());
    };
    auto add = [&](const std::string& item, std::string message) {
        out.push_back({Severity::Warning, ErrorKind::InvalidValue, pargen.whereOf(root.child(item.c_str()), item),
                       std::string(workspace::kPargenXml) + ": " + std::move(message)});
    };
    namespace e = settings::pargen;
    const std::optional<std::int32_t> opzione = elementNumber(e::kMbusOpzione.name);
    const bool small = deviceSize == images::kSmallDevice;
    // The gateway elements count just on the small device and with the gateway switched on. A
    // missing switch is read as 0, which is off.
    const bool gateway = small && low8(images::optionalInt(root.child(e::kEnGat.name), 0)) == 1;

    for (const auto& f : settings::allSettingsFailures(settings::readCommunicationSettings(pargen))) {
        const std::string item(f.element);
        const std::string refusal = item + " (" + std::string(f.control) + "): " + f.message;
        // Whether the device would read the refused element at all, which decides how the warning
        // is worded. With option 4, for example, "EW_" elements count as used and "ED_" elements
        // do not.
        const bool used = readsPeriodElement(opzione, item) || (small && (item.starts_with("IP_") || item.starts_with("SM_"))) ||
                          (gateway && item.starts_with("GAT_"));
        // Has to come first, since this element matches none of the conditions above and would
        // otherwise be reported as unused. It is stored in 16 bits rather than 8: 70000 becomes
        // 4464.
        if (item == e::kIdentify.name) {
            const auto stored = static_cast<std::uint32_t>(images::elementOrDefault(root, e::kIdentify)) & 0xFFFFu;
            add(item, formatText(msg::kDialogRefusesDeviceGets, {refusal, to_string(stored)}));
        } else if (!used) {
            add(item, formatText(msg::kDialogRefusesUnused, {refusal}));
        } else if (const auto value = elementNumber(item.c_str())) {
            add(item, formatText(msg::kDialogRefusesDeviceGets, {refusal, to_string(low8(*value))}));
        }
        // A value the build needs and cannot read fails the build instead.
    }

    // The options run from 0 to 6. An option that is missing or unreadable is left out here.
    if (opzione && (*opzione < 0 || *opzione > 6)) add(e::kMbusOpzione.name, formatText(msg::kNoRequestTime, {to_string(*opzione)}));
    // For these elements the builder falls back to a default, so a missing or unreadable one
    // changes the result without stopping the build. The warning names the value that is taken.
    for (const e::Element& optional : {e::kEnLog, e::kLogEndMonth, e::kEof}) {
        const char* name = optional.name;
        const std::int32_t fallback = optional.builderDefault.value_or(0);
        const pugi::xml_node element = root.child(name);
        if (element.empty())
            add(name, formatText(msg::kMissingTaken, {name, to_string(fallback)}));
        else if (!util::parseInt(element.text().get()))
            add(name, formatText(msg::kNotANumberStored, {name, element.text().get(), to_string(fallback)}));
    }
    return out;
}

}  // namespace kelvaro::core::project
