#include "core/images/image_decoder.h"

#include <algorithm>

#include "core/images/messages.h"

namespace kelvaro::core::images {

namespace {

namespace msg = messages;

std::string at(std::size_t offset) { return std::string(msg::kOffset) + std::to_string(offset) + ": "; }

// Little-endian reads over a view whose bounds the caller has checked.
std::uint8_t u8(std::string_view b, std::size_t o) { return static_cast<std::uint8_t>(b[o]); }
std::uint16_t u16(std::string_view b, std::size_t o) {
    return static_cast<std::uint16_t>(u8(b, o) | (u8(b, o + 1) << 8));
}
std::uint32_t u32(std::string_view b, std::size_t o) {
    return static_cast<std::uint32_t>(u8(b, o)) | static_cast<std::uint32_t>(u8(b, o + 1)) << 8 |
           static_cast<std::uint32_t>(u8(b, o + 2)) << 16 | static_cast<std::uint32_t>(u8(b, o + 3)) << 24;
}

// Fails unless [offset, offset + length) lies below end.
Result<void> need(std::size_t offset, std::size_t length, std::size_t end, std::string_view what) {
    if (offset > end || length > end - offset)
        return fail(at(offset) + std::string(what) + std::string(msg::kNeeds) + std::to_string(length) +
                    std::string(msg::kBytesButOnly) + std::to_string(offset > end ? 0 : end - offset) +
                    std::string(msg::kRemain));
    return {};
}

Result<void> expectOffset(std::size_t fieldOffset, std::string_view what, std::uint64_t found, std::uint64_t expected) {
    if (found != expected)
        return fail(at(fieldOffset) + std::string(what) + " " + std::to_string(found) + std::string(msg::kExpected) +
                    std::to_string(expected));
    return {};
}

// A block that a record points to must begin at the next free byte and fit
// before end. pointerAt is where the record holds the pointer.
Result<void> nextBlock(std::size_t pointerAt, std::string_view pointerWhat, std::uint32_t pointer, std::size_t next,
                       std::size_t length, std::size_t end, std::string_view blockWhat) {
    if (auto ok = expectOffset(pointerAt, pointerWhat, pointer, next); !ok) return ok;
    return need(next, length, end, blockWhat);
}

std::optional<std::uint32_t> unpackBcd(const std::array<std::uint8_t, 4>& bytes) {
    std::uint32_t value = 0;
    for (std::uint8_t b : bytes) {
        const unsigned hi = b >> 4, lo = b & 0x0F;
        if (hi > 9 || lo > 9) return std::nullopt;
        value = value * 100 + hi * 10 + lo;
    }
    return value;
}

}  // namespace

Result<ImageKind> detectImageKind(std::string_view bytes) {
    if (bytes.empty()) return fail(at(0) + std::string(msg::kEmptyImage));
    if (bytes.size() < 4) return fail(at(0) + std::string(msg::kTooShortToTell));
    const std::uint32_t first = u32(bytes, 0);
    if (first == kGroupTableOffset) return ImageKind::Network;
    if (first == 125000) return ImageKind::Parameter;
    return fail(at(0) + std::string(msg::kUnknownFirstWord) + std::to_string(first) +
                std::string(msg::kUnknownFirstWordEnd));
}

Result<DecodedNetworkImage> decodeNetworkImage(std::string_view b, bool smallDevice) {
    DecodedNetworkImage img;
    img.smallDevice = smallDevice;
    img.size = b.size();
    const std::size_t rNode = smallDevice ? kNodeRecordSmall : kNodeRecordLarge;
    const std::size_t rVar = smallDevice ? kVarRecordSmall : kVarRecordLarge;

    if (auto ok = need(0, kGroupTableOffset, b.size(), msg::kHeader); !ok) return std::unexpected(ok.error());
    img.groupTableOffset = u32(b, 0);
    img.settingsOffset = u32(b, 4);
    img.titleOffset = u32(b, 8);
    if (auto ok = expectOffset(0, msg::kGroupTableOffsetIs, img.groupTableOffset, kGroupTableOffset); !ok)
        return std::unexpected(ok.error());
    if (img.settingsOffset < kGroupTableOffset || img.settingsOffset > b.size())
        return fail(at(4) + std::string(msg::kSettingsOffsetOutside) + std::to_string(img.settingsOffset));
    if (img.titleOffset < img.settingsOffset || img.titleOffset >= b.size())
        return fail(at(8) + std::string(msg::kTitleOffsetOutside) + std::to_string(img.titleOffset));

    // Title block: it ends the image.
    img.titleLength = u8(b, img.titleOffset);
    if (auto ok = need(img.titleOffset + 1, img.titleLength, b.size(), msg::kTitleBlock); !ok)
        return std::unexpected(ok.error());
    if (img.titleOffset + 1 + img.titleLength != b.size())
        return fail(at(img.titleOffset + 1 + img.titleLength) + std::string(msg::kTrailingBytes));
    img.title = std::string(b.substr(img.titleOffset + 1, img.titleLength));

    // Settings block: 0, 8 or 13 bytes between its offset and the title's.
    const std::size_t settingsSize = img.titleOffset - img.settingsOffset;
    if (settingsSize != 0 && settingsSize != kSettingsFixedSize && settingsSize != kSettingsFixedSize + kRequestTimeSize)
        return fail(at(img.settingsOffset) + std::string(msg::kSettingsSize) + std::to_string(settingsSize) +
                    std::string(msg::kSettingsSizeEnd));
    if (settingsSize != 0) {
        DecodedSettings s;
        s.offset = img.settingsOffset;
        s.size = settingsSize;
        std::size_t o = s.offset;
        s.serModem = u8(b, o++);
        s.mbusOpzione = u8(b, o++);
        if (settingsSize > kSettingsFixedSize) {
            RequestTime t;
            for (std::uint8_t& v : t) v = u8(b, o++);
            s.requestTime = t;
        }
        s.groupCount = u8(b, o++);
        s.enLog = u8(b, o++);
        s.logEndMonth = u8(b, o++);
        s.identify = u16(b, o);
        o += 2;
        s.eof = u8(b, o);
        img.settings = s;
    }

    // Group table: the first group's node offset tells where it ends.
    const std::size_t tablesEnd = img.settingsOffset;
    std::size_t groupCount = 0;
    if (tablesEnd > kGroupTableOffset) {
        if (auto ok = need(kGroupTableOffset, kGroupRecord, tablesEnd, msg::kGroupRecord); !ok)
            return std::unexpected(ok.error());
        const std::uint32_t firstNodes = u32(b, kGroupTableOffset + 4);
        if (firstNodes < kGroupTableOffset + kGroupRecord || (firstNodes - kGroupTableOffset) % kGroupRecord != 0 ||
            firstNodes > tablesEnd)
            return fail(at(kGroupTableOffset + 4) + std::string(msg::kBadFirstNodeOffset) + std::to_string(firstNodes));
        groupCount = (firstNodes - kGroupTableOffset) / kGroupRecord;
    }
    if (img.settings && img.settings->groupCount != (groupCount & 0xFF))
        return fail(at(img.settings->offset + (img.settings->requestTime ? 7 : 2)) + std::string(msg::kGroupCount) +
                    std::to_string(img.settings->groupCount) + std::string(msg::kGroupCountEnd) + std::to_string(groupCount));

    // Records follow each other without gaps: groups, nodes, variables,
    // node texts, VIF texts. Each offset must be the next free byte.
    std::size_t next = kGroupTableOffset + kGroupRecord * groupCount;
    for (std::size_t g = 0; g < groupCount; ++g) {
        DecodedGroup group;
        group.offset = kGroupTableOffset + kGroupRecord * g;
        group.baudCode = u8(b, group.offset);
        group.parityCode = u8(b, group.offset + 1);
        group.nodeCount = u16(b, group.offset + 2);
        group.nodeOffset = u32(b, group.offset + 4);
        if (auto ok = nextBlock(group.offset + 4, msg::kNodeOffsetIs, group.nodeOffset, next, rNode * group.nodeCount,
                                tablesEnd, msg::kNodeRecords);
            !ok)
            return std::unexpected(ok.error());
        for (std::size_t n = 0; n < group.nodeCount; ++n) {
            DecodedNode node;
            node.offset = next;
            for (std::size_t i = 0; i < 4; ++i) node.address[i] = u8(b, next + i);
            node.variableCount = u16(b, next + 4);
            node.variableOffset = u32(b, next + 6);
            node.sendSndNke = u8(b, next + 10);
            node.resetApp = u8(b, next + 11);
            node.textLength = u8(b, next + 12);
            node.textOffset = u32(b, next + 13);
            node.addressKind = u8(b, next + 17);
            if (smallDevice) node.varListType = u8(b, next + 18);
            node.secondaryAddress = unpackBcd(node.address);
            group.nodes.push_back(std::move(node));
            next += rNode;
        }
        img.groups.push_back(std::move(group));
    }
    for (DecodedGroup& group : img.groups)
        for (DecodedNode& node : group.nodes) {
            if (auto ok = nextBlock(node.offset + 6, msg::kVariableOffsetIs, node.variableOffset, next,
                                    rVar * node.variableCount, tablesEnd, msg::kVariableRecords);
                !ok)
                return std::unexpected(ok.error());
            for (std::size_t v = 0; v < node.variableCount; ++v) {
                DecodedVariable var;
                var.offset = next;
                var.type = u8(b, next);
                var.funField = u8(b, next + 1);
                var.dataFieldCode = u8(b, next + 2);
                var.unit = u8(b, next + 3);
                var.stoNumber = u32(b, next + 4);
                var.tariff = u32(b, next + 8);
                var.vife = u8(b, next + 12);
                var.length = u8(b, next + 13);
                var.vifTextLength = u8(b, next + 14);
                var.vifTextOffset = u32(b, next + 15);
                if (smallDevice) var.position = u8(b, next + 19);
                node.variables.push_back(std::move(var));
                next += rVar;
            }
        }
    for (DecodedGroup& group : img.groups)
        for (DecodedNode& node : group.nodes) {
            if (auto ok = nextBlock(node.offset + 13, msg::kTextOffsetIs, node.textOffset, next, node.textLength,
                                    tablesEnd, msg::kNodeText);
                !ok)
                return std::unexpected(ok.error());
            node.text = std::string(b.substr(next, node.textLength));
            next += node.textLength;
        }
    for (DecodedGroup& group : img.groups)
        for (DecodedNode& node : group.nodes)
            for (DecodedVariable& var : node.variables) {
                if (auto ok = nextBlock(var.offset + 15, msg::kVifOffsetIs, var.vifTextOffset, next, var.vifTextLength,
                                        tablesEnd, msg::kVifText);
                    !ok)
                    return std::unexpected(ok.error());
                const std::string_view stored = b.substr(next, var.vifTextLength);
                var.vifText.assign(stored.rbegin(), stored.rend());
                next += var.vifTextLength;
            }
    if (next != tablesEnd) return fail(at(next) + std::string(msg::kGapBeforeSettings) + std::to_string(tablesEnd));
    return img;
}

Result<DecodedParameterImage> decodeParameterImage(std::string_view b) {
    if (b.size() != kParameterImageSize)
        return fail(at(std::min(b.size(), kParameterImageSize)) + std::string(msg::kParameterSize) +
                    std::to_string(b.size()));
    DecodedParameterImage img;
    for (const ParameterField& f : parameterFields()) {
        DecodedParameterField d{f, {}, true};
        for (std::size_t i = 0; i < f.count; ++i) {
            const std::size_t o = f.offset + i * f.width;
            const std::uint32_t v = f.width == 4 ? u32(b, o) : f.width == 2 ? u16(b, o) : u8(b, o);
            d.values.push_back(v);
            if (f.fixedValue && v != *f.fixedValue) d.holdsFixedValue = false;
        }
        img.fields.push_back(std::move(d));
    }
    img.storedChecksum = u32(b, kChecksumOffset);
    img.computedChecksum = byteSum(b.substr(0, kChecksumOffset));
    return img;
}

}  // namespace kelvaro::core::images
