/*
 * Builds the binary images a device loads from the two project documents, pargen.xml and
 * M_Bus.xml, and writes them to the project's bin folder. The build reads the documents into plain
 * records, gives each record and text its offset, checks the total against the device's limit and
 * only then emits bytes in the same order. Layout and emission are separate passes that must agree
 * on block order and sizes, or the stored offsets point to the wrong place. For the small device a
 * second image follows, which reuses offsets and counts kept from the first. Errors stop the build
 * at the first one met.
 */
#include "core/images/image_builder.h"

#include <array>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include <pugixml.hpp>

#include "core/images/image_xml.h"
#include "core/images/messages.h"
#include "core/mbus/value_tables.h"
#include "core/util/atomic_file.h"
#include "core/util/codepage.h"
#include "core/util/int_parse.h"
#include "core/util/xml_loader.h"
#include "core/workspace/project_files.h"
#include "core/util/path_text.h"
#include "core/util/text_format.h"

namespace kelvaro::core::images {

namespace {

namespace msg = messages;
namespace fs = std::filesystem;
using util::utf8ToCp1252;
using workspace::kMBusXml;
using workspace::kPargenXml;
namespace e = settings::pargen;
// ProjectInput starts with kLargeDevice, which stands when there is no pargen.xml. This keeps that
// case equal to a pargen.xml that lacks the element.
static_assert(e::kSelectDevice.builderDefault == kLargeDevice);

// The builder's own working records of the network: only what the device
// polls, with the offsets the layout gives them. (The editor's model has
// records of its own; these never leave the builder.)
struct ImageVariable {
    std::uint8_t type = 0;
    std::uint8_t funField = 0;
    // Kept as read because readVariable still compares it with kDimVariableLength; emitVariable
    // does the mapping.
    std::uint8_t dim = 0;  // the Dim index before it is mapped to a data field code
    std::uint8_t unit = 0;
    std::uint32_t stoNumber = 0;
    std::uint32_t tariff = 0;
    std::uint8_t vife = 0;
    // Zero unless dim is kDimVariableLength.
    std::uint8_t length = 0;
    // Set by layOut, as are the other offsets in these records; zero until then.
    std::uint32_t vifOffset = 0;
    std::string vifText;  // Windows-1252, in reading order
    // Emitted for the small device only, whose variable record has a place for it.
    std::uint8_t position = 1;
    std::string where;    // names the variable in messages
};

struct ImageNode {
    std::uint8_t id = 0;
    std::uint32_t secondary = 0;
    // 1 selects the primary address in id; other values select the secondary address.
    std::uint8_t typeId = 1;
    std::uint8_t sendSndNke = 0;
    std::uint8_t resetApp = 0;
    std::uint32_t varOffset = 0;
    std::uint32_t textOffset = 0;
    // Holds the four description fields after readNode; layOut appends the address and the
    // variable count.
    std::string text;  // Windows-1252
    std::vector<ImageVariable> vars;
    std::uint8_t varListType = 0;
    std::string where;
};

struct ImageGroup {
    std::uint8_t baud = 0;
    std::uint8_t parity = 0;
    std::uint32_t nodeOffset = 0;
    std::vector<ImageNode> nodes;
};

struct Network {
    // The default stands when there is no M_Bus.xml, so the title block still holds one character.
    std::string title = ";";  // Windows-1252, with its closing ';'
    std::vector<ImageGroup> groups;
};

// What the parameter image takes over from the network image just built.
struct KeptValues {
    std::uint32_t groupTableOffset = kGroupTableOffset;
    std::uint32_t titleOffset = 0;
    std::uint8_t titleLength = 0;
    // Set for the small device only; otherwise it stays 0.
    std::uint8_t groupCount = 0;
};

// Keeps the lowest eight bits and drops the rest without an error: 300 becomes 44 and -1 becomes
// 255. Going through the unsigned type makes the result well defined for negative values.
std::uint8_t low8(std::int64_t v) { return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) & 0xFFu); }

// Appends a zeroed record of the given size and returns where it begins.
std::size_t appendRecord(std::string& out, std::size_t size) {
    // An offset, not a pointer, is returned, so it stays usable when later appends move the
    // string's buffer. Fields that an emitter does not set stay zero.
    const std::size_t base = out.size();
    out.resize(base + size, '\0');
    return base;
}

// ---- M_Bus.xml ------------------------------------------------------------
//
// Children are visited by position, whatever their names. A variable counts
// only when its Enable is exactly "1"; a node without such a variable, and a
// group without such a node, are left out of the image.

Result<ImageVariable> readVariable(const pugi::xml_node& v, const std::string& where) {
    // The three required attributes are read first, and the first one missing ends the reading
    // with an error that names the variable. Those after them fall back to a default.
    auto type = requiredAttribute(v, "Type", where);
    if (!type) return std::unexpected(type.error());
    auto funField = requiredAttribute(v, "Fun_Field", where);
    if (!funField) return std::unexpected(funField.error());
    auto dim = requiredAttribute(v, "Dim", where);
    if (!dim) return std::unexpected(dim.error());
    ImageVariable var;
    var.type = low8(*type);
    var.funField = low8(*funField);
    var.dim = low8(*dim);
    var.unit = low8(optionalInt(v.attribute("Unit"), 0));
    var.stoNumber = optionalU32(v.attribute("StoNumber"), 0);
    var.tariff = optionalU32(v.attribute("Tariff"), 0);
    var.vife = low8(optionalInt(v.attribute("VIFE"), 0));
    // For other types the text stays empty, so the record later gets a text length of 0 whatever
    // VIF_ASCII holds.
    if (var.type == mbus::kTypeVifInAscii) var.vifText = utf8ToCp1252(v.attribute("VIF_ASCII").value());
    var.length = low8(optionalInt(v.attribute("Length"), 0));
    // A Length left over in the document has no effect when the data field has a fixed size.
    if (var.dim != mbus::kDimVariableLength) var.length = 0;
    var.position = low8(optionalInt(v.attribute("Position"), 1));
    var.where = where;
    return var;
}

// The node's fields, its description part and its enabled variables.
Result<ImageNode> readNode(const pugi::xml_node& n, const std::string& where) {
    // ID is required even of a node that is left out later for having no enabled variable, because
    // that is decided by the caller after this returns.
    auto id = requiredAttribute(n, "ID", where);
    if (!id) return std::unexpected(id.error());
    ImageNode node;
    node.id = low8(*id);
    node.secondary = optionalU32(n.attribute("Secondary_address"), 0);
    node.typeId = low8(optionalInt(n.attribute("Type_ID"), 1));
    node.sendSndNke = low8(optionalInt(n.attribute("Send_SND_NKE"), 0));
    node.resetApp = low8(optionalInt(n.attribute("Reset_App"), 0));
    // Both branches yield four fields, each closed by ';', so what layOut appends is always the
    // fifth and sixth field. A Descrizione of "Boiler" gives "Boiler;;;;", and F1 to F4 of "a",
    // "b", "c", "d" give "a;b;c;d;".
    if (optionalInt(n.attribute("Desc_or_Field"), 0) != 0) {
        for (const char* field : {"F1_User", "F2_Scale", "F3_Floor", "F4_Flat"})
            node.text += utf8ToCp1252(n.attribute(field).value()) + ";";
    } else {
        node.text = utf8ToCp1252(n.attribute("Descrizione").value()) + ";;;;";
    }
    node.varListType = low8(optionalInt(n.attribute("Var_List_Type"), 0));
    // This longer name serves the check of the node text in layOut; the variables below use the
    // shorter one.
    node.where = where + (node.typeId == 1 ? " (primary address " + std::to_string(node.id) + ")"
                                           : " (secondary address " + std::to_string(node.secondary) + ")");
    std::size_t vi = 0;
    for (pugi::xml_node v : n.children()) {
        if (v.type() != pugi::node_element) continue;
        // Counted before the Enable test, so the number in a message is the variable's place in
        // the document, disabled ones included. The required attributes of a disabled variable are
        // not checked.
        ++vi;
        if (std::string_view(v.attribute("Enable").value()) != "1") continue;
        auto var = readVariable(v, where + ", variable " + std::to_string(vi));
        if (!var) return std::unexpected(var.error());
        node.vars.push_back(std::move(*var));
    }
    return node;
}

// The group's codes and its nodes that have an enabled variable.
Result<ImageGroup> readGroup(const pugi::xml_node& g, std::int32_t deviceSize, const std::string& where) {
    auto baud = requiredAttribute(g, "Baudrate", where);
    if (!baud) return std::unexpected(baud.error());
    auto parity = requiredAttribute(g, "Parity", where);
    if (!parity) return std::unexpected(parity.error());
    ImageGroup group;
    group.baud = low8(*baud);
    group.parity = low8(*parity);
    // The mapping depends on the device size, which is why pargen.xml has to be read before the
    // network.
    if (deviceSize == kSmallDevice) group.parity = smallDeviceParity(group.parity);
    std::size_t ni = 0;
    for (pugi::xml_node n : g.children()) {
        if (n.type() != pugi::node_element) continue;
        // Counts nodes that are dropped below too, so messages match the document and not the
        // image.
        ++ni;
        auto node = readNode(n, where + ", node " + std::to_string(ni));
        if (!node) return std::unexpected(node.error());
        if (!node->vars.empty()) group.nodes.push_back(std::move(*node));
    }
    return group;
}

Result<Network> readNetwork(const pugi::xml_node& root, std::int32_t deviceSize) {
    Network net;
    // The closing ';' is added even to a missing or empty Title, so the string is never empty;
    // checkTexts relies on that when it subtracts 1.
    net.title = utf8ToCp1252(root.attribute("Title").value()) + ";";
    std::size_t gi = 0;
    for (pugi::xml_node g : root.children()) {
        if (g.type() != pugi::node_element) continue;
        ++gi;
        auto group = readGroup(g, deviceSize, std::string(kMBusXml) + ": group " + std::to_string(gi));
        if (!group) return std::unexpected(group.error());
        if (!group->nodes.empty()) net.groups.push_back(std::move(*group));
    }
    return net;
}

// ---- pargen.xml -------------------------------------------------------------

// The settings that both images carry.
struct Settings {
    std::int32_t serModem = 0;
    std::int32_t opzione = 0;
    std::optional<RequestTime> requestTime;  // none for a period above 6
    std::int32_t enLog = 0;
    std::int32_t logEndMonth = 1;
    std::int32_t identify = 0;
    std::int32_t eof = 1;
};

// The modem and option elements are required, and the request time depends on the option just
// read. The last four elements fall back to their defaults. Values stay at full width here and are
// narrowed in emitSettings.
Result<Settings> readSettings(const pugi::xml_node& root) {
    Settings s;
    auto modem = requiredElement(root, e::kSerModem);
    if (!modem) return std::unexpected(modem.error());
    s.serModem = *modem;
    auto opzione = requiredElement(root, e::kMbusOpzione);
    if (!opzione) return std::unexpected(opzione.error());
    s.opzione = *opzione;
    auto time = readRequestTime(root, s.opzione);
    if (!time) return std::unexpected(time.error());
    s.requestTime = *time;
    s.enLog = elementOrDefault(root, e::kEnLog);
    s.logEndMonth = elementOrDefault(root, e::kLogEndMonth);
    s.identify = elementOrDefault(root, e::kIdentify);
    s.eof = elementOrDefault(root, e::kEof);
    return s;
}

// ---- bank.bin: layout ---------------------------------------------------------

Result<void> checkTexts(const Network& net) {
    // The limit applies to the title as the user typed it, without the ';'.
    if (net.title.size() - 1 > kMaxTitleLength)
        return fail(ErrorKind::Refused, std::string(kMBusXml) + ": " + std::string(msg::kTitleTooLong) +
                    std::to_string(net.title.size() - 1) + std::string(msg::kTitleLimit));
    for (const ImageGroup& g : net.groups)
        for (const ImageNode& n : g.nodes)
            for (const ImageVariable& v : n.vars)
                if (v.vifText.size() > kMaxTextLength)
                    return fail(ErrorKind::Refused, v.where + ": " + std::string(msg::kVifTextTooLong) + std::to_string(v.vifText.size()) +
                                std::string(msg::kTextLimit));
    return {};
}

std::string nodeAddressPart(const ImageNode& n) {
    // A primary address is written as it is, such as "5;". A secondary one is padded to eight
    // digits, so 1234 gives "00001234;". The largest 32-bit value has ten digits and still fits
    // the buffer with its ';' and terminator.
    if (n.typeId == 1) return std::to_string(n.id) + ";";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08u;", static_cast<unsigned>(n.secondary));
    return buf;
}

// Gives every record and text its offset, in the order the blocks follow
// each other, and completes the node texts. Returns where the texts end.
// Offsets are computed wide; the caller checks the total against the buffer
// before anything is emitted, so none of them is cut short in a record.
Result<std::size_t> layOut(Network& net, bool small) {
    // The blocks follow each other as group table, nodes, variables, node texts, VIF texts;
    // emitNetwork must keep the same order. Each parent stores the offset of its first child only,
    // so the children of one parent have to lie side by side. With two nodes of 3 and 1 variables,
    // the second node's varOffset lies three variable records after the first's.
    std::size_t o = kGroupTableOffset + group_record::kSize * net.groups.size();
    for (ImageGroup& g : net.groups) {
        g.nodeOffset = static_cast<std::uint32_t>(o);
        o += node_record::size(small) * g.nodes.size();
    }
    for (ImageGroup& g : net.groups)
        for (ImageNode& n : g.nodes) {
            n.varOffset = static_cast<std::uint32_t>(o);
            o += variable_record::size(small) * n.vars.size();
        }
    for (ImageGroup& g : net.groups)
        for (ImageNode& n : g.nodes) {
            n.textOffset = static_cast<std::uint32_t>(o);
            // Completes the text in place, so layOut may run only once on a network; a second run
            // would append the address and count again. "Boiler;;;;" with primary address 5 and 3
            // variables becomes "Boiler;;;;5;3;". The length is checked here, because it is final
            // only now.
            n.text += nodeAddressPart(n) + std::to_string(n.vars.size()) + ";";
            if (n.text.size() > kMaxTextLength)
                return fail(ErrorKind::Refused, n.where + ": " + std::string(msg::kNodeTextTooLong) + std::to_string(n.text.size()) +
                            std::string(msg::kTextLimit));
            o += n.text.size();
        }
    for (ImageGroup& g : net.groups)
        for (ImageNode& n : g.nodes)
            for (ImageVariable& v : n.vars) {
                // A variable without a text gets the offset of the next text and a length of 0,
                // and takes no room.
                v.vifOffset = static_cast<std::uint32_t>(o);
                o += v.vifText.size();
            }
    return o;
}

Result<void> checkImageSize(std::size_t total, std::int32_t deviceSize) {
    // A total equal to the limit is still accepted.
    if (total <= networkImageLimit(deviceSize)) return {};
    return fail(ErrorKind::Refused, std::string(msg::kNetworkImageIs) + std::to_string(total) +
                std::string(deviceSize == kLargeDevice ? msg::kLargeDeviceLimit : msg::kBufferLimit));
}

// ---- bank.bin: records --------------------------------------------------------

void emitGroup(std::string& out, const ImageGroup& g) {
    namespace r = group_record;
    const std::size_t base = appendRecord(out, r::kSize);
    putField(out, base, r::kBaud, g.baud);
    putField(out, base, r::kParity, g.parity);
    putField(out, base, r::kNodeCount, static_cast<std::uint32_t>(g.nodes.size()));
    putField(out, base, r::kNodeOffset, g.nodeOffset);
}

void emitNode(std::string& out, const ImageNode& n, bool small) {
    namespace r = node_record;
    const std::size_t base = appendRecord(out, r::size(small));
    // The same field holds either kind of address; kAddressKind below tells the device which one
    // it is.
    putField(out, base, r::kAddress, n.typeId == 1 ? n.id : packedBcd(n.secondary));
    putField(out, base, r::kVariableCount, static_cast<std::uint32_t>(n.vars.size()));
    putField(out, base, r::kVariableOffset, n.varOffset);
    putField(out, base, r::kSendSndNke, n.sendSndNke);
    putField(out, base, r::kResetApp, n.resetApp);
    putField(out, base, r::kTextLength, static_cast<std::uint32_t>(n.text.size()));
    putField(out, base, r::kTextOffset, n.textOffset);
    // Type_ID 1 is stored as 0 and 2 as 1.
    putField(out, base, r::kAddressKind, static_cast<std::uint8_t>(n.typeId - 1));
    if (small) putField(out, base, r::kVarListType, n.varListType);
}

void emitVariable(std::string& out, const ImageVariable& v, bool small) {
    namespace r = variable_record;
    const std::size_t base = appendRecord(out, r::size(small));
    putField(out, base, r::kType, v.type);
    putField(out, base, r::kFunField, v.funField);
    putField(out, base, r::kDataFieldCode, dataFieldCode(v.dim));
    putField(out, base, r::kUnit, v.unit);
    putField(out, base, r::kStoNumber, v.stoNumber);
    putField(out, base, r::kTariff, v.tariff);
    putField(out, base, r::kVife, v.vife);
    putField(out, base, r::kLength, v.length);
    putField(out, base, r::kVifTextLength, static_cast<std::uint32_t>(v.vifText.size()));
    putField(out, base, r::kVifTextOffset, v.vifOffset);
    if (small) putField(out, base, r::kPosition, v.position);
}

// Every record of the network, then the node texts and the VIF texts (each
// stored last character first, as a plain-text unit in an M-Bus record).
void emitNetwork(std::string& out, const Network& net, bool small) {
    // Each level has its own full pass over the network, since the image groups records by level.
    // Nesting the emitters in one loop would interleave nodes with their variables and break the
    // offsets from layOut.
    for (const ImageGroup& g : net.groups) emitGroup(out, g);
    for (const ImageGroup& g : net.groups)
        for (const ImageNode& n : g.nodes) emitNode(out, n, small);
    for (const ImageGroup& g : net.groups)
        for (const ImageNode& n : g.nodes)
            for (const ImageVariable& v : n.vars) emitVariable(out, v, small);
    for (const ImageGroup& g : net.groups)
        for (const ImageNode& n : g.nodes) out += n.text;
    // Reversing keeps the length, so the offsets hold: "kWh" is stored as "hWk", and vifOffset
    // points to the 'h'.
    for (const ImageGroup& g : net.groups)
        for (const ImageNode& n : g.nodes)
            for (const ImageVariable& v : n.vars) out.append(v.vifText.rbegin(), v.vifText.rend());
}

// The block has two forms, with and without the request time. Its size must be the one
// layOutNetworkImage counted, so both derive it from whether requestTime has a value.
void emitSettings(std::string& out, const Settings& s, std::size_t groupCount) {
    namespace r = settings_block;
    const bool withTime = s.requestTime.has_value();
    const std::size_t base = appendRecord(out, r::size(withTime));
    putField(out, base, r::kSerModem, low8(s.serModem));
    putField(out, base, r::kMbusOpzione, low8(s.opzione));
    if (withTime) putBytes(out, base, r::kRequestTime, *s.requestTime);
    // The fields after the time sit at fixed places from this point and not from the start of the
    // block, because the optional time shifts them.
    const std::size_t tail = base + r::tailStart(withTime);
    putField(out, tail, r::kGroupCount, low8(static_cast<std::int64_t>(groupCount)));
    putField(out, tail, r::kEnLog, low8(s.enLog));
    putField(out, tail, r::kLogEndMonth, low8(s.logEndMonth));
    // Keeps 16 bits where its neighbours keep 8: 70000 is stored as 4464.
    putField(out, tail, r::kIdentify, static_cast<std::uint32_t>(s.identify) & 0xFFFF);
    putField(out, tail, r::kEof, low8(s.eof));
}

void emitTitle(std::string& out, const std::string& title) {
    // Only the part before the text is a record; the text follows directly. The stored length
    // includes the closing ';'.
    const std::size_t base = appendRecord(out, title_block::kTextStart);
    putField(out, base, title_block::kLength, static_cast<std::uint8_t>(title.size()));
    out += title;
}

// The network laid out: the bytes its image takes (the tables and texts, the
// settings block when there is a pargen.xml, the title block) and the
// settings read from pargen.xml.
struct LaidOut {
    std::size_t total = 0;
    std::optional<Settings> settings;
};

// Used for building and for reporting the size, so both give the same total and refuse the same
// texts. It changes net through layOut, so each network passes through here once. Going over the
// device's limit is not an error here; buildNetworkImage checks that itself.
Result<LaidOut> layOutNetworkImage(Network& net, const std::optional<pugi::xml_node>& pargenRoot, bool small) {
    if (auto ok = checkTexts(net); !ok) return std::unexpected(ok.error());
    auto tablesEnd = layOut(net, small);
    if (!tablesEnd) return std::unexpected(tablesEnd.error());
    LaidOut out;
    if (pargenRoot) {
        auto s = readSettings(*pargenRoot);
        if (!s) return std::unexpected(s.error());
        out.settings = *s;
    }
    // Without a pargen.xml the block is missing altogether, not zeroed.
    const std::size_t settingsSize = out.settings ? settings_block::size(out.settings->requestTime.has_value()) : 0;
    out.total = *tablesEnd + settingsSize + title_block::kTextStart + net.title.size();
    return out;
}

Result<std::string> buildNetworkImage(Network& net, const std::optional<pugi::xml_node>& pargenRoot,
                                      std::int32_t deviceSize, KeptValues& kept) {
    const bool small = deviceSize == kSmallDevice;
    auto laidOut = layOutNetworkImage(net, pargenRoot, small);
    if (!laidOut) return std::unexpected(laidOut.error());
    const std::size_t total = laidOut->total;
    const std::optional<Settings>& settings = laidOut->settings;
    // Must come before any record is emitted: the offsets were narrowed to 32 bits in layOut, and
    // the total kept at full width is what shows that they fit.
    if (auto ok = checkImageSize(total, deviceSize); !ok) return std::unexpected(ok.error());

    std::string out;
    out.reserve(total);
    // layOut counts from kGroupTableOffset while the group table is emitted right behind this
    // header, so header::kSize and kGroupTableOffset have to be equal. The other header fields are
    // filled in as the blocks get their places.
    const std::size_t head = appendRecord(out, header::kSize);
    putField(out, head, header::kGroupTableOffset, kGroupTableOffset);
    emitNetwork(out, net, small);
    // Written even when no settings follow; the offset then equals the title offset.
    putField(out, head, header::kSettingsOffset, static_cast<std::uint32_t>(out.size()));
    if (settings) emitSettings(out, *settings, net.groups.size());
    putField(out, head, header::kTitleOffset, static_cast<std::uint32_t>(out.size()));
    kept.groupTableOffset = kGroupTableOffset;
    // Has to be taken before emitTitle grows the string. It points to the title block's start, not
    // to its text.
    kept.titleOffset = static_cast<std::uint32_t>(out.size());
    kept.titleLength = static_cast<std::uint8_t>(net.title.size());
    if (small) kept.groupCount = low8(static_cast<std::int64_t>(net.groups.size()));
    emitTitle(out, net.title);
    return out;
}

// What both documents give the build: pargen.xml's root, the device size
// and the network.
struct ProjectInput {
    // A handle into the caller's document, not a copy: the document has to outlive this struct.
    std::optional<pugi::xml_node> pargenRoot;
    std::int32_t deviceSize = kLargeDevice;
    Network net;
};

// Either pointer may be null. Without pargen the device size stays kLargeDevice; without mbus the
// network has no groups and the title ";".
Result<ProjectInput> readProjectInput(const util::XmlDocument* pargen, const util::XmlDocument* mbus) {
    ProjectInput in;
    if (pargen) {
        auto root = pargenRoot(*pargen);
        if (!root) return std::unexpected(root.error());
        in.pargenRoot = *root;
        in.deviceSize = elementOrDefault(*in.pargenRoot, e::kSelectDevice);
    }
    if (mbus) {
        auto read = readNetwork(mbus->root(), in.deviceSize);
        if (!read) return std::unexpected(read.error());
        in.net = std::move(*read);
    }
    return in;
}

// ---- bank1_K.bin ----------------------------------------------------------------

// Four required elements, one octet each (IP_1 to IP_4 and the like).
Result<std::array<std::uint8_t, 4>> readOctets(const pugi::xml_node& root, const std::array<e::Element, 4>& elements) {
    // Octets keep the order of the elements; the first missing one fails the whole address.
    std::array<std::uint8_t, 4> octets{};
    for (std::size_t i = 0; i < octets.size(); ++i) {
        auto v = requiredElement(root, elements[i]);
        if (!v) return std::unexpected(v.error());
        octets[i] = low8(*v);
    }
    return octets;
}

// The gateway when EN_GAT is 1; 255.255.255.255 (none) otherwise.
Result<std::array<std::uint8_t, 4>> readGateway(const pugi::xml_node& root) {
    auto enGat = requiredElement(root, e::kEnGat);
    if (!enGat) return std::unexpected(enGat.error());
    // The gateway elements are not read in this case, so they may be absent. The comparison uses
    // the low octet, so 257 also counts as 1.
    if (low8(*enGat) != 1) return std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF};
    return readOctets(root, e::kGateway);
}

// Reads the elements it needs from pargen.xml again and takes from the network image only what
// kept carries, so the offsets here match the bank.bin built in the same run. Unlike the network
// image, it requires the IP address and subnet mask.
Result<std::string> buildParameterImage(const pugi::xml_node& root, const KeptValues& kept) {
    ParameterBlock p;
    auto opzione = requiredElement(root, e::kMbusOpzione);
    if (!opzione) return std::unexpected(opzione.error());
    p.mbusOpzione = low8(*opzione);
    auto time = readRequestTime(root, *opzione);
    if (!time) return std::unexpected(time.error());
    // Without a time the block keeps the initial value of its requestTime; the field is not left
    // out as it is in the settings block.
    if (*time) p.requestTime = **time;
    p.groupTableOffset = kept.groupTableOffset;
    p.titleOffset = kept.titleOffset;
    p.titleLength = kept.titleLength;
    p.groupCount = kept.groupCount;
    p.enLog = low8(elementOrDefault(root, e::kEnLog));
    p.logEndMonth = low8(elementOrDefault(root, e::kLogEndMonth));
    auto ip = readOctets(root, e::kIpAddress);
    if (!ip) return std::unexpected(ip.error());
    p.ip = *ip;
    auto mask = readOctets(root, e::kSubnetMask);
    if (!mask) return std::unexpected(mask.error());
    p.mask = *mask;
    auto gateway = readGateway(root);
    if (!gateway) return std::unexpected(gateway.error());
    p.gateway = *gateway;
    return serializeParameterBlock(p);
}

}  // namespace

// Null stands for a missing document. Nothing is written to disk, and an error in either image
// gives no images at all.
Result<DeviceImages> buildImagesFromDocuments(const util::XmlDocument* pargen, const util::XmlDocument* mbus) {
    auto in = readProjectInput(pargen, mbus);
    if (!in) return std::unexpected(in.error());
    DeviceImages images;
    images.deviceSize = in->deviceSize;
    KeptValues kept;
    auto bank = buildNetworkImage(in->net, in->pargenRoot, images.deviceSize, kept);
    if (!bank) return std::unexpected(bank.error());
    images.bank = std::move(*bank);

    if (images.deviceSize == kSmallDevice) {
        // The root is present here: deviceSize starts as kLargeDevice, and only a pargen.xml can
        // have changed it.
        auto param = buildParameterImage(*in->pargenRoot, kept);
        if (!param) return std::unexpected(param.error());
        images.bank1K = std::move(*param);
    }
    return images;
}

std::size_t networkImageLimit(std::int32_t deviceSize) {
    // Any size other than kLargeDevice gets the buffer limit, not just kSmallDevice.
    return deviceSize == kLargeDevice ? kLargeDeviceRegion : kImageBufferSize;
}

// Gives total and limit without comparing them, so a project that is too large still gets its
// numbers. Errors in the documents or overlong texts fail as in a build, but elements that only
// the parameter image needs, such as the IP address, are not looked at.
Result<NetworkImageSize> networkImageSize(const util::XmlDocument* pargen, const util::XmlDocument* mbus) {
    auto in = readProjectInput(pargen, mbus);
    if (!in) return std::unexpected(in.error());
    auto laidOut = layOutNetworkImage(in->net, in->pargenRoot, in->deviceSize == kSmallDevice);
    if (!laidOut) return std::unexpected(laidOut.error());
    return NetworkImageSize{laidOut->total, networkImageLimit(in->deviceSize), in->deviceSize};
}

Result<DeviceImages> buildImagesFromText(std::optional<std::string_view> pargenXml,
                                         std::optional<std::string_view> mbusXml) {
    // The documents live in this function until the build returns, because the nodes it works on
    // point into them. An absent text means a missing file; an empty one is still given to the
    // parser.
    std::optional<util::XmlDocument> pargen;
    if (pargenXml) {
        auto doc = util::loadXmlText(*pargenXml, kPargenXml, util::XmlProlog::Kept);
        if (!doc) return std::unexpected(std::move(doc.error()));
        pargen = std::move(*doc);
    }
    std::optional<util::XmlDocument> mbus;
    if (mbusXml) {
        auto doc = util::loadXmlText(*mbusXml, kMBusXml);
        if (!doc) return std::unexpected(std::move(doc.error()));
        mbus = std::move(*doc);
    }
    return buildImagesFromDocuments(pargen ? &*pargen : nullptr, mbus ? &*mbus : nullptr);
}

Result<DeviceImages> buildImages(const fs::path& projectDir) {
    // A missing file is built with the builder's defaults.
    auto load = [&](std::string_view name, util::XmlProlog prolog) -> Result<std::optional<util::XmlDocument>> {
        auto doc = util::loadXml(workspace::projectFile(projectDir, name), name, prolog);
        // Only NotFound becomes an empty optional; a file that exists but cannot be read or parsed
        // must fail, or the image would silently be built from defaults.
        if (!doc && doc.error().kind == ErrorKind::NotFound) return std::optional<util::XmlDocument>();
        if (!doc) return std::unexpected(std::move(doc.error()));
        return std::optional<util::XmlDocument>(std::move(*doc));
    };
    auto pargen = load(kPargenXml, util::XmlProlog::Kept);
    if (!pargen) return std::unexpected(std::move(pargen.error()));
    auto mbus = load(kMBusXml, util::XmlProlog::Skipped);
    if (!mbus) return std::unexpected(std::move(mbus.error()));
    // The first dereference opens the Result, the second the optional; an empty optional is passed
    // on as null.
    return buildImagesFromDocuments(*pargen ? &**pargen : nullptr, *mbus ? &**mbus : nullptr);
}

// The bin folder must exist already; it is not created here.
Result<void> writeImages(const fs::path& projectDir, const DeviceImages& images) {
    const fs::path bin = projectDir / fs::path(workspace::kBinFolder);
    std::error_code ec;
    const auto type = fs::status(bin, ec).type();
    if (type == fs::file_type::not_found)
        return fail(ErrorKind::NotFound,
                    std::string(msg::kNoBinFolder) + util::utf8FromPath(bin) + std::string(msg::kNoBinFolderEnd));
    // A link to a folder passes, since status follows links. A path whose status cannot be read is
    // refused here as well.
    if (type != fs::file_type::directory)
        return fail(ErrorKind::Refused, util::utf8FromPath(bin) + std::string(msg::kBinNotAFolder));
    // The device takes the two images as a pair: never a new bank.bin beside
    // an old bank1_K.bin.
    const util::FileContent files[] = {{bin / fs::path(workspace::kBankBin), images.bank},
                                       {bin / fs::path(workspace::kBank1KBin), images.bank1K}};
    // Both files go into one call, also when the large device left bank1K unset, so that the pair
    // is handled as a unit.
    return util::writeFilesAtomic(files);
}

// Settles a write of the pair that was interrupted, found through the path of bank.bin. An empty
// string means there is nothing to tell the user, and a text tells what was done; both are
// successes.
Result<std::string> finishImagePair(const fs::path& binFolder) {
    auto found = util::finishInterruptedWrite(binFolder / fs::path(workspace::kBankBin));
    if (!found) return std::unexpected(std::move(found.error()));
    const std::string folder = util::utf8FromPath(binFolder);
    auto text = [&folder](const char* message) { return util::formatText(message, {folder}); };
    ErrorWhere where;
    where.file = util::utf8FromPath(binFolder / fs::path(workspace::kBankBin));
    switch (*found) {
    case util::InterruptedWrite::None:
    case util::InterruptedWrite::Discarded: return std::string();
    case util::InterruptedWrite::Completed: return text(msg::kPairCompleted);
    case util::InterruptedWrite::Undone: return text(msg::kPairUndone);
    // An error, since the pair is still changing and must not be used yet.
    case util::InterruptedWrite::Running: return fail(ErrorKind::Refused, text(msg::kPairBeingWritten), where);
    // Leaves the switch for the error below, which says that the pair could not be settled.
    case util::InterruptedWrite::Unfinished: break;
    }
    return fail(ErrorKind::Refused, text(msg::kPairUnfinished), where);
}

}  // namespace kelvaro::core::images
