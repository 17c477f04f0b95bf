/*
 * Turns the bytes of a network or parameter image back into structs and checks the layout on the
 * way. A network image is decoded from its edges inward: the header's offsets delimit the title
 * and settings, the group count follows from the first group record, and a Cursor then walks the
 * tables between header and settings. A pointer found in a record is compared with the place the
 * walk has reached, so the order of the decoding steps is part of the format. The first mismatch
 * ends the decoding, and its error travels up through the Result values. A parameter image has a
 * fixed size and is read field by field from a table; differing fixed values are recorded there,
 * not refused.
 */
#include "core/images/image_decoder.h"

#include <algorithm>

#include "core/images/messages.h"

namespace kelvaro::core::images {

namespace {

namespace msg = messages;

// Starts each failure message here; the offset counts from the first byte of the image, not from a
// record or block.
std::string at(std::size_t offset) { return std::string(msg::kOffset) + std::to_string(offset) + ": "; }

// Fails unless [offset, offset + length) lies below end.
Result<void> need(std::size_t offset, std::size_t length, std::size_t end, std::string_view what) {
    // The test subtracts instead of adding, so a huge length cannot wrap around; offset > end is
    // tested first to keep end - offset from wrapping. With end 100 and offset 96, length 4 passes
    // and length 5 fails with 4 bytes remaining.
    if (offset > end || length > end - offset)
        return fail(ErrorKind::NotWellFormed, at(offset) + std::string(what) + std::string(msg::kNeeds) + std::to_string(length) +
                    std::string(msg::kBytesButOnly) + std::to_string(offset > end ? 0 : end - offset) +
                    std::string(msg::kRemain));
    return {};
}

// fieldOffset is where the value is stored and serves only the message. The 64-bit parameters take
// 32-bit fields and size_t positions without narrowing.
Result<void> expectOffset(std::size_t fieldOffset, std::string_view what, std::uint64_t found, std::uint64_t expected) {
    if (found != expected)
        return fail(ErrorKind::NotWellFormed, at(fieldOffset) + std::string(what) + " " + std::to_string(found) + std::string(msg::kExpected) +
                    std::to_string(expected));
    return {};
}

// A block that a record points to must begin at the next free byte and fit
// before end. pointerAt is where the record holds the pointer.
Result<void> nextBlock(std::size_t pointerAt, std::string_view pointerWhat, std::uint32_t pointer, std::size_t next,
                       std::size_t length, std::size_t end, std::string_view blockWhat) {
    // The pointer is checked even when length is 0, so an empty block must still name the next
    // free byte. Once both checks pass, callers may read at next instead of at the pointer.
    if (auto ok = expectOffset(pointerAt, pointerWhat, pointer, next); !ok) return ok;
    return need(next, length, end, blockWhat);
}

// Each byte holds two decimal digits, the most significant pair first: 12 34 56 78 in hex gives
// 12345678. Eight digits reach 99999999 at most, which fits 32 bits.
std::optional<std::uint32_t> unpackBcd(const std::array<std::uint8_t, 4>& bytes) {
    std::uint32_t value = 0;
    for (std::uint8_t b : bytes) {
        const unsigned hi = b >> 4, lo = b & 0x0F;
        // A half-byte above 9 is no decimal digit, so 1A in hex gives no number. The caller gets
        // nullopt, not a decoding error.
        if (hi > 9 || lo > 9) return std::nullopt;
        value = value * 100 + hi * 10 + lo;
    }
    return value;
}

}  // namespace

// Judges by the first word alone, so a recognised kind does not mean that the rest is well-formed;
// the decode functions find that out. The length is tested first so that there is a whole word to
// read.
Result<ImageKind> detectImageKind(std::string_view bytes) {
    if (bytes.empty()) return fail(ErrorKind::NotWellFormed, at(0) + std::string(msg::kEmptyImage));
    if (bytes.size() < 4) return fail(ErrorKind::NotWellFormed, at(0) + std::string(msg::kTooShortToTell));
    const std::uint32_t first = getField(bytes, 0, header::kGroupTableOffset);
    if (first == kGroupTableOffset) return ImageKind::Network;
    if (first == kParameterImageFirstWord) return ImageKind::Parameter;
    return fail(ErrorKind::NotWellFormed, at(0) + std::string(msg::kUnknownFirstWord) + std::to_string(first) +
                std::string(msg::kUnknownFirstWordEnd));
}

// Finds the end of an image that sits at the start of a longer run of bytes by following the title
// offset to the last title byte. The second value returned counts the filler bytes behind it. Only
// the header and title are looked at, not the tables.
std::optional<RegionImage> networkImageInRegion(std::string_view bytes) {
    if (bytes.size() < header::kSize) return std::nullopt;
    const std::size_t title = getField(bytes, 0, header::kTitleOffset);
    if (title >= bytes.size()) return std::nullopt;
    const std::size_t end = title + title_block::kTextStart + getField(bytes, title, title_block::kLength);
    // An empty title is refused before bytes[end - 1] is read, because that byte would then lie
    // ahead of the text. The closing ';' is the sign that the computed end is really the end of a
    // title.
    if (end > bytes.size() || end == title + title_block::kTextStart || bytes[end - 1] != ';') return std::nullopt;
    const std::string_view rest = bytes.substr(end);
    // The explicit length 2 is needed: without it the view would stop at the leading zero byte and
    // be empty, and any remaining byte would then count as foreign.
    if (rest.find_first_not_of(std::string_view("\x00\xFF", 2)) != std::string_view::npos) return std::nullopt;
    return RegionImage{bytes.substr(0, end), rest.size()};
}

namespace {

// The header's three offsets; they must lie in order inside the image.
Result<void> decodeHeader(std::string_view b, DecodedNetworkImage& img) {
    if (auto ok = need(0, header::kSize, b.size(), msg::kHeader); !ok) return ok;
    img.groupTableOffset = getField(b, 0, header::kGroupTableOffset);
    img.settingsOffset = getField(b, 0, header::kSettingsOffset);
    img.titleOffset = getField(b, 0, header::kTitleOffset);
    if (auto ok = expectOffset(header::kGroupTableOffset.offset, msg::kGroupTableOffsetIs, img.groupTableOffset,
                               kGroupTableOffset);
        !ok)
        return ok;
    // Equality with kGroupTableOffset is allowed and means that there are no groups. An offset
    // equal to the image size also passes here, but the title check below then refuses it.
    if (img.settingsOffset < kGroupTableOffset || img.settingsOffset > b.size())
        return fail(ErrorKind::NotWellFormed, at(header::kSettingsOffset.offset) + std::string(msg::kSettingsOffsetOutside) +
                    std::to_string(img.settingsOffset));
    // The title may start where the settings do, which means that there is no settings block. It
    // must lie strictly inside the image because its length is read there next.
    if (img.titleOffset < img.settingsOffset || img.titleOffset >= b.size())
        return fail(ErrorKind::NotWellFormed, at(header::kTitleOffset.offset) + std::string(msg::kTitleOffsetOutside) +
                    std::to_string(img.titleOffset));
    return {};
}

// The title block ends the image.
Result<void> decodeTitle(std::string_view b, DecodedNetworkImage& img) {
    img.titleLength = static_cast<std::uint8_t>(getField(b, img.titleOffset, title_block::kLength));
    const std::size_t text = img.titleOffset + title_block::kTextStart;
    if (auto ok = need(text, img.titleLength, b.size(), msg::kTitleBlock); !ok) return ok;
    // Text that is too short was caught above, so a difference here means surplus bytes. An image
    // followed by filler must therefore be cut with networkImageInRegion before it is decoded.
    if (text + img.titleLength != b.size()) return fail(ErrorKind::NotWellFormed, at(text + img.titleLength) + std::string(msg::kTrailingBytes));
    img.title = std::string(b.substr(text, img.titleLength));
    return {};
}

// The settings block lies between its offset and the title's: none, or one
// with or without the request time.
Result<void> decodeSettings(std::string_view b, DecodedNetworkImage& img) {
    namespace r = settings_block;
    // Cannot wrap, since decodeHeader has made sure that the title does not precede the settings.
    // Size 0 leaves img.settings empty, and countGroups then skips its cross-check.
    const std::size_t size = img.titleOffset - img.settingsOffset;
    if (size == 0) return {};
    if (size != r::size(false) && size != r::size(true))
        return fail(ErrorKind::NotWellFormed, at(img.settingsOffset) + std::string(msg::kSettingsSize) + std::to_string(size) +
                    std::string(msg::kSettingsSizeEnd));
    DecodedSettings s;
    s.offset = img.settingsOffset;
    s.size = size;
    // The block's size is the only sign of whether it holds a request time.
    const bool withTime = size == r::size(true);
    s.serModem = static_cast<std::uint8_t>(getField(b, s.offset, r::kSerModem));
    s.mbusOpzione = static_cast<std::uint8_t>(getField(b, s.offset, r::kMbusOpzione));
    if (withTime) {
        RequestTime t;
        getBytes(b, s.offset, r::kRequestTime, t);
        s.requestTime = t;
    }
    // The fields behind the optional request time move with it, so they are read relative to this
    // tail and not to the start of the block.
    const std::size_t tail = s.offset + r::tailStart(withTime);
    s.groupCount = static_cast<std::uint8_t>(getField(b, tail, r::kGroupCount));
    s.enLog = static_cast<std::uint8_t>(getField(b, tail, r::kEnLog));
    s.logEndMonth = static_cast<std::uint8_t>(getField(b, tail, r::kLogEndMonth));
    s.identify = static_cast<std::uint16_t>(getField(b, tail, r::kIdentify));
    s.eof = static_cast<std::uint8_t>(getField(b, tail, r::kEof));
    img.settings = s;
    return {};
}

// The first group's node offset tells where the group table ends; the
// settings block, when present, must count as many groups.
Result<std::size_t> countGroups(std::string_view b, const DecodedNetworkImage& img) {
    // Node records start right behind the group table, so the distance from the table's start to
    // the first node offset, divided by the record size, is the number of groups. An offset three
    // record sizes past the start gives 3.
    const std::size_t tablesEnd = img.settingsOffset;
    std::size_t groupCount = 0;
    if (tablesEnd > kGroupTableOffset) {
        if (auto ok = need(kGroupTableOffset, group_record::kSize, tablesEnd, msg::kGroupRecord); !ok)
            return std::unexpected(ok.error());
        const std::uint32_t firstNodes = getField(b, kGroupTableOffset, group_record::kNodeOffset);
        // The lower bound comes first, which keeps the subtraction after it from wrapping. The
        // upper bound ensures that the whole group table ends before the settings, which
        // decodeGroup relies on.
        if (firstNodes < kGroupTableOffset + group_record::kSize ||
            (firstNodes - kGroupTableOffset) % group_record::kSize != 0 || firstNodes > tablesEnd)
            return fail(ErrorKind::NotWellFormed, at(kGroupTableOffset + group_record::kNodeOffset.offset) +
                        std::string(msg::kBadFirstNodeOffset) + std::to_string(firstNodes));
        groupCount = (firstNodes - kGroupTableOffset) / group_record::kSize;
    }
    // The settings are compared with the low eight bits of the count only: 300 groups match a
    // stored 44. The full count from the tables is what is returned.
    if (img.settings && img.settings->groupCount != (groupCount & 0xFF)) {
        const std::size_t field = img.settings->offset + settings_block::tailStart(img.settings->requestTime.has_value()) +
                                  settings_block::kGroupCount.offset;
        return fail(ErrorKind::NotWellFormed, at(field) + std::string(msg::kGroupCount) + std::to_string(img.settings->groupCount) +
                    std::string(msg::kGroupCountEnd) + std::to_string(groupCount));
    }
    return groupCount;
}

// Records follow each other without gaps: groups, nodes, variables, node
// texts, VIF texts. Each pointer must name the next free byte, `next`.
struct Cursor {
    // The whole image, not just the tables, so that positions equal the offsets stored in the
    // records.
    std::string_view b;
    // Selects the record sizes and whether the fields found only in the small layout are read.
    bool small;
    // Moves forward only after nextBlock has accepted the block being read, so it never passes
    // end.
    std::size_t next;
    std::size_t end;  // where the settings block begins
};

// Reads one record at c.next without a bounds check or moving the cursor; decodeGroup does both.
DecodedNode decodeNode(const Cursor& c) {
    namespace r = node_record;
    DecodedNode node;
    node.offset = c.next;
    getBytes(c.b, c.next, r::kAddress, node.address);
    node.variableCount = static_cast<std::uint16_t>(getField(c.b, c.next, r::kVariableCount));
    node.variableOffset = getField(c.b, c.next, r::kVariableOffset);
    node.sendSndNke = static_cast<std::uint8_t>(getField(c.b, c.next, r::kSendSndNke));
    node.resetApp = static_cast<std::uint8_t>(getField(c.b, c.next, r::kResetApp));
    node.textLength = static_cast<std::uint8_t>(getField(c.b, c.next, r::kTextLength));
    node.textOffset = getField(c.b, c.next, r::kTextOffset);
    node.addressKind = static_cast<std::uint8_t>(getField(c.b, c.next, r::kAddressKind));
    if (c.small) node.varListType = static_cast<std::uint8_t>(getField(c.b, c.next, r::kVarListType));
    // Unpacked whatever the address kind is, so it stays empty when the four bytes are not all
    // decimal digits.
    node.secondaryAddress = unpackBcd(node.address);
    return node;
}

// A group record and the node records it points to.
Result<DecodedGroup> decodeGroup(Cursor& c, std::size_t index) {
    namespace r = group_record;
    DecodedGroup group;
    // The cursor already stands behind the group table, so the record is located by its index
    // instead.
    group.offset = kGroupTableOffset + r::kSize * index;
    group.baudCode = static_cast<std::uint8_t>(getField(c.b, group.offset, r::kBaud));
    group.parityCode = static_cast<std::uint8_t>(getField(c.b, group.offset, r::kParity));
    group.nodeCount = static_cast<std::uint16_t>(getField(c.b, group.offset, r::kNodeCount));
    group.nodeOffset = getField(c.b, group.offset, r::kNodeOffset);
    // Checks the whole run of node records at once, which is why the loop below needs no check for
    // each record.
    if (auto ok = nextBlock(group.offset + r::kNodeOffset.offset, msg::kNodeOffsetIs, group.nodeOffset, c.next,
                            node_record::size(c.small) * group.nodeCount, c.end, msg::kNodeRecords);
        !ok)
        return std::unexpected(ok.error());
    for (std::size_t n = 0; n < group.nodeCount; ++n) {
        group.nodes.push_back(decodeNode(c));
        c.next += node_record::size(c.small);
    }
    return group;
}

// Relies on decodeVariables for the bounds check and for moving the cursor. The codes are kept as
// stored, without checking their meaning.
DecodedVariable decodeVariable(const Cursor& c) {
    namespace r = variable_record;
    DecodedVariable var;
    var.offset = c.next;
    var.type = static_cast<std::uint8_t>(getField(c.b, c.next, r::kType));
    var.funField = static_cast<std::uint8_t>(getField(c.b, c.next, r::kFunField));
    var.dataFieldCode = static_cast<std::uint8_t>(getField(c.b, c.next, r::kDataFieldCode));
    var.unit = static_cast<std::uint8_t>(getField(c.b, c.next, r::kUnit));
    var.stoNumber = getField(c.b, c.next, r::kStoNumber);
    var.tariff = getField(c.b, c.next, r::kTariff);
    var.vife = static_cast<std::uint8_t>(getField(c.b, c.next, r::kVife));
    var.length = static_cast<std::uint8_t>(getField(c.b, c.next, r::kLength));
    var.vifTextLength = static_cast<std::uint8_t>(getField(c.b, c.next, r::kVifTextLength));
    var.vifTextOffset = getField(c.b, c.next, r::kVifTextOffset);
    if (c.small) var.position = static_cast<std::uint8_t>(getField(c.b, c.next, r::kPosition));
    return var;
}

// The variable records a node points to.
Result<void> decodeVariables(Cursor& c, DecodedNode& node) {
    // The node's offset, kept from decodeNode, lets a failure name the pointer field in the node
    // record although the cursor is now far behind it.
    if (auto ok = nextBlock(node.offset + node_record::kVariableOffset.offset, msg::kVariableOffsetIs,
                            node.variableOffset, c.next, variable_record::size(c.small) * node.variableCount, c.end,
                            msg::kVariableRecords);
        !ok)
        return ok;
    for (std::size_t v = 0; v < node.variableCount; ++v) {
        node.variables.push_back(decodeVariable(c));
        c.next += variable_record::size(c.small);
    }
    return {};
}

Result<void> decodeNodeText(Cursor& c, DecodedNode& node) {
    if (auto ok = nextBlock(node.offset + node_record::kTextOffset.offset, msg::kTextOffsetIs, node.textOffset, c.next,
                            node.textLength, c.end, msg::kNodeText);
        !ok)
        return ok;
    // Copied out, so the decoded text does not depend on the image buffer.
    node.text = std::string(c.b.substr(c.next, node.textLength));
    c.next += node.textLength;
    return {};
}

// The VIF text is stored last character first.
Result<void> decodeVifText(Cursor& c, DecodedVariable& var) {
    if (auto ok = nextBlock(var.offset + variable_record::kVifTextOffset.offset, msg::kVifOffsetIs, var.vifTextOffset,
                            c.next, var.vifTextLength, c.end, msg::kVifText);
        !ok)
        return ok;
    const std::string_view stored = c.b.substr(c.next, var.vifTextLength);
    // Copying backwards restores the reading order: stored "hWk" becomes "kWh".
    var.vifText.assign(stored.rbegin(), stored.rend());
    c.next += var.vifTextLength;
    return {};
}

// Everything between the header and the settings block.
Result<void> decodeTables(Cursor& c, std::size_t groupCount, std::vector<DecodedGroup>& groups) {
    // Each kind of block is contiguous across the whole image, hence one pass for each kind
    // instead of finishing one group at a time. For nodes A and B the order is A, B, variables of
    // A, variables of B, text of A, text of B, then the VIF texts. Merging the passes would make
    // the pointer checks fail.
    for (std::size_t g = 0; g < groupCount; ++g) {
        auto group = decodeGroup(c, g);
        if (!group) return std::unexpected(group.error());
        groups.push_back(std::move(*group));
    }
    for (DecodedGroup& group : groups)
        for (DecodedNode& node : group.nodes)
            if (auto ok = decodeVariables(c, node); !ok) return ok;
    for (DecodedGroup& group : groups)
        for (DecodedNode& node : group.nodes)
            if (auto ok = decodeNodeText(c, node); !ok) return ok;
    for (DecodedGroup& group : groups)
        for (DecodedNode& node : group.nodes)
            for (DecodedVariable& var : node.variables)
                if (auto ok = decodeVifText(c, var); !ok) return ok;
    // The cursor cannot be beyond end, so a difference means bytes that no record claims.
    if (c.next != c.end) return fail(ErrorKind::NotWellFormed, at(c.next) + std::string(msg::kGapBeforeSettings) + std::to_string(c.end));
    return {};
}

}  // namespace

// The caller must say which layout applies; nothing here derives it from the bytes. The settings
// are decoded before the groups are counted because the count is checked against them.
Result<DecodedNetworkImage> decodeNetworkImage(std::string_view b, bool smallDevice) {
    DecodedNetworkImage img;
    img.smallDevice = smallDevice;
    img.size = b.size();
    if (auto ok = decodeHeader(b, img); !ok) return std::unexpected(ok.error());
    if (auto ok = decodeTitle(b, img); !ok) return std::unexpected(ok.error());
    if (auto ok = decodeSettings(b, img); !ok) return std::unexpected(ok.error());
    auto groupCount = countGroups(b, img);
    if (!groupCount) return std::unexpected(groupCount.error());
    // The walk begins just behind the group table, where the first node record must lie.
    Cursor c{b, smallDevice, kGroupTableOffset + group_record::kSize * *groupCount, img.settingsOffset};
    if (auto ok = decodeTables(c, *groupCount, img.groups); !ok) return std::unexpected(ok.error());
    return img;
}

Result<DecodedParameterImage> decodeParameterImage(std::string_view b) {
    // The reported offset is the end of an image that is too short, or the first surplus byte of
    // one that is too long. With the size established, the fields are read without further bounds
    // checks.
    if (b.size() != kParameterImageSize)
        return fail(ErrorKind::NotWellFormed, at(std::min(b.size(), kParameterImageSize)) + std::string(msg::kParameterSize) +
                    std::to_string(b.size()));
    DecodedParameterImage img;
    for (const ParameterField& f : parameterFields()) {
        // Starts as true, so a field without a fixed value keeps it.
        DecodedParameterField d{f, {}, true};
        for (std::size_t i = 0; i < f.count; ++i) {
            // Elements of a repeated field lie side by side: with offset 40 and width 2, the
            // element with index 3 is at 46.
            const std::size_t o = f.offset + i * f.width;
            const std::uint32_t v = getField(b, o, {0, f.width});
            d.values.push_back(v);
            // A deviation in one element marks the whole field, but decoding goes on and all
            // values are kept.
            if (f.fixedValue && v != *f.fixedValue) d.holdsFixedValue = false;
        }
        img.fields.push_back(std::move(d));
    }
    // Both checksums are handed out and not compared here, so a successful result does not mean
    // that they agree.
    img.storedChecksum = getField(b, 0, parameter_image::kChecksum);
    // The sum covers only the bytes ahead of kChecksumOffset.
    img.computedChecksum = byteSum(b.substr(0, kChecksumOffset));
    return img;
}

}  // namespace kelvaro::core::images
