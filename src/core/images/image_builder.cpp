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
#include "core/workspace/project_files.h"

namespace kelvaro::core::images {

namespace {

namespace msg = messages;
namespace fs = std::filesystem;
using util::utf8ToCp1252;
using workspace::kMBusXml;
using workspace::kPargenXml;

// The builder's own working records of the network: only what the device
// polls, with the offsets the layout gives them.
struct TVariabile {
    std::uint8_t type = 0;
    std::uint8_t funField = 0;
    std::uint8_t dim = 0;  // the Dim index before it is mapped to a data field code
    std::uint8_t unit = 0;
    std::uint32_t stoNumber = 0;
    std::uint32_t tariff = 0;
    std::uint8_t vife = 0;
    std::uint8_t length = 0;
    std::uint32_t vifOffset = 0;
    std::string vifText;  // Windows-1252, in reading order
    std::uint8_t position = 1;
    std::string where;    // names the variable in messages
};

struct TNodo {
    std::uint8_t id = 0;
    std::uint32_t secondary = 0;
    std::uint8_t typeId = 1;
    std::uint8_t sendSndNke = 0;
    std::uint8_t resetApp = 0;
    std::uint32_t varOffset = 0;
    std::uint32_t textOffset = 0;
    std::string text;  // Windows-1252
    std::vector<TVariabile> vars;
    std::uint8_t varListType = 0;
    std::string where;
};

struct TBaud {
    std::uint8_t baud = 0;
    std::uint8_t parity = 0;
    std::uint32_t nodeOffset = 0;
    std::vector<TNodo> nodes;
};

struct Network {
    std::string title = ";";  // Windows-1252, with its closing ';'
    std::vector<TBaud> groups;
};

// What the parameter image takes over from the network image just built.
struct KeptValues {
    std::uint32_t groupTableOffset = kGroupTableOffset;
    std::uint32_t titleOffset = 0;
    std::uint8_t titleLength = 0;
    std::uint8_t groupCount = 0;
};

std::uint8_t low8(std::int64_t v) { return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) & 0xFFu); }

void putU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }
void putU16(std::string& out, std::uint16_t v) {
    putU8(out, static_cast<std::uint8_t>(v & 0xFF));
    putU8(out, static_cast<std::uint8_t>(v >> 8));
}
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) putU8(out, static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
void setU32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// ---- M_Bus.xml ------------------------------------------------------------

std::string groupWhere(std::size_t g) { return std::string(kMBusXml) + ": group " + std::to_string(g); }

Result<Network> readNetwork(const pugi::xml_node& root, std::int32_t deviceSize) {
    Network net;
    net.title = utf8ToCp1252(root.attribute("Title").value()) + ";";
    std::size_t gi = 0;
    for (pugi::xml_node g : root.children()) {
        if (g.type() != pugi::node_element) continue;
        ++gi;
        const std::string gWhere = groupWhere(gi);
        auto baud = requiredAttribute(g, "Baudrate", gWhere);
        if (!baud) return std::unexpected(baud.error());
        auto parity = requiredAttribute(g, "Parity", gWhere);
        if (!parity) return std::unexpected(parity.error());
        TBaud group;
        group.baud = low8(*baud);
        group.parity = low8(*parity);
        if (deviceSize == kSmallDevice) group.parity = smallDeviceParity(group.parity);
        bool groupAdded = false;

        std::size_t ni = 0;
        for (pugi::xml_node n : g.children()) {
            if (n.type() != pugi::node_element) continue;
            ++ni;
            const std::string nWhere = gWhere + ", node " + std::to_string(ni);
            auto id = requiredAttribute(n, "ID", nWhere);
            if (!id) return std::unexpected(id.error());
            TNodo node;
            node.id = low8(*id);
            node.secondary = optionalU32(n.attribute("Secondary_address"), 0);
            node.typeId = low8(optionalInt(n.attribute("Type_ID"), 1));
            node.sendSndNke = low8(optionalInt(n.attribute("Send_SND_NKE"), 0));
            node.resetApp = low8(optionalInt(n.attribute("Reset_App"), 0));
            if (optionalInt(n.attribute("Desc_or_Field"), 0) != 0) {
                for (const char* field : {"F1_User", "F2_Scale", "F3_Floor", "F4_Flat"})
                    node.text += utf8ToCp1252(n.attribute(field).value()) + ";";
            } else {
                node.text = utf8ToCp1252(n.attribute("Descrizione").value()) + ";;;;";
            }
            node.varListType = low8(optionalInt(n.attribute("Var_List_Type"), 0));
            node.where = nWhere + (node.typeId == 1 ? " (primary address " + std::to_string(node.id) + ")"
                                                    : " (secondary address " + std::to_string(node.secondary) + ")");
            bool nodeAdded = false;

            std::size_t vi = 0;
            for (pugi::xml_node v : n.children()) {
                if (v.type() != pugi::node_element) continue;
                ++vi;
                if (std::string_view(v.attribute("Enable").value()) != "1") continue;
                const std::string vWhere = nWhere + ", variable " + std::to_string(vi);
                auto type = requiredAttribute(v, "Type", vWhere);
                if (!type) return std::unexpected(type.error());
                auto funField = requiredAttribute(v, "Fun_Field", vWhere);
                if (!funField) return std::unexpected(funField.error());
                auto dim = requiredAttribute(v, "Dim", vWhere);
                if (!dim) return std::unexpected(dim.error());
                if (!groupAdded) {
                    net.groups.push_back(group);
                    groupAdded = true;
                }
                if (!nodeAdded) {
                    net.groups.back().nodes.push_back(node);
                    nodeAdded = true;
                }
                TVariabile var;
                var.type = low8(*type);
                var.funField = low8(*funField);
                var.dim = low8(*dim);
                var.unit = low8(optionalInt(v.attribute("Unit"), 0));
                var.stoNumber = optionalU32(v.attribute("StoNumber"), 0);
                var.tariff = optionalU32(v.attribute("Tariff"), 0);
                var.vife = low8(optionalInt(v.attribute("VIFE"), 0));
                if (var.type == mbus::kTypeVifInAscii) var.vifText = utf8ToCp1252(v.attribute("VIF_ASCII").value());
                var.length = low8(optionalInt(v.attribute("Length"), 0));
                if (var.dim != mbus::kDimVariableLength) var.length = 0;
                var.position = low8(optionalInt(v.attribute("Position"), 1));
                var.where = vWhere;
                net.groups.back().nodes.back().vars.push_back(std::move(var));
            }
        }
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
};

Result<Settings> readSettings(const pugi::xml_node& root) {
    Settings s;
    const std::string where(kPargenXml);
    auto modem = requiredElement(root, "Ser_Modem", where);
    if (!modem) return std::unexpected(modem.error());
    s.serModem = *modem;
    auto opzione = requiredElement(root, "MBUS_Opzione", where);
    if (!opzione) return std::unexpected(opzione.error());
    s.opzione = *opzione;
    auto time = readRequestTime(root, s.opzione);
    if (!time) return std::unexpected(time.error());
    s.requestTime = *time;
    s.enLog = optionalInt(root.child("En_Log"), 0);
    s.logEndMonth = optionalInt(root.child("Log_End_Month"), 1);
    return s;
}

// ---- bank.bin -----------------------------------------------------------------

Result<void> checkTexts(const Network& net) {
    if (net.title.size() - 1 > kMaxTitleLength)
        return fail(std::string(kMBusXml) + ": " + std::string(msg::kTitleTooLong) +
                    std::to_string(net.title.size() - 1) + std::string(msg::kTitleLimit));
    for (const TBaud& g : net.groups)
        for (const TNodo& n : g.nodes)
            for (const TVariabile& v : n.vars)
                if (v.vifText.size() > kMaxTextLength)
                    return fail(v.where + ": " + std::string(msg::kVifTextTooLong) + std::to_string(v.vifText.size()) +
                                std::string(msg::kTextLimit));
    return {};
}

std::string nodeAddressPart(const TNodo& n) {
    if (n.typeId == 1) return std::to_string(n.id) + ";";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08u;", static_cast<unsigned>(n.secondary));
    return buf;
}

Result<std::string> buildNetworkImage(Network& net, const std::optional<pugi::xml_node>& pargenRoot,
                                      std::int32_t deviceSize, KeptValues& kept) {
    const bool small = deviceSize == kSmallDevice;
    const std::size_t rNode = small ? kNodeRecordSmall : kNodeRecordLarge;
    const std::size_t rVar = small ? kVarRecordSmall : kVarRecordLarge;

    if (auto ok = checkTexts(net); !ok) return std::unexpected(ok.error());

    // Layout. Offsets are computed wide and checked against the buffer
    // before anything is emitted.
    std::size_t o = kGroupTableOffset + kGroupRecord * net.groups.size();
    for (TBaud& g : net.groups) {
        g.nodeOffset = static_cast<std::uint32_t>(o);
        o += rNode * g.nodes.size();
    }
    for (TBaud& g : net.groups)
        for (TNodo& n : g.nodes) {
            n.varOffset = static_cast<std::uint32_t>(o);
            o += rVar * n.vars.size();
        }
    for (TBaud& g : net.groups)
        for (TNodo& n : g.nodes) {
            n.textOffset = static_cast<std::uint32_t>(o);
            n.text += nodeAddressPart(n) + std::to_string(n.vars.size()) + ";";
            if (n.text.size() > kMaxTextLength)
                return fail(n.where + ": " + std::string(msg::kNodeTextTooLong) + std::to_string(n.text.size()) +
                            std::string(msg::kTextLimit));
            o += n.text.size();
        }
    for (TBaud& g : net.groups)
        for (TNodo& n : g.nodes)
            for (TVariabile& v : n.vars) {
                v.vifOffset = static_cast<std::uint32_t>(o);
                o += v.vifText.size();
                if (o > kImageBufferSize) break;  // refused below; keeps the sum from growing without bound
            }

    std::optional<Settings> settings;
    if (pargenRoot) {
        auto s = readSettings(*pargenRoot);
        if (!s) return std::unexpected(s.error());
        settings = *s;
    }
    const std::size_t settingsSize =
        settings ? kSettingsFixedSize + (settings->requestTime ? kRequestTimeSize : 0) : 0;
    const std::size_t total = o + settingsSize + net.title.size() + 1;
    if (total > kImageBufferSize)
        return fail(std::string(msg::kNetworkImageIs) + std::to_string(total) + std::string(msg::kBufferLimit));
    if (deviceSize == kLargeDevice && total > kLargeDeviceRegion)
        return fail(std::string(msg::kNetworkImageIs) + std::to_string(total) + std::string(msg::kLargeDeviceLimit));

    std::string out;
    out.reserve(total);
    putU32(out, kGroupTableOffset);
    putU32(out, 0);
    putU32(out, 0);
    for (const TBaud& g : net.groups) {
        putU8(out, g.baud);
        putU8(out, g.parity);
        putU16(out, static_cast<std::uint16_t>(g.nodes.size()));
        putU32(out, g.nodeOffset);
    }
    for (const TBaud& g : net.groups)
        for (const TNodo& n : g.nodes) {
            if (n.typeId == 1) {
                putU32(out, static_cast<std::uint32_t>(n.id) << 24);
            } else {
                const std::uint32_t bcd = packedBcd(n.secondary);
                for (int shift = 24; shift >= 0; shift -= 8) putU8(out, static_cast<std::uint8_t>((bcd >> shift) & 0xFF));
            }
            putU16(out, static_cast<std::uint16_t>(n.vars.size()));
            putU32(out, n.varOffset);
            putU8(out, n.sendSndNke);
            putU8(out, n.resetApp);
            putU8(out, static_cast<std::uint8_t>(n.text.size()));
            putU32(out, n.textOffset);
            putU8(out, static_cast<std::uint8_t>(n.typeId - 1));
            if (small) putU8(out, n.varListType);
        }
    for (const TBaud& g : net.groups)
        for (const TNodo& n : g.nodes)
            for (const TVariabile& v : n.vars) {
                putU8(out, v.type);
                putU8(out, v.funField);
                putU8(out, dataFieldCode(v.dim));
                putU8(out, v.unit);
                putU32(out, v.stoNumber);
                putU32(out, v.tariff);
                putU8(out, v.vife);
                putU8(out, v.length);
                putU8(out, static_cast<std::uint8_t>(v.vifText.size()));
                putU32(out, v.vifOffset);
                if (small) putU8(out, v.position);
            }
    for (const TBaud& g : net.groups)
        for (const TNodo& n : g.nodes) out += n.text;
    for (const TBaud& g : net.groups)
        for (const TNodo& n : g.nodes)
            for (const TVariabile& v : n.vars) out.append(v.vifText.rbegin(), v.vifText.rend());

    setU32(out, 4, static_cast<std::uint32_t>(out.size()));
    if (settings) {
        putU8(out, low8(settings->serModem));
        putU8(out, low8(settings->opzione));
        if (settings->requestTime)
            for (std::uint8_t b : *settings->requestTime) putU8(out, b);
        putU8(out, low8(static_cast<std::int64_t>(net.groups.size())));
        putU8(out, low8(settings->enLog));
        putU8(out, low8(settings->logEndMonth));
        putU16(out, static_cast<std::uint16_t>(optionalInt(pargenRoot->child("Identify"), 0) & 0xFFFF));
        putU8(out, low8(optionalInt(pargenRoot->child("EOF"), 1)));
    }
    setU32(out, 8, static_cast<std::uint32_t>(out.size()));
    kept.groupTableOffset = kGroupTableOffset;
    kept.titleOffset = static_cast<std::uint32_t>(out.size());
    kept.titleLength = static_cast<std::uint8_t>(net.title.size());
    if (small) kept.groupCount = low8(static_cast<std::int64_t>(net.groups.size()));
    putU8(out, kept.titleLength);
    out += net.title;
    return out;
}

// ---- bank1_K.bin ----------------------------------------------------------------

Result<std::string> buildParameterImage(const pugi::xml_node& root, const KeptValues& kept) {
    ParameterBlock p;
    const std::string where(kPargenXml);
    auto opzione = requiredElement(root, "MBUS_Opzione", where);
    if (!opzione) return std::unexpected(opzione.error());
    p.mbusOpzione = low8(*opzione);
    auto time = readRequestTime(root, *opzione);
    if (!time) return std::unexpected(time.error());
    if (*time) p.requestTime = **time;
    p.groupTableOffset = kept.groupTableOffset;
    p.titleOffset = kept.titleOffset;
    p.titleLength = kept.titleLength;
    p.groupCount = kept.groupCount;
    p.enLog = low8(optionalInt(root.child("En_Log"), 0));
    p.logEndMonth = low8(optionalInt(root.child("Log_End_Month"), 1));
    const std::array<const char*, 4> ip = {"IP_1", "IP_2", "IP_3", "IP_4"};
    const std::array<const char*, 4> sm = {"SM_1", "SM_2", "SM_3", "SM_4"};
    const std::array<const char*, 4> gat = {"GAT_1", "GAT_2", "GAT_3", "GAT_4"};
    for (std::size_t i = 0; i < 4; ++i) {
        auto v = requiredElement(root, ip[i], where);
        if (!v) return std::unexpected(v.error());
        p.ip[i] = low8(*v);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        auto v = requiredElement(root, sm[i], where);
        if (!v) return std::unexpected(v.error());
        p.mask[i] = low8(*v);
    }
    auto enGat = requiredElement(root, "EN_GAT", where);
    if (!enGat) return std::unexpected(enGat.error());
    if (low8(*enGat) == 1) {
        for (std::size_t i = 0; i < 4; ++i) {
            auto v = requiredElement(root, gat[i], where);
            if (!v) return std::unexpected(v.error());
            p.gateway[i] = low8(*v);
        }
    } else {
        p.gateway = {0xFF, 0xFF, 0xFF, 0xFF};
    }
    return serializeParameterBlock(p);
}

}  // namespace

Result<DeviceImages> buildImagesFromText(std::optional<std::string_view> pargenXml,
                                         std::optional<std::string_view> mbusXml) {
    DeviceImages images;
    pugi::xml_document pargenDoc;
    std::optional<pugi::xml_node> pargenRoot;
    if (pargenXml) {
        auto root = loadRoot(pargenDoc, *pargenXml, kPargenXml, true);
        if (!root) return std::unexpected(root.error());
        pargenRoot = *root;
        images.deviceSize = optionalInt(pargenRoot->child("Select_Device"), kLargeDevice);
    }

    Network net;
    if (mbusXml) {
        pugi::xml_document mbusDoc;
        auto root = loadRoot(mbusDoc, *mbusXml, kMBusXml, false);
        if (!root) return std::unexpected(root.error());
        auto read = readNetwork(*root, images.deviceSize);
        if (!read) return std::unexpected(read.error());
        net = std::move(*read);
    }

    KeptValues kept;
    auto bank = buildNetworkImage(net, pargenRoot, images.deviceSize, kept);
    if (!bank) return std::unexpected(bank.error());
    images.bank = std::move(*bank);

    if (images.deviceSize == kSmallDevice) {
        auto param = buildParameterImage(*pargenRoot, kept);
        if (!param) return std::unexpected(param.error());
        images.bank1K = std::move(*param);
    }
    return images;
}

Result<DeviceImages> buildImages(const fs::path& projectDir) {
    auto readIfPresent = [](const fs::path& file) -> Result<std::optional<std::string>> {
        std::error_code ec;
        if (!fs::exists(file, ec)) return std::optional<std::string>();
        auto bytes = util::readFile(file);
        if (!bytes) return std::unexpected(bytes.error());
        return std::optional<std::string>(std::move(*bytes));
    };
    auto pargen = readIfPresent(workspace::projectFile(projectDir, kPargenXml));
    if (!pargen) return std::unexpected(pargen.error());
    auto mbus = readIfPresent(workspace::projectFile(projectDir, kMBusXml));
    if (!mbus) return std::unexpected(mbus.error());
    return buildImagesFromText(*pargen ? std::optional<std::string_view>(**pargen) : std::nullopt,
                               *mbus ? std::optional<std::string_view>(**mbus) : std::nullopt);
}

Result<void> writeImages(const fs::path& projectDir, const DeviceImages& images) {
    const fs::path bin = projectDir / fs::path(workspace::kBinFolder);
    std::error_code ec;
    if (!fs::is_directory(bin, ec))
        return fail(std::string(msg::kNoBinFolder) + bin.string() + std::string(msg::kNoBinFolderEnd));
    if (auto ok = util::writeFileAtomic(bin / fs::path(workspace::kBankBin), images.bank); !ok) return ok;
    return util::writeFileAtomic(bin / fs::path(workspace::kBank1KBin), images.bank1K);
}

}  // namespace kelvaro::core::images
