#pragma once

#include <filesystem>
#include <string_view>

namespace kelvaro::core::workspace {

// The fixed file names inside a project folder.
inline constexpr std::string_view kPargenXml = "pargen.xml";
inline constexpr std::string_view kMBusXml = "M_Bus.xml";
inline constexpr std::string_view kSdoXml = "sdo.xml";
inline constexpr std::string_view kEmcyDefXml = "emcydef.xml";
inline constexpr std::string_view kEmcyWordXml = "emcyword.xml";
inline constexpr std::string_view kRpdoDefXml = "rpdodef.xml";
inline constexpr std::string_view kSdoPdoXml = "sdopdo.xml";
inline constexpr std::string_view kPdoXml = "pdo.xml";

// The folder below a project that receives the device images.
inline constexpr std::string_view kBinFolder = "bin";
inline constexpr std::string_view kBankBin = "bank.bin";
inline constexpr std::string_view kBank1KBin = "bank1_K.bin";

inline std::filesystem::path projectFile(const std::filesystem::path& projectDir, std::string_view name) {
    return projectDir / std::filesystem::path(name);
}

}  // namespace kelvaro::core::workspace
