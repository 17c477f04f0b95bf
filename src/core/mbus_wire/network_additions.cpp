#include "core/mbus_wire/network_additions.h"

#include <algorithm>

#include "core/mbus/checks.h"
#include "core/mbus_wire/messages.h"
#include "core/util/text_format.h"

namespace kelvaro::core::mbus_wire {

namespace msg = messages;

Result<mbus::TNodo> nodeForMeter(const MeterSelection& meter) {
    mbus::TNodo node;
    node.Descrizione = meter.description;
    node.ID = meter.primaryAddress;
    node.Send_SND_NKE = 1;
    const bool decimal = meter.identification.size() == 8 &&
                         std::all_of(meter.identification.begin(), meter.identification.end(),
                                     [](char c) { return c >= '0' && c <= '9'; });
    if (decimal) node.Secondary_address = static_cast<std::uint32_t>(std::stoul(meter.identification));
    if (!meter.byPrimary && !decimal)
        return fail(ErrorKind::InvalidValue, util::formatText(msg::kNotDecimalIdentification, {meter.identification}));
    node.Type_ID = meter.byPrimary ? mbus::kAddressPrimary : mbus::kAddressSecondary;
    for (const VariableFields& f : meter.variables) {
        mbus::TVariabile v;
        v.Enable = true;
        v.Desc = f.description;
        v.Type = f.type;
        v.Fun_Field = f.funField;
        v.Dim = f.dim;
        v.Unit = f.unit;
        v.StoNumber = f.stoNumber;
        v.Tariff = f.tariff;
        v.VIFE = f.vife;
        v.Length = f.length;
        v.VIF_ASCII = f.vifAscii;
        node.addVariable(std::move(v));
    }
    return node;
}

std::optional<std::string> addMeterToNetwork(mbus::TMBusNetwork& network, std::int32_t baudIndex,
                                             std::int32_t parityIndex, mbus::TNodo node) {
    mbus::TBaud* group = nullptr;
    for (auto& g : network.groups)
        if (g->Baudrate == baudIndex && g->Parity == parityIndex) group = g.get();
    const bool primary = node.Type_ID == mbus::kAddressPrimary;
    if (group) {
        const std::string primaryText = std::to_string(node.ID);
        const std::string secondaryText = std::to_string(node.Secondary_address);
        if (auto refused = mbus::checkNodeAddress(*group, primary, primaryText, secondaryText))
            return std::string(*refused);
    } else {
        group = &network.addGroup(baudIndex, parityIndex);
        if (auto refused = mbus::checkNodeAddress(*group, primary, std::to_string(node.ID),
                                                  std::to_string(node.Secondary_address))) {
            network.groups.pop_back();
            return std::string(*refused);
        }
    }
    group->addNode(std::move(node));
    return std::nullopt;
}

std::optional<std::string> checkMeterAddress(const mbus::TMBusNetwork& network, std::int32_t baudIndex,
                                             std::int32_t parityIndex, const mbus::TNodo& node) {
    mbus::TBaud empty;
    const mbus::TBaud* group = &empty;
    for (const auto& g : network.groups)
        if (g->Baudrate == baudIndex && g->Parity == parityIndex) group = g.get();
    if (auto refused = mbus::checkNodeAddress(*group, node.Type_ID == mbus::kAddressPrimary, std::to_string(node.ID),
                                              std::to_string(node.Secondary_address)))
        return std::string(*refused);
    return std::nullopt;
}

std::string meterDescription(const AnswerHeader& header) { return header.manufacturer + " " + header.id; }

}  // namespace kelvaro::core::mbus_wire
