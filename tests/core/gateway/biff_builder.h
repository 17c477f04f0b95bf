#pragma once

// Builds small .xls workbooks byte by byte: BIFF records, a workbook stream
// with its sheets, and the compound file around it. Tests use it for the
// record kinds and the damage that python3-xlwt does not write.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace biff {

inline std::string u8(std::uint8_t v) { return std::string(1, static_cast<char>(v)); }
inline std::string u16(std::uint16_t v) { return u8(v & 0xFF) + u8(v >> 8); }
inline std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
inline std::string f64(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
}

inline std::string record(std::uint16_t type, std::string_view data) {
    return u16(type) + u16(static_cast<std::uint16_t>(data.size())) + std::string(data);
}
inline std::string bof(std::uint16_t version, std::uint16_t kind) {
    return record(0x0809, u16(version) + u16(kind) + std::string(version == 0x0600 ? 12 : 4, '\0'));
}
inline std::string eof() { return record(0x000A, ""); }
inline std::string at(std::uint16_t row, std::uint16_t column) { return u16(row) + u16(column) + u16(15); }

// BIFF8 text: a flags byte, then Latin-1 bytes or UTF-16 units.
inline std::string narrow(std::string_view latin1) { return u8(0) + std::string(latin1); }
inline std::string wide(std::u16string_view text) {
    std::string out = u8(1);
    for (char16_t c : text) out += u16(c);
    return out;
}

inline std::string labelSst(std::uint16_t r, std::uint16_t c, std::uint32_t index) {
    return record(0x00FD, at(r, c) + u32(index));
}
inline std::string number(std::uint16_t r, std::uint16_t c, double v) { return record(0x0203, at(r, c) + f64(v)); }
inline std::string rk(std::uint16_t r, std::uint16_t c, std::uint32_t v) { return record(0x027E, at(r, c) + u32(v)); }
inline std::string blank(std::uint16_t r, std::uint16_t c) { return record(0x0201, at(r, c)); }
inline std::string boolErr(std::uint16_t r, std::uint16_t c, std::uint8_t v, bool error) {
    return record(0x0205, at(r, c) + u8(v) + u8(error ? 1 : 0));
}
// A LABEL of BIFF8 (`text` with its flags byte) or of BIFF5 (8-bit bytes).
inline std::string label(std::uint16_t r, std::uint16_t c, std::uint16_t count, std::string_view text) {
    return record(0x0204, at(r, c) + u16(count) + std::string(text));
}
// FORMULA with a saved result of 8 bytes, no formula tokens that matter.
inline std::string formula(std::uint16_t r, std::uint16_t c, std::string_view result8) {
    return record(0x0006, at(r, c) + std::string(result8) + u16(0) + u32(0) + u16(0));
}

struct Sheet {
    std::string name;
    std::string records;  // between the sheet's BOF and EOF
};

// A workbook stream: globals (BOF, `globals`, one BOUNDSHEET per sheet,
// EOF), then each sheet. BIFF8 (0x0600) or BIFF5 (0x0500).
inline std::string stream(const std::vector<Sheet>& sheets, const std::string& globals = {},
                          std::uint16_t version = 0x0600) {
    auto build = [&](const std::vector<std::uint32_t>& offsets) {
        std::string out = bof(version, 0x0005) + globals;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const std::string& name = sheets[i].name;
            out += record(0x0085, u32(offsets[i]) + u8(0) + u8(0) + u8(static_cast<std::uint8_t>(name.size())) +
                                      (version == 0x0600 ? narrow(name) : name));
        }
        return out + eof();
    };
    std::vector<std::uint32_t> offsets(sheets.size());
    std::uint32_t next = static_cast<std::uint32_t>(build(offsets).size());
    std::string body;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        offsets[i] = next + static_cast<std::uint32_t>(body.size());
        body += bof(version, 0x0010) + sheets[i].records + eof();
    }
    return build(offsets) + body;
}

// A compound file holding `data` as the one stream of the root storage, in
// regular sectors (the mini stream cut-off is 0): header, the allocation
// table in sector 0, the directory in sector 1, the stream from sector 2.
inline std::string compound(const std::string& data, std::u16string_view name = u"Workbook") {
    const std::uint32_t sectors = static_cast<std::uint32_t>((data.size() + 511) / 512);
    std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0') + u16(0x3E) + u16(3) +
                         u16(0xFFFE) + u16(9) + u16(6) + std::string(10, '\0') + u32(1) + u32(1) + u32(0) +
                         u32(0) + u32(0xFFFFFFFE) + u32(0) + u32(0xFFFFFFFE) + u32(0) + u32(0);
    for (int i = 1; i < 109; ++i) header += u32(0xFFFFFFFF);
    std::string fat = u32(0xFFFFFFFD) + u32(0xFFFFFFFE);
    for (std::uint32_t s = 0; s < sectors; ++s) fat += u32(s + 1 == sectors ? 0xFFFFFFFE : s + 3);
    fat.resize(512, '\xFF');
    auto entry = [](std::u16string_view entryName, std::uint8_t type, std::uint32_t start, std::uint32_t size) {
        std::string e;
        for (char16_t c : entryName) e += u16(c);
        e.resize(64, '\0');
        e += u16(static_cast<std::uint16_t>(2 * entryName.size() + 2)) + u8(type) + u8(1) + u32(0xFFFFFFFF) +
             u32(0xFFFFFFFF) + u32(type == 5 ? 1 : 0xFFFFFFFF);
        e.resize(0x74, '\0');
        return e + u32(start) + u32(size) + u32(0);
    };
    std::string directory = entry(u"Root Entry", 5, 0xFFFFFFFE, 0) +
                            entry(name, 2, 2, static_cast<std::uint32_t>(data.size()));
    directory.resize(512, '\0');
    std::string body = data;
    body.resize(std::size_t{sectors} * 512, '\0');
    return header + fat + directory + body;
}

}  // namespace biff
