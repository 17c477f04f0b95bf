/*
 * Takes a meter's answer apart, link layer first and application layer second. decodeAnswer has
 * the frame parsed and passes the bytes after CI to decodeUserData, which runs one Decoder over
 * them. CI decides which header is read; after it, records() takes each record through
 * recordHeader, vifPart and dataPart before decodeValue works on it. These steps share the read
 * position pos_, so they must run in the order of the bytes on the line. A failure ends the walk
 * and keeps the records finished before it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/mbus_wire/answer.h"
#include "core/mbus_wire/messages.h"
#include "core/mbus_wire/value_codec.h"
#include "core/util/text_format.h"

namespace kelvaro::core::mbus_wire {

namespace msg = messages;
using util::formatText;

namespace {

// Applies to the DIFE and the VIFE of a record separately. It also keeps the shifts in
// recordHeader in range: the tenth DIFE fills storage bits 37 to 40, tariff bits 18 and 19 and
// subunit bit 9.
constexpr std::size_t kMaxExtensions = 10;
constexpr std::uint8_t kCiApplicationError = 0x70;
constexpr std::uint8_t kCiLongHeader = 0x72;
constexpr std::uint8_t kCiFixed = 0x73;
constexpr std::uint8_t kCiNoHeader = 0x78;
constexpr std::uint8_t kCiShortHeader = 0x7A;

// Walks the user data; every failure names the frame offset of the byte
// where it goes wrong and leaves the records decoded before it in place.
class Decoder {
public:
    Decoder(const Bytes& data, std::size_t base, Answer& answer) : d_(data), base_(base), a_(answer) {}

    void run(std::uint8_t ci);

private:
    // Takes a position in the user data and adds base_ to get the frame offset. It returns false
    // so that callers can fail in one statement.
    bool failAt(std::size_t pos, std::string text) {
        a_.error = Error{"offset " + std::to_string(base_ + pos) + ": " + text, ErrorKind::NotWellFormed, {}};
        a_.errorOffset = base_ + pos;
        return false;
    }
    // Needs pos_ to be no greater than d_.size(), or the unsigned difference wraps to a huge
    // count. A bounds check therefore comes before each advance of pos_.
    std::size_t left() const { return d_.size() - pos_; }
    bool longHeader();
    bool shortHeader();
    void fixedStructure();
    void records();
    bool recordHeader(Record& r);
    bool vifPart(Record& r);
    bool dataPart(Record& r);

    const Bytes& d_;
    std::size_t base_;
    Answer& a_;
    std::size_t pos_ = 0;
};

void Decoder::run(std::uint8_t ci) {
    switch (ci) {
    case kCiLongHeader:
        if (longHeader()) records();
        return;
    case kCiShortHeader:
        if (shortHeader()) records();
        return;
    case kCiNoHeader: records(); return;
    case kCiFixed: fixedStructure(); return;
    case kCiApplicationError:
        // An error answer without a code byte counts as code 0, the unspecified error.
        a_.applicationError = d_.empty() ? std::uint8_t{0} : d_[0];
        return;
    default:
        // The CI field is the byte before the user data.
        --base_;
        failAt(0, formatText(msg::kUnknownCi, {hexByte(ci)}));
    }
}

bool Decoder::longHeader() {
    if (d_.size() < 12)
        return failAt(d_.size(), formatText(msg::kHeaderTruncated, {"12", std::to_string(d_.size())}));
    auto& h = a_.header;
    h.present = true;
    h.idBcd = readUnsigned(d_.data(), 4);
    h.id = bcdDigits(d_.data(), 4);
    h.manufacturerCode = static_cast<std::uint16_t>(readUnsigned(d_.data() + 4, 2));
    h.manufacturer = manufacturerLetters(h.manufacturerCode);
    h.version = d_[6];
    h.medium = d_[7];
    // The last four bytes are laid out like the short header, so shortHeader reads them from
    // offset 8.
    pos_ = 8;
    return shortHeader();
}

bool Decoder::shortHeader() {
    if (left() < 4)
        return failAt(d_.size(), formatText(msg::kHeaderTruncated, {std::to_string(pos_ + 4), std::to_string(d_.size())}));
    a_.header.accessNumber = d_[pos_];
    a_.header.status = d_[pos_ + 1];
    a_.header.signature = static_cast<std::uint16_t>(readUnsigned(d_.data() + pos_ + 2, 2));
    pos_ += 4;
    return true;
}

void Decoder::fixedStructure() {
    if (d_.size() < 16) {
        failAt(d_.size(), formatText(msg::kHeaderTruncated, {"16", std::to_string(d_.size())}));
        return;
    }
    auto& h = a_.header;
    h.present = true;
    h.idBcd = readUnsigned(d_.data(), 4);
    h.id = bcdDigits(d_.data(), 4);
    h.accessNumber = d_[4];
    h.status = d_[5];
    // The medium is spread over the top two bits of both unit bytes: byte 6 gives bits 0 and 1,
    // byte 7 gives bits 2 and 3. With 0xC0 and 0x40 that is 3 | 4 = 7.
    h.medium = static_cast<std::uint8_t>((d_[6] & 0xC0) >> 6 | (d_[7] & 0xC0) >> 4);
    const bool binary = (h.status & 0x80) != 0;
    for (int i = 0; i < 2; ++i) {
        Record r;
        r.offset = base_ + 8 + 4 * static_cast<std::size_t>(i);
        // One status bit sets the coding of both counters: data field 4 is a 32-bit integer, 12 is
        // eight BCD digits. Both take four bytes.
        r.dataField = binary ? 4 : 12;
        r.data.assign(d_.begin() + 8 + 4 * i, d_.begin() + 12 + 4 * i);
        fixedCounter(r, static_cast<std::uint8_t>(d_[6 + i] & 0x3F), binary);
        a_.records.push_back(std::move(r));
    }
}

void Decoder::records() {
    while (pos_ < d_.size()) {
        const std::uint8_t dif = d_[pos_];
        if (dif == 0x2F) {  // idle filler
            ++pos_;
            continue;
        }
        // The mask ignores bit 4, so just 0x0F and 0x1F match. Another DIF with data field 15,
        // such as 0x7F, goes on as a record and dataPart gives it the rest of the data.
        if ((dif & 0xEF) == 0x0F) {  // manufacturer-specific data to the end
            a_.moreRecordsFollow = dif == 0x1F;
            a_.manufacturerData.assign(d_.begin() + static_cast<std::ptrdiff_t>(pos_ + 1), d_.end());
            return;
        }
        Record r;
        r.offset = base_ + pos_;
        // A record that fails part way is dropped, as it has not been added to the answer yet.
        if (!recordHeader(r) || !dataPart(r)) return;
        decodeValue(r);
        a_.records.push_back(std::move(r));
    }
}

bool Decoder::recordHeader(Record& r) {
    r.dif = d_[pos_++];
    r.function = static_cast<FunctionField>((r.dif >> 4) & 3);
    r.dataField = r.dif & 0x0F;
    r.storage = (r.dif >> 6) & 1;
    bool more = (r.dif & 0x80) != 0;
    while (more) {
        if (pos_ >= d_.size()) return failAt(pos_, std::string(msg::kRecordHeaderTruncated));
        if (r.dife.size() == kMaxExtensions) return failAt(pos_, std::string(msg::kTooManyDife));
        const std::uint8_t e = d_[pos_++];
        const auto i = static_cast<unsigned>(r.dife.size());
        // The DIF holds the lowest storage bit and each DIFE adds four bits above it. DIF 0xC4
        // with DIFE 0x11 gives storage 1 | 2 = 3 and tariff 1.
        r.storage |= std::uint64_t{e & 0x0Fu} << (1 + 4 * i);
        r.tariff |= static_cast<std::uint32_t>((e >> 4) & 3) << (2 * i);
        r.subunit |= static_cast<std::uint32_t>((e >> 6) & 1) << i;
        r.dife.push_back(e);
        more = (e & 0x80) != 0;
    }
    // vifPart reads its first byte without a check of its own, so this test has to come before the
    // call.
    if (pos_ >= d_.size()) return failAt(pos_, std::string(msg::kRecordHeaderTruncated));
    return vifPart(r);
}

bool Decoder::vifPart(Record& r) {
    r.vif = d_[pos_++];
    const std::uint8_t code = r.vif & 0x7F;
    if (code == 0x7C) {  // plain-text unit, sent last character first
        if (pos_ >= d_.size()) return failAt(pos_, std::string(msg::kRecordHeaderTruncated));
        const std::size_t n = d_[pos_++];
        if (left() < n)
            return failAt(pos_, formatText(msg::kVifTextTruncated, {std::to_string(n), std::to_string(left())}));
        // The reverse iterators run from the last text byte, at pos_ + n - 1, back to pos_, so the
        // bytes "hWk" are stored as "kWh".
        r.vifText.assign(d_.rbegin() + static_cast<std::ptrdiff_t>(d_.size() - pos_ - n),
                         d_.rbegin() + static_cast<std::ptrdiff_t>(d_.size() - pos_));
        pos_ += n;
    }
    bool more = (r.vif & 0x80) != 0;
    while (more) {
        if (pos_ >= d_.size()) return failAt(pos_, std::string(msg::kRecordHeaderTruncated));
        if (r.vife.size() == kMaxExtensions) return failAt(pos_, std::string(msg::kTooManyVife));
        const std::uint8_t e = d_[pos_++];
        r.vife.push_back(e);
        more = (e & 0x80) != 0;
    }
    return true;
}

bool Decoder::dataPart(Record& r) {
    std::size_t n = dataFieldSize(r.dataField);
    if (r.dataField == 13) {
        if (pos_ >= d_.size()) return failAt(pos_, formatText(msg::kRecordDataTruncated, {"1", "0"}));
        r.lvar = d_[pos_];
        const auto size = lvarSize(r.lvar);
        // pos_ still points at the length byte here, so a refused length is reported at its own
        // offset.
        if (!size) return failAt(pos_, formatText(msg::kLvarUnsupported, {hexByte(r.lvar)}));
        ++pos_;
        n = *size;
    } else if (r.dataField == 15) {
        n = left();  // special functions: the rest of the data
    }
    if (left() < n)
        return failAt(pos_, formatText(msg::kRecordDataTruncated, {std::to_string(n), std::to_string(left())}));
    r.data.assign(d_.begin() + static_cast<std::ptrdiff_t>(pos_), d_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return true;
}

}  // namespace

Answer decodeUserData(std::uint8_t ci, const Bytes& userData, std::size_t baseOffset) {
    Answer a;
    a.ci = ci;
    Decoder(userData, baseOffset, a).run(ci);
    return a;
}

Answer decodeAnswer(const Bytes& frame) {
    auto whole = parseWholeFrame(frame);
    if (whole && whole->kind == FrameKind::Long) {
        Answer a = decodeUserData(whole->ci, whole->userData, 7);
        a.control = whole->control;
        a.address = whole->address;
        return a;
    }
    Answer a;
    // A long frame damaged in its length, checksum or stop byte: decode
    // what its bytes hold, then report the first fault.
    if (frame.size() >= 7 && frame[0] == kLongStart && frame[1] == frame[2] && frame[3] == kLongStart &&
        frame[1] >= 3) {
        // The length byte counts from offset 4, which puts the checksum at length + 4, just past
        // the user data. Length 15 gives bytes 7 to 18, or fewer when the frame is cut short.
        const std::size_t end = std::min<std::size_t>(frame.size(), std::size_t{frame[1]} + 4);
        a = decodeUserData(frame[6], Bytes(frame.begin() + 7, frame.begin() + static_cast<std::ptrdiff_t>(end)), 7);
        a.control = frame[4];
        a.address = frame[5];
    }
    Error linkError = whole ? Error{"offset 0: " + std::string(msg::kFrameNotAnswer), ErrorKind::NotWellFormed, {}}
                            : whole.error();
    const std::size_t linkOffset = linkError.where.offset;
    // The fault nearest the start of the frame is kept, and the link fault wins a tie. With a bad
    // checksum at 19 and a record that breaks at 12, the record's error stays.
    if (!a.error || linkOffset <= a.errorOffset) {
        a.error = linkError;
        a.errorOffset = linkOffset;
    }
    return a;
}

}  // namespace kelvaro::core::mbus_wire

namespace kelvaro::core::mbus_wire {

// Code 0x07 and the codes from 0x0A up share the reserved text.
std::string applicationErrorText(std::uint8_t code) {
    switch (code) {
    case 0x00: return std::string(msg::kAppErrorUnspecified);
    case 0x01: return std::string(msg::kAppErrorUnimplementedCi);
    case 0x02: return std::string(msg::kAppErrorBufferTooLong);
    case 0x03: return std::string(msg::kAppErrorTooManyRecords);
    case 0x04: return std::string(msg::kAppErrorPrematureEnd);
    case 0x05: return std::string(msg::kAppErrorTooManyDife);
    case 0x06: return std::string(msg::kAppErrorTooManyVife);
    case 0x08: return std::string(msg::kAppErrorBusy);
    case 0x09: return std::string(msg::kAppErrorTooManyReadouts);
    default: return std::string(msg::kAppErrorReserved);
    }
}

}  // namespace kelvaro::core::mbus_wire
