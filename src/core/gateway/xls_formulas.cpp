/*
 * Digs the saved results of formula cells out of the raw bytes of an .xls workbook. formulaResults
 * asks CompoundFile for the Workbook stream, lets sheetStart find the sheet's offset in the
 * workbook globals, then steps from record to record and turns the results into text. Integer
 * fields are read through Bytes, whose has() must be asked first because u8, u16 and u32 check
 * nothing. Damage shows as nullopt or as the early end of a loop, so the caller gets what was
 * collected so far and no error.
 */
#include "core/gateway/xls_formulas.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace kelvaro::core::gateway {

std::string generalNumberText(double value) {
    // Whole values below 1e15 have at most 15 digits and print in full; 1e15 itself falls through
    // to %.15g and becomes "1e+15".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        // Negative zero passes the whole-number test and would print with its sign.
        return std::string(buf) == "-0" ? "0" : buf;
    }
    char buf[40];
    // Fifteen digits hide binary rounding: 0.1 + 0.2 comes out as "0.3".
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

namespace {

// Little-endian reads that refuse to run past the end.
struct Bytes {
    std::string_view data;

    bool has(std::size_t offset, std::size_t count) const {
        // Comparing with the remaining size avoids offset + count, which could overflow and seem
        // to fit. The first test keeps the subtraction from wrapping.
        return offset <= data.size() && count <= data.size() - offset;
    }
    std::uint16_t u16(std::size_t offset) const {
        // Where char is signed, a byte such as 0x80 would be sign-extended and spill ones into the
        // high byte without these casts.
        return static_cast<std::uint16_t>(static_cast<unsigned char>(data[offset]) |
                                          static_cast<unsigned char>(data[offset + 1]) << 8);
    }
    std::uint32_t u32(std::size_t offset) const {
        return static_cast<std::uint32_t>(u16(offset)) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
    }
    std::uint8_t u8(std::size_t offset) const { return static_cast<unsigned char>(data[offset]); }
};

// Both values are markers, not sector numbers; the difat < kEndOfChain test in readHeader stops at
// either.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoSector = 0xFFFFFFFF;

// The streams of an OLE compound file, as far as the workbook needs them.
class CompoundFile {
public:
    explicit CompoundFile(std::string_view file) : file_{file} {}

    // The bytes of the named stream of the root storage, if it can be read.
    std::optional<std::string> stream(std::u16string_view name) {
        if (!readHeader()) return std::nullopt;
        const auto directory = chain(firstDirectory_, kWholeChain);
        if (!directory) return std::nullopt;
        // dir only views the string inside directory, which must therefore live as long as the
        // loop.
        const Bytes dir{*directory};
        std::optional<std::string> miniStream;
        // Directory entries are 128 bytes each; an incomplete one at the end is not read.
        for (std::size_t entry = 0; dir.has(entry * 128, 128); ++entry) {
            const std::size_t at = entry * 128;
            const std::uint8_t type = dir.u8(at + 0x42);
            const std::uint32_t start = dir.u32(at + 0x74);
            const std::uint32_t size = dir.u32(at + 0x78);
            // Type 5 is the root entry. Its chain is the container from which miniChain later cuts
            // the small streams.
            if (type == 5) {
                miniStream = chain(start, size);
                continue;
            }
            if (type != 2) continue;
            const std::size_t nameBytes = dir.u16(at + 0x40);
            // The stored length counts bytes and includes a two-byte terminator: "Workbook" has
            // 18, and (18 - 2) / 2 = 8 characters. The limit of 64 keeps the comparison inside the
            // name field, which ends at 0x40.
            if (nameBytes < 2 || nameBytes > 64 || (nameBytes - 2) / 2 != name.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < name.size() && same; ++i) same = dir.u16(at + 2 * i) == name[i];
            if (!same) continue;
            // The size decides which table start belongs to. Looking up a small stream's start in
            // fat_ would follow unrelated sectors.
            if (size >= miniCutoff_) return chain(start, size);
            if (!miniStream) return std::nullopt;  // the root entry comes first
            return miniChain(*miniStream, start, size);
        }
        return std::nullopt;
    }

private:
    bool readHeader() {
        static constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        // 512 bytes cover the header fields read below, up to the last of the 109 table entries at
        // 0x4C + 4 * 108 = 0x1FC.
        if (!file_.has(0, 512) || std::memcmp(file_.data.data(), kSignature, 8) != 0) return false;
        const unsigned shift = file_.u16(0x1E);
        const unsigned miniShift = file_.u16(0x20);
        // These bounds keep the shifts defined and the mini sector smaller than the sector. The
        // usual shifts 9 and 6 give 512 and 64 bytes.
        if (shift < 7 || shift > 16 || miniShift < 4 || miniShift >= shift) return false;
        sector_ = std::size_t{1} << shift;
        miniSector_ = std::size_t{1} << miniShift;
        firstDirectory_ = file_.u32(0x30);
        miniCutoff_ = file_.u32(0x38);

        // The sectors of the allocation table: 109 in the header, the rest
        // in a chain of further sectors.
        std::vector<std::uint32_t> fatSectors;
        const std::uint32_t fatCount = file_.u32(0x2C);
        for (std::size_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
            fatSectors.push_back(file_.u32(0x4C + 4 * i));
        }
        std::uint32_t difat = file_.u32(0x44);
        // The last four bytes of each such sector name the next one, so a 512-byte sector yields
        // 127 entries. Counting hops against the file's sectors ends a chain that loops.
        for (std::size_t hops = 0; fatSectors.size() < fatCount && difat < kEndOfChain; ++hops) {
            const std::size_t at = offsetOf(difat);
            if (hops > sectorCount() || !file_.has(at, sector_)) return false;
            const std::size_t perSector = sector_ / 4 - 1;
            for (std::size_t i = 0; i < perSector && fatSectors.size() < fatCount; ++i) {
                fatSectors.push_back(file_.u32(at + 4 * i));
            }
            difat = file_.u32(at + 4 * perSector);
        }
        for (std::uint32_t fatSector : fatSectors) {
            const std::size_t at = offsetOf(fatSector);
            if (!file_.has(at, sector_)) return false;
            // Table sectors are joined end to end, so fat_[s] is the sector after s: with 512-byte
            // sectors, entry 130 is item 2 of the second table sector.
            for (std::size_t i = 0; i < sector_ / 4; ++i) fat_.push_back(file_.u32(at + 4 * i));
        }

        // The mini table is itself an ordinary chain, so fat_ has to be complete here. If it
        // cannot be read, miniFat_ stays empty and miniChain refuses to follow any sector, while
        // large streams still work.
        const auto miniFat = chain(file_.u32(0x3C), kWholeChain);
        if (miniFat) {
            const Bytes bytes{*miniFat};
            for (std::size_t i = 0; bytes.has(4 * i, 4); ++i) miniFat_.push_back(bytes.u32(4 * i));
        }
        return !fat_.empty();
    }

    // The header takes the place of one sector, hence the + 1: with 512-byte sectors, sector 0
    // begins at byte 512.
    std::size_t offsetOf(std::uint32_t sector) const { return (static_cast<std::size_t>(sector) + 1) * sector_; }
    std::size_t sectorCount() const { return file_.data.size() / sector_; }

    static constexpr std::size_t kWholeChain = static_cast<std::size_t>(-1);

    // Follows a chain of the allocation table for `size` bytes, or to its
    // end for kWholeChain. A chain that loops runs past the file's size and
    // fails.
    std::optional<std::string> chain(std::uint32_t start, std::size_t size) const {
        std::string out;
        // The step fat_[s] runs only after the body has checked s against the table. A request for
        // 1000 bytes takes two 512-byte sectors and is cut to size at the end; a chain that ends
        // too early fails.
        for (std::uint32_t s = start; s != kEndOfChain && out.size() < size; s = fat_[s]) {
            if (s >= fat_.size() || out.size() > file_.data.size()) return std::nullopt;
            const std::size_t at = offsetOf(s);
            if (!file_.has(at, sector_)) return std::nullopt;
            out.append(file_.data.substr(at, sector_));
        }
        if (size == kWholeChain) return out;
        if (out.size() < size) return std::nullopt;
        out.resize(size);
        return out;
    }

    std::optional<std::string> miniChain(std::string_view container, std::uint32_t start, std::size_t size) const {
        const Bytes mini{container};
        std::string out;
        for (std::uint32_t s = start; s != kEndOfChain && out.size() < size; s = miniFat_[s]) {
            if (s >= miniFat_.size() || out.size() > container.size()) return std::nullopt;
            // Mini sectors count from the start of the container, so there is no + 1 for a header
            // as in offsetOf.
            const std::size_t at = static_cast<std::size_t>(s) * miniSector_;
            if (!mini.has(at, miniSector_)) return std::nullopt;
            out.append(container.substr(at, miniSector_));
        }
        if (out.size() < size) return std::nullopt;
        out.resize(size);
        return out;
    }

    Bytes file_;
    std::size_t sector_ = 512;
    std::size_t miniSector_ = 64;
    std::uint32_t firstDirectory_ = kNoSector;
    std::uint32_t miniCutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
};

// Each byte after the first carries six bits: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | code >> 18));
        out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// A BIFF8 text of `count` characters at `at`: a flags byte (bit 0: two
// bytes per character), then the characters. Cut short at the record end.
std::string biffText(const Bytes& record, std::size_t at, std::size_t count) {
    std::string out;
    if (!record.has(at, 1)) return out;
    const bool wide = record.u8(at) & 1;
    std::size_t pos = at + 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (!wide) {
            if (!record.has(pos, 1)) break;
            appendUtf8(out, record.u8(pos++));
            continue;
        }
        if (!record.has(pos, 2)) break;
        std::uint32_t code = record.u16(pos);
        pos += 2;
        // Two surrogates join into one character: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200
        // = 0x1F600. The extra ++i is needed because count is in 16-bit units.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < count && record.has(pos, 2)) {
            const std::uint32_t low = record.u16(pos);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                pos += 2;
                ++i;
            }
        }
        appendUtf8(out, code);
    }
    return out;
}

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;

struct Record {
    std::uint16_t type = 0;
    Bytes data;
    std::size_t next = 0;
};

// A record is a four-byte header, type and length, followed by its data. next lies at least four
// bytes further on, so loops that step by it come to an end.
std::optional<Record> recordAt(const Bytes& stream, std::size_t at) {
    if (!stream.has(at, 4)) return std::nullopt;
    const std::size_t length = stream.u16(at + 2);
    if (!stream.has(at + 4, length)) return std::nullopt;
    return Record{stream.u16(at), Bytes{stream.data.substr(at + 4, length)}, at + 4 + length};
}

// Where the sheet's records begin, from the workbook globals.
std::optional<std::size_t> sheetStart(const Bytes& stream, std::string_view sheetName) {
    auto record = recordAt(stream, 0);
    if (!record || record->type != kBof || !record->data.has(0, 2) || record->data.u16(0) != 0x0600) {
        return std::nullopt;  // not a BIFF8 workbook
    }
    for (record = recordAt(stream, record->next); record; record = recordAt(stream, record->next)) {
        // After FILEPASS the records are encrypted, so sheet names could not be matched.
        if (record->type == kEof || record->type == kFilePass) return std::nullopt;
        if (record->type != kBoundSheet || !record->data.has(0, 8)) continue;
        // BOUNDSHEET keeps the sheet's stream offset at 0, the name length at 6 and the name, with
        // its flags byte, from 7. The offset is returned unchecked; recordAt tests it in the
        // caller.
        if (biffText(record->data, 7, record->data.u8(6)) == sheetName) return record->data.u32(0);
    }
    return std::nullopt;
}

}  // namespace

std::map<CellPosition, std::string> formulaResults(std::string_view workbook, std::string_view sheetName) {
    std::map<CellPosition, std::string> results;
    CompoundFile file{workbook};
    std::optional<std::string> bytes = file.stream(u"Workbook");
    if (!bytes) return results;
    // The records below are views into bytes, which must stay alive and unchanged until the loop
    // ends.
    const Bytes stream{*bytes};
    const auto start = sheetStart(stream, sheetName);
    if (!start) return results;

    auto record = recordAt(stream, *start);
    if (!record || record->type != kBof) return results;
    // A text result follows its formula in a record of its own.
    std::optional<CellPosition> textFor;
    for (record = recordAt(stream, record->next); record && record->type != kEof;
         record = recordAt(stream, record->next)) {
        const Bytes& data = record->data;
        if (record->type == kString && textFor && data.has(0, 2)) {
            results[*textFor] = biffText(data, 2, data.u16(0));
            // Cleared after use, so a further STRING record cannot overwrite this cell.
            textFor.reset();
            continue;
        }
        if (record->type != kFormula || !data.has(0, 14)) continue;
        const CellPosition cell{data.u16(0), data.u16(2)};
        // A new formula gives up a text still awaited; otherwise a later STRING record would land
        // in the wrong cell.
        textFor.reset();
        // The result fills bytes 6 to 13. 0xFFFF in the top two would make the double a NaN, so
        // that pattern is free to mark other results, whose kind is then in byte 6.
        if (data.u16(12) != 0xFFFF) {
            double value = 0;
            std::memcpy(&value, data.data.data() + 6, sizeof value);  // IEEE double, little-endian
            results[cell] = generalNumberText(value);
            continue;
        }
        switch (data.u8(6)) {
            case 0:  // text, in the next STRING record
                textFor = cell;
                break;
            case 1:  // boolean
                results[cell] = data.u8(8) ? "TRUE" : "FALSE";
                break;
            default:  // error or empty result
                break;
        }
    }
    return results;
}

}  // namespace kelvaro::core::gateway
