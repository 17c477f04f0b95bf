#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/workspace/temp_folder.h"

// Small helpers shared by the image tests: fixtures as XML text, reading
// little-endian fields, and a scratch project folder.
namespace kelvaro::test {

inline std::uint32_t u32At(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + i))) << (8 * i);
    return v;
}

inline std::uint16_t u16At(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(at)) |
                                      static_cast<unsigned char>(b.at(at + 1)) << 8);
}

inline unsigned u8At(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b.at(at)); }

// Bytes from a hex text such as "0C 00 00 00"; blanks and line breaks are
// ignored.
inline std::string hexBytes(std::string_view hex) {
    std::string out;
    int pending = -1;
    for (char c : hex) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) continue;
        if (pending < 0) {
            pending = v;
        } else {
            out.push_back(static_cast<char>(pending * 16 + v));
            pending = -1;
        }
    }
    return out;
}

// Writes a scratch file as it stands (without the atomic replace and its
// flush to disk, which the files of a test do not need).
inline void writeScratchFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// pargen.xml with the default values, each element replaced or removed
// through the overrides ("Name=value"; "Name" alone removes the element).
inline std::string pargenXml(const std::vector<std::string_view>& overrides = {}) {
    std::vector<std::pair<std::string, std::optional<std::string>>> fields = {
        {"Select_Device", "0"}, {"Ser_Modem", "0"}, {"MBUS_Opzione", "0"}, {"ED_Hour", "0"}, {"ED_Min", "0"},
        {"EW_Day", "0"},        {"EW_Hour", "0"},   {"EW_Min", "0"},       {"EM_Day", "1"},  {"EM_Hour", "0"},
        {"EM_Min", "0"},        {"EY_Month", "0"},  {"EY_Day", "1"},       {"EY_Hour", "0"}, {"EY_Min", "0"},
        {"En_Log", "0"},        {"Log_End_Month", "1"}, {"Identify", "0"}, {"EOF", "0"},     {"IP_1", "192"},
        {"IP_2", "168"},        {"IP_3", "0"},      {"IP_4", "10"},        {"SM_1", "255"},  {"SM_2", "255"},
        {"SM_3", "255"},        {"SM_4", "0"},      {"EN_GAT", "0"},       {"GAT_1", "192"}, {"GAT_2", "168"},
        {"GAT_3", "0"},         {"GAT_4", "1"}};
    for (std::string_view o : overrides) {
        const auto eq = o.find('=');
        const std::string name(o.substr(0, eq));
        for (auto& f : fields)
            if (f.first == name)
                f.second = eq == std::string_view::npos ? std::nullopt : std::optional<std::string>(o.substr(eq + 1));
    }
    std::string xml = "<Par_Gen>";
    for (const auto& [name, value] : fields)
        if (value) xml += "<" + name + ">" + *value + "</" + name + ">";
    return xml + "</Par_Gen>";
}

// A variable element: enabled, with Type/Fun_Field/Dim 0/0/2 unless the
// attributes given (written after them) repeat one of them.
inline std::string variable(std::string_view attrs = "Type=\"0\" Fun_Field=\"0\" Dim=\"2\"") {
    return "<Variabile Enable=\"1\" Desc=\"v\" " + std::string(attrs) + "/>";
}

inline std::string node(std::string_view attrs, std::string_view vars) {
    return "<Nodo " + std::string(attrs) + ">" + std::string(vars) + "</Nodo>";
}

inline std::string group(std::string_view attrs, std::string_view nodes) {
    return "<Group " + std::string(attrs) + ">" + std::string(nodes) + "</Group>";
}

inline std::string network(std::string_view title, std::string_view groups) {
    return "<M-Bus_Network Title=\"" + std::string(title) + "\">" + std::string(groups) + "</M-Bus_Network>";
}

}  // namespace kelvaro::test
