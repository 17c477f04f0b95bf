/*
 * Reads one named stream out of an OLE2 compound file held in memory. open() checks the header,
 * then loads the allocation table, the directory and the mini allocation table, in that order,
 * because each later step follows chains through the first table. stream() finds the directory
 * entry, and streamAt() collects its bytes from full sectors or, for small streams, from the mini
 * stream. Both kinds of chain go through followChain, which holds the checks against loops and
 * links out of range.
 */
#include "core/gateway/compound_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/gateway/byte_reader.h"
#include "core/gateway/messages.h"

namespace kelvaro::core::gateway {

namespace {

// Ends a chain. Other reserved marks, such as 0xFFFFFFFF for a free sector, count as links beyond
// the table and fail.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::size_t kEntrySize = 128;
// The largest size there is, so that the size condition in followChain never ends the loop and
// only the end mark does.
constexpr std::size_t kWholeChain = static_cast<std::size_t>(-1);
constexpr std::uint8_t kStreamEntry = 2;
constexpr std::uint8_t kRootEntry = 5;

std::unexpected<Error> damaged(const char* reason) {
    return fail(ErrorKind::NotWellFormed, reason);
}

// Appends `count` bytes of `from` at `at`, filling with zeros what lies
// beyond its end (the last sector of a file may be cut short). False when
// `at` lies outside `from`.
bool appendUnit(std::string& out, std::string_view from, std::size_t at, std::size_t count) {
    if (at >= from.size()) return false;
    // With 100 bytes left and a unit of 512, 100 bytes are copied and 412 zeros follow.
    const std::size_t present = std::min(count, from.size() - at);
    out.append(from.substr(at, present));
    out.append(count - present, '\0');
    return true;
}

// Follows a chain of `table` from `start` for `size` bytes (kWholeChain: to
// its end mark), `unit` bytes per link taken from `container`. A link that
// leaves the table or the container, or comes back to a link already taken,
// fails: no chain reads more than its container holds.
Result<std::string> followChain(const std::vector<std::uint32_t>& table, std::string_view container,
                                std::size_t offset, std::size_t unit, std::uint32_t start, std::size_t size) {
    std::string out;
    std::vector<bool> taken(table.size());
    // Stops at the end mark or once enough bytes are collected, so links past the wanted size are
    // not examined. The range check has to come first, because both taken[s] and the step to
    // table[s] index with s.
    for (std::uint32_t s = start; s != kEndOfChain && out.size() < size; s = table[s]) {
        if (s >= table.size()) return damaged(msg::kChainLeavesFile);
        if (taken[s]) return damaged(msg::kChainLoops);
        taken[s] = true;
        // Sectors are numbered from behind the header: with offset and unit 512, sector 2 starts
        // at 1536.
        if (!appendUnit(out, container, offset + static_cast<std::size_t>(s) * unit, unit)) {
            return damaged(msg::kChainLeavesFile);
        }
    }
    if (size == kWholeChain) return out;
    if (out.size() < size) return damaged(msg::kStreamCutShort);
    // Whole units were appended: a stream of 700 bytes collects 1024 from two 512-byte sectors and
    // is trimmed here.
    out.resize(size);
    return out;
}

std::vector<std::uint32_t> entriesOf(std::string_view bytes) {
    const Bytes b{bytes};
    std::vector<std::uint32_t> entries;
    entries.reserve(bytes.size() / 4);
    for (std::size_t at = 0; b.has(at, 4); at += 4) entries.push_back(b.u32(at));
    return entries;
}

bool sameName(const Bytes& dir, std::size_t entry, std::u16string_view name) {
    // The stored length counts bytes and includes the two-byte terminator: "Workbook" has 8
    // characters and is stored as 18, and (18 - 2) / 2 is 8.
    const std::size_t nameBytes = dir.u16(entry + 0x40);
    if (nameBytes < 2 || nameBytes > 64 || (nameBytes - 2) / 2 != name.size()) return false;
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (upper(static_cast<char16_t>(dir.u16(entry + 2 * i))) != upper(name[i])) return false;
    }
    return true;
}

// Keeps only a view of the file, whose bytes must outlive the object. stream() may be called only
// after open() has succeeded.
class CompoundFile {
public:
    explicit CompoundFile(std::string_view file) : file_{file} {}

    Result<void> open() {
        static constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        // The 512 bytes cover every header read below, up to the last of the 109 table sectors,
        // which ends at 0x4C + 4 * 109 = 512.
        if (!file_.has(0, 512) || std::memcmp(file_.data.data(), kSignature, 8) != 0) {
            return fail(ErrorKind::NotWellFormed, msg::kNotAWorkbook);
        }
        const unsigned shift = file_.u16(0x1E);
        const unsigned miniShift = file_.u16(0x20);
        // Allows sectors of 128 to 65536 bytes and smaller mini sectors of at least 16, which
        // keeps the shifts below defined and the sector sizes nonzero.
        if (shift < 7 || shift > 16 || miniShift < 4 || miniShift >= shift) return damaged(msg::kBadFileHeader);
        sector_ = std::size_t{1} << shift;
        miniSector_ = std::size_t{1} << miniShift;
        miniCutoff_ = file_.u32(0x38);
        version_ = file_.u16(0x1A);
        if (auto fat = readFat(); !fat) return fat;
        auto directory = sectorChain(file_.u32(0x30), kWholeChain);
        if (!directory) return std::unexpected(directory.error());
        directory_ = std::move(*directory);
        const Bytes dir{directory_};
        // The root has to be the first entry: streamAt reads the mini stream's start and size from
        // it at fixed offsets.
        if (!dir.has(0, kEntrySize) || dir.u8(0x42) != kRootEntry) return damaged(msg::kBadDirectory);
        // A file without small streams can give the end mark as start; the table is then empty,
        // which is no error.
        auto miniFat = sectorChain(file_.u32(0x3C), kWholeChain);
        if (!miniFat) return std::unexpected(miniFat.error());
        miniFat_ = entriesOf(*miniFat);
        return {};
    }

    Result<std::string> stream(std::initializer_list<std::u16string_view> names) {
        const Bytes dir{directory_};
        // The names form the outer loop, so an earlier name wins even when a later one stands
        // first in the directory.
        for (std::u16string_view name : names) {
            for (std::size_t at = 0; dir.has(at, kEntrySize); at += kEntrySize) {
                if (dir.u8(at + 0x42) == kStreamEntry && sameName(dir, at, name)) return streamAt(at);
            }
        }
        return fail(ErrorKind::NotFound, msg::kNoWorkbookStream);
    }

private:
    std::size_t sectorCount() const {
        // Leaves out the header and rounds up, so a sector cut short counts: a file of 1300 bytes
        // with 512-byte sectors has 2.
        return file_.size() <= sector_ ? 0 : (file_.size() - sector_ + sector_ - 1) / sector_;
    }

    // The allocation table: its sectors are listed 109 in the header, the
    // rest in a chain of further sectors.
    Result<void> readFat() {
        const std::uint32_t fatCount = file_.u32(0x2C);
        // Bounds the list of table sectors by the file's real size before anything is collected
        // from the claimed count.
        if (fatCount > sectorCount()) return damaged(msg::kBadAllocationTable);
        std::vector<std::uint32_t> fatSectors;
        for (std::size_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
            fatSectors.push_back(file_.u32(0x4C + 4 * i));
        }
        std::vector<bool> taken(sectorCount());
        // The last four bytes of such a sector name the next one, so 512 bytes hold 127 table
        // sectors and one link.
        const std::size_t perSector = sector_ / 4 - 1;
        for (std::uint32_t s = file_.u32(0x44); fatSectors.size() < fatCount;) {
            if (s >= sectorCount() || taken[s]) return damaged(msg::kBadAllocationTable);
            taken[s] = true;
            std::string sector;
            // The result needs no check: a sector number below sectorCount() starts inside the
            // file.
            appendUnit(sector, file_.data, (static_cast<std::size_t>(s) + 1) * sector_, sector_);
            const Bytes b{sector};
            for (std::size_t i = 0; i < perSector && fatSectors.size() < fatCount; ++i) {
                fatSectors.push_back(b.u32(4 * i));
            }
            s = b.u32(4 * perSector);
        }
        fat_.reserve(fatSectors.size() * (sector_ / 4));
        // The listed order matters, because an entry's position is the sector number it describes:
        // with 128 entries per sector, sector 130 is the third entry of the second table sector.
        for (std::uint32_t s : fatSectors) {
            std::string sector;
            if (s >= sectorCount() ||
                !appendUnit(sector, file_.data, (static_cast<std::size_t>(s) + 1) * sector_, sector_)) {
                return damaged(msg::kBadAllocationTable);
            }
            const std::vector<std::uint32_t> entries = entriesOf(sector);
            fat_.insert(fat_.end(), entries.begin(), entries.end());
        }
        if (fat_.empty()) return damaged(msg::kBadAllocationTable);
        return {};
    }

    Result<std::string> sectorChain(std::uint32_t start, std::size_t size) const {
        return followChain(fat_, file_.data, sector_, sector_, start, size);
    }

    // The stream of the directory entry at `at`: in the file's sectors, or,
    // below the cut-off size, in the mini stream held by the root entry.
    Result<std::string> streamAt(std::size_t at) {
        const Bytes dir{directory_};
        std::uint64_t size = dir.u32(at + 0x78);
        // The upper half of the size counts only from version 4 on; in older files it may hold
        // leftovers.
        if (version_ >= 4) size |= static_cast<std::uint64_t>(dir.u32(at + 0x7C)) << 32;
        // Checked in 64 bits before the size is narrowed to size_t below.
        if (size > file_.size()) return damaged(msg::kStreamCutShort);
        const std::uint32_t start = dir.u32(at + 0x74);
        if (size >= miniCutoff_) return sectorChain(start, static_cast<std::size_t>(size));
        // The mini stream is read when the first small stream needs it and then kept. Its own data
        // lies in full sectors, starting where the root entry says.
        if (!miniStream_) {
            const std::uint32_t rootSize = dir.u32(0x78);
            if (rootSize > file_.size()) return damaged(msg::kStreamCutShort);
            auto mini = sectorChain(dir.u32(0x74), rootSize);
            if (!mini) return std::unexpected(mini.error());
            miniStream_ = std::move(*mini);
        }
        // Mini sectors have no header before them, hence offset 0: number 3 of 64 bytes starts at
        // 192. A stream of size 0 gives an empty text whatever its start is.
        return followChain(miniFat_, *miniStream_, 0, miniSector_, start, static_cast<std::size_t>(size));
    }

    Bytes file_;
    std::size_t sector_ = 512;
    std::size_t miniSector_ = 64;
    std::uint32_t miniCutoff_ = 4096;
    unsigned version_ = 3;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> miniFat_;
    std::string directory_;
    std::optional<std::string> miniStream_;
};

}  // namespace

Result<std::string> compoundStream(std::string_view file, std::initializer_list<std::u16string_view> names) {
    CompoundFile compound{file};
    if (auto opened = compound.open(); !opened) return std::unexpected(opened.error());
    return compound.stream(names);
}

}  // namespace kelvaro::core::gateway
