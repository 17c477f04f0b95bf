/*
 * Turns decoded images into the report tree that the dump command prints. networkReport nests
 * groups, nodes and variables and puts a summary, the header, the settings block and the title
 * around them; parameterReport lists the fields and checks the fixed values and the checksum. Most
 * entries pair a key with a label, and many codes get a note from the M-Bus value tables, so the
 * stored number and its meaning stand side by side. Values outside the tables are noted and do not
 * stop the report.
 */
#include "cli/dump_report.h"

#include <cstdio>

#include "core/images/image_layout.h"
#include "core/mbus/value_tables.h"
#include "core/settings/pargen_elements.h"
#include "core/util/codepage.h"

namespace kelvaro::cli {

namespace {

namespace img = core::images;
namespace mbus = core::mbus;
namespace e = core::settings::pargen;
using I = std::int64_t;

template <std::size_t N>
std::string tableNote(const std::array<std::string_view, N>& table, std::int64_t index) {
    // An index outside the table gives no text and therefore the fixed note, so a damaged or
    // unusual code can still be reported.
    auto t = mbus::tableText(table, index);
    return t ? std::string(*t) : std::string("not in the table");
}

// A value the settings block takes from a pargen.xml element, under the
// element's name.
void addElement(ReportNode& n, const e::Element& element, std::int64_t value) {
    // The element's name serves as both key and label, so the text and the JSON report name a
    // setting exactly as pargen.xml does.
    n.add(element.name, element.name, value);
}

// Texts in the image are Windows-1252; the report is UTF-8.
std::string text(const std::string& cp1252) { return core::util::cp1252ToUtf8(cp1252); }

std::string hex(const std::array<std::uint8_t, 4>& bytes) {
    // Four pairs of digits, three blanks and the closing null take 12 of the 16 characters.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return buf;
}

std::string dataFieldNote(std::uint8_t code) {
    // A search from code back to index: the position of the code in kDataFieldCodes is the Dim
    // number and also selects the entry of kDataSizeTexts, so the two tables must keep the same
    // order.
    for (std::size_t i = 0; i < mbus::kDataFieldCodes.size(); ++i)
        if (mbus::kDataFieldCodes[i] == code) return "Dim " + std::to_string(i) + ", \"" + std::string(mbus::kDataSizeTexts[i]) + "\"";
    return "not a data size of the editor";
}

// index is used only for the heading and starts at 1. The numbers are reported as stored, and the
// notes beside them come from the tables.
ReportNode variableReport(const img::DecodedVariable& v, std::size_t index) {
    ReportNode n = ReportNode::section("variable", "Variable " + std::to_string(index));
    n.add("offset", "offset", I(v.offset));
    n.add("Type", "Type", I(v.type), tableNote(mbus::kTypeOfDataTexts, v.type));
    n.add("Fun_Field", "Fun_Field", I(v.funField), tableNote(mbus::kFunctionFieldTexts, v.funField));
    n.add("data_field_code", "data field code", I(v.dataFieldCode), dataFieldNote(v.dataFieldCode));
    // Unlike its neighbours this note is empty when the table knows the unit, and speaks up only
    // when it does not.
    n.add("Unit", "Unit", I(v.unit), mbus::tableText(mbus::kUnitTexts, v.unit) ? "" : "not in the table");
    n.add("StoNumber", "StoNumber", I(v.stoNumber));
    n.add("Tariff", "Tariff", I(v.tariff));
    n.add("VIFE", "VIFE", I(v.vife), tableNote(mbus::kVifeTexts, v.vife));
    n.add("Length", "Length", I(v.length));
    n.add("vif_text_length", "VIF text length", I(v.vifTextLength));
    n.add("vif_text_offset", "VIF text offset", I(v.vifTextOffset));
    n.addText("vif_text", "VIF text", text(v.vifText));
    // Position is optional in the decoded record; without it the entry is left out and not shown
    // as 0.
    if (v.position) n.add("Position", "Position", I(*v.position));
    return n;
}

ReportNode nodeReport(const img::DecodedNode& d, std::size_t index) {
    ReportNode n = ReportNode::section("node", "Node " + std::to_string(index));
    n.add("offset", "offset", I(d.offset));
    n.add("address_bytes", "address bytes", hex(d.address));
    n.add("address_kind", "address kind", I(d.addressKind),
          d.addressKind == 0 ? "primary" : d.addressKind == 1 ? "secondary" : "unknown");
    // A primary address is the last of the four address bytes: 00 00 00 05 is reported as primary
    // address 5. The raw bytes are listed above for every kind, so they can be compared with the
    // value given here.
    if (d.addressKind == 0) {
        n.add("primary_address", "primary address", I(d.address[3]));
    } else if (d.secondaryAddress) {
        n.add("secondary_address", "secondary address", I(*d.secondaryAddress));
    } else {
        // Reached when no number could be formed from the address. The key stays in the report
        // with an empty value, and the note gives the reason.
        n.add("secondary_address", "secondary address", std::monostate{}, "not packed BCD");
    }
    // The count stored in the node record. The list further down is built from the variables
    // actually decoded, so the two come from different sources.
    n.add("variable_count", "variable records", I(d.variableCount));
    n.add("variable_offset", "variable offset", I(d.variableOffset));
    n.add("Send_SND_NKE", "Send_SND_NKE", I(d.sendSndNke));
    n.add("Reset_App", "Reset_App", I(d.resetApp));
    n.add("text_length", "node text length", I(d.textLength));
    n.add("text_offset", "node text offset", I(d.textOffset));
    n.addText("text", "node text", text(d.text));
    if (d.varListType) n.add("Var_List_Type", "Var_List_Type", I(*d.varListType), tableNote(mbus::kVarListTypeTexts, *d.varListType));
    ReportNode vars = ReportNode::listOf("variables", "Variables");
    for (std::size_t i = 0; i < d.variables.size(); ++i) vars.add(variableReport(d.variables[i], i + 1));
    n.add(std::move(vars));
    return n;
}

// The settings block under the names of the pargen.xml elements it holds.
void addSettingsBlock(ReportNode& root, const std::optional<img::DecodedSettings>& settings) {
    if (settings) {
        const img::DecodedSettings& s = *settings;
        // n refers to the node inside root, so the lines below fill the report directly; root gets
        // no other child while n is in use.
        ReportNode& n = root.add(ReportNode::section("settings", "Settings block"));
        n.add("offset", "offset", I(s.offset));
        n.add("size", "size (bytes)", I(s.size));
        addElement(n, e::kSerModem, s.serModem);
        addElement(n, e::kMbusOpzione, s.mbusOpzione);
        // The request time is optional within the block. Its five parts are read by position, and
        // the day of the month (2) comes before the weekday (3), so the order of these lines must
        // follow the array.
        if (s.requestTime) {
            const img::RequestTime& t = *s.requestTime;
            n.add("request_hour", "request hour", I(t[0]));
            n.add("request_minute", "request minute", I(t[1]));
            n.add("request_day_of_month", "request day of month", I(t[2]));
            n.add("request_weekday", "request weekday", I(t[3]));
            n.add("request_month", "request month", I(t[4]));
        }
        n.add("group_count", "groups", I(s.groupCount));
        addElement(n, e::kEnLog, s.enLog);
        addElement(n, e::kLogEndMonth, s.logEndMonth);
        addElement(n, e::kIdentify, s.identify);
        addElement(n, e::kEof, s.eof);
    } else {
        // A missing block still gets its key, with an empty value and the reason, so a reader of
        // the report can tell it from an entry that was forgotten.
        root.add("settings", "Settings block", std::monostate{}, "none: the project has no pargen.xml");
    }
}

}  // namespace

ReportNode networkReport(const std::string& fileName, const img::DecodedNetworkImage& image, std::size_t padding) {
    ReportNode root = ReportNode::section("", "");
    // Counted from the decoded lists and not from the count fields of the records. The pass over
    // all groups comes first because the summary is the first section of the tree.
    std::size_t nodeCount = 0, variableCount = 0;
    for (const img::DecodedGroup& g : image.groups)
        for (const img::DecodedNode& n : g.nodes) {
            ++nodeCount;
            variableCount += n.variables.size();
        }
    ReportNode& summary = root.add(ReportNode::section("summary", "Summary"));
    summary.add("groups", "groups", I(image.groups.size()));
    summary.add("nodes", "nodes", I(nodeCount));
    summary.add("variables", "variables", I(variableCount));
    // The title as the network names it, without the ";" that closes it.
    const std::string& stored = image.title;
    // Only one closing ";" is removed: "Plant;" is shown as "Plant". The title block at the end of
    // the report shows the text with it, as stored.
    summary.addText("title", "title", text(stored.ends_with(';') ? stored.substr(0, stored.size() - 1) : stored));
    summary.add("size", "size (bytes)", I(image.size), image.smallDevice ? "small device" : "large device");
    // Left out at 0, so the entry appears only for a region read back with bytes after the image.
    if (padding > 0) summary.add("padding", "padding (bytes)", I(padding), "after the image, not decoded");

    ReportNode& about = root.add(ReportNode::section("image", "Image"));
    about.add("file", "file", fileName);
    about.add("kind", "kind", std::string("network image"));
    about.add("layout", "layout", std::string(image.smallDevice ? "small device" : "large device"));
    about.add("size", "size (bytes)", I(image.size));

    ReportNode& header = root.add(ReportNode::section("header", "Header"));
    header.add("group_table_offset", "group table offset", I(image.groupTableOffset));
    header.add("settings_offset", "settings block offset", I(image.settingsOffset));
    header.add("title_offset", "title block offset", I(image.titleOffset));

    // The list is built on its own and moved into root when complete, as are the nodes of each
    // group and the variables of each node. The heading is made before that move, while
    // image.groups gives the number.
    ReportNode groups = ReportNode::listOf("groups", "Groups: " + std::to_string(image.groups.size()));
    for (std::size_t gi = 0; gi < image.groups.size(); ++gi) {
        const img::DecodedGroup& g = image.groups[gi];
        ReportNode n = ReportNode::section("group", "Group " + std::to_string(gi + 1));
        n.add("offset", "offset", I(g.offset));
        auto baud = mbus::tableText(mbus::kBaudRateTexts, g.baudCode);
        n.add("baud_rate_code", "baud rate code", I(g.baudCode), baud ? std::string(*baud) + " baud" : "not in the table");
        // The small device numbers the parities the other way round.
        const std::uint8_t parity = image.smallDevice ? img::smallDeviceParity(g.parityCode) : g.parityCode;
        // The value is the code as stored, and only the note uses the translated one. Translating
        // the value too would make the report disagree with the bytes of a small device's image.
        n.add("parity_code", "parity code", I(g.parityCode), tableNote(mbus::kParityTexts, parity));
        n.add("node_count", "node records", I(g.nodeCount));
        n.add("node_offset", "node offset", I(g.nodeOffset));
        ReportNode nodes = ReportNode::listOf("nodes", "Nodes");
        for (std::size_t ni = 0; ni < g.nodes.size(); ++ni) nodes.add(nodeReport(g.nodes[ni], ni + 1));
        n.add(std::move(nodes));
        groups.add(std::move(n));
    }
    root.add(std::move(groups));

    addSettingsBlock(root, image.settings);

    ReportNode& title = root.add(ReportNode::section("title", "Title block"));
    title.add("offset", "offset", I(image.titleOffset));
    title.add("length", "length", I(image.titleLength));
    title.addText("text", "text", text(image.title));
    return root;
}

ReportNode parameterReport(const std::string& fileName, const img::DecodedParameterImage& image) {
    ReportNode root = ReportNode::section("", "");
    ReportNode& about = root.add(ReportNode::section("image", "Image"));
    about.add("file", "file", fileName);
    about.add("kind", "kind", std::string("parameter image"));
    about.add("size", "size (bytes)", I(img::kParameterImageSize));

    ReportNode& fields = root.add(ReportNode::section("fields", "Fields (offset and name)"));
    // Collected beside the field list during the same loop and added to the tree only if something
    // differs.
    ReportNode differing = ReportNode::listOf("fixed_fields_differing", "Fixed fields that differ");
    for (const img::DecodedParameterField& f : image.fields) {
        const img::ParameterField& p = f.field;
        // Fixed fields are not listed among the fields. One that holds its value is passed over;
        // one that does not is recorded with the expected value and everything found in its place.
        if (p.fixedValue) {
            if (!f.holdsFixedValue) {
                ReportNode d = ReportNode::section("field", "Field at offset " + std::to_string(p.offset));
                d.add("offset", "offset", I(p.offset));
                d.add("expected", "expected in every item", I(*p.fixedValue));
                std::string found;
                // All items are listed, separated by blanks, because one wrong item is enough for
                // the field to differ: with 0 expected, the items 0, 7 and 0 give "0 7 0".
                for (std::uint32_t v : f.values) found += (found.empty() ? "" : " ") + std::to_string(v);
                d.add("found", "found", found);
                differing.add(std::move(d));
            }
            continue;
        }
        // The checksum has a section of its own below, where it is compared with the computed sum.
        if (p.offset == img::kChecksumOffset) continue;
        const std::string label = std::to_string(p.offset) + " " + std::string(p.name);
        if (p.count == 4) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", f.values[0], f.values[1], f.values[2], f.values[3]);
            fields.add(std::string(p.name), label, std::string(buf));
        } else {
            fields.add(std::string(p.name), label, I(f.values[0]));
        }
    }
    // Written in either case, so a reader of the JSON can rely on the key. It must be evaluated
    // before the next line moves differing away.
    root.add("fixed_fields_hold", "Fixed fields hold", differing.children.empty());
    if (!differing.children.empty()) root.add(std::move(differing));

    // A checksum that does not match is a finding, not a failure: the stored and the computed sum
    // are both reported, and the dump still ends normally.
    ReportNode& sum = root.add(ReportNode::section("checksum", "Checksum"));
    sum.add("offset", "offset", I(img::kChecksumOffset));
    sum.add("stored", "stored", I(image.storedChecksum));
    sum.add("computed", "sum of bytes 0 to 2043", I(image.computedChecksum));
    sum.add("holds", "holds", image.checksumHolds());
    return root;
}

}  // namespace kelvaro::cli
