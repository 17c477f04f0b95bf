#pragma once

// The element names of pargen.xml, spelled once for every reader and writer
// of the file (the settings record, the image builder, the project check and
// `kelvaro dump`), each with the value the image builder takes when the
// element is missing or not a number. Elements without a builder default are
// required where the builder reads them (the period elements only for the
// period MBUS_Opzione selects, the Ethernet ones only on the small device).

#include <array>
#include <cstdint>
#include <optional>

namespace kelvaro::core::settings::pargen {

struct Element {
    const char* name;
    std::optional<std::int32_t> builderDefault;
};

inline constexpr const char* kRoot = "Par_Gen";

inline constexpr Element kSelectDevice{"Select_Device", 0};  // 0 large device
inline constexpr Element kSerModem{"Ser_Modem", std::nullopt};
inline constexpr Element kMbusOpzione{"MBUS_Opzione", std::nullopt};
inline constexpr Element kEdHour{"ED_Hour", std::nullopt};
inline constexpr Element kEdMin{"ED_Min", std::nullopt};
inline constexpr Element kEwDay{"EW_Day", std::nullopt};
inline constexpr Element kEwHour{"EW_Hour", std::nullopt};
inline constexpr Element kEwMin{"EW_Min", std::nullopt};
inline constexpr Element kEmDay{"EM_Day", std::nullopt};
inline constexpr Element kEmHour{"EM_Hour", std::nullopt};
inline constexpr Element kEmMin{"EM_Min", std::nullopt};
inline constexpr Element kEyMonth{"EY_Month", std::nullopt};
inline constexpr Element kEyDay{"EY_Day", std::nullopt};
inline constexpr Element kEyHour{"EY_Hour", std::nullopt};
inline constexpr Element kEyMin{"EY_Min", std::nullopt};
inline constexpr Element kEnLog{"En_Log", 0};
inline constexpr Element kLogEndMonth{"Log_End_Month", 1};
inline constexpr Element kIdentify{"Identify", 0};
inline constexpr Element kEof{"EOF", 1};
inline constexpr Element kIp1{"IP_1", std::nullopt};
inline constexpr Element kIp2{"IP_2", std::nullopt};
inline constexpr Element kIp3{"IP_3", std::nullopt};
inline constexpr Element kIp4{"IP_4", std::nullopt};
inline constexpr Element kSm1{"SM_1", std::nullopt};
inline constexpr Element kSm2{"SM_2", std::nullopt};
inline constexpr Element kSm3{"SM_3", std::nullopt};
inline constexpr Element kSm4{"SM_4", std::nullopt};
inline constexpr Element kEnGat{"EN_GAT", std::nullopt};
inline constexpr Element kGat1{"GAT_1", std::nullopt};
inline constexpr Element kGat2{"GAT_2", std::nullopt};
inline constexpr Element kGat3{"GAT_3", std::nullopt};
inline constexpr Element kGat4{"GAT_4", std::nullopt};

// The four octets of each Ethernet address, first octet first.
inline constexpr std::array<Element, 4> kIpAddress = {kIp1, kIp2, kIp3, kIp4};
inline constexpr std::array<Element, 4> kSubnetMask = {kSm1, kSm2, kSm3, kSm4};
inline constexpr std::array<Element, 4> kGateway = {kGat1, kGat2, kGat3, kGat4};

}  // namespace kelvaro::core::settings::pargen
