/*
 * Turns the bytes of a BIFF workbook stream into cell texts. readWorkbookGlobals comes first,
 * since readSheetCells needs the version and shared texts it collects, along with the offset of a
 * sheet. Within a sheet, records pass from recordAt to SheetRecords, which decodes them, and on to
 * CellSink, which checks the limits and stores the cells. Damage to the globals' record sequence
 * fails the whole call, whereas a sheet returns the cells read up to the damage together with the
 * error.
 */
#include "core/gateway/xls_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/gateway/byte_reader.h"
#include "core/gateway/messages.h"
#include "core/util/codepage.h"
#include "core/util/text_format.h"

namespace kelvaro::core::gateway {

std::string generalNumberText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", value);
        // An RK value with only its top bit set decodes to minus zero, which would otherwise show
        // as "-0".
        return std::string(buf) == "-0" ? "0" : buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

namespace {

constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kMulBlank = 0x00BE;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kBof = 0x0809;
// Column fields are 16 bits wide, so a damaged record can name a column past the 256 of a BIFF
// sheet; CellSink::place tests for that.
constexpr std::uint32_t kMaxColumns = 256;

ErrorWhere atOffset(std::size_t offset) {
    ErrorWhere where;
    where.item = "offset " + std::to_string(offset);
    return where;
}

std::unexpected<Error> damagedAt(const char* pattern, std::size_t offset) {
    return fail(ErrorKind::NotWellFormed, util::formatText(pattern, {std::to_string(offset)}), atOffset(offset));
}

struct Record {
    std::uint16_t type = 0;
    Bytes data;
    std::size_t at = 0;  // of the record header in the stream
    std::size_t next = 0;
};

// The record at `at`, or why there is none.
Result<Record> recordAt(const Bytes& stream, std::size_t at) {
    // Running out of bytes is an error here, not a normal end: an intact run of records is left
    // through its EOF record.
    if (!stream.has(at, 4)) return damagedAt(msg::kRecordsEndWithoutEnd, at);
    const std::size_t length = stream.u16(at + 2);
    if (!stream.has(at + 4, length)) return damagedAt(msg::kRecordCutShort, at);
    return Record{stream.u16(at), Bytes{stream.data.substr(at + 4, length)}, at, at + 4 + length};
}

// The first byte tells the length and the others carry six bits each: 0x20AC becomes 0xE0 | 2,
// 0x80 | 2 and 0x80 | 0x2C, so E2 82 AC.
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

// UTF-16 code units as UTF-8; a surrogate without its partner becomes
// U+FFFD.
std::string utf8FromUtf16(const std::u16string& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            // UTF-8 has no valid form for half a surrogate pair, so a lone one is replaced instead
            // of encoded.
            appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
        }
    }
    return out;
}

// The bytes of a record and of the CONTINUE records after it, read as one
// run. Characters that cross into a further record start again with a
// flags byte there (bit 0: two bytes per character).
class Segments {
public:
    // There must be at least one part, since parts_[part_] is used without a check. The parts are
    // views, so the stream has to outlive this object.
    explicit Segments(std::vector<Bytes> parts) : parts_{std::move(parts)} {}

    bool u8(std::uint8_t& out) {
        if (!nextIfAtEnd()) return false;
        out = parts_[part_].u8(pos_++);
        return true;
    }
    bool u16(std::uint16_t& out) {
        std::uint8_t lo = 0, hi = 0;
        // Reading byte by byte lets a number begin in one record and end in the next.
        if (!u8(lo) || !u8(hi)) return false;
        out = static_cast<std::uint16_t>(lo | hi << 8);
        return true;
    }
    bool u32(std::uint32_t& out) {
        std::uint16_t lo = 0, hi = 0;
        if (!u16(lo) || !u16(hi)) return false;
        out = lo | static_cast<std::uint32_t>(hi) << 16;
        return true;
    }
    bool skip(std::size_t count) {
        while (count > 0) {
            if (!nextIfAtEnd()) return false;
            // Each round takes what the current part still has: skipping 10 bytes with 4 left
            // takes 4 here and 6 from the next part.
            const std::size_t step = std::min(count, parts_[part_].size() - pos_);
            pos_ += step;
            count -= step;
        }
        return true;
    }
    bool chars(std::size_t count, bool wide, std::u16string& out) {
        for (std::size_t i = 0; i < count; ++i) {
            // nextIfAtEnd will not do here, as it would leave the new flags byte to be read as a
            // character. The width can change midway: after four one-byte characters, a flags byte
            // of 1 makes the remaining ones two bytes each. When the last character ends exactly
            // at a boundary, the loop is over before this test, and the next field is read without
            // a flags byte.
            if (pos_ == parts_[part_].size()) {
                if (part_ + 1 == parts_.size()) return false;
                ++part_;
                pos_ = 0;
                std::uint8_t flags = 0;
                if (!u8(flags)) return false;
                wide = flags & 1;
            }
            const Bytes& part = parts_[part_];
            // A two-byte character is not put together across records, so a single byte left over
            // ends the text.
            if (!part.has(pos_, wide ? 2 : 1)) return false;
            out.push_back(wide ? static_cast<char16_t>(part.u16(pos_)) : static_cast<char16_t>(part.u8(pos_)));
            pos_ += wide ? 2 : 1;
        }
        return true;
    }

private:
    bool nextIfAtEnd() {
        // A loop, because a CONTINUE record may be empty and several may follow one another.
        while (pos_ == parts_[part_].size()) {
            if (part_ + 1 == parts_.size()) return false;
            ++part_;
            pos_ = 0;
        }
        return true;
    }

    std::vector<Bytes> parts_;
    std::size_t part_ = 0;
    std::size_t pos_ = 0;
};

// A BIFF8 text of `count` characters at `at` in one record: a flags byte,
// then the characters. Cut short at the record's end.
std::string biff8Text(const Bytes& record, std::size_t at, std::size_t count) {
    if (!record.has(at, 1)) return {};
    Segments text{{Bytes{record.data.substr(at + 1)}}};
    std::u16string units;
    // The result is ignored on purpose of the cut-short rule: units keeps the characters read
    // before the end.
    text.chars(count, record.u8(at) & 1, units);
    return utf8FromUtf16(units);
}

// A text of the workbook's version: BIFF8 as above, BIFF5/7 as `count`
// 8-bit characters in the workbook's code page (read as Windows-1252).
std::string recordText(const BiffWorkbook& book, const Bytes& record, std::size_t at, std::size_t count) {
    if (book.biff8) return biff8Text(record, at, count);
    // A count of 0 still checks that at is not past the end, which substr and the subtraction
    // below need.
    if (!record.has(at, 0)) return {};
    return util::cp1252ToUtf8(record.data.substr(at, std::min(count, record.size() - at)));
}

// The shared texts of an SST record and its CONTINUE records. Reading
// stops at the count the record gives or where its bytes end.
void readSharedTexts(const Bytes& stream, const Record& sst, SharedTexts& shared) {
    if (!sst.data.has(0, 8)) return;
    // The number at 4 counts the distinct texts; the one at 0 counts their uses and is not needed.
    const std::uint32_t count = sst.data.u32(4);
    std::vector<Bytes> parts{Bytes{sst.data.data.substr(8)}};
    for (auto next = recordAt(stream, sst.next); next && next->type == kContinue; next = recordAt(stream, next->next)) {
        parts.push_back(next->data);
    }
    Segments in{std::move(parts)};
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t length = 0;
        std::uint8_t flags = 0;
        std::uint16_t runs = 0;
        std::uint32_t extra = 0;
        if (!in.u16(length) || !in.u8(flags)) return;
        // Bit 0x08 announces formatting runs and bit 0x04 further data. Their sizes stand before
        // the characters but the data itself after them, so both are read now and skipped at the
        // end to reach the next text.
        if ((flags & 0x08) && !in.u16(runs)) return;
        if ((flags & 0x04) && !in.u32(extra)) return;
        std::u16string units;
        if (!in.chars(length, flags & 1, units)) return;
        const std::string text = utf8FromUtf16(units);
        // The span is taken before the text is appended, while pool.size() is still its offset.
        // Empty texts get a span too, because LABELSST refers to texts by their position in spans.
        shared.spans.emplace_back(static_cast<std::uint32_t>(shared.pool.size()), static_cast<std::uint32_t>(text.size()));
        shared.pool += text;
        // A run takes four bytes, so 3 runs and 10 extra bytes skip 22. The text is already
        // stored, so it survives if these bytes are cut short.
        if (!in.skip(4 * std::size_t{runs}) || !in.skip(extra)) return;
    }
}

void readBoundSheet(const BiffWorkbook& book, const Record& record, std::vector<SheetEntry>& sheets) {
    const Bytes& data = record.data;
    // Seven bytes reach up to the name length; a name that is cut short is left to recordText.
    if (!data.has(0, 7)) return;
    SheetEntry entry;
    entry.offset = data.u32(0);
    // Other kinds of sheet are listed as well and only marked, so the list keeps the workbook's
    // order.
    entry.worksheet = data.u8(5) == 0;
    entry.name = recordText(book, data, 7, data.u8(6));
    sheets.push_back(std::move(entry));
}

}  // namespace

Result<BiffWorkbook> readWorkbookGlobals(std::string_view bytes) {
    const Bytes stream{bytes};
    BiffWorkbook book;
    auto record = recordAt(stream, 0);
    // 0x0600 stands for BIFF8 and 0x0500 for BIFF5/7. Whatever goes wrong with this first record
    // is reported as kNotBiff, not as damage at an offset.
    if (!record || record->type != kBof || !record->data.has(0, 2) ||
        (record->data.u16(0) != 0x0600 && record->data.u16(0) != 0x0500)) {
        return fail(ErrorKind::NotWellFormed, msg::kNotBiff);
    }
    // Set before the loop, because recordText relies on it for the sheet names.
    book.biff8 = record->data.u16(0) == 0x0600;
    for (record = recordAt(stream, record->next); record; record = recordAt(stream, record->next)) {
        const Bytes& data = record->data;
        switch (record->type) {
            case kEof:
                return book;
            case kFilePass:
                return fail(ErrorKind::Refused, msg::kWorkbookEncrypted);
            case kCodePage:
                if (data.has(0, 2)) book.codepage = data.u16(0);
                break;
            case kBoundSheet:
                readBoundSheet(book, *record, book.sheets);
                break;
            case kSst:
                // Appending a second table would move its texts to positions that no longer match
                // their own indexes, so only the first one that yields texts counts.
                if (book.biff8 && book.shared.spans.empty()) readSharedTexts(stream, *record, book.shared);
                break;
            default:
                break;
        }
    }
    // The loop ends by itself only when recordAt fails, so record holds an error here.
    return std::unexpected(record.error());
}

namespace {

// Bit 1 selects a 30-bit integer and bit 0 a division by 100: 0x134B is 4939, shifted right by 2
// it gives 1234, and so 12.34. With both bits clear, 0x3FF00000 is the upper half of the double
// 1.0.
double rkValue(std::uint32_t rk) {
    double value = 0;
    if (rk & 2) {
        // The cast to a signed type comes before the shift to keep negative numbers: 0xFFFFFFFE
        // gives -1.
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);  // the high 30 bits of an IEEE double
    }
    return (rk & 1) ? value / 100 : value;
}

double doubleAt(const Bytes& data, std::size_t at) {
    // Putting the bits together from two numbers makes the result independent of the machine's
    // byte order. The caller has to make sure that eight bytes are there.
    const std::uint64_t bits = static_cast<std::uint64_t>(data.u32(at)) | static_cast<std::uint64_t>(data.u32(at + 4)) << 32;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Takes the cells of one sheet, keeping its extent and the limits.
class CellSink {
public:
    CellSink(const SheetLimits& limits, Partial<SheetCells>& out) : limits_{limits}, out_{out} {}

    // Places a cell (an empty text: a present cell without a value); false
    // with the error set when the cell lies beyond what the sheet may hold.
    bool place(std::uint16_t row, std::uint16_t column, std::string text, std::size_t recordAt) {
        SheetCells& sheet = out_.value;
        if (column >= kMaxColumns) return stop(damagedAt(msg::kColumnBeyondLimit, recordAt).error());
        const std::uint32_t rows = std::max<std::uint32_t>(sheet.rows, row + 1u);
        const std::uint32_t columns = std::max<std::uint32_t>(sheet.columns, column + 1u);
        // The limit applies to the whole grid, since one cell in a far corner is enough to make it
        // large: row 65535 and column 255 span 16777216 cells. The second test catches repeated
        // records for the same positions, which add cells without widening the grid.
        if (std::size_t{rows} * columns > limits_.cells || sheet.cells.size() >= limits_.cells) {
            return stop(Error{util::formatText(msg::kSheetTooLarge, {std::to_string(limits_.cells)}),
                              ErrorKind::Refused, atOffset(recordAt)});
        }
        textBytes_ += text.size();
        if (textBytes_ > limits_.textBytes) {
            return stop(Error{util::formatText(msg::kSheetTextTooLarge, {std::to_string(limits_.textBytes)}),
                              ErrorKind::Refused, atOffset(recordAt)});
        }
        // The extent changes only once all checks have passed, so a refused cell leaves the sheet
        // as it was.
        sheet.rows = rows;
        sheet.columns = columns;
        // An empty text widens the extent but is not stored. A formula with a text result can thus
        // be placed empty first and again with its text, and still gives one stored cell.
        if (!text.empty()) sheet.cells.push_back(SheetCell{row, column, std::move(text)});
        return true;
    }

    bool stop(Error error) {
        // Always returning false lets callers pass the stop straight up to readSheetCells.
        out_.error = std::move(error);
        return false;
    }

private:
    const SheetLimits& limits_;
    Partial<SheetCells>& out_;
    std::size_t textBytes_ = 0;
};

// The text a FORMULA record's saved result reads as; nullopt for a text
// result, which follows in a STRING record.
std::optional<std::string> formulaText(const Bytes& data) {
    // Bytes 6 to 13 are read without a check here; formula() has made sure of 14 bytes.
    if (data.u16(12) != 0xFFFF) return generalNumberText(doubleAt(data, 6));
    switch (data.u8(6)) {
        case 0:
            return std::nullopt;
        case 1:
            return data.u8(8) ? "TRUE" : "FALSE";
        default:  // an error or an empty result
            return std::string();
    }
}

// Reads the cells of one cell record; false when the reading stops.
class SheetRecords {
public:
    SheetRecords(const BiffWorkbook& book, CellSink& sink) : book_{book}, sink_{sink} {}

    bool take(const Record& record) {
        const Bytes& d = record.data;
        const std::size_t at = record.at;
        switch (record.type) {
            case kLabelSst:
                // In these cases a record too short for its fixed fields counts as handled and
                // reading goes on. False comes only from the sink, which has set the error by
                // then.
                return !d.has(0, 10) || sharedText(d.u16(0), d.u16(2), d.u32(6), at);
            case kLabel:
            case kRString:
                return !d.has(0, 8) || sink_.place(d.u16(0), d.u16(2), recordText(book_, d, 8, d.u16(6)), at);
            case kNumber:
                return !d.has(0, 14) || sink_.place(d.u16(0), d.u16(2), generalNumberText(doubleAt(d, 6)), at);
            case kRk:
                return !d.has(0, 10) || sink_.place(d.u16(0), d.u16(2), generalNumberText(rkValue(d.u32(6))), at);
            case kBoolErr:
                // Byte 7 tells an error value, which gives an empty text, from a boolean. Booleans
                // typed into a cell read as "1" or "0", unlike those of formulas, which
                // formulaText gives as "TRUE" or "FALSE".
                return !d.has(0, 8) || sink_.place(d.u16(0), d.u16(2), d.u8(7) ? "" : (d.u8(6) ? "1" : "0"), at);
            case kBlank:
                return !d.has(0, 6) || sink_.place(d.u16(0), d.u16(2), {}, at);
            case kMulRk:
            case kMulBlank:
                return multiple(record);
            case kFormula:
                return formula(record);
            case kString:
                return formulaString(record);
            default:
                return true;
        }
    }

private:
    bool sharedText(std::uint16_t row, std::uint16_t column, std::uint32_t index, std::size_t at) {
        const SharedTexts& shared = book_.shared;
        // readSharedTexts may have stopped early, so an index can lie past the texts that were
        // read. That ends the sheet with an error, where a record that is too short is merely
        // passed over.
        if (index >= shared.spans.size()) return sink_.stop(damagedAt(msg::kSharedTextMissing, at).error());
        const auto [offset, length] = shared.spans[index];
        return sink_.place(row, column, shared.pool.substr(offset, length), at);
    }

    // MULRK (an XF and an RK value per cell) and MULBLANK (an XF per cell),
    // from a first column on; the last column closes the record.
    bool multiple(const Record& record) {
        const Bytes& d = record.data;
        const std::size_t width = record.type == kMulRk ? 6 : 2;
        if (!d.has(0, 6)) return true;
        // Row and first column take four bytes and the last column two: a MULRK record of 24 bytes
        // holds (24 - 6) / 6 = 3 cells. The last column is not compared with this count.
        const std::size_t count = (d.size() - 6) / width;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t column = d.u16(2) + i;
            // The sum is wider than 16 bits, and the cast below would wrap it round to column 0.
            if (column > 0xFFFF) break;
            // The + 2 steps over the XF number: the RK value of the second cell is at 4 + 6 + 2 =
            // 12.
            std::string text = record.type == kMulRk ? generalNumberText(rkValue(d.u32(4 + width * i + 2))) : "";
            if (!sink_.place(d.u16(0), static_cast<std::uint16_t>(column), std::move(text), record.at)) return false;
        }
        return true;
    }

    bool formula(const Record& record) {
        const Bytes& d = record.data;
        // Done even for a record that is too short, so that a STRING record after it is not given
        // to an earlier formula.
        textFor_.reset();
        if (!d.has(0, 14)) return true;
        std::optional<std::string> value = formulaText(d);
        if (!value) textFor_ = std::pair{d.u16(0), d.u16(2)};
        // A formula with a text result is placed empty right away, so the cell counts in the
        // extent even if no STRING record follows.
        return sink_.place(d.u16(0), d.u16(2), value.value_or(""), record.at);
    }

    // The text result of the formula just before.
    bool formulaString(const Record& record) {
        const Bytes& d = record.data;
        // A STRING record that no formula is waiting for is passed over.
        if (!textFor_ || !d.has(0, 2)) return true;
        const auto [row, column] = *textFor_;
        textFor_.reset();
        return sink_.place(row, column, recordText(book_, d, 2, d.u16(0)), record.at);
    }

    const BiffWorkbook& book_;
    CellSink& sink_;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> textFor_;
};

}  // namespace

Partial<SheetCells> readSheetCells(std::string_view bytes, const BiffWorkbook& book, std::uint32_t offset,
                                   const SheetLimits& limits) {
    Partial<SheetCells> out;
    const Bytes stream{bytes};
    auto record = recordAt(stream, offset);
    if (!record || record->type != kBof) {
        out.error = damagedAt(msg::kSheetStartMissing, offset).error();
        return out;
    }
    // The sink writes straight into out, so the cells taken so far are there on each of the
    // returns below.
    CellSink sink{limits, out};
    SheetRecords records{book, sink};
    // A chart inside the sheet brings records of its own between a BOF and
    // an EOF; only the sheet's own are cells.
    std::size_t depth = 1;
    for (record = recordAt(stream, record->next); record; record = recordAt(stream, record->next)) {
        if (record->type == kBof) ++depth;
        // The EOF of an inner chart brings depth from 2 back to 1 and then reaches take(), which
        // ignores that type. Only the sheet's own EOF brings it to 0 and returns without an error.
        if (record->type == kEof && --depth == 0) return out;
        if (depth == 1 && !records.take(*record)) return out;
    }
    // Reached when the records stop before the sheet's own EOF; the cells stay in out beside the
    // error.
    out.error = record.error();
    return out;
}

}  // namespace kelvaro::core::gateway
